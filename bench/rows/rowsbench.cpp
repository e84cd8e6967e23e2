// rows_bench [PUPILS [GRADE_PUPILS]]: report-row build of one grade (eleven
// courses a pupil, ~30 KB photos) against a plain SELECT of the same joined
// rows. Without arguments: 300 and 3,000 pupils in one grade, and a school of
// 39,999 pupils over six grades whose sixth grade has 6,667. Every
// measurement runs in a fresh child process so that its peak memory is its
// own. `rows_bench --phase steps FILE` times each statement of one build on a
// kept school file (--keep DIR).
#include "core/db/database.h"
#include "core/reportengine/dataset.h"
#include "core/reportrows/reportrows.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr int kYear = 402;
constexpr int kGrade = 6;
constexpr int kPhotoBytes = 30 * 1024;
// One measurement may not take longer than this.
constexpr int kPhaseTimeoutMs = 20 * 60 * 1000;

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

// Processor time of this process: the machine is shared, so wall time
// alone says little.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

bool check(QSqlQuery& q, bool ok)
{
    if (!ok)
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    return ok;
}

// `gradePupils` pupils in the measured grade, the rest of the school spread
// over the other five grades, thirty a class.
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
        cls.addBindValue(kYear);
        cls.addBindValue(c);
        cls.addBindValue(QStringLiteral("کلاس %1").arg(c % 10000 + 1));
        cls.addBindValue(gradeOf(p));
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
        st.addBindValue(code);
        st.addBindValue(first.at(p % first.size()));
        st.addBindValue(last.at((p * 7) % last.size()) + QStringLiteral(" %1").arg(p % 97));
        st.addBindValue(code * 10);
        st.addBindValue(photo);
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

// Child: one phase over the database; prints "rows ms peakKB".
int runPhase(const QString& phase, const QString& path)
{
    if (const Result opened = db::openDatabase(path); !opened) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.text()));
        return 1;
    }
    const long before = statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    const double cpuStart = cpuMs();
    qint64 rows = 0;
    if (phase == QLatin1String("select")) {
        QSqlQuery q(db::database());
        q.setForwardOnly(true);
        // The build's own join, read without writing anything.
        q.prepare(reportRowsSelectSql());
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
        // The build also writes each pupil's photo once: read them too, or
        // the floor leaves out most of the bytes the build moves.
        QSqlQuery p(db::database());
        p.setForwardOnly(true);
        p.prepare("SELECT (SELECT s.studentphoto FROM Students s WHERE s.StudentCode = c.StudentCode "
                  "ORDER BY s.rowid DESC LIMIT 1) FROM (SELECT DISTINCT StudentCode FROM TosifiScore "
                  "WHERE TimeYear = ? AND GradeId = ?) c");
        p.addBindValue(kYear);
        p.addBindValue(kGrade);
        if (!check(p, p.exec()))
            return 1;
        while (p.next())
            bytes += p.value(0).toByteArray().size();
        if (bytes == 0)
            return 1;
    } else if (phase == QLatin1String("build")) {
        if (const Result r = buildReportRows(kYear, kGrade); !r) {
            std::fprintf(stderr, "%s\n", qPrintable(r.text()));
            return 1;
        }
        QSqlQuery q(db::database());
        q.exec("SELECT count(*) FROM outq");
        q.next();
        rows = q.value(0).toLongLong();
    } else if (phase == QLatin1String("steps")) {
        // The build's statements one by one in its transaction, to see where
        // its time goes; printed on stderr.
        auto step = [&](const QString& name, const std::function<bool()>& run) {
            QElapsedTimer w;
            w.start();
            const double c = cpuMs();
            const bool ok = run();
            std::fprintf(stderr, "  %8lld ms wall %8.0f ms cpu  %s\n", static_cast<long long>(w.elapsed()), cpuMs() - c,
                         qPrintable(name.simplified().left(90)));
            return ok;
        };
        // As buildReportRows does: fast secure delete, and as many free
        // pages kept as the new rows took.
        QSqlQuery q(db::database());
        q.exec("PRAGMA secure_delete = FAST");
        auto used = [&] {
            q.exec("SELECT (SELECT * FROM pragma_page_count) - (SELECT * FROM pragma_freelist_count)");
            q.next();
            const qint64 n = q.value(0).toLongLong();
            q.finish();
            return n;
        };
        const qint64 usedBefore = used();
        qint64 usedMost = usedBefore;
        db::Transaction tr;
        Result failed;
        for (const auto& st : reportRowsStatements(kYear, kGrade)) {
            if (!step(st.first, [&] { return (failed = db::execBound(q, st.first, st.second)).ok(); })) {
                std::fprintf(stderr, "%s\n", qPrintable(failed.text()));
                return 1;
            }
            q.finish();
            usedMost = std::max(usedMost, used());
        }
        if (!step(QStringLiteral("COMMIT"), [&] { return tr.commit().ok(); }) ||
            !step(QStringLiteral("PRAGMA incremental_vacuum"), [&] {
                db::releaseFreePages(usedMost - usedBefore);
                return true;
            }))
            return 1;
        QSqlQuery c(db::database());
        c.exec("SELECT count(*) FROM outq");
        c.next();
        rows = c.value(0).toLongLong();
    } else if (phase == QLatin1String("datasets")) {
        ReportDataset d, d1;
        if (const Result r = loadReportDatasets(&d, &d1); !r) {
            std::fprintf(stderr, "%s\n", qPrintable(r.text()));
            return 1;
        }
        rows = d.rowCount();
    } else {
        return 2;
    }
    const qint64 ms = t.elapsed();
    const long peak = statusKb("VmHWM:") - before;
    db::closeDatabase();
    std::printf("%lld %lld %ld %lld %.0f\n", static_cast<long long>(rows), static_cast<long long>(ms), peak,
                static_cast<long long>(QFileInfo(path).size()), cpuMs() - cpuStart);
    return 0;
}

