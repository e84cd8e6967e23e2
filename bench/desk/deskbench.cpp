// desk_bench [--keep FILE] [PUPILS [GRADE_PUPILS]]: a parent asks for one
// pupil's card. Times, on a school of 39,999 pupils whose sixth grade has
// 6,667 (eleven courses a pupil, 8 KB photos): the pupil found by national
// code typed in Persian digits, search to preview (search, that pupil's rows,
// the card laid out), and the whole grade's print that served the request
// before (rows rebuilt, read and every card laid out), each against a floor
// measured in the same run: a bare indexed SELECT of that pupil's rows.
// Prints figures only.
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

constexpr int kYear = 402;
constexpr int kGrade = 6;
constexpr int kPhotoBytes = 8 * 1024;

bool check(QSqlQuery& q, bool ok)
{
    if (!ok)
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    return ok;
}

// As rows_bench fills its school: `gradePupils` in grade 6, the rest over
// the other five grades, thirty a class; national codes of ten digits, some
// with leading zeros.
bool fill(const QString& path, int pupils, int gradePupils)
{
    const db::InitResult r = db::initDatabase(path);
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(r.error.text()));
        return false;
    }
    db::Transaction tr;
    QSqlQuery q(db::database());
    if (!check(q, q.exec("UPDATE Regions SET RegionName = 'ناحیه یک', OstanCode = 94")) ||
        !check(q, q.exec("UPDATE Schools SET SchoolName = 'دبستان نمونه', RegionCode = 9494")) ||
        !check(q, q.exec("UPDATE Ostans SET OstanName = 'تهران'")))
        return false;
    QHash<int, QVector<int>> courses;
    q.exec(QStringLiteral("SELECT GradeId, CourseCode FROM Courses ORDER BY CourseCode"));
    while (q.next())
        if (courses[q.value(0).toInt()].size() < 11)
            courses[q.value(0).toInt()] << q.value(1).toInt();
    auto gradeOf = [&](int p) { return p < gradePupils ? kGrade : 1 + (p - gradePupils) % 5; };
    auto classOf = [&](int p) {
        const int inGrade = p < gradePupils ? p : (p - gradePupils) / 5;
        return gradeOf(p) * 10000 + inGrade / 30;
    };
    QSqlQuery cls(db::database());
    cls.prepare("INSERT INTO ClassGroups VALUES (?, 1, 94949494, ?, ?, NULL, ?)");
    QSet<int> made;
    for (int p = 0; p < pupils; ++p) {
        const int c = classOf(p);
        if (made.contains(c))
            continue;
        made.insert(c);
        for (const QVariant& v : QVariantList{kYear, c, QStringLiteral("کلاس %1").arg(c % 10000 + 1), gradeOf(p)})
            cls.addBindValue(v);
        if (!check(cls, cls.exec()))
            return false;
    }
    const QStringList first = {"رضا", "مینا", "سارا", "علی", "کاوه", "نیما", "پریا", "ژاله", "گلناز", "امید"};
    const QStringList last = {"احمدی", "بهرامی", "پاکزاد", "تهرانی", "ژیان",  "سعیدی",
                              "کیانی", "گودرزی", "یزدانی", "چمران",  "زارعی", "محمدی"};
    QSqlQuery st(db::database());
    st.prepare("INSERT INTO Students VALUES (?, ?, ?, ?, 'پدر', 'تهران', 1, 1, 13900101, ?, 'تهران')");
    QSqlQuery ts(db::database());
    ts.prepare("INSERT INTO TosifiScore VALUES (?, 1, 94949494, ?, ?, ?, ?, ?, ?, NULL, ?, ?, NULL)");
    QRandomGenerator rng(42);
    const QString text =
        QStringLiteral("در درس خود پیشرفت خوبی داشته و با دقت کار می‌کند. ")
            .repeated(3);
    for (int p = 0; p < pupils; ++p) {
        const qint64 code = 1000000 + p;
        QByteArray photo(kPhotoBytes, Qt::Uninitialized);
        rng.fillRange(reinterpret_cast<quint32*>(photo.data()), kPhotoBytes / 4);
        for (const QVariant& v : QVariantList{code, first.at(p % first.size()),
                                              last.at((p * 7) % last.size()) + QStringLiteral(" %1").arg(p % 97),
                                              qint64(1000000) + qint64(p) * 37, photo})
            st.addBindValue(v);
        if (!check(st, st.exec()))
            return false;
        for (int c : courses.value(gradeOf(p))) {
            for (const QVariant& v :
                 QVariantList{kYear, gradeOf(p), classOf(p), c, code, 1 + p % 4, 1 + c % 4, text, text})
                ts.addBindValue(v);
            if (!check(ts, ts.exec()))
                return false;
        }
    }
    return tr.commit().ok();
}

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
    installFontSubstitutes();
    QStringList rest = app.arguments().mid(1);
    QString keep;
    if (rest.size() >= 2 && rest.first() == QLatin1String("--keep")) {
        keep = rest.at(1);
        rest = rest.mid(2);
    }
    int pupils = 39999, gradePupils = 6667;
    if (!rest.isEmpty()) {
        pupils = rest.at(0).toInt();
        gradePupils = rest.size() > 1 ? rest.at(1).toInt() : pupils;
        if (pupils <= 0 || gradePupils <= 0 || gradePupils > pupils || rest.size() > 2) {
            std::fprintf(stderr, "usage: desk_bench [--keep FILE] [PUPILS [GRADE_PUPILS]]\n");
            return 2;
        }
    }
    QTemporaryDir temp;
    const QString path = keep.isEmpty() ? temp.filePath(QStringLiteral("Sarvinak.abs")) : keep;
    QElapsedTimer fillTime;
    fillTime.start();
    if (!QFileInfo::exists(path)) {
        if (!fill(path, pupils, gradePupils))
            return 1;
    } else if (!db::initDatabase(path, db::StartCheck::BeforeWriting).ok) {
        return 1;
    }
    std::printf(
        "school of %d pupils, grade %d of %d pupils, 11 courses, %d KB photos (%.0f s to fill or open, %.0f MB)\n",
        pupils, kGrade, gradePupils, kPhotoBytes / 1024, fillTime.elapsed() / 1000.0,
        QFileInfo(path).size() / 1048576.0);

    // The pupil in the middle of the grade, asked for by national code.
    const int p = gradePupils / 2;
    const qint64 code = 1000000 + p;
    const QString national = persian(QString::number(1000000 + qint64(p) * 37).rightJustified(10, QLatin1Char('0')));
    const ReportTemplate& t = builtinTemplate(QStringLiteral("Reportsh"));
    ReportContext ctx;
    ctx.shamsiDate = QStringLiteral("1404/09/25");
    const int runs = 5;

    const double floorMs = timeMs(runs, [&] {
        QSqlQuery q(db::database());
        q.setForwardOnly(true);
        q.prepare("SELECT * FROM TosifiScore WHERE StudentCode = ? AND TimeYear = ?");
        q.addBindValue(code);
        q.addBindValue(kYear);
        int n = 0;
        if (!check(q, q.exec()))
            return false;
        while (q.next())
            ++n;
        return n > 0;
    });
    int pages = 0;
    const double findMs = timeMs(runs, [&] {
        const PupilSearch s = findPupils(national);
        return s.result.ok() && s.pupils.size() == 1 && s.pupils.first().studentCode == code;
    });
    const double nameFindMs = timeMs(runs, [&] {
        const PupilSearch s = findPupils(QStringLiteral("علي احمدي"));  // typed with Arabic forms
        return s.result.ok();
    });
    const double previewMs = timeMs(runs, [&] {
        const PupilSearch s = findPupils(national);
        if (!s.result.ok() || s.pupils.isEmpty() || s.pupils.first().years.isEmpty())
            return false;
        const PupilYear& y = s.pupils.first().years.first();
        ReportDataset d, d1;
        if (!loadScopedDatasets({y.yearCode, y.gradeId, 0, code}, &d, &d1).ok())
            return false;
        pages = prepareReport(t, d, d1, ctx).pageCount();
        return pages > 0;
    });
    int gradePages = 0;
    const double gradeMs = timeMs(1, [&] {
        if (!buildReportRows(kYear, kGrade).ok())
            return false;
        ReportDataset d, d1;
        if (!loadReportDatasets(&d, &d1).ok())
            return false;
        return streamReport(t, d, d1, ctx, [&](const PreparedPage&) {
            ++gradePages;
            return true;
        });
    });
    if (floorMs < 0 || findMs < 0 || nameFindMs < 0 || previewMs < 0 || gradeMs < 0) {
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
    line(qPrintable(QStringLiteral("search to preview of one pupil (%1 page)").arg(pages)), previewMs);
    line(qPrintable(QStringLiteral("whole grade rebuilt and laid out (%1 pages)").arg(gradePages)), gradeMs);
    std::printf("one pupil / whole grade: 1/%.0f\n", gradeMs / std::max(previewMs, 0.001));
    return 0;
}
