/*
 * Turns engine field and dataset names into Persian captions for the designer, and rewrites
 * bracketed field expressions in a text so they show those captions. Field lookups lower-case the
 * name and check one static table built on first use. Names that are not in the table come back
 * unchanged.
 */
#include "ui/designer/fieldcaptions.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Every key is lower-case because fieldCaption lower-cases the name before the lookup. The table
// is built once, on the first call.
const QHash<QString, QString>& captions()
{
    static const QHash<QString, QString> c = {
        {"timeyear", "کد سال تحصیلی"},
        {"timedore", "نوبت"},
        {"description", "سال تحصیلی"},
        {"ostancode", "کد استان"},
        {"ostanname", "نام استان"},
        {"regioncode", "کد منطقه"},
        {"regionname", "نام منطقه"},
        {"schoolcode", "کد آموزشگاه"},
        {"schoolname", "نام مدرسه"},
        {"schoolmodel", "مدل مدرسه"},
        {"placetype", "محل مدرسه"},
        {"schooltype", "نوع مدرسه"},
        {"classcode", "کد کلاس"},
        {"classname", "نام کلاس"},
        {"gradeid", "کد پایه"},
        {"grade", "پایه"},
        {"studentcode", "کد دانش‌آموز"},
        {"firstname", "نام"},
        {"lastname", "نام خانوادگی"},
        {"nationalcode", "کد ملی"},
        {"fathername", "نام پدر"},
        {"issueplace", "محل صدور"},
        {"sex", "جنسیت"},
        {"status", "کد وضعیت"},
        {"tstatus", "وضعیت"},
        {"birthdate", "تاریخ تولد"},
        {"studentphoto", "عکس دانش‌آموز"},
        {"birthplace", "محل تولد"},
        {"coursecode", "کد درس"},
        {"coursename", "نام درس"},
        {"val1", "سطح نوبت اول (عدد)"},
        {"val2", "سطح نوبت دوم (عدد)"},
        {"val3", "سطح تابستان (عدد)"},
        {"tval1", "سطح نوبت اول"},
        {"tval2", "سطح نوبت دوم"},
        {"tval3", "سطح تابستان"},
        {"nval", "نتیجه درس"},
        {"tosifi1", "توصیف نوبت اول"},
        {"tosifi2", "توصیف نوبت دوم"},
        {"tosifi3", "توصیف تابستان"},
        {"sharh", "هدف‌های درس"},
        {"moalem", "آموزگار"},
        {"modirname", "مدیر مدرسه"},
        {"mejraee", "معاون اجرایی"},
    };
    return c;
}

}  // namespace

// For example, "FirstName" finds the "firstname" caption, while "Foo" comes back as "Foo".
QString fieldCaption(const QString& field) { return captions().value(field.toLower(), field); }

QString datasetCaption(const QString& dataset)
{
    // Matched case-insensitively; any other dataset name is shown as it is.
    if (dataset.compare(QLatin1String("Dataset"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("دانش‌آموز، کلاس و درس");
    if (dataset.compare(QLatin1String("Dataset1"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("مدیر، معاون و آموزگار");
    return dataset;
}

QString withFieldCaptions(const QString& text)
{
    // Matches [name."field"] with optional spaces around the brackets and the dot. The field part
    // may not contain a quote or a closing bracket.
    static const QRegularExpression field(QStringLiteral(R"re(\[\s*(\w+)\s*\.\s*"([^"\]]+)"\s*\])re"));
    QString out;
    qsizetype from = 0;
    for (auto m = field.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch f = m.next();
        // Text between matches is copied unchanged. A field with a caption becomes [caption] and
        // loses its dataset, while one without a caption keeps its original text, spacing
        // included; [Dataset."Foo"] therefore stays as it is.
        out += text.mid(from, f.capturedStart() - from);
        const QString name = fieldCaption(f.captured(2));
        out += name == f.captured(2) ? f.captured() : QStringLiteral("[%1]").arg(name);
        from = f.capturedEnd();
    }
    out += text.mid(from);
    // The one function the forms print: today's solar date.
    out.replace(QStringLiteral("[ShamsiDate()]"), QStringLiteral("[تاریخ امروز]"));
    return out;
}
