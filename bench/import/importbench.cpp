// import_bench [--peer-only] [ROUNDS]: first the peer: the 39,999-row
// students workbook imported into a fresh database by sarvinak-cli and by a
// Python script with xlrd and sqlite3 (executemany, one transaction) that a
// school's scripter would write instead, in interleaved pairs, each a process
// of its own: wall time and peak resident memory of the largest process
// (ours: the program or its reader process). Skipped with a line saying so
// when /usr/bin/python3 has no xlrd.
//
// import_bench --after-print FILE [ROUNDS]: the same pairs, ours each time
// into a fresh copy of FILE (a school whose grade has been printed: its
// backup, the start-up check and the emptied tables all cost), the peer into
// a fresh database as before.
//
// Then (unless --peer-only) imports a generated 39,999-row students workbook
// (grade 6, so eleven evaluation rows per pupil) through the real reader and
// import, then
// inserts the same rows with prepared statements in one transaction as the
// floor, and prints both with their ratio. Then the updating import of the
// same pupils: over the stored ones unchanged, with every pupil changed, and
// into empty tables, each against a replacing import over the stored pupils
// in the same run; for the first two also the time of each statement.
#include "../common/benchschool.h"
#include "core/common/savefile.h"
#include "core/db/database.h"
#include "core/exchange/spreadsheets.h"
#include "core/workbook/workbookreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <minizip/zip.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Row count of both workbooks; the peer script reads at most sheet rows 1 to 39,999 (range(1,
// 40000)), so every generated pupil fits under its cap.
constexpr int kRows = 39999;

// ru_maxrss is the high-water mark of this process in kilobytes on Linux; it never goes down, so
// anything measured with it must run before larger allocations.
long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One workbook row of 13 values in template order. The peer script reads index 0 as StudentCode, 3
// NationalCode, 5 sex, 6 IssuePlace, 7 BirthDate, 8 BirthPlace, 9 class code, 10 class name, 11
// grade, 12 status. Class code is 1000 + i / 30, thirty pupils a class: i = 45 gives class 1001
// named "ششم 1".
QVariantList pupil(int i)
{
    const qlonglong code = 2000000000LL + i;
    return {code,
            QStringLiteral("نام‌%1").arg(i % 97),
            QStringLiteral("خانوادگی %1").arg(i % 89),
            qlonglong(1234567890000LL) + i,
            QStringLiteral("پدر %1").arg(i % 83),
            1 + i % 2,
            QStringLiteral("تهران"),
            980101 + i % 28,
            QStringLiteral("تهران"),
            1000 + i / 30,
            QStringLiteral("ششم %1").arg(i / 30),
            6,
            1};
}

// For RUSAGE_CHILDREN, ru_maxrss is that of the largest child already waited for, so it covers
// every reaped child so far, including the xlwt writer started by writeCorners.
long childPeakKb()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_maxrss;
}

// Sixteen sheets, each with one cell in BIFF8's last row and column (xlwt).
bool writeCorners(const QString& path)
{
    // The zero-based cell (65535, 255) is the last of BIFF8's 65,536 rows and 256 columns, so each
    // sheet's used range is as large as the format allows.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, xlwt\n"
                            "wb = xlwt.Workbook()\n"
                            "for i in range(16): wb.add_sheet('S%d' % i).write(65535, 255, 'x')\n"
                            "wb.save(sys.argv[1])\n"),
             path});
    // Waits at most 60 s; a timeout, a missing python3 or a failed xlwt import all count as
    // failure.
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// One shared string of `chars` characters, written as a stream.
bool writeHugeCell(const QString& path, qint64 chars)
{
    // APPEND_STATUS_CREATE starts a new archive at `path`.
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!z)
        return false;
    // Writes one entry as head, then `fill` bytes of 'a' in 1 MiB blocks, then tail. The last
    // block is trimmed: 900,000,000 bytes are 858 full blocks plus 321,792. Each entry uses
    // deflate level 1 with the zip64 flag set.
    auto part = [&](const char* name, const QByteArray& head, qint64 fill, const QByteArray& tail) {
        zip_fileinfo info{};
        bool ok = zipOpenNewFileInZip64(z, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 1) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(z, head.constData(), unsigned(head.size())) == ZIP_OK;
        const QByteArray block(1 << 20, 'a');
        for (qint64 done = 0; ok && done < fill; done += block.size())
            ok = zipWriteInFileInZip(z, block.constData(), unsigned(std::min<qint64>(block.size(), fill - done))) ==
                 ZIP_OK;
        ok = ok && zipWriteInFileInZip(z, tail.constData(), unsigned(tail.size())) == ZIP_OK;
        // zipCloseFileInZip is evaluated before `ok`, so the entry is closed even when a write
        // failed.
        return zipCloseFileInZip(z) == ZIP_OK && ok;
    };
    // The SpreadsheetML main namespace, repeated on each part's root element.
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    bool ok = part("xl/workbook.xml",
                   "<workbook " + ns + "><sheets><sheet name=\"S\" sheetId=\"1\"/></sheets></workbook>", 0, "");
    // The whole fill lies inside one <t>, so a single shared string has `chars` characters, while
    // the long run of one letter deflates to a small file.
    ok = ok && part("xl/sharedStrings.xml", "<sst " + ns + "><si><t>", chars, "</t></si></sst>");
    // A1 has type "s" and value 0, so reading the sheet's only cell refers to that huge shared
    // string.
    ok = ok && part("xl/worksheets/sheet1.xml",
                    "<worksheet " + ns + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", 0,
                    "</sheetData></worksheet>");
    // zipClose is called even after a failed part, so the handle is released either way.
    return zipClose(z, nullptr) == ZIP_OK && ok;
}

