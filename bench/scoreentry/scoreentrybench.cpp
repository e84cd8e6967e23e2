// scoreentry_bench [ROUNDS]: score entry at 39,999 pupils (439,989
// evaluation rows, 6,667 pupils in grade 6): one pupil's load (by pupil),
// one class's load (by course) and the chooser's two lists, on the school as
// the start-up steps leave it and on a copy carrying the indexes of the
// earlier release (year and grade only), each round on both in turn; the
// floor is reading one pupil's rows through the pupil's index with bare
// SQLite. Prints medians and ranges in milliseconds.
#include "../common/benchschool.h"
#include "core/evaluation/scoreentry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlQueryModel>
#include <sqlite3.h>

namespace {

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

struct Loads {
    bench::Spread pupil, klass, lists, floor, commit, pupilCpu, klassCpu;
};

bool measure(const QString& path, int round, Loads* out)
{
    if (const Result opened = db::openDatabase(path); !opened) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.text()));
        return false;
    }
    // A different class each round, so no round reads only pages the one
    // before it left in SQLite's cache.
    const QString grade = QString::number(bench::kGrade);
    const QString klass = QString::number(bench::kGrade * 10000 + 7 * round);
    const qint64 pupilCode = 1000000 + 30 * 7 * round + 3;
    QElapsedTimer t;
    t.start();
    double cpu = bench::cpuMs();
    bool ok = evaluation::buildWorkingCopy({bench::kYear, grade, klass, QString::number(pupilCode), false, 1}).ok();
    out->pupil.add(ms(t));
    out->pupilCpu.add(bench::cpuMs() - cpu);
    t.restart();
    cpu = bench::cpuMs();
    ok = ok && evaluation::buildWorkingCopy({bench::kYear, grade, klass, QStringLiteral("603"), true, 1}).ok();
    out->klass.add(ms(t));
    out->klassCpu.add(bench::cpuMs() - cpu);
    QSqlQueryModel m;
    t.restart();
    ok = ok && evaluation::loadClassCourses(&m, bench::kYear, grade, klass).ok() &&
         evaluation::loadClassStudents(&m, bench::kYear, grade, klass).ok();
    out->lists.add(ms(t));

    sqlite3* h = *static_cast<sqlite3* const*>(db::database().driver()->handle().data());
    t.restart();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT * FROM TosifiScore WHERE StudentCode = ?", -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, pupilCode);
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(st);
    out->floor.add(ms(t));
    // What a load waited for while the working copy was in the file.
    t.restart();
    sqlite3_exec(h, "BEGIN; INSERT INTO Tmp1 (id) VALUES (2); DELETE FROM Tmp1 WHERE id = 2; COMMIT", nullptr, nullptr,
                 nullptr);
    out->commit.add(ms(t));
    db::closeDatabase();
    if (!ok || rows != 11)
        std::fprintf(stderr, "round %d on %s: a load failed or the pupil has %d rows\n", round, qPrintable(path), rows);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(5, atoi(argv[1])) : 7;
    const QString now = bench::schoolFile(QStringLiteral("scores-39999.abs"), 39999, 6667, 0);
    if (now.isEmpty())
        return 1;
    const QString before = bench::derivedFile(now, QStringLiteral("scores-39999-year-grade-index.abs"), [] {
        for (const char* sql :
             {"DROP INDEX IF EXISTS ix_TosifiScore_class_course",
              "CREATE INDEX IF NOT EXISTS ix_TosifiScore_year_grade ON TosifiScore (TimeYear, GradeId)"})
            if (!db::exec(QString::fromLatin1(sql)).ok())
                return false;
        return true;
    });
    if (before.isEmpty())
        return 1;
    Loads a, b;
    for (int i = 0; i < rounds; ++i)
        if (!measure(before, i, &b) || !measure(now, i, &a))
            return 1;
    std::printf("score entry, 39,999 pupils, 439,989 evaluation rows; ms, median (range, rounds); goal <= 20 ms\n");
    std::printf("%-36s %28s %28s\n", "load", "year+grade index (before)", "class index (now)");
    auto line = [](const char* what, const bench::Spread& x, const bench::Spread& y) {
        std::printf("%-36s %28s %28s\n", what, qPrintable(x.text()), qPrintable(y.text()));
    };
    line("one pupil (by pupil)", b.pupil, a.pupil);
    line("  its processor time", b.pupilCpu, a.pupilCpu);
    line("one class (by course)", b.klass, a.klass);
    line("  its processor time", b.klassCpu, a.klassCpu);
    line("chooser lists (courses + pupils)", b.lists, a.lists);
    line("floor: pupil's rows, bare SQLite", b.floor, a.floor);
    line("one durable commit (not waited for)", b.commit, a.commit);
    // The working copy is in the connection's temporary schema: a load
    // reads the rows and writes no file.
    std::printf("one pupil / pupil's rows (bare SQLite): before %s, now %s\n",
                qPrintable(bench::ratios(b.pupil, b.floor).text()), qPrintable(bench::ratios(a.pupil, a.floor).text()));
    return 0;
}
