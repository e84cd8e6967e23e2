/*
 * Builds the regional-settings answer file and the applet command, and supplies the non-Windows
 * Platform. It also selects which Platform the program uses. platform() returns the one given to
 * setPlatform when set. Otherwise it returns a system Platform made on first call and never freed.
 * SetRegionalSettings writes the answer file first and starts the command only after a complete
 * write.
 */
#include "core/appcore/platform.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace appcore {

QByteArray regionalAnswerFile() { return QByteArrayLiteral("[RegionalSettings]\r\nUserLocale=00000429"); }

QString regionalSettingsCommand(const QString& tempFolder, const QString& installSource)
{
    const QString q = QStringLiteral("\"");
    // Both paths are quoted, and "\I386" is appended to the install source.
    return QStringLiteral("rundll32.exe shell32,Control_RunDLL intl.cpl,,/f:") + q + tempFolder +
           QStringLiteral("\\regopts.txt") + q + QStringLiteral(" /s:") + q + installSource + QStringLiteral("\\I386") +
           q;
}

QString SetRegionalSettings(Platform& p)
{
    const QString t = p.tempFolder();
    const QString path = t + p.answerFileSeparator() + QStringLiteral("regopts.txt");
    QFile f(path);
    // If the file cannot be opened or fully written, the result is empty and no command is
    // started.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    const QByteArray bytes = regionalAnswerFile();
    const bool written = f.write(bytes) == bytes.size();
    f.close();
    if (!written)
        return QString();
    // Whether the command started is ignored; the path is returned either way.
    p.startCommand(regionalSettingsCommand(t, p.installSource()));
    return path;
}

#ifndef Q_OS_WIN
namespace {

// Portable services: a per-user lock file held with flock (the kernel drops
// it when the process ends, however it ends); no regional-settings applet
// and no keyboard switching.
class PortablePlatform : public Platform {
public:
    bool acquireSingleInstance(const QString& name) override
    {
        // The user id in the name gives each user a lock; e.g. name X for uid 1000 gives
        // X-1000.lock in the temporary folder.
        const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2.lock").arg(name).arg(getuid()));
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return true;  // a failed guard must not stop the program
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            // Only EWOULDBLOCK, meaning another holder, refuses start-up; any other flock error
            // lets the program run.
            return errno != EWOULDBLOCK;
        }
        return true;  // fd stays open for the whole run
    }
    QString tempFolder() override
    {
        QString t = QDir::tempPath();
        if (!t.endsWith(QLatin1Char('/')))
            t += QLatin1Char('/');
        return t;
    }
    QString answerFileSeparator() override { return QStringLiteral("/"); }
    QString installSource() override { return QString(); }
    bool startCommand(const QString&) override { return false; }
    void activateKeyboardLayout(const QString&) override {}
    bool openDocument(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
};

}  // namespace

Platform* createSystemPlatform() { return new PortablePlatform; }
#else
Platform* createSystemPlatform();  // platform_win.cpp
#endif

namespace {
Platform*& current()
{
    static Platform* p = nullptr;
    return p;
}
}  // namespace

Platform& platform()
{
    // Created on first call and kept for the run, even while a replacement is set.
    static Platform* system = createSystemPlatform();
    return current() ? *current() : *system;
}

void setPlatform(Platform* p) { current() = p; }

}  // namespace appcore
