#include "core/cli/reportcli.h"

#include "core/appcore/solardate.h"
#include "core/cli/cli.h"
#include "core/db/codes.h"
#include "core/reportengine/fitpage.h"
#include "core/reportengine/reportapi.h"
#include "core/reportrows/emptyrows.h"
#include "core/reportrows/reportrows.h"

#include <QDate>
#include <QFileInfo>
#include <memory>

namespace {

QString templateForForm(const QString& form)
{
    if (form == QLatin1String("sarvinak"))
        return QStringLiteral("Reportsh");
    if (form == QLatin1String("summer"))
        return QStringLiteral("Reportsh2");
    if (form == QLatin1String("formb"))
        return QStringLiteral("m1");
    return QString();
}

}  // namespace

int runReportCommand(CliContext& c)
{
    const QString line = QStringLiteral(
        "report sarvinak|summer|formb --year YYYY --grade N --out FILE.pdf [--png DIR] [--template FILE] [--no-fit]");
    const QString templateFile = c.takeOption(QStringLiteral("--template"));
    // Every card is fitted to one page unless asked not to; --fit stays
    // accepted for the scripts that asked for it.
    c.takeFlag(QStringLiteral("--fit"));
    const bool fit = !c.takeFlag(QStringLiteral("--no-fit"));
    const QString yearText = c.takeOption(QStringLiteral("--year"));
    const QString gradeText = c.takeOption(QStringLiteral("--grade"));
    const QString out = c.takeOption(QStringLiteral("--out"));
    const QString pngDir = c.takeOption(QStringLiteral("--png"));
    if (c.args.size() != 1 || templateForForm(c.args.first()).isEmpty() || out.isEmpty())
        return c.usage(line);
    bool yearOk = false, gradeOk = false;
    const int year = yearText.toInt(&yearOk);
    const int grade = gradeText.toInt(&gradeOk);
    if (!yearOk || !gradeOk || year < 1000 || year > 9999)
        return c.usage(line);
    if (!c.openDb())
        return 1;

    if (const Result r = buildReportRows(db::yearCode(year), grade); !r)
        return c.fail(r);
    ReportDataset dataset, dataset1;
    // As it always has, this command prints the database's own account here,
    // without the line that heads it in the class window.
    if (const Result r = loadReportDatasets(&dataset, &dataset1); !r)
        return c.fail(r.detail());
    if (dataset.rowCount() == 0)
        if (const Result why = explainEmptyRows(db::yearCode(year), grade); !why)
            return c.fail(why);
    ReportContext ctx;
    ctx.shamsiDate = solarDateText(QDate::currentDate());
    ReportTemplate t = reportTemplate(templateForForm(c.args.first()));
    if (!templateFile.isEmpty())
        if (const Result read = loadTemplateFile(templateFile, &t); !read)
            return c.fail(
                read.prefixed(QStringLiteral("الگوی کارنامه از پرونده «%1» خوانده نشد.\n").arg(templateFile)));
    // Pages go to the PDF and the images as they are laid out: a whole
    // grade prints in the memory of one page.
    std::unique_ptr<PngPageWriter> png;
    if (!pngDir.isEmpty())
        png = std::make_unique<PngPageWriter>(pngDir, QFileInfo(out).completeBaseName(), 100);
    Result pngWritten;
    int pages = 0;
    QVector<fitpage::CardFit> cards;
    const Result written = writePdf(
        out, t.name,
        [&](const PageSink& pdf) {
            const PageSink both = [&](const PreparedPage& page) {
                if (!pdf(page))
                    return false;
                if (png && !(pngWritten = png->add(page)))
                    return false;
                ++pages;
                return true;
            };
            return fit ? streamReportFitted(t, dataset, dataset1, ctx, both, &cards)
                       : streamReport(t, dataset, dataset1, ctx, both);
        },
        QString());
    if (!pngWritten)
        return c.fail(pngWritten);
    if (!written)
        return c.fail(written);
    if (png)
        if (const Result finished = png->finish(); !finished)
            return c.fail(finished);
    c.out << pages << Qt::endl;
    if (const QString overflow = fitpage::overflowMessage(cards); !overflow.isEmpty())
        c.err << overflow << Qt::endl;
    return 0;
}
