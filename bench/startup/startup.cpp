// startup_bench [ROUNDS] [--small-only] [--before PROGRAM]: the desktop
// program from its start to its visible main window (the first normal
// top-level window it maps, the splash not counted, on the X display of
// DISPLAY), on a printed school of 300 pupils and on a printed school of
// 39,999 pupils in one grade, against a bare Qt window started the same way,
// in interleaved rounds (warm: the first round reads the files into the
// system's cache). With --before, an earlier build of the program runs in the
// same rounds on copies of the same files of its own. Each window is closed as a user closes it
// and the program must end by itself, its run's mark taken away (a run that
// leaves it is counted: the next start would follow an unclean end). The
// school files are built and printed once into the benchmarks' folder (the
// large one takes minutes and gigabytes) and copied into a folder of this
// build's own.
//
// startup_bench --steps: the start-up database steps: a first start (create
// and seed) and a later start (the merge finds nothing to add), each against
// opening the same file with a bare SQLite query, measured in the same run.
// Then the damage check at start on a school of 39,999 pupils (eleven
// evaluation rows each): as imported (no descriptions), described, and
// described with 15 KB photos. A later start with the check, one that checks
// only before it writes, and the check alone.
#include "../common/benchschool.h"
#include "core/db/database.h"
#include "core/reportrows/reportrows.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double bareOpen(const QString& path)
{
    QElapsedTimer t;
    t.start();
    sqlite3* h = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT count(*) FROM TosifiTbl", -1, &st, nullptr);
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_close(h);
    return t.nsecsElapsed() / 1e6;
}

// A school of `pupils` pupils, eleven evaluation rows each, with or without
// descriptions.
bool fillSchool(const QString& path, int pupils, bool described, int photoBytes)
{
    if (!db::initDatabase(path).ok())
        return false;
    db::Transaction tr;
    QSqlQuery st(db::database()), ts(db::database());
    st.prepare("INSERT INTO Students VALUES (?, 'رضا', 'احمدی', ?, 'پدر', 'تهران', 1, 1, 13900101, ?, 'تهران')");
    ts.prepare("INSERT INTO TosifiScore VALUES (402, 1, 94949494, ?, ?, ?, ?, 1, 2, NULL, ?, ?, NULL)");
    const QString sentence =
        QStringLiteral("در درس خود پیشرفت خوبی داشته و با دقت کار می‌کند. ");
    const QString text = described ? sentence.repeated(3) : QString();
    QRandomGenerator rng(42);
    for (int p = 0; p < pupils; ++p) {
        const qint64 code = 1000000 + p;
        QByteArray photo(photoBytes, Qt::Uninitialized);
        rng.fillRange(reinterpret_cast<quint32*>(photo.data()), photoBytes / 4);
        st.addBindValue(code);
        st.addBindValue(code * 10);
        st.addBindValue(photoBytes > 0 ? QVariant(photo) : QVariant());
        if (!st.exec())
            return false;
        const int grade = 1 + p % 6;
        for (int c = 1; c <= 11; ++c) {
            for (const QVariant& v : QVariantList{grade, grade * 10000 + p / 180, grade * 100 + c, code, text, text})
                ts.addBindValue(v);
            if (!ts.exec())
                return false;
        }
    }
    const bool ok = tr.commit().ok();
    db::closeDatabase();
    return ok;
}

template <class F> double medianMs(int runs, F f)
{
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        v.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(v);
}

void schoolChecks(bool described, int photoBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Sarvinak.abs"));
    if (!fillSchool(path, 39999, described, photoBytes)) {
        std::fprintf(stderr, "fill failed\n");
        return;
    }
    const int runs = 5;
    const double b = medianMs(runs, [&] { bareOpen(path); });
    const double full = medianMs(runs, [&] {
        db::initDatabase(path, db::StartCheck::Quick);
        db::closeDatabase();
    });
    const double lazy = medianMs(runs, [&] {
        db::initDatabase(path, db::StartCheck::BeforeWriting);
        db::closeDatabase();
    });
    if (const Result opened = db::openDatabase(path); !opened) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.text()));
        return;
    }
    const double check = medianMs(runs, [] { (void)db::quickCheck(); });
    db::closeDatabase();
    std::printf("\n39,999 pupils, %s, %d KB photos (%.0f MB file), %d runs (medians)\n",
                described ? "described" : "no descriptions", photoBytes / 1024, QFileInfo(path).size() / 1e6, runs);
    std::printf("bare sqlite open + count: %8.2f ms\n", b);
    std::printf("later start with the check: %8.2f ms  ratio %.1fx\n", full, full / b);
    std::printf("later start, check only before writing: %8.2f ms  ratio %.1fx\n", lazy, lazy / b);
    std::printf("quick_check alone: %8.2f ms  ratio %.1fx\n", check, check / b);
}

}  // namespace

