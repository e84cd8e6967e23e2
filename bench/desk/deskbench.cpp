// desk_bench [PUPILS [GRADE_PUPILS]]: a parent asks for one pupil's card.
// Times, on a school of 39,999 pupils whose sixth grade has 6,667 (eleven
// courses a pupil, 30 KB photos, as rows_bench fills its school; built once
// in bench::folder()): the pupil found by national
// code typed in Persian digits, search to preview (search, that pupil's rows,
// the card laid out), and the whole grade's print that served the request
// before (rows rebuilt, read and every card laid out), each against a floor
// measured in the same run: a bare indexed SELECT of that pupil's rows.
// Prints figures only.
#include "../common/benchschool.h"
#include "core/appcore/fonts.h"
#include "core/carddesk/cardform.h"
#include "core/carddesk/pupilsearch.h"
#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/reportengine/reportapi.h"
#include "core/reportrows/reportrows.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kPhotoBytes = 30 * 1024;  // as rows_bench

bool check(QSqlQuery& q, bool ok) { return bench::checked(q, ok); }

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

double timeMs(int runs, const std::function<bool()>& work)
{
    QVector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        if (!work())
            return -1;
        ms << t.nsecsElapsed() / 1e6;
    }
    return median(ms);
}

QString persian(const QString& latin)
{
    QString s = latin;
    for (QChar& c : s)
        c = QChar(0x06F0 + (c.unicode() - '0'));
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    appcore::installFontSubstitutes();
    const QStringList rest = app.arguments().mid(1);
    int pupils = 39999, gradePupils = 6667;
    if (!rest.isEmpty()) {
        pupils = rest.at(0).toInt();
        gradePupils = rest.size() > 1 ? rest.at(1).toInt() : pupils;
        if (pupils <= 0 || gradePupils <= 0 || gradePupils > pupils || rest.size() > 2) {
            std::fprintf(stderr, "usage: desk_bench [PUPILS [GRADE_PUPILS]]\n");
            return 2;
        }
    }
    const QString path = bench::schoolFile(QStringLiteral("desk-%1-%2.abs").arg(pupils).arg(gradePupils), pupils,
                                           gradePupils, kPhotoBytes);
    if (path.isEmpty() || !db::initDatabase(path, db::StartCheck::BeforeWriting).ok())
        return 1;
    std::printf("school of %d pupils, grade %d of %d pupils, 11 courses, %d KB photos (%.0f MB)\n", pupils,
                bench::kGrade, gradePupils, kPhotoBytes / 1024, QFileInfo(path).size() / 1048576.0);

    // The pupil in the middle of the grade, asked for by national code.
    const int p = gradePupils / 2;
    const qint64 code = 1000000 + p;
    // bench::fillSchool stores code * 10: eight digits, typed with the two
    // leading zeros of a ten-digit national code.
    const QString national = persian(QString::number(code * 10).rightJustified(10, QLatin1Char('0')));
    const report::ReportTemplate& t = report::builtinTemplate(QStringLiteral("Reportsh"));
    report::ReportContext ctx;
    ctx.shamsiDate = QStringLiteral("1404/09/25");
    const int runs = 5;

    const double floorMs = timeMs(runs, [&] {
        QSqlQuery q(db::database());
        q.setForwardOnly(true);
        q.prepare("SELECT * FROM TosifiScore WHERE StudentCode = ? AND TimeYear = ?");
        q.addBindValue(code);
        q.addBindValue(bench::kYear);
        int n = 0;
        if (!check(q, q.exec()))
            return false;
        while (q.next())
            ++n;
        return n > 0;
    });
    int pages = 0;
    const double findMs = timeMs(runs, [&] {
        const carddesk::PupilSearch s = carddesk::findPupils(national);
        return s.result.ok() && s.pupils.size() == 1 && s.pupils.first().studentCode == code;
    });
    const double nameFindMs = timeMs(runs, [&] {
        const carddesk::PupilSearch s = carddesk::findPupils(QStringLiteral("علي احمدي"));  // typed with Arabic forms
        return s.result.ok();
    });
    int broadMatches = 0;
    const double broadFindMs = timeMs(runs, [&] {
        const carddesk::PupilSearch s =
            carddesk::findPupils(QStringLiteral("علي"));  // a first name a tenth of the school has
        broadMatches = s.matched;
        return s.result.ok();
    });
    const double previewMs = timeMs(runs, [&] {
        const carddesk::PupilSearch s = carddesk::findPupils(national);
        if (!s.result.ok() || s.pupils.isEmpty() || s.pupils.first().years.isEmpty())
            return false;
        const carddesk::PupilYear& y = s.pupils.first().years.first();
        report::ReportDataset d, d1;
        if (!reportrows::loadScopedDatasets({y.yearCode, y.gradeId, 0, code}, &d, &d1).ok())
            return false;
        pages = report::prepareReport(t, d, d1, ctx).pageCount();
        return pages > 0;
    });
    int gradePages = 0;
    const double gradeMs = timeMs(1, [&] {
        if (!reportrows::buildReportRows(bench::kYear, bench::kGrade).ok())
            return false;
        report::ReportDataset d, d1;
        if (!reportrows::loadReportDatasets(&d, &d1).ok())
            return false;
        return report::streamReport(t, d, d1, ctx, [&](const report::PreparedPage&) {
            ++gradePages;
            return true;
        });
    });
    if (floorMs < 0 || findMs < 0 || nameFindMs < 0 || broadFindMs < 0 || previewMs < 0 || gradeMs < 0) {
        std::fprintf(stderr, "a phase failed\n");
        return 1;
    }
    std::printf("median of %d runs (whole grade: 1 run)\n", runs);
    std::printf("%-58s %10s %10s\n", "phase", "ms", "x floor");
    auto line = [&](const char* name, double ms) {
        std::printf("%-58s %10.1f %10.1f\n", name, ms, ms / std::max(floorMs, 0.001));
    };
    line("floor: indexed SELECT of the pupil's rows", floorMs);
    line("find by national code (Persian digits)", findMs);
    line("find by first and last name (Arabic letter forms)", nameFindMs);
    line(qPrintable(QStringLiteral("find by a first name alone (%1 match, 50 shown)").arg(broadMatches)), broadFindMs);
    line(qPrintable(QStringLiteral("search to preview of one pupil (%1 page)").arg(pages)), previewMs);
    line(qPrintable(QStringLiteral("whole grade rebuilt and laid out (%1 pages)").arg(gradePages)), gradeMs);
    std::printf("one pupil / whole grade: 1/%.0f\n", gradeMs / std::max(previewMs, 0.001));
    return 0;
}
