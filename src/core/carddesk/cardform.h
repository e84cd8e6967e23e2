#pragma once
#include <QString>

namespace carddesk {

// The three printed forms.
enum class CardForm { Sarvinak, Summer, FormB };

// "Reportsh", "Reportsh2", "m1".
QString formTemplateName(CardForm form);
// The form as a user names it, in Persian.
QString formTitle(CardForm form);
// "sarvinak", "summer", "formb" (the command-line words).
QString formWord(CardForm form);
bool formFromWord(const QString& word, CardForm* form);

// Four-digit solar year of a year code (402 -> 1402, 98 -> 1398).
inline int solarYearOf(int yearCode) { return yearCode < 100 ? 1300 + yearCode : 1000 + yearCode; }
// The school year a solar year starts, as the windows show it: "1402-1403".
inline QString schoolYearText(int solarYear) { return QStringLiteral("%1-%2").arg(solarYear).arg(solarYear + 1); }

}  // namespace carddesk
