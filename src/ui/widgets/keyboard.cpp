#include "ui/widgets/keyboard.h"

#include "core/appcore/platform.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

KeyboardSwitcher::KeyboardSwitcher(QObject* parent) : QObject(parent)
{
    connect(qApp, &QApplication::focusChanged, this, &KeyboardSwitcher::focusChanged);
}

bool KeyboardSwitcher::isInputControl(const QWidget* w)
{
    if (!w)
        return false;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w))
        return true;
    if (auto* t = qobject_cast<const QTextEdit*>(w))
        return !t->isReadOnly();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->isEditable();
    return false;
}

QString KeyboardSwitcher::layoutFor(const QWidget* w)
{
    return w->layoutDirection() == Qt::RightToLeft ? QStringLiteral("00000429") : QStringLiteral("00000409");
}

void KeyboardSwitcher::focusChanged(QWidget*, QWidget* now)
{
    if (isInputControl(now))
        appcore::platform().activateKeyboardLayout(layoutFor(now));
}