// Reads hostile files here and through the reader program, before anything
// else raises this process's peak.
void hostileFiles(QTextStream& out, const QTemporaryDir& dir)
{
    const QString corners = dir.filePath(QStringLiteral("corners.xls")),
                  huge = dir.filePath(QStringLiteral("huge.xlsx"));
    // 900,000,000 characters make the shared string far larger than the < 300 MiB memory goal the
    // report line states.
    if (!writeCorners(corners) || !writeHugeCell(huge, 900000000)) {
        out << "hostile:  files not written (xlwt missing?)" << Qt::endl;
        return;
    }
    // The reader program is looked for beside the benchmark's own folder, at ../sarvinak-reader.
    const QString reader = QCoreApplication::applicationDirPath() + QStringLiteral("/../sarvinak-reader");
    for (const QString& path : {corners, huge}) {
        // An empty program name reads in this process; the second pass goes through the reader
        // program, so each file is tried both ways.
        for (const QString& program : {QString(), reader}) {
            workbook::SheetData d;
            QElapsedTimer t;
            t.start();
            // The limits 13 and 40000 are the same column count and row cap the peer script uses.
            const QString msg = workbook::readFirstSheetWith(program, 120000, path, 13, 40000, &d).text();
            // In-process reads report this process's high-water mark and reader runs report the
            // largest reaped child. Both figures only grow, which is why this runs before the
            // workbook rows are built.
            out << "hostile:  " << QFileInfo(path).fileName() << " (" << QFileInfo(path).size() / 1024 << " KiB) "
                << (program.isEmpty() ? "read here" : "reader program") << ": "
                << QString::number(t.nsecsElapsed() / 1e9, 'f', 2) << " s, peak "
                << (program.isEmpty() ? peakKb() : childPeakKb()) / 1024 << " MiB ("
                << (program.isEmpty() ? "this process" : "reader process") << "; goal < 300), "
                << (msg.isEmpty()
                        ? QStringLiteral("read, longest heading %1 characters")
                              .arg(d.headings.isEmpty() ? 0
                                                        : std::max_element(d.headings.cbegin(), d.headings.cend(),
                                                                           [](const QString& a, const QString& b) {
                                                                               // Compares heading lengths so max_element yields the
                                                                               // longest heading; an empty list reports 0.
                                                                               return a.size() < b.size();
                                                                           })
                                                              ->size())
                        : QStringLiteral("refused: ") + msg.section(QLatin1Char('\n'), 0, 0).left(60) +
                              QStringLiteral("…"))
                << Qt::endl;
        }
    }
}

// With the QSQLITE driver, handle() wraps a sqlite3*, and data() points at that stored pointer.
// The connection must be open.
sqlite3* rawHandle()
{
    const QVariant v = db::database().driver()->handle();
    return *static_cast<sqlite3* const*>(v.data());
}

