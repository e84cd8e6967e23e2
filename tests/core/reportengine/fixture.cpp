/*
 * Builds report test data by hand, as rows of the outq and schoolmanager tables, without going
 * through the class window. samplePupil makes a Pupil with courses, and makeDataset flattens a
 * list of pupils into one row per pupil and course, laid out in outq's schema column order. The
 * helper functions derive the text columns from the numeric ones. insertOutq writes those rows
 * into the open database, and loadOutq and loadSchoolManager read them back through
 * reportrows::datasetFromQuery. normalised reduces text to a form that can be compared with
 * pdftotext output.
 */
#include "core/reportengine/fixture.h"

#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/reportrows/reportrows.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

QString statusText(int status)
{
    // Statuses 1 to 3 each map to a fixed sentence; any other status gives an empty string.
    switch (status) {
    case 1:
        return QStringLiteral("در پایه در خرداد قبول شناخته شده است و حق ارتقاء به پایه بالاتر را دارد");
    case 2:
        return QStringLiteral("در پایه در شهریور قبول شناخته شده است و حق ارتقاء به پایه بالاتر را دارد");
    case 3:
        return QStringLiteral("دانش آموز در این پایه نیاز به آموزش بیشتر دارد");
    default:
        return QString();
    }
}

// A null level stays empty rather than being passed to scoreLevelName.
QString levelText(const QVariant& v) { return v.isNull() ? QString() : db::scoreLevelName(v.toInt()); }

QString resultText(const QVariant& val2)
{
    // A null Val2 gives a fixed marker, and a Val2 of 4 gives a second text. Every other value
    // leaves nval empty.
    if (val2.isNull())
        return QStringLiteral("ناتمام");
    return val2.toInt() == 4 ? QStringLiteral("نیاز به آموزش بیشتر") : QString();
}

}  // namespace

Pupil samplePupil(qint64 code, const QString& first, const QString& last, int courses)
{
    Pupil p;
    p.code = code;
    p.first = first;
    p.last = last;
    p.father = QStringLiteral("حسن");
    p.nationalCode = qint64(12345678);
    p.birthDate = 13920611;
    p.birthPlace = QStringLiteral("شیراز");
    const QStringList names = {QStringLiteral("قرآن"),       QStringLiteral("فارسي"), QStringLiteral("رياضي"),
                               QStringLiteral("علوم تجربي"), QStringLiteral("هنر"),   QStringLiteral("تفکر و پژوهش")};
    for (int i = 0; i < courses; ++i) {
        CourseRow c;
        // Names cycle through the six entries, so eight courses give six names and then the first
        // two again.
        c.name = names.at(i % names.size());
        c.sharh = QStringLiteral("روخوانی و روان‌خوانی\nدرک معنا");
        c.tosifi1 = QStringLiteral("با دقت و علاقه کار می‌کند.");
        c.tosifi2 = QStringLiteral("در نوبت دوم پیشرفت خوبی داشته است.");
        c.tosifi3 = QStringLiteral("در تابستان تمرین کرده است.");
        // Every course gets the same three levels, so each level column is filled.
        c.val1 = 1;
        c.val2 = 2;
        c.val3 = 3;
        p.courses.append(c);
    }
    return p;
}

QByteArray samplePhoto(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(40, 90, 160));
    QPainter p(&img);
    // The lighter rectangle is half the size and centred: a 120x160 photo gets a 60x80 box at (30,
    // 40).
    p.fillRect(width / 4, height / 4, width / 2, height / 2, QColor(230, 200, 160));
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // The image is encoded as JPEG into the byte array through the buffer.
    img.save(&buf, "JPG");
    return bytes;
}

