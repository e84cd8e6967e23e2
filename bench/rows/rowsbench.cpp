// Report-row build of one grade (300 pupils, eleven courses, ~30 KB photos)
// against a plain SELECT of the same joined rows. Every measurement runs in
// a fresh child process so that its peak memory is its own.
#include "db/database.h"
#include "reports/engine/dataset.h"
#include "reports/reportrows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kYear = 402;
constexpr int kGrade = 6;
constexpr int kPupils = 300;
constexpr int kPhotoBytes = 30 * 1024;
constexpr int kRuns = 5;

long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    return -1;
}

bool check(QSqlQuery& q, bool ok)
{
    if (!ok)
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    return ok;
}

bool fill(const QString& path)
{
    const db::InitResult r = db::initDatabase(path);
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(r.error));
        return false;
    }
    db::Transaction tr;
    QSqlQuery q(db::database());
    if (!check(q, q.exec("UPDATE Regions SET RegionName = 'ناحیه یک', OstanCode = 94"))
        || !check(q, q.exec("UPDATE Schools SET SchoolName = 'دبستان نمونه', RegionCode = 9494"))
        || !check(q, q.exec("UPDATE Ostans SET OstanName = 'تهران'")))
        return false;
    QVector<int> courses;
    q.exec(QStringLiteral("SELECT CourseCode FROM Courses WHERE GradeId = %1 ORDER BY CourseCode").arg(kGrade));
    while (q.next() && courses.size() < 11)
        courses << q.value(0).toInt();
    QSqlQuery cls(db::database());
    cls.prepare("INSERT INTO ClassGroups VALUES (?, 1, 94949494, ?, ?, NULL, ?)");
    for (int c = 0; c < 10; ++c) {
        cls.addBindValue(kYear);
        cls.addBindValue(600 + c);
        cls.addBindValue(QStringLiteral("ششم %1").arg(c + 1));
        cls.addBindValue(kGrade);
        if (!check(cls, cls.exec()))
            return false;
    }
    const QStringList first = {"رضا", "مینا", "سارا", "علی", "کاوه", "نیما", "پریا", "ژاله", "گلناز", "امید"};
    const QStringList last = {"احمدی", "بهرامی", "پاکزاد", "تهرانی", "ژیان", "سعیدی", "کیانی", "گودرزی", "یزدانی",
                              "چمران", "زارعی", "محمدی"};
    QSqlQuery st(db::database());
    st.prepare("INSERT INTO Students VALUES (?, ?, ?, ?, 'پدر', 'تهران', 1, 1, 13900101, ?, 'تهران')");
    QSqlQuery ts(db::database());
    ts.prepare("INSERT INTO TosifiScore VALUES (?, 1, 94949494, ?, ?, ?, ?, ?, ?, NULL, ?, ?, NULL)");
    QRandomGenerator rng(42);
    const QString text = QStringLiteral("در درس خود پیشرفت خوبی داشته و با دقت کار می‌کند. ").repeated(3);
    for (int p = 0; p < kPupils; ++p) {
        const qint64 code = 1000000 + p;
        QByteArray photo(kPhotoBytes, Qt::Uninitialized);
        rng.fillRange(reinterpret_cast<quint32*>(photo.data()), kPhotoBytes / 4);
        st.addBindValue(code);
        st.addBindValue(first.at(p % first.size()));
        st.addBindValue(last.at((p * 7) % last.size()));
        st.addBindValue(code * 10);
        st.addBindValue(photo);
        if (!check(st, st.exec()))
            return false;
        for (int c : courses) {
            for (const QVariant& v : QVariantList{kYear, kGrade, 600 + p % 10, c, code, 1 + p % 4, 1 + c % 4, text,
                                                  text})
                ts.addBindValue(v);
            if (!check(ts, ts.exec()))
                return false;
        }
    }
    return tr.commit();
}

// The same joined rows as the build reads, photo and goals included,
// fetched without writing anything.
const char* kPlainSelect =
    "SELECT ts.*, tm.Description, sc.*, rg.RegionName, os.OstanName, cg.ClassName, st.*, co.CourseName, ct.sharh "
    "FROM Students st "
    "JOIN TosifiScore ts ON ts.StudentCode = st.StudentCode "
    "JOIN ClassGroups cg ON cg.ClassCode = ts.ClassCode "
    "JOIN Courses co ON co.CourseCode = ts.CourseCode "
    "JOIN Schools sc ON sc.SchoolCode = ts.SchoolCode "
    "JOIN Regions rg ON rg.RegionCode = sc.RegionCode "
    "JOIN Ostans os ON os.OstanCode = rg.OstanCode "
    "JOIN Times tm ON tm.TimeYear = ts.TimeYear AND tm.TimeDore = ts.TimeDore "
    "LEFT JOIN CourseTopics ct ON ct.GradeId = ts.GradeId AND ct.CourseCode = ts.CourseCode "
    "WHERE ts.TimeYear = ? AND ts.GradeId = ?";

