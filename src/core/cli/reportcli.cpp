#include "core/cli/reportcli.h"

#include "core/appcore/profile.h"
#include "core/appcore/solardate.h"
#include "core/carddesk/cardcheck.h"
#include "core/carddesk/cardprint.h"
#include "core/carddesk/pupilsearch.h"
#include "core/cli/cli.h"
#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/reportengine/fitpage.h"
#include "core/reportengine/reportapi.h"
#include "core/reportrows/emptyrows.h"
#include "core/reportrows/reportrows.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlQuery>
#include <memory>

namespace cli {

namespace {

// The grade of a pupil's rows in a year; 0 when none, -1 when more than one.
int gradeOfPupil(qint64 studentCode, int yearCode)
{
    QVector<carddesk::PupilYear> years;
    if (!carddesk::pupilYears(studentCode, &years))
        return 0;
    int grade = 0;
    for (const carddesk::PupilYear& y : years)
        if (y.yearCode == yearCode) {
            if (grade != 0 && grade != y.gradeId)
                return -1;
            grade = y.gradeId;
        }
    return grade;
}

// Whole numbers only, Persian digits accepted; `*ok` false otherwise.
qint64 number(const QString& text, bool* ok) { return db::latinDigits(text.trimmed()).toLongLong(ok); }

// Laid out a pupil at a time, the template gives the pages it gives laid out
// over the whole grade: nothing is printed once for the whole report and
// each pupil's rows start a group of their own on a new page.
bool printsPupilByPupil(const report::ReportTemplate& t)
{
    int groups = 0;
    for (const report::ReportBand& b : t.bands)
        groups += b.kind == report::ReportBandKind::GroupHeader ? 1 : 0;
    const report::ReportBand* group = t.findBand(report::ReportBandKind::GroupHeader);
    return !t.findBand(report::ReportBandKind::ReportTitle) && !t.findBand(report::ReportBandKind::ReportSummary) &&
           groups == 1 && group->startNewPage &&
           group->condition.simplified().remove(QLatin1Char('"')) == QLatin1String("Dataset.StudentCode");
}

}  // namespace

int runReportCommand(CliContext& c)
{
    const QString line =
        QStringLiteral("report sarvinak|summer|formb --year YYYY --grade N [--class CODE | --student CODE] "
                       "(--out FILE.pdf [--png DIR] | --split DIR) [--template FILE] [--no-fit] "
                       "[--duplicate [--requester NAME] [--relation TEXT] [--note TEXT]]");
    const QString templateFile = c.takeOption(QStringLiteral("--template"));
    // Every card is fitted to one page unless asked not to; --fit stays
    // accepted for the scripts that asked for it.
    c.takeFlag(QStringLiteral("--fit"));
    const bool fit = !c.takeFlag(QStringLiteral("--no-fit"));
    const bool duplicate = c.takeFlag(QStringLiteral("--duplicate"));
    const QString yearText = c.takeOption(QStringLiteral("--year"));
    const QString gradeText = c.takeOption(QStringLiteral("--grade"));
    const QString classText = c.takeOption(QStringLiteral("--class"));
    const QString studentText = c.takeOption(QStringLiteral("--student"));
    const QString out = c.takeOption(QStringLiteral("--out"));
    const QString pngDir = c.takeOption(QStringLiteral("--png"));
    const QString splitDir = c.takeOption(QStringLiteral("--split"));
    carddesk::Requester requester;
    requester.name = c.takeOption(QStringLiteral("--requester"));
    requester.relation = c.takeOption(QStringLiteral("--relation"));
    requester.note = c.takeOption(QStringLiteral("--note"));
    carddesk::CardForm form = carddesk::CardForm::Sarvinak;
    if (c.args.size() != 1 || !carddesk::formFromWord(c.args.first(), &form) || out.isEmpty() == splitDir.isEmpty() ||
        (!splitDir.isEmpty() && !pngDir.isEmpty()) || (!classText.isEmpty() && !studentText.isEmpty()) ||
        (duplicate && (studentText.isEmpty() || out.isEmpty())))
        return c.usage(line);
    bool yearOk = false, gradeOk = gradeText.isEmpty() && !studentText.isEmpty(), classOk = true, studentOk = true;
    const int year = int(number(yearText, &yearOk));
    reportrows::RowScope scope;
    scope.yearCode = db::yearCode(year);
    if (!gradeText.isEmpty())
        scope.gradeId = int(number(gradeText, &gradeOk));
    if (!classText.isEmpty())
        scope.classCode = int(number(classText, &classOk));
    if (!studentText.isEmpty())
        scope.studentCode = number(studentText, &studentOk);
    if (!yearOk || !gradeOk || !classOk || !studentOk || year < 1000 || year > 9999)
        return c.usage(line);
    // One class or pupil is only read (the register row of a duplicate
    // aside): the whole-file check is left to the starts that write.
    const bool onlyReads = (scope.classCode != 0 || scope.studentCode != 0) && !duplicate;
    if (!(onlyReads ? c.openDbToRead() : c.openDb()))
        return 1;
    if (scope.gradeId == 0) {
        scope.gradeId = gradeOfPupil(scope.studentCode, scope.yearCode);
        if (scope.gradeId == 0)
            return c.fail(
                QStringLiteral("دانش آموز با کد %1 در سال %2 ردیف ارزشیابی ندارد.").arg(scope.studentCode).arg(year));
        if (scope.gradeId < 0)
            return c.usage(line);
    }

    report::ReportDataset dataset, dataset1;
    // A grade's plain print reads its rows a pupil at a time while it writes
    // (below), so its memory does not grow with the grade.
    const bool wholeGrade = scope.classCode == 0 && scope.studentCode == 0;
    bool pupilByPupil = wholeGrade && splitDir.isEmpty() && !duplicate;
    qint64 rows = 0;
    if (wholeGrade) {
        if (const Result r = reportrows::buildReportRows(scope.yearCode, scope.gradeId); !r)
            return c.fail(r);
    }
    report::ReportContext ctx;
    ctx.shamsiDate = appcore::solarDateText(QDate::currentDate());
    report::ReportTemplate t = report::reportTemplate(carddesk::formTemplateName(form));
    if (!templateFile.isEmpty())
        if (const Result read = report::loadTemplateFile(templateFile, &t); !read)
            return c.fail(
                read.prefixed(QStringLiteral("الگوی کارنامه از پرونده «%1» خوانده نشد.\n").arg(templateFile)));
    pupilByPupil = pupilByPupil && printsPupilByPupil(t);
    if (pupilByPupil) {
        QSqlQuery q(db::database());
        if (!q.exec(QStringLiteral("SELECT count(*) FROM outq")) || !q.next())
            return c.fail(db::describeError(q.lastError()));
        rows = q.value(0).toLongLong();
    } else if (wholeGrade) {
        // As it always has, this command prints the database's own account
        // here, without the line that heads it in the class window.
        if (const Result r = reportrows::loadReportDatasets(&dataset, &dataset1); !r)
            return c.fail(r.detail());
        rows = dataset.rowCount();
    } else if (const Result r = reportrows::loadScopedDatasets(scope, &dataset, &dataset1); !r) {
        return c.fail(r);
    } else {
        rows = dataset.rowCount();
    }
    if (rows == 0) {
        if (const Result why = reportrows::explainEmptyRows(scope.yearCode, scope.gradeId); !why)
            return c.fail(why);
        if (scope.studentCode != 0 || scope.classCode != 0)
            return c.fail(
                scope.studentCode != 0
                    ? QStringLiteral(
                          "دانش آموز با کد %1 در پایه %2 سال %3 کارنامه‌ای برای چاپ ندارد.")
                          .arg(scope.studentCode)
                          .arg(scope.gradeId)
                          .arg(year)
                    : QStringLiteral(
                          "کلاس %1 در پایه %2 سال %3 کارنامه‌ای برای چاپ ندارد.")
                          .arg(scope.classCode)
                          .arg(scope.gradeId)
                          .arg(year));
    }
    // What would print as an empty cell is said first; the cards print all the same.
    QVector<carddesk::CardGap> gaps;
    if (const Result checked = carddesk::checkCards(scope, form, &gaps); !checked)
        return c.fail(checked);
    if (!gaps.isEmpty()) {
        c.err << QStringLiteral("این کارنامه‌ها جای خالی دارند (%1 درس):").arg(gaps.size())
              << Qt::endl;
        for (const carddesk::CardGap& g : gaps)
            c.err << "  " << g.line() << Qt::endl;
    }
    if (!splitDir.isEmpty()) {
        const carddesk::SplitResult split = carddesk::writeSplitPdfs(splitDir, t, form, dataset, dataset1, ctx, fit);
        if (!split.result)
            return c.fail(split.result);
        for (const QString& f : split.files)
            c.out << f << Qt::endl;
        return 0;
    }

    // Pages go to the PDF and the images as they are laid out: a whole
    // grade prints in the memory of one page.
    std::unique_ptr<report::PngPageWriter> png;
    if (!pngDir.isEmpty())
        png = std::make_unique<report::PngPageWriter>(pngDir, QFileInfo(out).completeBaseName(), 100);
    Result pngWritten, readFailed;
    int pages = 0;
    QVector<report::fitpage::CardFit> cards;
    // The title names the grade and year; rows read a pupil at a time are
    // not at hand yet.
    report::ReportDataset titleRows = dataset;
    if (titleRows.rowCount() == 0) {
        appcore::SchoolProfile school;
        (void)appcore::loadProfile(&school);  // a profile that cannot be read leaves the author out
        titleRows.fields =
            QStringList{QStringLiteral("Grade"), QStringLiteral("TimeYear"), QStringLiteral("SchoolName")};
        titleRows.rows = {{db::gradeName(scope.gradeId), scope.yearCode, school.SchoolName}};
    }
    auto writeWith = [&](const report::ReportTemplate& used) {
        cards.clear();
        return report::writePdf(
            out, report::documentTitle(used.name, titleRows),
            [&](const report::PageSink& pdf) {
                const report::PageSink both = [&](const report::PreparedPage& page) {
                    if (!pdf(page))
                        return false;
                    if (png && !(pngWritten = png->add(page)))
                        return false;
                    ++pages;
                    return true;
                };
                if (!pupilByPupil)
                    return fit ? report::streamReportFitted(used, dataset, dataset1, ctx, both, &cards)
                               : report::streamReport(used, dataset, dataset1, ctx, both);
                bool stopped = false;
                Result read = reportrows::forEachPupilRows(
                    [&](const report::ReportDataset& pupil) {
                        QVector<report::fitpage::CardFit> fitted;
                        const bool done = fit ? report::streamReportFitted(used, pupil, dataset1, ctx, both, &fitted)
                                              : report::streamReport(used, pupil, dataset1, ctx, both);
                        cards += fitted;
                        return done;
                    },
                    &dataset1, &stopped);
                if (!read)
                    readFailed = read;
                return read.ok() && !stopped;
            },
            QString(), report::documentAuthor(titleRows));
    };
    carddesk::RegisterRow issued;
    const Result written = duplicate ? carddesk::issueDuplicate(scope, form, t, dataset, requester,
                                                                QDateTime::currentDateTime(), writeWith, &issued)
                                     : writeWith(t);
    if (!pngWritten)
        return c.fail(pngWritten);
    if (!readFailed)
        return c.fail(readFailed.detail());
    if (!written)
        return c.fail(written);
    if (png)
        if (const Result finished = png->finish(); !finished)
            return c.fail(finished);
    c.out << pages << Qt::endl;
    if (const QString overflow = report::fitpage::overflowMessage(cards); !overflow.isEmpty())
        c.err << overflow << Qt::endl;
    if (duplicate)
        c.out << QStringLiteral("المثنی شماره %1 در دفتر ثبت شد.").arg(issued.serial) << Qt::endl;
    return 0;
}

}  // namespace cli
