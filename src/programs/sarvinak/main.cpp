// Sarvinak: the desktop program.
#include "core/appcore/fonts.h"
#include "core/appcore/platform.h"
#include "core/appcore/translations.h"
#include "core/db/database.h"
#include "ui/shell/mainwindow.h"
#include "ui/widgets/hints.h"
#include "ui/widgets/keyboard.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/splashscreen.h"
#include "ui/widgets/standarddialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!platform().acquireSingleInstance(QStringLiteral("OneCopyMutex")))
        return 0;  // another copy runs: end at once, silently

    QApplication::setLayoutDirection(Qt::RightToLeft);
    installQtTranslations();
    installStandardDialogFixes();
    installFontSubstitutes();

    // Installed where users may not write: the data live in the user's folder; say where on the first start.
    const QString data = db::dataFolder();
    if (QDir(data) != QDir(QCoreApplication::applicationDirPath()) && !QFileInfo::exists(db::defaultDatabasePath()))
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

    MainWindow w;
    w.createLongLivedWindows();

    splash->hide();
    delete splash;

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        w.move(screen->availableGeometry().center() - w.rect().center());
    w.show();
    return app.exec();
}
