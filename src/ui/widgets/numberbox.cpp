#include "ui/widgets/numberbox.h"

#include "core/appcore/display.h"
#include "core/db/schema.h"

#include <QLineEdit>

QValidator::State PersianSpinBox::validate(QString& input, int& pos) const
{
    // Checked as Latin digits; the box keeps the digits as typed.
    QString latin = db::latinDigits(input);
    return QSpinBox::validate(latin, pos);
}

int PersianSpinBox::valueFromText(const QString& text) const { return QSpinBox::valueFromText(db::latinDigits(text)); }

QString PersianSpinBox::textFromValue(int value) const { return appcore::persianNumerals(QString::number(value)); }

namespace {

class PersianDigits : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        // One character for one: the cursor stays where it was.
        input = db::persianDigits(db::latinDigits(input));
        return Acceptable;
    }
};

}  // namespace

void showTypedDigitsInPersian(QLineEdit* box) { box->setValidator(new PersianDigits(box)); }
