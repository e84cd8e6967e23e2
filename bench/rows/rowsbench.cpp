// rows_bench [--rounds N] [PUPILS [GRADE_PUPILS]]: report-row build of one
// grade (eleven courses a pupil, ~30 KB photos) against a plain copy of the
// same rows (the build's SELECT and each pupil's photo once, INSERT … SELECT
// into tables without checks),
// in interleaved pairs, each in a fresh child process so that its peak
// memory is its own. Without arguments: grades of 300 and 3,000 pupils;
// `rows_bench 39999` measures a grade of 39,999 (slow: run it sparingly).
// The school files are built once into the benchmarks' folder and reused.
// Then the file's size after printing against a plain copy of its rows (a
// compacted copy of the whole file, VACUUM INTO). `rows_bench --phase steps
// FILE` times each statement of one build.
#include "../common/benchschool.h"
#include "core/db/database.h"
#include "core/db/schema.h"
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

using bench::kGrade;
using bench::kYear;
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

using bench::cpuMs;

bool check(QSqlQuery& q, bool ok)
{
    if (!ok)
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    return ok;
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
    if (phase == QLatin1String("copy")) {
        // The floor: the same rows made by the build's own SELECT and each
        // pupil's photo once, copied into plain tables (no checks) in one
        // transaction, as a hand-written program would; the copies then go
        // again, their pages given back, outside the measurement.
        QSqlQuery q(db::database());
        if (!check(q, q.exec("DROP TABLE IF EXISTS rowcopy")) || !check(q, q.exec("DROP TABLE IF EXISTS photocopy")))
            return 1;
        {
            db::Transaction tr;
            q.prepare(QStringLiteral("CREATE TABLE rowcopy AS ") + reportrows::reportRowsSelectSql());
            q.addBindValue(kYear);
            q.addBindValue(kGrade);
            if (!check(q, q.exec()))
                return 1;
            q.prepare("CREATE TABLE photocopy AS SELECT StudentCode, studentphoto FROM Students WHERE StudentCode IN "
                      "(SELECT StudentCode FROM TosifiScore WHERE TimeYear = ? AND GradeId = ?)");
            q.addBindValue(kYear);
            q.addBindValue(kGrade);
            if (!check(q, q.exec()) || !tr.commit().ok())
                return 1;
        }
        q.exec("SELECT count(*) FROM rowcopy");
        q.next();
        rows = q.value(0).toLongLong();
        q.finish();
        const qint64 ms = t.elapsed();
        const double cpu = cpuMs() - cpuStart;
        const long peak = statusKb("VmHWM:") - before;
        q.exec("DROP TABLE rowcopy");
        q.exec("DROP TABLE photocopy");
        db::releaseFreePages();
        const qint64 size = QFileInfo(path).size();
        db::closeDatabase();
        std::printf("%lld %lld %ld %lld %.0f\n", static_cast<long long>(rows), static_cast<long long>(ms), peak,
                    static_cast<long long>(size), cpu);
        return 0;
    } else if (phase == QLatin1String("build")) {
        if (const Result r = reportrows::buildReportRows(kYear, kGrade); !r) {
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
        for (const auto& st : reportrows::reportRowsStatements(kYear, kGrade)) {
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
        report::ReportDataset d, d1;
        if (const Result r = reportrows::loadReportDatasets(&d, &d1); !r) {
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

// One run of `phase` in a child process.
bool runChild(const QString& phase, const QString& path, Figures* f)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--phase"), phase, path});
    if (!p.waitForFinished(kPhaseTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        f->finished = false;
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
    f->ms = v[1].toDouble();
    f->peakKb = v[2].toLong();
    f->fileBytes = v[3].toLongLong();
    f->cpuMs = v[4].toDouble();
    return true;
}

// Size of a compacted copy of the whole file: the same rows, no free pages.
qint64 compactedSize(const QString& path)
{
    const QString copy = path + QStringLiteral(".compacted");
    QFile::remove(copy);
    if (!db::openDatabase(path).ok())
        return -1;
    QSqlQuery q(db::database());
    q.prepare(QStringLiteral("VACUUM INTO ?"));
    q.addBindValue(copy);
    const bool ok = check(q, q.exec());
    q.finish();
    db::closeDatabase();
    const qint64 size = ok ? QFileInfo(copy).size() : -1;
    QFile::remove(copy);
    return size;
}

bool runSize(int pupils, int gradePupils, int rounds)
{
    const QString path = bench::schoolFile(QStringLiteral("rows-%1-%2.abs").arg(pupils).arg(gradePupils), pupils,
                                           gradePupils, kPhotoBytes);
    if (path.isEmpty())
        return false;
    std::printf("\nschool of %d pupils, grade %d of %d pupils, 11 courses, %d KB photos (%.0f MB as found)\n", pupils,
                kGrade, gradePupils, kPhotoBytes / 1024, QFileInfo(path).size() / 1048576.0);
    std::fflush(stdout);
    // Printed once, so that every measured build replaces rows as printing
    // again does and the copy has rows to copy.
    Figures first;
    if (!runChild(QStringLiteral("build"), path, &first) || !first.finished)
        return false;
    bench::Spread buildMs, buildCpu, copyMs, copyCpu, buildPeak, copyPeak, fileMb;
    qint64 rows = 0;
    for (int i = 0; i < rounds; ++i) {
        Figures b, c;
        if (!runChild(QStringLiteral("build"), path, &b) || !runChild(QStringLiteral("copy"), path, &c))
            return false;
        if (!b.finished || !c.finished) {
            std::printf("not finished after %d s\n", kPhaseTimeoutMs / 1000);
            return true;
        }
        rows = b.rows;
        buildMs.add(b.ms);
        buildCpu.add(b.cpuMs);
        buildPeak.add(b.peakKb / 1024.0);
        copyMs.add(c.ms);
        copyCpu.add(c.cpuMs);
        copyPeak.add(c.peakKb / 1024.0);
        fileMb.add(b.fileBytes / 1048576.0);
    }
    const qint64 compact = compactedSize(path);
    std::printf("%lld rows; %d interleaved pairs, median (range)\n", static_cast<long long>(rows), rounds);
    std::printf("%-36s %26s %26s %26s\n", "", "wall ms", "cpu ms", "peak MB");
    std::printf("%-36s %26s %26s %26s\n", "buildReportRows (outq rebuilt)", qPrintable(buildMs.text(0)),
                qPrintable(buildCpu.text(0)), qPrintable(buildPeak.text(1)));
    std::printf("%-36s %26s %26s %26s\n", "floor: INSERT…SELECT plain copy", qPrintable(copyMs.text(0)),
                qPrintable(copyCpu.text(0)), qPrintable(copyPeak.text(1)));
    std::printf("ratio build / copy: wall %s, cpu %s\n", qPrintable(bench::ratios(buildMs, copyMs).text()),
                qPrintable(bench::ratios(buildCpu, copyCpu).text()));
    std::printf("file after printing: %s MB; compacted copy of it (VACUUM INTO) %.0f MB; ratio %.2f (goal <= 1.2)\n",
                qPrintable(fileMb.text(0)), compact / 1048576.0,
                fileMb.median() * 1048576.0 / std::max<qint64>(compact, 1));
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
    int rounds = 5;
    if (rest.size() >= 2 && rest.first() == QLatin1String("--rounds")) {
        rounds = std::max(5, rest.at(1).toInt());
        rest = rest.mid(2);
    }
    QVector<QPair<int, int>> sizes = {{300, 300}, {3000, 3000}};
    if (!rest.isEmpty()) {
        const int pupils = rest.at(0).toInt();
        const int grade = rest.size() > 1 ? rest.at(1).toInt() : pupils;
        if (pupils <= 0 || grade <= 0 || grade > pupils || rest.size() > 2) {
            std::fprintf(stderr, "usage: rows_bench [--rounds N] [PUPILS [GRADE_PUPILS]]\n");
            return 2;
        }
        sizes = {{pupils, grade}};
    }
    for (const auto& s : sizes)
        if (!runSize(s.first, s.second, rounds))
            return 1;
    return 0;
}
