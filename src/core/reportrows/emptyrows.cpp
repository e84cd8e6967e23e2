#include "core/reportrows/emptyrows.h"

#include "core/db/database.h"

#include <QSqlQuery>

namespace reportrows {

Result explainEmptyRows(int yearCode, int gradeId)
{
    QSqlQuery q(db::database());
    // Scored pupils of the grade whose school has no region, or a region
    // without its province.
    const Result counted =
        db::execBound(q,
                      QStringLiteral("SELECT count(*) FROM TosifiScore ts WHERE ts.TimeYear = ? AND ts.GradeId = ? "
                                     "AND NOT EXISTS (SELECT 1 FROM Schools sc "
                                     "JOIN Regions rg ON rg.RegionCode = sc.RegionCode "
                                     "JOIN Ostans os ON os.OstanCode = rg.OstanCode "
                                     "WHERE sc.SchoolCode = ts.SchoolCode)"),
                      {yearCode, gradeId});
    if (!counted || !q.next())
        return Result::failure(QStringLiteral("ردیف‌های کارنامه بررسی نشد."), counted.text());
    if (q.value(0).toLongLong() > 0)
        return Result::failure(QStringLiteral(
            "مشخصات مدرسه هنوز ذخیره نشده است و بدون استان و منطقه مدرسه کارنامه‌ای چاپ نمی‌شود.\n"
            "در پنجره اصلی استان، منطقه و مدرسه را بررسی کنید و دکمه «ذخیره تغییرات» را بزنید."));
    return {};
}

}  // namespace reportrows
