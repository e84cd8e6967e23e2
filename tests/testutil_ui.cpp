#include "testutil.h"

#include "ui/widgets/messages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

MessageRecorder::MessageRecorder()
{
    setMessageSink([this](MessageKind, const QString& t) {
        texts << t;
        return false;
    });
}

MessageRecorder::~MessageRecorder() { setMessageSink(nullptr); }

void typeText(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}
