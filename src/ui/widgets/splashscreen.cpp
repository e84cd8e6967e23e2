#include "ui/widgets/splashscreen.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("splashScreen"));
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(521, 270);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QLabel(QStringLiteral("لطفا تا بازشدن کامل برنامه کمی صبر کنید"), this);
    panel->setObjectName(QStringLiteral("messageLabel"));
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setWordWrap(true);
    QFont f(QStringLiteral("B Titr"));
    f.setPixelSize(27);
    panel->setFont(f);
    lay->addWidget(panel);
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}