int databaseSteps()
{
    const int runs = 7;
    std::vector<double> first, later, bare;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Sarvinak.abs"));
        QElapsedTimer t;
        t.start();
        db::InitResult r = db::initDatabase(path);
        first.push_back(t.nsecsElapsed() / 1e6);
        db::closeDatabase();
        if (!r.ok()) {
            std::fprintf(stderr, "init failed: %s\n", qPrintable(r.result.text()));
            return 1;
        }
        bare.push_back(bareOpen(path));
        t.restart();
        r = db::initDatabase(path);
        later.push_back(t.nsecsElapsed() / 1e6);
        db::closeDatabase();
        if (r.mergedSentences != 0) {
            std::fprintf(stderr, "a later start inserted %d sentences\n", r.mergedSentences);
            return 1;
        }
    }
    const double b = median(bare);
    std::printf("runs: %d (medians)\n", runs);
    std::printf("bare sqlite open + count: %8.2f ms\n", b);
    std::printf("first start (create, seed): %8.2f ms  ratio %.1fx\n", median(first), median(first) / b);
    std::printf("later start (merge finds nothing): %8.2f ms  ratio %.1fx\n", median(later), median(later) / b);
    schoolChecks(false, 0);
    schoolChecks(true, 0);
    schoolChecks(true, 15 * 1024);
    return 0;
}

#ifdef SARVINAK_BENCH_WINDOWS
#include <QApplication>
#include <QWidget>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#endif

namespace {

#ifdef SARVINAK_BENCH_WINDOWS
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// The window's first (preferred) type is the normal one. Qt lists a splash
// panel as SPLASH, then a KDE type, then NORMAL as a fall-back for window
// managers that know neither, and gives it an empty title: only the first
// entry tells the main window from the splash.
bool isNormalWindow(Display* d, Window w)
{
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom normal = XInternAtom(d, "_NET_WM_WINDOW_TYPE_NORMAL", False);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(d, w, type, 0, 16, False, XA_ATOM, &actual, &format, &count, &after, &data) == Success &&
        data) {
        found = count > 0 && reinterpret_cast<const Atom*>(data)[0] == normal;
        XFree(data);
    }
    return found;
}

long windowPid(Display* d, Window w)
{
    const Atom pid = XInternAtom(d, "_NET_WM_PID", False);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(d, w, pid, 0, 1, False, XA_CARDINAL, &actual, &format, &count, &after, &data) == Success &&
        data) {
        if (count == 1)
            value = *reinterpret_cast<const long*>(data);
        XFree(data);
    }
    return value;
}

// Every visible normal top-level window of process `pid` is asked to close
// as the window manager asks when its close button is pressed. The windows
// are looked up at each request: the one whose mapping was timed may be gone
// (a program may make its native window again), and a question the program
// asks on closing is a window of its own. Returns how many were asked.
int askToClose(Display* d, qint64 pid)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return 0;
    int asked = 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable ||
            windowPid(d, children[i]) != pid || !isNormalWindow(d, children[i]))
            continue;
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = children[i];
        close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, children[i], False, NoEventMask, &close);
        ++asked;
    }
    if (children)
        XFree(children);
    XFlush(d);
    return asked;
}