struct Figures {
    bool finished = true;
    qint64 rows = 0;
    double ms = 0;
    double cpuMs = 0;  // processor time, median like ms
    long peakKb = 0;
    qint64 fileBytes = 0;  // database file after the phase
};

bool measure(const QString& phase, const QString& path, int runs, Figures* f)
{
    QVector<double> times, cpu;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--phase"), phase, path});
        if (!p.waitForFinished(kPhaseTimeoutMs)) {
            p.kill();
            p.waitForFinished();
            f->finished = false;
            f->ms = kPhaseTimeoutMs;
            return true;
        }
        if (p.exitCode() != 0) {
            std::fprintf(stderr, "phase %s failed: %s\n", qPrintable(phase), p.readAllStandardError().constData());
            return false;
        }
        const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
        if (v.size() != 5)
            return false;
        f->rows = v[0].toLongLong();
        times << v[1].toDouble();
        cpu << v[4].toDouble();
        f->peakKb = std::max(f->peakKb, v[2].toLong());
        f->fileBytes = v[3].toLongLong();
    }
    std::sort(times.begin(), times.end());
    f->ms = times.at(times.size() / 2);
    std::sort(cpu.begin(), cpu.end());
    f->cpuMs = cpu.at(cpu.size() / 2);
    return true;
}

bool runSize(int pupils, int gradePupils, const QString& keep)
{
    QTemporaryDir temp;
    const QString path = keep.isEmpty() ? temp.filePath(QStringLiteral("Sarvinak.abs"))
                                        : QDir(keep).filePath(QStringLiteral("school-%1.abs").arg(pupils));
    QFile::remove(path);
    QElapsedTimer t;
    t.start();
    if (!fill(path, pupils, gradePupils))
        return false;
    db::closeDatabase();
    std::printf("\nschool of %d pupils, grade %d of %d pupils, 11 courses, %d KB photos (%lld s to fill, %.0f MB)\n",
                pupils, kGrade, gradePupils, kPhotoBytes / 1024, static_cast<long long>(t.elapsed() / 1000),
                QFileInfo(path).size() / 1048576.0);
    const int runs = gradePupils > 3000 ? 1 : 3;
    Figures select, build, datasets;
    if (!measure(QStringLiteral("select"), path, runs, &select) ||
        !measure(QStringLiteral("build"), path, std::max(runs, 2), &build))
        return false;
    if (build.finished && !measure(QStringLiteral("datasets"), path, runs, &datasets))
        return false;
    // A build is measured at least twice: the first writes into an empty
    // outq, every later one replaces full rows, as printing again does.
    std::printf("median of %d runs (build: %s); peak = largest rise of resident memory during the phase\n", runs,
                runs == 1 ? "the slower of a first build and a rebuild" : "first build and rebuilds");
    std::printf("%-32s %7s %9s %9s %9s %8s %8s %8s\n", "phase", "rows", "ms", "cpu ms", "peak MB", "time x", "cpu x",
                "file MB");
    auto line = [&](const char* name, const Figures& f) {
        if (!f.finished) {
            std::printf("%-32s not finished after %d s\n", name, kPhaseTimeoutMs / 1000);
            return;
        }
        std::printf("%-32s %7lld %9.0f %9.0f %9.1f %8.2f %8.2f %8.0f\n", name, static_cast<long long>(f.rows), f.ms,
                    f.cpuMs, f.peakKb / 1024.0, f.ms / std::max(select.ms, 1.0), f.cpuMs / std::max(select.cpuMs, 1.0),
                    f.fileBytes / 1048576.0);
    };
    line("SELECT of the build's rows+photos", select);
    line("buildReportRows (outq rebuilt)", build);
    if (build.finished)
        line("loadReportDatasets (outq read)", datasets);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--phase"))
        return runPhase(args.at(2), args.at(3));
    QStringList rest = args.mid(1);
    QString keep;  // folder that keeps the filled databases
    if (rest.size() >= 2 && rest.first() == QLatin1String("--keep")) {
        keep = rest.at(1);
        rest = rest.mid(2);
    }
    QVector<QPair<int, int>> sizes = {{300, 300}, {3000, 3000}, {39999, 6667}};
    if (!rest.isEmpty()) {
        const int pupils = rest.at(0).toInt();
        const int grade = rest.size() > 1 ? rest.at(1).toInt() : pupils;
        if (pupils <= 0 || grade <= 0 || grade > pupils || rest.size() > 2) {
            std::fprintf(stderr, "usage: rows_bench [--keep DIR] [PUPILS [GRADE_PUPILS]]\n");
            return 2;
        }
        sizes = {{pupils, grade}};
    }
    for (const auto& s : sizes)
        if (!runSize(s.first, s.second, keep))
            return 1;
    return 0;
}
