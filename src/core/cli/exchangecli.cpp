#include "core/appcore/profile.h"
#include "core/cli/cli.h"
#include "core/db/codes.h"
#include "core/exchange/spreadsheets.h"

#include <QDir>

namespace cli {

namespace {

const char* kTemplateUsage = "template students|scores [--out FILE]";
const char* kImportUsage = "import students|scores FILE --year YYYY [--update]";

bool modeOf(const QString& word, exchange::SanaadMode* mode)
{
    if (word == QLatin1String("students"))
        *mode = exchange::SanaadMode::Students;
    else if (word == QLatin1String("scores"))
        *mode = exchange::SanaadMode::Scores;
    else
        return false;
    return true;
}

int cmdTemplate(CliContext& c)
{
    const QString out = c.takeOption(QStringLiteral("--out"));
    exchange::SanaadMode mode;
    if (c.args.size() != 1 || !modeOf(c.args.first(), &mode) || c.args.contains(QStringLiteral("--out")))
        return c.usage(QString::fromLatin1(kTemplateUsage));
    if (!c.openDbToRead())
        return 1;
    const QString path = out.isEmpty() ? exchange::defaultTemplatePath(mode) : out;
    int rows = 0;
    const Result written = exchange::writeTemplate(mode, path, &rows);
    if (!written)
        return c.fail(written);
    c.out << QStringLiteral("قالب با %1 ردیف نوشته شد: %2").arg(rows).arg(QDir::toNativeSeparators(path)) << Qt::endl;
    return 0;
}

int cmdImport(CliContext& c)
{
    const QString yearText = c.takeOption(QStringLiteral("--year"));
    const bool update = c.takeFlag(QStringLiteral("--update"));
    exchange::SanaadMode mode;
    bool yearOk = false;
    const int year = yearText.toInt(&yearOk);
    if (c.args.size() != 2 || !modeOf(c.args.first(), &mode) || !yearOk || yearText.size() != 4 || year < 1000 ||
        (update && mode != exchange::SanaadMode::Students))
        return c.usage(QString::fromLatin1(kImportUsage));
    if (!c.openDb())
        return 1;
    exchange::ImportRequest req;
    req.mode = mode;
    req.yearCode = db::yearCode(year);
    appcore::SchoolProfile profile;
    if (const Result read = appcore::loadProfile(&profile); !read)
        return c.fail(read);
    req.schoolCode = profile.SchoolCode;
    req.path = c.args.at(1);
    req.update = update;
    // Nobody to ask here: the figures are printed and the import goes on.
    req.confirm = [&c](const exchange::ImportPreview& p) {
        c.out << db::escapeControls(p.text(), true) << '.' << Qt::endl;
        return true;
    };
    const exchange::ImportResult r = exchange::importWorkbook(req);
    if (!r.ok())
        return c.fail(r.result);
    c.out << db::escapeControls(exchange::importSummary(mode, r), true) << Qt::endl;
    return 0;
}

}  // namespace

void registerExchangeCommands(std::vector<CliCommand>& cmds)
{
    cmds.push_back({QStringLiteral("template"), QString::fromLatin1(kTemplateUsage), cmdTemplate});
    cmds.push_back({QStringLiteral("import"), QString::fromLatin1(kImportUsage), cmdImport});
}

}  // namespace cli
