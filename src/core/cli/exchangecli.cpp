#include "core/appcore/profile.h"
#include "core/cli/cli.h"
#include "core/db/codes.h"
#include "core/exchange/spreadsheets.h"

#include <QDir>

using namespace exchange;

namespace {

const char* kTemplateUsage = "template students|scores [--out FILE]";
const char* kImportUsage = "import students|scores FILE --year YYYY [--update]";

bool modeOf(const QString& word, SanaadMode* mode)
{
    if (word == QLatin1String("students"))
        *mode = SanaadMode::Students;
    else if (word == QLatin1String("scores"))
        *mode = SanaadMode::Scores;
    else
        return false;
    return true;
}

int cmdTemplate(CliContext& c)
{
    const QString out = c.takeOption(QStringLiteral("--out"));
    SanaadMode mode;
    if (c.args.size() != 1 || !modeOf(c.args.first(), &mode) || c.args.contains(QStringLiteral("--out")))
        return c.usage(QString::fromLatin1(kTemplateUsage));
    if (!c.openDbToRead())
        return 1;
    const QString path = out.isEmpty() ? defaultTemplatePath(mode) : out;
    int rows = 0;
    const Result written = writeTemplate(mode, path, &rows);
    if (!written)
        return c.fail(written);
    c.out << QStringLiteral("قالب با %1 ردیف نوشته شد: %2").arg(rows).arg(QDir::toNativeSeparators(path)) << Qt::endl;
    return 0;
}

int cmdImport(CliContext& c)
{
    const QString yearText = c.takeOption(QStringLiteral("--year"));
    const bool update = c.takeFlag(QStringLiteral("--update"));
    SanaadMode mode;
    bool yearOk = false;
    const int year = yearText.toInt(&yearOk);
    if (c.args.size() != 2 || !modeOf(c.args.first(), &mode) || !yearOk || yearText.size() != 4 || year < 1000 ||
        (update && mode != SanaadMode::Students))
        return c.usage(QString::fromLatin1(kImportUsage));
    if (!c.openDb())
        return 1;
    ImportRequest req;
    req.mode = mode;
    req.yearCode = db::yearCode(year);
    SchoolProfile profile;
    if (const Result read = loadProfile(&profile); !read)
        return c.fail(read);
    req.schoolCode = profile.SchoolCode;
    req.path = c.args.at(1);
    req.update = update;
    // Nobody to ask here: the figures are printed and the import goes on.
    req.confirm = [&c](const ImportPreview& p) {
        c.out << db::escapeControls(p.text(), true) << '.' << Qt::endl;
        return true;
    };
    const ImportResult r = importWorkbook(req);
    if (!r.ok())
        return c.fail(r.result);
    c.out << db::escapeControls(importSummary(mode, r), true) << Qt::endl;
    return 0;
}

}  // namespace

void registerExchangeCommands(std::vector<CliCommand>& cmds)
{
    cmds.push_back({QStringLiteral("template"), QString::fromLatin1(kTemplateUsage), cmdTemplate});
    cmds.push_back({QStringLiteral("import"), QString::fromLatin1(kImportUsage), cmdImport});
}
