#include "core/db/codes.h"

#include <QStringList>

namespace db {

namespace {
QString hex(ushort u, int digits) { return QStringLiteral("%1").arg(u, digits, 16, QLatin1Char('0')).toUpper(); }
QString pick(const QStringList& names, int i) { return (i >= 1 && i <= names.size()) ? names.at(i - 1) : QString(); }
}  // namespace

bool isRefusedControl(QChar c)
{
    const ushort u = c.unicode();
    return u < 0x20 || u == 0x7F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString refusedControlIn(const QString& text)
{
    for (const QChar c : text)
        if (isRefusedControl(c))
            return QStringLiteral("U+") + hex(c.unicode(), 4);
    return QString();
}

QString refusedControlText(const QString& code)
{
    return QStringLiteral(
               "نویسه کنترلی یا جهت‌دهی %1 در متن است (نویسه‌ای نادیدنی، مانند رفتن به سطر بعد یا برگرداندن جهت نوشته)؛ آن را پاک کنید.")
        .arg(code);
}

QString escapeControls(const QString& text, bool keepLineBreaks)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!isRefusedControl(c) || (keepLineBreaks && c == QLatin1Char('\n')))
            out += c;
        else if (c.unicode() < 0x80)
            out += QStringLiteral("\\x") + hex(c.unicode(), 2);
        else
            out += QStringLiteral("\\u") + hex(c.unicode(), 4);
    }
    return out;
}

QString gradeName(int gradeId)
{
    static const QStringList n = {"اول", "دوم", "سوم", "چهارم", "پنجم", "ششم"};
    return pick(n, gradeId);
}

QString scoreLevelName(int level)
{
    static const QStringList n = {"خیلی خوب", "خوب", "قابل قبول", "نیاز به تلاش بیشتر"};
    return pick(n, level);
}

QString catalogueLevelName(int level)
{
    static const QStringList n = {"نیاز به تلاش بیشتر", "قابل قبول", "خوب", "خیلی خوب"};
    return pick(n, level);
}

QString catalogueLevelShortName(int level)
{
    static const QStringList n = {"ن.تلاش", "ق.قبول", "خوب", "خ.خوب"};
    return pick(n, level);
}

QString sexName(int sex)
{
    static const QStringList n = {"پسر", "دختر"};
    return pick(n, sex);
}

QString statusName(int status)
{
    static const QStringList n = {"قبول خرداد", "قبول شهریور", "مردود"};
    return pick(n, status);
}

}  // namespace db
