#include "core/appcore/platform.h"
#include "testutil.h"
#include "ui/widgets/hints.h"
#include "ui/widgets/keyboard.h"
#include "ui/widgets/splashscreen.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class RecordingPlatform : public appcore::Platform {
public:
    QString temp;
    QStringList commands, layouts;
    bool acquireSingleInstance(const QString&) override { return true; }
    QString tempFolder() override { return temp; }
    QString answerFileSeparator() override { return QStringLiteral("/"); }
    QString installSource() override { return QStringLiteral("D:"); }
    bool startCommand(const QString& c) override
    {
        commands << c;
        return true;
    }
    void activateKeyboardLayout(const QString& id) override { layouts << id; }
    bool openDocument(const QString&) override { return true; }
};

// A program of the build, by its file name on this system.
QString exe(const char* name)
{
    QString path = QStringLiteral(SARVINAK_BINARY_DIR "/") + QString::fromLatin1(name);
#ifdef Q_OS_WIN
    path += QStringLiteral(".exe");
#endif
    return path;
}

}  // namespace

TEST(Startup, RegionalSettingsAnswerFileAndCommand)
{
    EXPECT_EQ(appcore::regionalAnswerFile(), QByteArray("[RegionalSettings]\r\nUserLocale=00000429"));
    EXPECT_EQ(appcore::regionalSettingsCommand("C:\\Temp\\", "D:"),
              QString("rundll32.exe shell32,Control_RunDLL intl.cpl,,/f:\"C:\\Temp\\\\regopts.txt\" /s:\"D:\\I386\""));

    QTemporaryDir dir;
    RecordingPlatform p;
    p.temp = dir.path() + "/";
    QFile old(dir.filePath("regopts.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older and longer content that must go");
    old.close();
    const QString path = appcore::SetRegionalSettings(p);
    ASSERT_FALSE(path.isEmpty());
    QFile f(dir.filePath("regopts.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), appcore::regionalAnswerFile());
    ASSERT_EQ(p.commands.size(), 1);
    EXPECT_TRUE(p.commands.first().contains(p.temp + "\\regopts.txt"));

    // A temporary folder that cannot be written skips the step.
    p.temp = dir.filePath("missing/");
    p.commands.clear();
    EXPECT_TRUE(appcore::SetRegionalSettings(p).isEmpty());
    EXPECT_TRUE(p.commands.isEmpty());
}

TEST(Startup, KeyboardLayoutFollowsTheFocusedInput)
{
    RecordingPlatform p;
    appcore::setPlatform(&p);
    KeyboardSwitcher switcher;
    QWidget w;
    w.setLayoutDirection(Qt::RightToLeft);
    auto* lay = new QVBoxLayout(&w);
    auto* persian = new QLineEdit(&w);
    auto* latin = new QLineEdit(&w);
    latin->setLayoutDirection(Qt::LeftToRight);
    auto* label = new QLabel("x", &w);
    label->setFocusPolicy(Qt::StrongFocus);
    lay->addWidget(persian);
    lay->addWidget(latin);
    lay->addWidget(label);
    w.show();
    QApplication::setActiveWindow(&w);
    persian->setFocus();
    QApplication::processEvents();
    latin->setFocus();
    QApplication::processEvents();
    label->setFocus();
    QApplication::processEvents();
    appcore::setPlatform(nullptr);
    EXPECT_EQ(p.layouts, (QStringList{"00000429", "00000409"}));
}

TEST(Startup, HintsStayUpFiftySeconds)
{
    HintSettings hints;
    QWidget w;
    auto* e = new QLineEdit(&w);
    e->setToolTip("راهنما");
    w.show();
    EXPECT_EQ(e->toolTipDuration(), 50000);
}

TEST(Startup, SplashShowsItsCaption)
{
    SplashScreen s;
    EXPECT_EQ(s.size(), QSize(521, 270));
    auto* panel = s.findChild<QLabel*>("messageLabel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->text(), QString("لطفا تا بازشدن کامل برنامه کمی صبر کنید"));
    EXPECT_EQ(panel->font().family(), QString("B Titr"));
    EXPECT_EQ(panel->font().pixelSize(), 27);
    EXPECT_EQ(s.layoutDirection(), Qt::RightToLeft);
}

// Runs the real program, copied into a folder of its own so that its
// database is this test's: a second copy ends at once with status 0; after
// the first is killed a new start runs. A copy has passed the guard once it
// has created its database.
TEST(Startup, OneCopyPerUser)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QFileInfo(exe("sarvinak")).fileName());
    ASSERT_TRUE(QFile::copy(exe("sarvinak"), program));
    const QString dbFile = dir.filePath("Sarvinak.abs");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    auto start = [&](QProcess& p) {
        p.setProcessEnvironment(env);
        p.setProgram(program);
        p.start();
        return p.waitForStarted(60000);
    };
    // True once `p` has its database, false when it ended before that.
    auto passesGuard = [&](QProcess& p) {
        QDeadlineTimer deadline(120000);
        while (!QFile::exists(dbFile) && p.state() != QProcess::NotRunning && !deadline.hasExpired())
            p.waitForFinished(50);
        return QFile::exists(dbFile);
    };
    {
        // A copy the user runs on this account would hold the guard already.
        QProcess probe;
        ASSERT_TRUE(start(probe));
        const bool passed = passesGuard(probe);
        probe.kill();
        probe.waitForFinished(60000);
        if (!passed && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            GTEST_SKIP() << "another copy of the program runs on this account";
        ASSERT_TRUE(passed);
        QFile::remove(dbFile);
    }
    QProcess first;
    ASSERT_TRUE(start(first));
    ASSERT_TRUE(passesGuard(first));
    // Windows keeps a file that a program holds open: there the second copy's
    // ending by itself is the sign that it stopped at the guard.
    const bool removed = QFile::remove(dbFile);

    QProcess second;
    ASSERT_TRUE(start(second));
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    if (removed) {
        EXPECT_FALSE(QFile::exists(dbFile));
    }
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished(60000);
    QFile::remove(dbFile);
    ASSERT_FALSE(QFile::exists(dbFile));
    QProcess third;
    ASSERT_TRUE(start(third));
    EXPECT_TRUE(passesGuard(third));
    third.kill();
    third.waitForFinished(60000);
}

// `--db FILE` makes the program start on that file rather than the one
// beside it: the start creates and seeds it before the window shows.
TEST(Startup, DbOptionChoosesTheDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dbFile = dir.filePath("دیگر/school.abs");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(dbFile).path()));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The single-copy guard lives in the temporary folder (on Linux): one of
    // this test's own keeps a copy someone else runs from stopping this one.
    env.insert("TMPDIR", dir.path());
    p.setProcessEnvironment(env);
    p.start(exe("sarvinak"), {"--db", dbFile});
    ASSERT_TRUE(p.waitForStarted(60000));
    QDeadlineTimer deadline(120000);
    while (!QFile::exists(dbFile) && p.state() != QProcess::NotRunning && !deadline.hasExpired())
        p.waitForFinished(50);
    const bool created = QFile::exists(dbFile);
    p.kill();
    p.waitForFinished(60000);
    if (!created && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        GTEST_SKIP() << "another copy of the program runs on this account";
    EXPECT_TRUE(created);
}

TEST(Cli, InitAndProfile)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("x.abs");
    auto run = [&](const QStringList& args, QString* out = nullptr, QString* err = nullptr) {
        QProcess p;
        p.start(exe("sarvinak-cli"), QStringList{"--db", db} + args);
        p.waitForFinished(60000);
        if (out)
            *out = cliText(p.readAllStandardOutput());
        if (err)
            *err = cliText(p.readAllStandardError());
        return p.exitCode();
    };
    QString out, err;
    EXPECT_EQ(run({"init"}, &out), 0);
    EXPECT_TRUE(out.contains("Courses")) << out.toStdString();
    EXPECT_EQ(run({"init"}, &out), 0);
    EXPECT_TRUE(out.trimmed().isEmpty()) << out.toStdString();

    EXPECT_EQ(run({"profile", "set", "SchoolName=دبستان فردوسی", "SchoolCode=1234"}), 0);
    EXPECT_EQ(run({"profile", "set", "SchoolName=دیگر", "RegionCode=12a"}, nullptr, &err), 1);
    EXPECT_TRUE(err.contains("کد منطقه")) << err.toStdString();
    EXPECT_EQ(run({"profile", "show"}, &out), 0);
    EXPECT_TRUE(out.contains("SchoolName=دبستان فردوسی\n"));
    EXPECT_TRUE(out.contains("SchoolCode=1234\n"));
    EXPECT_TRUE(out.contains("OstanCode=94\n"));
    EXPECT_TRUE(out.startsWith("OstanCode="));
    EXPECT_EQ(run({"profile", "set", "Nope=1"}), 2);
    EXPECT_EQ(run({"profile"}), 2);
    EXPECT_EQ(run({"frobnicate"}), 2);
}