// Seconds from starting `program` in `folder` to the mapping of its first
// top-level window whose preferred type is normal (a main window, not a
// splash panel); -1 when none came within `timeoutMs`. The program's windows
// are then closed through the window manager's close message and the program
// given time to end by itself; `ended` says whether it did.
double secondsToWindow(const QString& program, const QStringList& args, const QString& folder, int timeoutMs,
                       bool* ended)
{
    *ended = false;
    // One connection for the whole run: opened again for each start, the
    // display now and then refused it.
    static Display* const d = [] {
        Display* display = XOpenDisplay(nullptr);
        if (display) {
            // A window that goes while it is looked at is no fault here.
            XSetErrorHandler(&ignoreErrors);
            XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        }
        return display;
    }();
    if (!d) {
        std::fprintf(stderr, "the X display could not be opened\n");
        return -1;
    }
    // What the last run's windows did is no news for this one.
    XSync(d, True);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A lock folder of its own: another program's single-copy lock must not
    // end this one.
    const QString temp = QDir(folder).filePath(QStringLiteral("tmp"));
    QDir().mkpath(temp);
    env.insert(QStringLiteral("TMPDIR"), temp);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    double seconds = -1;
    while (t.elapsed() < timeoutMs && seconds < 0 && p.state() != QProcess::NotRunning) {
        while (XPending(d) && seconds < 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && isNormalWindow(d, e.xmap.window))
                seconds = t.nsecsElapsed() / 1e9;
        }
        pollfd f{ConnectionNumber(d), POLLIN, 0};
        poll(&f, 1, 2);
    }
    if (seconds >= 0) {
        // Settled first, as a user looks before closing; then asked to close,
        // and asked again while it has not ended (a request that arrives
        // while a window is still being set up is lost).
        p.waitForFinished(2000);
        QElapsedTimer closing;
        closing.start();
        while (p.state() != QProcess::NotRunning && closing.elapsed() < 20000) {
            askToClose(d, p.processId());
            p.waitForFinished(1000);
        }
        *ended = p.state() == QProcess::NotRunning;
    }
    if (seconds < 0) {
        if (p.state() == QProcess::NotRunning || p.waitForFinished(0))
            std::fprintf(stderr, "%s ended (%s, status %d) before a window came\n", qPrintable(program),
                         qPrintable(p.errorString()), p.exitCode());
        else
            std::fprintf(stderr, "%s showed no main window in %d s\n", qPrintable(program), timeoutMs / 1000);
    }
    if (p.state() != QProcess::NotRunning) {
        if (seconds >= 0)
            std::fprintf(stderr, "%s did not end after its window was closed; killed\n", qPrintable(program));
        p.kill();
        p.waitForFinished();
    }
    return seconds;
}

// The printed school file (made once in the benchmarks' folder from `school`)
// copied into a folder of this build's own, so that no other build's run (its
// program's marks, its start-up steps) touches the file this one starts on;
// `copyName` tells apart several copies of one printed file.
QString runFile(const QString& name, const QString& school, const QString& copyName = QString())
{
    const QString printed = bench::derivedFile(school, name + QStringLiteral("/Sarvinak.abs"), [] {
        const Result built = reportrows::buildReportRows(bench::kYear, bench::kGrade);
        if (!built)
            std::fprintf(stderr, "%s\n", qPrintable(built.text()));
        return built.ok();
    });
    if (printed.isEmpty())
        return QString();
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(QCoreApplication::applicationDirPath().toUtf8(), QCryptographicHash::Md5)
            .toHex()
            .left(8));
    const QString folder =
        QDir(bench::folder()).filePath(QStringLiteral("run-%1-%2").arg(tag, copyName.isEmpty() ? name : copyName));
    QDir().mkpath(folder);
    const QString copy = QDir(folder).filePath(QStringLiteral("Sarvinak.abs"));
    const QFileInfo from(printed), to(copy);
    if (!to.exists() || to.size() != from.size() || to.lastModified() < from.lastModified()) {
        std::printf("(copying %s for this build's runs)\n", qPrintable(printed));
        std::fflush(stdout);
        QFile::remove(copy);
        QFile::remove(copy + QStringLiteral(".running"));
        if (!QFile::copy(printed, copy))
            return QString();
    }
    return copy;
}

struct Program {
    const char* label;
    QString path;
    QString db;  // empty: the bare window
    bench::Spread seconds;
    int marksLeft = 0;  // runs after which the next start would follow an unclean end
    int killed = 0;     // runs that did not end after their window was closed
};

// Starts `p` once; false when no window came.
bool runOnce(Program& p, int timeoutMs)
{
    const QString folder =
        p.db.isEmpty() ? QDir(bench::folder()).filePath(QStringLiteral("start-bare")) : QFileInfo(p.db).absolutePath();
    QDir().mkpath(folder);
    const QStringList args =
        p.db.isEmpty() ? QStringList{QStringLiteral("--bare-window")} : QStringList{QStringLiteral("--db"), p.db};
    const QString mark = p.db + QStringLiteral(".running");
    if (!p.db.isEmpty())
        QFile::remove(mark);  // a start measured after a clean end, whatever ran before
    bool ended = false;
    const double s = secondsToWindow(p.path, args, folder, timeoutMs, &ended);
    if (s < 0)
        return false;
    p.seconds.add(s);
    if (!ended)
        ++p.killed;
    if (!p.db.isEmpty() && QFileInfo::exists(mark))
        ++p.marksLeft;
    return true;
}

