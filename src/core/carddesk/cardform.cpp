/*
 * Maps each CardForm to its template name, Persian title and command-line word, and maps a word
 * back to its form.
 */
#include "core/carddesk/cardform.h"

namespace carddesk {

QString formTemplateName(CardForm form)
{
    switch (form) {
    case CardForm::Sarvinak:
        return QStringLiteral("Reportsh");
    case CardForm::Summer:
        return QStringLiteral("Reportsh2");
    case CardForm::FormB:
        return QStringLiteral("m1");
    }
    // Reached only for a value outside the three enumerators, and then the name is empty.
    return QString();
}

QString formTitle(CardForm form)
{
    switch (form) {
    case CardForm::Sarvinak:
        return QStringLiteral("کارنامه توصیفی نوبت اول و دوم");
    case CardForm::Summer:
        return QStringLiteral("کارنامه توصیفی نوبت تابستان");
    case CardForm::FormB:
        return QStringLiteral("فرم ب");
    }
    return QString();
}

QString formWord(CardForm form)
{
    switch (form) {
    case CardForm::Sarvinak:
        return QStringLiteral("sarvinak");
    case CardForm::Summer:
        return QStringLiteral("summer");
    case CardForm::FormB:
        return QStringLiteral("formb");
    }
    return QString();
}

bool formFromWord(const QString& word, CardForm* form)
{
    // Tries each form's word in turn. An unknown word returns false and leaves *form unchanged.
    // Matching is exact and case-sensitive, so "FormB" is refused.
    for (CardForm f : {CardForm::Sarvinak, CardForm::Summer, CardForm::FormB})
        if (word == formWord(f)) {
            *form = f;
            return true;
        }
    return false;
}

}  // namespace carddesk