// The floor: the same rows, prepared statements, one transaction, no reading
// or checking.
double floorSeconds(const std::vector<QVariantList>& rows, const QList<int>& courses)
{
    // Bypasses Qt's SQL layer so the floor has no per-call wrapper cost; no step's result is
    // looked at.
    sqlite3* h = rawHandle();
    QElapsedTimer t;
    t.start();
    // BEGIN and COMMIT put the deletes and every insert into one transaction.
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    // Emptying first makes the floor insert into the same empty tables a fresh import would.
    for (const char* table : {"ClassGroups", "Students", "TosifiScore"})
        sqlite3_exec(h, QByteArray("DELETE FROM ").append(table).constData(), nullptr, nullptr, nullptr);
    sqlite3_stmt *k = nullptr, *s = nullptr, *e = nullptr;
    // Year 402, the 1 and school 94949494 are fixed in the SQL text as in the import request, so
    // only per-row values are bound. A ClassGroups insert is stepped for every pupil row.
    sqlite3_prepare_v2(h, "INSERT INTO ClassGroups VALUES (402, 1, 94949494, ?, ?, NULL, ?)", -1, &k, nullptr);
    sqlite3_prepare_v2(h, "INSERT INTO Students VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?)", -1, &s, nullptr);
    sqlite3_prepare_v2(h,
                       "INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, "
                       "StudentCode) VALUES (402, 1, 94949494, ?, ?, ?, ?)",
                       -1, &e, nullptr);
    // Binds UTF-16 with a byte length of twice the QChar count. SQLITE_TRANSIENT makes SQLite copy
    // the text, which is needed because `str` is destroyed when the lambda returns.
    auto text = [](sqlite3_stmt* st, int i, const QVariant& v) {
        const QString str = v.toString();
        sqlite3_bind_text16(st, i, str.utf16(), int(str.size() * 2), SQLITE_TRANSIENT);
    };
    // Binds the row columns to the same table columns as the peer script's executemany, so both do
    // comparable work.
    for (const QVariantList& r : rows) {
        sqlite3_bind_int64(k, 1, r[9].toLongLong());
        text(k, 2, r[10]);
        sqlite3_bind_int64(k, 3, r[11].toLongLong());
        sqlite3_step(k);
        // Reset after each step so the statement can be bound and run again for the next row.
        sqlite3_reset(k);
        sqlite3_bind_int64(s, 1, r[0].toLongLong());
        text(s, 2, r[1]);
        text(s, 3, r[2]);
        sqlite3_bind_int64(s, 4, r[3].toLongLong());
        text(s, 5, r[4]);
        text(s, 6, r[6]);
        sqlite3_bind_int64(s, 7, r[5].toLongLong());
        sqlite3_bind_int64(s, 8, r[12].toLongLong());
        sqlite3_bind_int64(s, 9, r[7].toLongLong());
        text(s, 10, r[8]);
        sqlite3_step(s);
        sqlite3_reset(s);
        // One TosifiScore row per course passed in, carrying only keys, like the peer script.
        for (int c : courses) {
            sqlite3_bind_int64(e, 1, r[11].toLongLong());
            sqlite3_bind_int64(e, 2, r[9].toLongLong());
            sqlite3_bind_int64(e, 3, c);
            sqlite3_bind_int64(e, 4, r[0].toLongLong());
            sqlite3_step(e);
            sqlite3_reset(e);
        }
    }
    // Statements are finalized before COMMIT so none is still pending when the transaction ends.
    sqlite3_finalize(k);
    sqlite3_finalize(s);
    sqlite3_finalize(e);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    return t.nsecsElapsed() / 1e9;
}

// Time spent in each statement of the connection, by its text, from
// SQLite's profile trace: where an import's time goes.
struct StatementTimes {
    // Accumulated time and count for one statement text.
    struct Entry {
        double seconds = 0;
        int runs = 0;
    };
    // Keyed by statement text, so every run of one prepared statement adds to a single entry.
    QHash<QByteArray, Entry> bySql;
    // Gate set by timedUpdate only while the traced import runs; profile callbacks outside that
    // window record nothing.
    bool on = false;

