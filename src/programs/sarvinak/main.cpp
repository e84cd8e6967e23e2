// Sarvinak: the desktop program.
#include "core/appcore/fonts.h"
#include "core/appcore/platform.h"
#include "core/appcore/startup.h"
#include "core/appcore/translations.h"
#include "core/db/database.h"
#include "ui/shell/mainwindow.h"
#include "ui/widgets/hints.h"
#include "ui/widgets/keyboard.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/splashscreen.h"
#include "ui/widgets/standarddialogs.h"
#include "ui/widgets/windowplaces.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QScreen>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The name of the user's data folder; on Windows this program is
    // sarvinak-app.exe, started by sarvinak.exe (src/programs/sarvinak-launcher).
    QCoreApplication::setApplicationName(QStringLiteral("sarvinak"));
    if (!platform().acquireSingleInstance(QStringLiteral("OneCopyMutex")))
        return 0;  // another copy runs: end at once, silently

    QCommandLineParser args;
    args.addHelpOption();
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("پرونده پایگاه داده"),
                                      QStringLiteral("FILE"));
    args.addOption(dbOption);
    args.process(app);
    const QString dbPath = args.value(dbOption);

    QApplication::setLayoutDirection(Qt::RightToLeft);
    installQtTranslations();
    installStandardDialogFixes();
    keepWindowPlaces();
    installFontSubstitutes();

    // Installed where users may not write: the data live in the user's folder; say where on the first start.
    const QString data = db::dataFolder();
    if (dbPath.isEmpty() && QDir(data) != QDir(QCoreApplication::applicationDirPath()) &&
        !QFileInfo::exists(db::defaultDatabasePath()))
        showMessage(
            nullptr, MessageKind::Information,
            QStringLiteral(
                "در پوشه برنامه نمی‌توان پرونده نوشت؛ پایگاه داده، پشتیبان‌ها و الگوهای اکسل در این پوشه نگه داشته می‌شوند:\n\u2066%1\u2069")
                .arg(QDir::toNativeSeparators(data)));

    auto* splash = new SplashScreen;
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    SetRegionalSettings(platform());
    KeyboardSwitcher keyboard;
    HintSettings hints;

    // The database is opened (on a first start made and seeded) and looked
    // over before any window is built; a database that cannot be used is said
    // once, here, and the main window then opens without it.
    const StartedDatabase database = startDatabase(dbPath);
    if (!database.ready()) {
        splash->hide();
        showFailure(nullptr, database.state);
    }

    MainWindow w(database);
    w.createLongLivedWindows();

    splash->hide();
    delete splash;

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        w.move(screen->availableGeometry().center() - w.rect().center());
    w.show();
    return app.exec();
}
