// Sarvinak: the desktop program.
#include "core/appcore/fonts.h"
#include "core/appcore/platform.h"
#include "core/appcore/startup.h"
#include "core/appcore/translations.h"
#include "core/db/database.h"
#include "ui/shell/mainwindow.h"
#include "ui/widgets/backupwindow.h"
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
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The name of the user's data folder; on Windows this program is
    // sarvinak-app.exe, started by sarvinak.exe (src/programs/sarvinak-launcher).
    QCoreApplication::setApplicationName(QStringLiteral("sarvinak"));
    if (!appcore::platform().acquireSingleInstance(QStringLiteral("OneCopyMutex")))
        return 0;  // another copy runs: end at once, silently

    QCommandLineParser args;
    args.addHelpOption();
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("پرونده پایگاه داده"),
                                      QStringLiteral("FILE"));
    args.addOption(dbOption);
    args.process(app);
    const QString dbPath = args.value(dbOption);

    QApplication::setLayoutDirection(Qt::RightToLeft);
    appcore::installQtTranslations();
    installStandardDialogFixes();
    keepWindowPlaces();
    appcore::installFontSubstitutes();

    // Installed (or where users may not write): the data live in the user's folder; say where on the first start.
    const QString data = db::dataFolder();
    if (dbPath.isEmpty() && QDir(data) != QDir(QCoreApplication::applicationDirPath()) &&
        !QFileInfo::exists(db::defaultDatabasePath()))
        showMessage(
            nullptr, MessageKind::Information,
            QStringLiteral(
                "پایگاه داده، پشتیبان‌ها و الگوهای اکسل این برنامه نه در پوشه برنامه، بلکه در این پوشه نگه داشته می‌شوند:\n\u2066%1\u2069")
                .arg(QDir::toNativeSeparators(data)));

    auto* splash = new SplashScreen;
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    appcore::SetRegionalSettings(appcore::platform());
    KeyboardSwitcher keyboard;
    HintSettings hints;

    // The database is opened (on a first start made and seeded) and looked
    // over before any window is built, reading a few pages whatever its size;
    // the whole file is read behind the window, or here after a run that
    // ended without closing. A damaged file is said once, here, with its
    // backups offered; a database that cannot be used is said once too, and
    // the main window then opens without it.
    auto* caption = splash->findChild<QLabel*>(QStringLiteral("messageLabel"));
    int shown = -1;
    const auto progress = [&](int permille) {
        if (permille / 10 == shown)
            return;
        shown = permille / 10;
        caption->setText(
            QStringLiteral(
                "برنامه بار پیش درست بسته نشد؛ پرونده پایگاه داده به‌طور کامل بررسی می‌شود… %1٪")
                .arg(QLocale(QLocale::Persian, QLocale::Iran).toString(shown)));
        QApplication::processEvents();
    };
    appcore::StartedDatabase database = appcore::startDatabase(dbPath, progress);
    bool told = false;
    while (!database.ready() && database.damaged) {
        splash->hide();
        DamageDialog damage(database.path, database.state);
        const int outcome = damage.exec();
        if (outcome == DamageDialog::Quit)
            return 0;
        told = true;
        if (outcome != DamageDialog::Restored)
            break;
        database = appcore::startDatabase(database.path, progress);
    }
    if (!database.ready() && !told) {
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
    // Once the window is up.
    QTimer::singleShot(0, &w, &MainWindow::startBackgroundCheck);
    const int status = app.exec();
    appcore::endRun(w.started());
    return status;
}