int windows(int rounds, const QString& before, bool large)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "startup_bench needs an X display (for example: Xvfb :99 & DISPLAY=:99 startup_bench)\n");
        return 2;
    }
    constexpr int kPhoto = 30 * 1024;
    const QString small = bench::schoolFile(QStringLiteral("rows-300-300.abs"), 300, 300, kPhoto);
    // The program before gets copies of its own: each build's start-up
    // steps bring the file to its own schema, and on a shared copy the two
    // would undo each other at every start.
    const QString smallRun = small.isEmpty() ? QString() : runFile(QStringLiteral("start-300"), small);
    const QString smallBefore = small.isEmpty() || before.isEmpty()
                                    ? QString()
                                    : runFile(QStringLiteral("start-300"), small, QStringLiteral("start-300-before"));
    QString largeRun, largeBefore;
    if (large) {
        const QString school = bench::schoolFile(QStringLiteral("rows-39999-39999.abs"), 39999, 39999, kPhoto);
        largeRun = school.isEmpty() ? QString() : runFile(QStringLiteral("start-39999"), school);
        if (!before.isEmpty())
            largeBefore = school.isEmpty()
                              ? QString()
                              : runFile(QStringLiteral("start-39999"), school, QStringLiteral("start-39999-before"));
        if (largeRun.isEmpty() || (!before.isEmpty() && largeBefore.isEmpty()))
            return 1;
    }
    if (smallRun.isEmpty() || (!before.isEmpty() && smallBefore.isEmpty()))
        return 1;
    const QString ours = QCoreApplication::applicationDirPath() + QStringLiteral("/../sarvinak");
    std::vector<Program> programs;
    programs.push_back({"bare Qt window", QCoreApplication::applicationFilePath(), QString(), {}});
    programs.push_back({"printed school, 300 pupils", ours, smallRun, {}});
    if (!before.isEmpty())
        programs.push_back({"  the same, program before", before, smallBefore, {}});
    if (large) {
        programs.push_back({"printed school, 39,999 pupils", ours, largeRun, {}});
        if (!before.isEmpty())
            programs.push_back({"  the same, program before", before, largeBefore, {}});
    }
    // One round unmeasured: it reads the files into the system's cache.
    for (int i = -1; i < rounds; ++i) {
        for (Program& p : programs) {
            if (!runOnce(p, 180000)) {
                std::fprintf(stderr, "no window from %s\n", p.label);
                return 1;
            }
            if (i < 0) {
                p.seconds = {};
                p.marksLeft = 0;
                p.killed = 0;
            }
        }
    }
    const bench::Spread& bare = programs.front().seconds;
    std::printf(
        "start to a visible main window, warm, s: median (range, n); ratio to the bare window of the same round\n");
    for (const Program& p : programs) {
        const QString size =
            p.db.isEmpty() ? QString() : QStringLiteral(" (%1 MB)").arg(QFileInfo(p.db).size() / 1048576.0, 0, 'f', 0);
        std::printf("%-32s%-10s %s", p.label, qPrintable(size), qPrintable(p.seconds.text(3)));
        if (!p.db.isEmpty())
            std::printf("  ratio %s", qPrintable(bench::ratios(p.seconds, bare).text()));
        std::printf("\n");
        if (p.killed > 0)
            std::printf("  %d of %d runs did not end after the window was closed and were killed\n", p.killed,
                        int(p.seconds.v.size()));
        if (p.marksLeft > 0)
            std::printf("  %d of %d runs left the run's mark: the next start followed an unclean end\n", p.marksLeft,
                        int(p.seconds.v.size()));
    }
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
#ifdef SARVINAK_BENCH_WINDOWS
    if (argc == 2 && qstrcmp(argv[1], "--bare-window") == 0) {
        QApplication app(argc, argv);
        QWidget w;
        w.setWindowTitle(QStringLiteral("bare"));
        w.resize(800, 600);
        w.show();
        return app.exec();
    }
#endif
    QCoreApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "--steps") == 0)
        return databaseSteps();
#ifdef SARVINAK_BENCH_WINDOWS
    int rounds = 5;
    QString before;
    bool large = true;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--before") && i + 1 < args.size())
            before = args[++i];
        else if (args[i] == QStringLiteral("--small-only"))
            large = false;
        else
            rounds = std::max(5, args[i].toInt());
    }
    return windows(rounds, before, large);
#else
    std::fprintf(stderr, "built without X11: only --steps\n");
    return 2;
#endif
}