    // SQLITE_TRACE_PROFILE callback: `stmt` is the statement and `ns` points at its elapsed
    // nanoseconds as a sqlite3_int64.
    static int profile(unsigned, void* self, void* stmt, void* ns)
    {
        auto* t = static_cast<StatementTimes*>(self);
        if (t->on) {
            // sqlite3_sql returns the prepared text with its placeholders, not bound values, so
            // rows differing only in data share one key.
            Entry& e = t->bySql[QByteArray(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)))];
            e.seconds += double(*static_cast<sqlite3_int64*>(ns)) / 1e9;
            ++e.runs;
        }
        return 0;
    }

    // The statements taking 1% or more of `total`, slowest first, and the rest.
    void print(QTextStream& out, double total) const
    {
        // Each row pairs a statement's seconds with its printed description.
        QList<QPair<double, QString>> rows;
        double inStatements = 0;
        for (auto it = bySql.cbegin(); it != bySql.cend(); ++it) {
            inStatements += it->seconds;
            // Threshold is 1% of total: with total 3.20 s, statements of 0.032 s or more are
            // listed. Smaller ones are not shown but still count in inStatements.
            if (it->seconds >= total / 100)
                rows.append({it->seconds, QStringLiteral("%1 run%2: %3")
                                              .arg(it->runs)
                                              .arg(it->runs == 1 ? "" : "s")
                                              .arg(QString::fromUtf8(it.key()).simplified().left(110))});
        }
        // Descending by seconds, so the slowest statement prints first.
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& r : rows)
            out << "    " << QString::number(r.first, 'f', 2) << " s  " << r.second << Qt::endl;
        // Everything the import spent outside any traced statement, which is total minus the sum
        // over all entries.
        out << "    " << QString::number(total - inStatements, 'f', 2)
            << " s  outside statements (reading and checking the workbook, the backup)" << Qt::endl;
    }
};

// What a scripter would write: read the sheet with xlrd, then one
// transaction of executemany into the same tables (classes, pupils, one
// evaluation row per course of the pupil's grade).
const char* const kPeerScript = R"PY(
import sqlite3, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
def cell(r, c):
    v = sheet.cell_value(r, c)
    if isinstance(v, float) and v == int(v):
        v = int(v)
    v = str(v).strip()
    return None if v in ('', 'Null') else v
rows = []
for r in range(1, min(sheet.nrows, 40000)):
    row = [cell(r, c) for c in range(13)]
    if any(v is not None for v in row):
        rows.append(row)
db = sqlite3.connect(sys.argv[2])
year, school = int(sys.argv[3]), int(sys.argv[4])
courses = {}
for g, c in db.execute('SELECT GradeId, CourseCode FROM Courses'):
    courses.setdefault(g, []).append(c)
with db:
    for t in ('ClassGroups', 'Students', 'TosifiScore'):
        db.execute('DELETE FROM ' + t)
    db.executemany('INSERT INTO ClassGroups (TimeYear, TimeDore, SchoolCode, ClassCode, ClassName, GradeId) '
                   'VALUES (?, 1, ?, ?, ?, ?)',
                   ((year, school, int(r[9]), r[10], int(r[11])) for r in rows))
    db.executemany('INSERT INTO Students (StudentCode, FirstName, LastName, NationalCode, FatherName, IssuePlace, '
                   'BirthDate, sex, status, BirthPlace) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
                   ((int(r[0]), r[1], r[2], int(r[3]), r[4], r[6], int(r[7]), int(r[5]), int(r[12]), r[8])
                    for r in rows))
    db.executemany('INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, StudentCode, '
                   'CourseCode) VALUES (?, 1, ?, ?, ?, ?, ?)',
                   ((year, school, int(r[11]), int(r[9]), int(r[0]), c) for r in rows
                    for c in courses.get(int(r[11]), [])))
print(len(rows))
)PY";

// Succeeds only when python3 exits normally with code 0 after importing xlrd within 30 s.
bool peerAvailable()
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Figures of one measured process; ok stays false on fork, wait or exit failure.
struct Run {
    bool ok = false;
    double seconds = 0;
    // From the child's ru_maxrss in kilobytes divided by 1024.
    double peakMb = 0;  // the largest process of the run
};

