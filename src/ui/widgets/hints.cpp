#include "ui/widgets/hints.h"

#include <QApplication>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

HintSettings::HintSettings(QObject* parent) : QObject(parent)
{
    QToolTip::setFont(QFont(QStringLiteral("B Titr"), 9));
    qApp->installEventFilter(this);
}

bool HintSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Polish && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->toolTipDuration() < 0)
            w->setToolTipDuration(kHidePauseMs);
    }
    return QObject::eventFilter(watched, event);
}