// Child: one phase over the database; prints "rows ms peakKB".
int runPhase(const QString& phase, const QString& path)
{
    QString err;
    if (!db::openDatabase(path, &err)) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    const long before = statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    qint64 rows = 0;
    if (phase == QLatin1String("select")) {
        QSqlQuery q(db::database());
        q.setForwardOnly(true);
        q.prepare(QString::fromLatin1(kPlainSelect));
        q.addBindValue(kYear);
        q.addBindValue(kGrade);
        if (!check(q, q.exec()))
            return 1;
        qint64 bytes = 0;
        const int cols = q.record().count();
        while (q.next()) {
            ++rows;
            for (int i = 0; i < cols; ++i) {
                const QVariant v = q.value(i);
                bytes += v.typeId() == QMetaType::QByteArray ? v.toByteArray().size() : 1;
            }
        }
        if (bytes == 0)
            return 1;
    } else if (phase == QLatin1String("build")) {
        if (!buildReportRows(kYear, kGrade, &err)) {
            std::fprintf(stderr, "%s\n", qPrintable(err));
            return 1;
        }
        QSqlQuery q(db::database());
        q.exec("SELECT count(*) FROM outq");
        q.next();
        rows = q.value(0).toLongLong();
    } else if (phase == QLatin1String("datasets")) {
        ReportDataset d, d1;
        if (!loadReportDatasets(&d, &d1, &err)) {
            std::fprintf(stderr, "%s\n", qPrintable(err));
            return 1;
        }
        rows = d.rowCount();
    } else {
        return 2;
    }
    const qint64 ms = t.elapsed();
    const long peak = statusKb("VmHWM:") - before;
    std::printf("%lld %lld %ld\n", static_cast<long long>(rows), static_cast<long long>(ms), peak);
    return 0;
}

struct Figures {
    qint64 rows = 0;
    double ms = 0;
    long peakKb = 0;
};

bool measure(const QString& phase, const QString& path, Figures* f)
{
    QVector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--phase"), phase, path});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            std::fprintf(stderr, "phase %s failed: %s\n", qPrintable(phase), p.readAllStandardError().constData());
            return false;
        }
        const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
        if (v.size() != 3)
            return false;
        f->rows = v[0].toLongLong();
        times << v[1].toDouble();
        f->peakKb = std::max(f->peakKb, v[2].toLong());
    }
    std::sort(times.begin(), times.end());
    f->ms = times.at(times.size() / 2);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--phase"))
        return runPhase(args.at(2), args.at(3));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Sarvinak.abs"));
    QElapsedTimer t;
    t.start();
    if (!fill(path))
        return 1;
    db::closeDatabase();
    std::printf("fixture: grade %d, %d pupils, 11 courses, %d KB photos (%lld ms to fill)\n", kGrade, kPupils,
                kPhotoBytes / 1024, static_cast<long long>(t.elapsed()));

    Figures select, build, datasets;
    if (!measure(QStringLiteral("select"), path, &select) || !measure(QStringLiteral("build"), path, &build)
        || !measure(QStringLiteral("datasets"), path, &datasets))
        return 1;
    std::printf("median of %d runs, peak = largest rise of resident memory during the phase\n", kRuns);
    std::printf("%-34s %6s %9s %10s %9s %9s\n", "phase", "rows", "ms", "peak KB", "time x", "memory x");
    auto line = [&](const char* name, const Figures& f) {
        std::printf("%-34s %6lld %9.0f %10ld %9.2f %9.2f\n", name, static_cast<long long>(f.rows), f.ms, f.peakKb,
                    f.ms / std::max(select.ms, 1.0), double(f.peakKb) / std::max(select.peakKb, 1L));
    };
    line("plain SELECT of the joined rows", select);
    line("buildReportRows (outq rebuilt)", build);
    line("loadReportDatasets (outq read)", datasets);
    return 0;
}