// Runs a program and waits for it alone, so its own figures are known.
Run runMeasured(const QString& program, const QStringList& args)
{
    Run r;
    // `store` owns the argument bytes. argv points into it, so it must live until execv.
    QByteArrayList store;
    store << QFile::encodeName(program);
    for (const QString& a : args)
        store << a.toUtf8();
    std::vector<char*> argv;
    for (QByteArray& b : store)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    // The child sends its stdout to /dev/null, keeping the peer's printed count and the CLI's
    // output out of the benchmark report. stderr stays visible.
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout))
            _exit(127);
        // execv does no PATH search, so `program` must be a usable path. _exit skips the copied
        // parent's exit handlers if exec fails.
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage u{};
    // wait4 returns the rusage of this one child alone, unlike RUSAGE_CHILDREN, which keeps the
    // maximum over all children.
    if (pid < 0 || wait4(pid, &status, 0, &u) != pid)
        return r;
    // Wall time from before fork until the child is reaped, so process start-up is included.
    r.seconds = t.nsecsElapsed() / 1e9;
    r.peakMb = u.ru_maxrss / 1024.0;
    // A normal exit with status 0 is required; a signal or a nonzero code fails the run.
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// Our import and the peer's, each into a copy of the same fresh database,
// or ours into a copy of `oursFrom` when given.
void peerComparison(QTextStream& out, const QString& dir, int rounds, const QString& oursFrom = QString())
{
    // The whole comparison is skipped, with one line, when xlrd cannot be imported.
    if (!peerAvailable()) {
        out << "peer:     skipped: /usr/bin/python3 without xlrd (Debian: python3-xlrd)" << Qt::endl;
        return;
    }
    exchange::XlsSheet sheet;
    sheet.headings = exchange::templateHeadings(exchange::SanaadMode::Students);
    // The same 39,999 rows as the main import.
    for (int i = 0; i < kRows; ++i)
        sheet.rows.push_back(pupil(i));
    const QString xls = QDir(dir).filePath(QStringLiteral("peer.xls"));
    const QString fresh = QDir(dir).filePath(QStringLiteral("fresh.abs"));
    const QString script = QDir(dir).filePath(QStringLiteral("peer.py"));
    if (!exchange::saveXls(xls, sheet).ok() || !db::initDatabase(fresh).ok() ||
        !savefile::write(script, kPeerScript).ok()) {
        out << "peer:     set-up failed" << Qt::endl;
        return;
    }
    db::closeDatabase();
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../sarvinak-cli");
    bench::Spread ourSec, ourMb, peerSec, peerMb;
    for (int i = 0; i < rounds; ++i) {
        const QString a = QDir(dir).filePath(QStringLiteral("ours.abs")),
                      b = QDir(dir).filePath(QStringLiteral("peer.abs"));
        // Both targets are recreated every round, so no round sees rows from an earlier one. Ours
        // starts from `oursFrom` when that is given.
        for (const QString& f : {a, b}) {
            QFile::remove(f);
            QFile::copy(f == a && !oursFrom.isEmpty() ? oursFrom : fresh, f);
        }
        // Removes any backups folder left in the work folder by an earlier round, so each round
        // starts without one.
        QDir(QDir(dir).filePath(QStringLiteral("backups"))).removeRecursively();
        // Ours then the peer within each round: interleaved pairs, so a slow spell on the machine
        // tends to touch both sides of a pair. The peer receives year 402 and school 94949494 as
        // its last two arguments.
        const Run ours =
            runMeasured(cli, {QStringLiteral("--db"), a, QStringLiteral("import"), QStringLiteral("students"), xls,
                              QStringLiteral("--year"), QStringLiteral("1402")});
        const Run peer = runMeasured(QStringLiteral("/usr/bin/python3"),
                                     {script, xls, b, QStringLiteral("402"), QStringLiteral("94949494")});
        // Any failed run ends the comparison before figures are printed.
        if (!ours.ok || !peer.ok) {
            out << "peer:     a run failed (ours " << ours.ok << ", peer " << peer.ok << ")" << Qt::endl;
            return;
        }
        ourSec.add(ours.seconds);
        ourMb.add(ours.peakMb);
        peerSec.add(peer.seconds);
        peerMb.add(peer.peakMb);
    }
    out << "peer:     " << kRows << " pupils, ours into "
        << (oursFrom.isEmpty() ? QStringLiteral("a fresh database")
                               : QStringLiteral("a copy of %1 (%2 MB)")
                                     .arg(QFileInfo(oursFrom).fileName())
                                     .arg(QFileInfo(oursFrom).size() / 1000000))
        << ", the peer into a fresh one, " << rounds << " interleaved pairs, median (range)" << Qt::endl;
    out << "  sarvinak-cli import:      " << ourSec.text() << " s, peak " << ourMb.text(0) << " MB" << Qt::endl;
    out << "  python3 xlrd + sqlite3:   " << peerSec.text() << " s, peak " << peerMb.text(0) << " MB" << Qt::endl;
    // bench::ratios divides pair by pair (round i of ours by round i of the peer), then reports
    // the median and range of those ratios.
    out << "  ours / peer: time " << bench::ratios(ourSec, peerSec).text()
        << (oursFrom.isEmpty() ? " (goal <= 0.70), memory " : " (goal <= 1.50), memory ")
        << bench::ratios(ourMb, peerMb).text() << " (goal <= 1.20)" << Qt::endl;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    QStringList args = app.arguments().mid(1);
    // --after-print needs a file argument; rounds default to 5 and are never fewer, so "3" or a
    // non-number gives 5.
    if (args.size() >= 2 && args.first() == QLatin1String("--after-print")) {
        peerComparison(out, dir.path(), args.size() > 2 ? std::max(5, args.at(2).toInt()) : 5,
                       QFileInfo(args.at(1)).absoluteFilePath());
        return 0;
    }
    const bool peerOnly = !args.isEmpty() && args.first() == QLatin1String("--peer-only");
    if (peerOnly)
        args.removeFirst();
    // Same rule for rounds: at least 5.
    peerComparison(out, dir.path(), args.isEmpty() ? 5 : std::max(5, args.first().toInt()));
    if (peerOnly)
        return 0;
    const QString dbPath = dir.filePath(QStringLiteral("Sarvinak.abs"));
    // Opens the connection that importWorkbook, quickCheck and the raw-handle floor all use.
    const db::InitResult init = db::initDatabase(dbPath);
    if (!init.ok()) {
        out << "database: " << init.result.text() << Qt::endl;
        return 1;
    }

    // Runs before the sheet rows are built, so this process's peak reflects the hostile reads and
    // not the benchmark's own data.
    hostileFiles(out, dir);

    exchange::XlsSheet sheet;
    sheet.headings = exchange::templateHeadings(exchange::SanaadMode::Students);
    for (int i = 0; i < kRows; ++i)
        sheet.rows.push_back(pupil(i));
    const QString xls = dir.filePath(QStringLiteral("Moshakhasat.xls"));
    QElapsedTimer w;
    w.start();
    if (!exchange::saveXls(xls, sheet).ok())
        return 1;
    const double writeSec = w.nsecsElapsed() / 1e9;
    // This peak already includes the 39,999 rows held in `sheet`.
    const long beforeImport = peakKb();

    exchange::ImportRequest req;
    req.mode = exchange::SanaadMode::Students;
    req.yearCode = 402;
    req.schoolCode = QStringLiteral("94949494");
    req.path = xls;
    QElapsedTimer t;
    t.start();
    const exchange::ImportResult r = exchange::importWorkbook(req);
    const double importSec = t.nsecsElapsed() / 1e9;
    const long afterImport = peakKb();
    if (!r.ok()) {
        out << "import failed: " << r.result.text() << Qt::endl;
        return 1;
    }

    // The integrity check every start runs, on a file of this size.
    QElapsedTimer qc;
    qc.start();
    const bool whole = db::quickCheck().ok();
    const double checkSec = qc.nsecsElapsed() / 1e9;

    QList<int> courses;
    QSqlQuery q(db::database());
    // Grade 6 courses, matching the grade every generated pupil has in column 11.
    q.exec(QStringLiteral("SELECT CourseCode FROM Courses WHERE GradeId = 6"));
    while (q.next())
        courses << q.value(0).toInt();
    // finish() ends the read, so no statement of this query is active when floorSeconds writes
    // through the raw handle.
    q.finish();
    // The floor replaces the imported rows with its own key-only rows, so the database afterwards
    // holds the floor's data.
    const double floorSec = floorSeconds(sheet.rows, courses);

    // Updating import: the same file over the stored pupils, then a file in
    // which every pupil has another name and class, then into empty tables.
    StatementTimes sameTimes, changedTimes;
    // Copies the replacing request and sets update. Tracing is installed only around the import
    // and removed afterwards, so other work is never profiled.
    auto timedUpdate = [&](const QString& path, exchange::ImportResult* res, StatementTimes* times = nullptr) {
        exchange::ImportRequest u = req;
        u.path = path;
        u.update = true;
        if (times) {
            sqlite3_trace_v2(rawHandle(), SQLITE_TRACE_PROFILE, &StatementTimes::profile, times);
            times->on = true;
        }
        QElapsedTimer ut;
        ut.start();
        *res = exchange::importWorkbook(u);
        const double sec = ut.nsecsElapsed() / 1e9;
        if (times) {
            times->on = false;
            sqlite3_trace_v2(rawHandle(), 0, nullptr, nullptr);
        }
        return sec;
    };
    // The baseline for them: the replacing import of the same file over the
    // stored pupils, so both start from the same database (and its backup).
    QElapsedTimer rt;
    rt.start();
    // Being a replacing import, this rewrites the stored pupils over the floor's rows before any
    // updating import runs.
    const exchange::ImportResult again = exchange::importWorkbook(req);
    const double replaceFullSec = rt.nsecsElapsed() / 1e9;
    exchange::ImportResult same, changed, added;
    const double sameSec = timedUpdate(xls, &same, &sameTimes);
    exchange::XlsSheet other = sheet;
    // Every row changes: the first name gains a word and the class code rises by 500, so class
    // 1001 becomes 1501.
    for (QVariantList& row : other.rows) {
        row[1] = row[1].toString() + QStringLiteral(" نو");
        row[9] = row[9].toLongLong() + 500;
    }
    const QString xls2 = dir.filePath(QStringLiteral("Moshakhasat2.xls"));
    if (!exchange::saveXls(xls2, other).ok())
        return 1;
    const double changedSec = timedUpdate(xls2, &changed, &changedTimes);
    // Emptied directly, outside any import, so the third updating import finds no stored pupils
    // and must add every row.
    for (const char* table : {"ClassGroups", "Students", "TosifiScore"})
        QSqlQuery(db::database()).exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    const double addedSec = timedUpdate(xls, &added);
    if (!again.ok() || !same.ok() || !changed.ok() || !added.ok()) {
        out << "update failed: " << same.result.text() << changed.result.text() << added.result.text() << Qt::endl;
        return 1;
    }

    out << "workbook: " << kRows << " rows, " << QFileInfo(xls).size() / 1024 << " KiB, written in "
        << QString::number(writeSec, 'f', 2) << " s" << Qt::endl;
    out << "import:   " << r.pupils << " pupils, " << r.classes << " classes, " << r.evaluations
        << " evaluation rows in " << QString::number(importSec, 'f', 2) << " s" << Qt::endl;
    out << "floor:    same rows, prepared inserts, one transaction: " << QString::number(floorSec, 'f', 2) << " s"
        << Qt::endl;
    out << "check:    PRAGMA quick_check on " << QFileInfo(dbPath).size() / 1024
        << " KiB: " << QString::number(checkSec, 'f', 2) << " s (" << (whole ? "whole" : "damaged") << ")" << Qt::endl;
    // Wall time of the real reader and import divided by the floor's bare inserts.
    out << "ratio:    import / floor = " << QString::number(importSec / floorSec, 'f', 2) << " (goal <= 2.00)"
        << Qt::endl;
    out << "replace again over the stored pupils: " << QString::number(replaceFullSec, 'f', 2) << " s" << Qt::endl;
    // Each updating run is set against the replacing import of this run and against the first
    // import.
    auto line = [&](const char* what, const exchange::ImportResult& u, double sec) {
        out << what << u.added << " added, " << u.updated << " updated, " << u.unchanged << " unchanged in "
            << QString::number(sec, 'f', 2)
            << " s; / replacing import over the stored pupils = " << QString::number(sec / replaceFullSec, 'f', 2)
            << " (goal <= 2.00), / first import = " << QString::number(sec / importSec, 'f', 2) << Qt::endl;
    };
    line("update, same file:     ", same, sameSec);
    line("update, all changed:   ", changed, changedSec);
    line("update, empty tables:  ", added, addedSec);
    out << "where the time goes, update with the same file:" << Qt::endl;
    sameTimes.print(out, sameSec);
    out << "where the time goes, update with every pupil changed:" << Qt::endl;
    changedTimes.print(out, changedSec);
    // Peaks come from peakKb and never fall, so "after" is the highest point reached up to the end
    // of the first import.
    out << "memory:   peak " << afterImport / 1024 << " MiB after import (" << beforeImport / 1024
        << " MiB before it, workbook rows held by the benchmark; goal < 300)" << Qt::endl;
    return 0;
}
