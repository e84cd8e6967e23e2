#pragma once
#include <QSpinBox>

// A number box that shows Persian digits and takes Persian, Arabic-Indic or
// Latin digits as typed.
class PersianSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
};

class QLineEdit;

// Digits typed or pasted into `box` show as Persian ones (Latin and
// Arabic-Indic alike); fill it with db::persianDigits() and read it with
// db::latinDigits().
void showTypedDigitsInPersian(QLineEdit* box);
