// Sarvinak: the desktop program.
#include "app/fonts.h"
#include "app/hints.h"
#include "app/keyboard.h"
#include "app/mainfrm.h"
#include "app/platform.h"
#include "app/splashfrm.h"
#include "app/translations.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!platform().acquireSingleInstance(QStringLiteral("OneCopyMutex")))
        return 0;  // another copy runs: end at once, silently

    QApplication::setLayoutDirection(Qt::RightToLeft);
    installQtTranslations();
    installFontSubstitutes();

    // The splash is shown, painted and given a round of events before the slow setup below, so it
    // is visible while that work runs.
    auto* splash = new Tsplashfrm;
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    SetRegionalSettings(platform());
    KeyboardSwitcher keyboard;
    HintSettings hints;

    Tmainfrm w;
    w.createLongLivedWindows();

    // The splash is removed only once the long-lived windows exist, just before the main window
    // appears.
    splash->hide();
    delete splash;

    w.show();
    return app.exec();
}
