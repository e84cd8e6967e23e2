#include "core/db/codes.h"

#include <QStringList>

namespace db {

namespace {
QString pick(const QStringList& names, int i) { return (i >= 1 && i <= names.size()) ? names.at(i - 1) : QString(); }
}  // namespace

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
