#pragma once
#include <QByteArray>
#include <QString>

namespace appcore {

// Services of the operating system, behind one small interface: a Windows
// implementation and a portable one for other systems.
class Platform {
public:
    virtual ~Platform() = default;
    // Takes the per-user single-instance token `name`; false when another
    // running copy holds it (on Windows its window is then brought forward).
    // The token is released only when the process ends.
    virtual bool acquireSingleInstance(const QString& name) = 0;
    // The user's temporary folder, ending with a separator.
    virtual QString tempFolder() = 0;
    // The separator joined after the temporary folder to name the answer file.
    virtual QString answerFileSeparator() = 0;
    // Installation-source folder handed to the regional-settings applet.
    virtual QString installSource() = 0;
    // Starts a command line without waiting; false when nothing was started.
    virtual bool startCommand(const QString& commandLine) = 0;
    // Activates a keyboard layout by its identifier ("00000429" Persian, "00000409" English).
    virtual void activateKeyboardLayout(const QString& layoutId) = 0;
    // Opens a file in the program associated with its type.
    virtual bool openDocument(const QString& path) = 0;
};

Platform& platform();
// Replaces the platform (tests); nullptr restores the real one.
void setPlatform(Platform* p);

// Regional settings: answer file content and the command that applies it.
QByteArray regionalAnswerFile();
QString regionalSettingsCommand(const QString& tempFolder, const QString& installSource);
// Writes the answer file into the temporary folder and starts the command
// where the applet exists. Returns the answer file's path (empty when it
// could not be written; start-up then goes on).
QString SetRegionalSettings(Platform& p);

}  // namespace appcore
