#include "ui/widgets/windowplaces.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QVariant>
#include <QWidget>

namespace {

const char* const kPlace = "placeWhenClosed";

// Qt places a dialog by its frame's corner on its first showing and, under an
// X11 window manager, by its inner corner on the next, so each reopen moved
// it down by the title bar; it also centres a dialog over its parent again,
// losing where the user had put it. A window shown again is put back at the
// inner corner it had when it was hidden; its size stays what it is now.
class WindowPlaces : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Hide) || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || (w->windowType() != Qt::Dialog && w->windowType() != Qt::Window))
            return false;
        if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
            return false;
        if (type == QEvent::Hide) {
            w->setProperty(kPlace, w->geometry().topLeft());
            return false;
        }
        const QVariant place = w->property(kPlace);
        if (!place.isValid())
            return false;
        const QRect was(place.toPoint(), w->size());
        // A screen taken away meanwhile leaves the window where Qt puts it.
        if (QGuiApplication::screenAt(was.center()))
            w->setGeometry(was);
        return false;
    }
};

}  // namespace

void keepWindowPlaces()
{
    static WindowPlaces* places = nullptr;
    if (places)
        return;
    places = new WindowPlaces(qApp);
    qApp->installEventFilter(places);
}
