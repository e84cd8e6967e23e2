#pragma once
#include <QObject>

class QWidget;

// Asks the platform for the Persian keyboard layout when a right-to-left
// input control takes the focus, and for the English one for a
// left-to-right control.
class KeyboardSwitcher : public QObject {
    Q_OBJECT
public:
    explicit KeyboardSwitcher(QObject* parent = nullptr);
    static bool isInputControl(const QWidget* w);
    static QString layoutFor(const QWidget* w);  // "00000429" or "00000409"

private slots:
    void focusChanged(QWidget* old, QWidget* now);
};