report::ReportDataset makeDataset(const QVector<Pupil>& pupils)
{
    report::ReportDataset d;
    d.name = QStringLiteral("Dataset");
    // The field list follows the column order of outq in the schema, so the rows can be bound
    // positionally by insertOutq.
    for (const db::Column& c : db::findTable(QStringLiteral("outq"))->columns)
        d.fields << c.name;
    // The counter is not reset between pupils, so course codes run on across the whole dataset:
    // two pupils of three courses get 601 to 606.
    int courseCode = 600;
    for (const Pupil& p : pupils) {
        for (const CourseRow& c : p.courses) {
            // Each row starts as nulls, one per field, and the lambda fills it by field name, so
            // columns not set here stay null.
            QVector<QVariant> row(d.fields.size());
            auto set = [&](const char* f, const QVariant& v) { row[d.fieldIndex(QString::fromLatin1(f))] = v; };
            set("TimeYear", 402);
            set("TimeDore", 1);
            set("Description", QStringLiteral("سال تحصيلي 1403-1402"));
            set("RegionCode", 7);
            set("RegionName", QStringLiteral("ناحیه یک"));
            set("OstanName", QStringLiteral("فارس"));
            set("SchoolCode", 1234567);
            set("SchoolName", QStringLiteral("دبستان نمونه"));
            set("schoolmodel", QStringLiteral("عادی"));
            set("placetype", QStringLiteral("شهری"));
            set("schooltype", QStringLiteral("دولتی"));
            set("ClassCode", 11);
            set("ClassName", QStringLiteral("الف"));
            set("GradeId", 6);
            set("Grade", QStringLiteral("ششم"));
            set("StudentCode", p.code);
            set("FirstName", p.first);
            set("LastName", p.last);
            set("NationalCode", p.nationalCode);
            set("FatherName", p.father);
            set("sex", p.sex);
            set("status", p.status);
            set("tstatus", statusText(p.status));
            set("BirthDate", p.birthDate);
            set("studentphoto", p.photo.isEmpty() ? QVariant() : QVariant(p.photo));
            set("BirthPlace", p.birthPlace);
            set("CourseCode", ++courseCode);
            set("CourseName", c.name);
            set("Val1", c.val1);
            set("Val2", c.val2);
            set("Val3", c.val3);
            set("tval1", levelText(c.val1));
            set("tval2", levelText(c.val2));
            set("tval3", levelText(c.val3));
            set("nval", resultText(c.val2));
            set("Tosifi1", c.tosifi1);
            set("Tosifi2", c.tosifi2);
            set("Tosifi3", c.tosifi3);
            set("sharh", c.sharh);
            d.rows.append(row);
        }
    }
    return d;
}

report::ReportDataset makeDataset1(const QString& modir, const QString& mejraee, const QString& moalem)
{
    report::ReportDataset d;
    d.name = QStringLiteral("Dataset1");
    d.fields = QStringList{QStringLiteral("modirname"), QStringLiteral("mejraee"), QStringLiteral("moalem")};
    // A single row; an empty moalem is stored as null, not as an empty string.
    d.rows.append({modir, mejraee, moalem.isEmpty() ? QVariant() : QVariant(moalem)});
    return d;
}

void insertOutq(const QVector<Pupil>& pupils)
{
    const report::ReportDataset d = makeDataset(pupils);
    QSqlQuery q(db::database());
    // One positional placeholder per field, matching the order in which makeDataset fills each
    // row.
    QStringList marks;
    for (int i = 0; i < d.fields.size(); ++i)
        marks << QStringLiteral("?");
    ASSERT_TRUE(
        q.prepare(QStringLiteral("INSERT INTO outq (%1) VALUES (%2)").arg(d.fields.join(','), marks.join(','))));
    for (const auto& row : d.rows) {
        for (int i = 0; i < row.size(); ++i)
            q.bindValue(i, row.at(i));
        // ASSERT_TRUE returns from this void function at the first failed insert, so the rows
        // after it are not written.
        ASSERT_TRUE(q.exec()) << db::describeError(q.lastError()).toStdString();
    }
}

report::ReportDataset loadOutq()
{
    QSqlQuery q(db::database());
    // Ordering by rowid returns the rows in insertion order, which is the pupil and course order
    // of the fixture.
    q.exec(QStringLiteral("SELECT * FROM outq ORDER BY rowid"));
    return reportrows::datasetFromQuery(QStringLiteral("Dataset"), q);
}

report::ReportDataset loadSchoolManager()
{
    QSqlQuery q(db::database());
    q.exec(QStringLiteral("SELECT * FROM schoolmanager"));
    return reportrows::datasetFromQuery(QStringLiteral("Dataset1"), q);
}

QString normalised(const QString& s)
{
    // Also drops the direction marks pdftotext wraps right-to-left runs in.
    const QString t = s.normalized(QString::NormalizationForm_KC);
    QString out;
    // After NFKC folding, whitespace and Other_Format characters are dropped; Other_Format covers
    // non-joiners and direction marks.
    for (const QChar c : t)
        if (!c.isSpace() && c.category() != QChar::Other_Format)
            out += c;
    return out;
}
