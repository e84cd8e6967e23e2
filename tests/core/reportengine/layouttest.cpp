/*
 * Lays out the built-in report templates against made-up pupil data and checks the prepared pages
 * that result. Checked are object positions in millimetres, row growth, page breaks and
 * continuation pages, printed values, and the choice of bands. Every test goes through
 * prepareReport or its streaming and fitted variants. The helpers in the anonymous namespace give
 * each call the same context and manager dataset, and look up objects on a page by name. The only
 * shared state is the template registry: one test edits a template through reportTemplate and
 * calls resetReportTemplate so the built-in form comes back for later tests.
 */
#include "core/reportengine/fitpage.h"
#include "core/reportengine/fixture.h"
#include "core/reportengine/reportapi.h"
#include "core/reportengine/textblock.h"
#include "testutil.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Returns the first object with this name in page order, or nullptr when the page has none; tests
// use the null result to assert that a band or cell was left off a page.
const report::ReportObject* item(const report::PreparedPage& page, const QString& name)
{
    for (const report::ReportObject& o : page.items)
        if (o.name == name)
            return &o;
    return nullptr;
}

// Collects every object with this name, in the order page.items holds them. The row tests read
// index 0 as the first course row and last() as the final one.
QVector<const report::ReportObject*> items(const report::PreparedPage& page, const QString& name)
{
    QVector<const report::ReportObject*> v;
    for (const report::ReportObject& o : page.items)
        if (o.name == name)
            v.append(&o);
    return v;
}

// Joins all object texts with '|' so a contains() check searches the whole page at once. The
// separator keeps the end of one object's text and the start of the next from being read as one
// phrase.
QString pageText(const report::PreparedPage& page)
{
    QStringList t;
    for (const report::ReportObject& o : page.items)
        t << o.text;
    return t.join('|');
}

// The date is built from three separate parts by shamsiDateText. The m1 Date case in
// ValuesPrintAsTheFormsShowThem expects exactly these parts, printed with slashes.
report::ReportContext context()
{
    report::ReportContext c;
    c.shamsiDate = report::shamsiDateText("1403", "05", "09");
    return c;
}

// Wraps prepareReport with a named built-in template and a fixed manager dataset. The sign-box
// cases show that the first of the two names prints in the principal's box and the second in the
// deputy's box.
report::PreparedReport prepare(const QString& name, const QVector<Pupil>& pupils)
{
    return report::prepareReport(report::builtinTemplate(name), makeDataset(pupils),
                                 makeDataset1("علی رضایی", "مریم کاظمی"), context());
}

// Builds a run of numbered sentences joined by spaces; 0 gives an empty string. The length
// controls how many lines a cell must wrap to, which drives row growth and page breaks.
QString longText(int sentences)
{
    QStringList s;
    for (int i = 0; i < sentences; ++i)
        s << QString("جمله شماره %1 درباره پیشرفت دانش آموز در این درس که با دقت نوشته شده است.").arg(i + 1);
    return s.join(' ');
}

}  // namespace

TEST(ReportLayout, PlacesObjectsWhereTheFormsHaveThem)
{
    // Band positions plus the 5 mm margins; first page of a three-course pupil.
    const struct {
        const char* report;
        const char* object;
        double x, y, w, h;
    } cases[] = {
        {"Reportsh", "TitleState", 166, 6, 36, 9},
        {"Reportsh", "SchoolBox", 97, 6, 66, 24},
        {"Reportsh", "OstanName", 130, 6, 25, 4.5},
        {"Reportsh", "schoolmodel", 127, 25, 21, 4.5},
        {"Reportsh", "StudentBox", 27, 6, 68, 24},
        {"Reportsh", "BirthDate", 64, 24, 20, 5},
        {"Reportsh", "Picture", 6, 7, 19, 22},
        {"Reportsh", "HeadCourseName", 193, 31, 11, 7},
        {"Reportsh", "Headsharh", 137, 31, 56, 7},
        {"Reportsh", "HeadTosifi1", 85.5, 31, 51.5, 7},
        {"Reportsh", "Headtval2", 8, 31, 13, 7},
        {"Reportsh", "DeputySign", 141, 275, 63, 17},
        {"Reportsh", "TeacherSign", 76, 275, 64, 17},
        {"Reportsh", "PrincipalSign", 6, 275, 68, 17},
        {"Reportsh2", "Headsharh", 126, 31, 67, 7},
        {"Reportsh2", "HeadTosifi3", 24, 31, 102, 7},
        {"Reportsh2", "Headtval3", 6, 31, 18, 7},
        {"m1", "TitleState", 167, 5, 36, 9},
        {"m1", "TitleCourse", 164.5, 18, 40, 5},
        {"m1", "SchoolBox", 98, 5, 66, 24},
        {"m1", "LastName", 34, 5, 47, 5},
        {"m1", "Picture", 7, 6, 19, 22},
        {"m1", "HeadCourseName", 148, 31, 55, 6},
        {"m1", "Headnval", 6, 31, 54, 6},
        {"m1", "Headtval1", 118.7, 31, 29.3, 6},
        // Three rows of 6 mm put the group footer at 37 + 18.
        {"m1", "Stamp", 186, 56, 17, 26.9},
        {"m1", "Date", 186, 82.9, 17, 6.1},
        {"m1", "QrCode", 9, 57, 13.1, 13.1},
        {"m1", "QrBox", 6, 56, 19, 17},
        {"m1", "PrincipalSign", 6, 72.5, 57, 16.5},
    };
    const QVector<Pupil> pupils{samplePupil(1, "علی", "کریمی")};
    // Each case prepares its own report, so the cases do not depend on each other. The m1 footer
    // numbers follow from the rows: rows start at 37 and three rows of 6 mm end at 55; Stamp sits
    // 1 mm lower at 56; Date starts at 56 + 26.9 = 82.9.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.report) + " " + c.object);
        const report::PreparedReport r = prepare(c.report, pupils);
        ASSERT_EQ(r.pageCount(), 1);
        const report::ReportObject* o = item(r.pages.first(), c.object);
        ASSERT_TRUE(o);
        // A tolerance of 1e-6 only allows floating-point rounding, so fractional positions such as
        // 85.5 or 118.7 must come out exactly.
        EXPECT_NEAR(o->rect.x(), c.x, 1e-6);
        EXPECT_NEAR(o->rect.y(), c.y, 1e-6);
        EXPECT_NEAR(o->rect.width(), c.w, 1e-6);
        EXPECT_NEAR(o->rect.height(), c.h, 1e-6);
    }
}

TEST(ReportLayout, RowCellsGrowToTheTallestCell)
{
    Pupil p = samplePupil(1, "علی", "کریمی", 2);
    // Six long sentences in one cell of the first course make only the first row tall; the second
    // course keeps short text.
    p.courses[0].tosifi1 = longText(6);
    for (const char* report : {"Reportsh", "m1"}) {
        SCOPED_TRACE(report);
        // Form B has no first-term description cell, so a long course name makes its first row
        // grow instead. p is edited in place, but m1 is the last report in the loop, so the
        // Reportsh pass never sees the long name.
        const bool formB = QString(report) == "m1";
        if (formB)
            p.courses[0].name = longText(2);
        const report::PreparedReport r = prepare(report, {p});
        const report::PreparedPage& page = r.pages.first();
        const QStringList cells = formB ? QStringList{"CourseName", "tval1", "tval2", "tval3", "nval"}
                                        : QStringList{"CourseName", "sharh", "Tosifi1", "tval1", "Tosifi2", "tval2"};
        // These are the template row heights. A row whose text fits keeps its template height,
        // which is why the second row must equal this value exactly.
        const double minHeight = formB ? 6 : 17;
        const QRectF first = items(page, "tval1").at(0)->rect, second = items(page, "tval1").at(1)->rect;
        // The first row has to grow well past its template height, by more than 5 mm, to prove
        // that wrapping pushed it down.
        EXPECT_GT(first.height(), minHeight + 5);
        EXPECT_DOUBLE_EQ(second.height(), minHeight);
        // Rows stack with no gap: the second row starts exactly where the grown first row ends.
        EXPECT_DOUBLE_EQ(second.top(), first.bottom());
        for (const QString& cell : cells) {
            const auto row = items(page, cell);
            ASSERT_EQ(row.size(), 2);
            // Every cell of a row takes the row's top and height, so the cells line up, and each
            // one must still hold its wrapped text.
            EXPECT_DOUBLE_EQ(row.at(0)->rect.top(), first.top()) << cell.toStdString();
            EXPECT_DOUBLE_EQ(row.at(0)->rect.height(), first.height()) << cell.toStdString();
            EXPECT_TRUE(report::textFitsBox(*row.at(0))) << cell.toStdString();
        }
    }
}

TEST(ReportLayout, EveryPupilStartsAPageAndHasAnOutlineEntry)
{
    // Two classes of one grade come as one run of rows, ordered by name.
    const QVector<Pupil> pupils{samplePupil(7, "زهرا", "احمدی"), samplePupil(3, "علی", "احمدی"),
                                samplePupil(5, "مینا", "یزدانی")};
    // Runs over every built-in template. The pages must follow the input order, one page per
    // pupil, and each outline entry must give "first last" and that pupil's page index.
    for (const QString& report : report::builtinTemplateNames()) {
        SCOPED_TRACE(report.toStdString());
        const report::PreparedReport r = prepare(report, pupils);
        ASSERT_EQ(r.pageCount(), 3);
        ASSERT_EQ(r.outline.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(item(r.pages.at(i), "LastName")->text, pupils.at(i).last);
            EXPECT_EQ(r.outline.at(i).text, pupils.at(i).first + " " + pupils.at(i).last);
            EXPECT_EQ(r.outline.at(i).page, i);
            // samplePupil's default course set gives three rows per card.
            EXPECT_EQ(items(r.pages.at(i), "CourseName").size(), 3);
        }
    }
}

TEST(ReportLayout, LongCardContinuesWithoutHeaderAndFooterOnEveryPage)
{
    // Fourteen courses, each with a three-sentence second-term description, overflow one page on
    // both Sarvinak forms.
    Pupil longCard = samplePupil(1, "علی", "کریمی", 14);
    for (CourseRow& c : longCard.courses)
        c.tosifi2 = longText(3);
    const QVector<Pupil> pupils{longCard, samplePupil(2, "رضا", "محمدی")};
    const struct {
        const char* report;
        int rows;
        bool pageFooter;
    } cases[] = {{"Reportsh", 14, true}, {"Reportsh2", 14, true}, {"m1", 0, false}};
    // Each case is taken by value, so the Form B branch can change rows without touching the
    // table.
    for (auto c : cases) {
        SCOPED_TRACE(c.report);
        QVector<Pupil> ps = pupils;
        if (!c.pageFooter) {
            // Form B rows are low: it takes many courses to fill a page.
            ps[0] = samplePupil(1, "علی", "کریمی", 45);
            c.rows = 45;
        }
        const report::PreparedReport r = prepare(c.report, ps);
        // The long card takes two pages and the second pupil takes the third, so a break inside
        // one card must not start the next pupil early.
        ASSERT_EQ(r.pageCount(), 3);
        const report::PreparedPage &first = r.pages.at(0), &next = r.pages.at(1), &other = r.pages.at(2);
        EXPECT_TRUE(item(first, "TitleState"));
        EXPECT_TRUE(item(first, "HeadCourseName"));
        // On the continuation page, none of the first page's header objects may be reprinted.
        for (const char* header : {"TitleState", "HeadCourseName", "Picture", "LastName"})
            EXPECT_FALSE(item(next, header)) << header;
        // No course is dropped or printed twice across the break: the rows on the two pages add up
        // to the full course count.
        EXPECT_EQ(items(first, "CourseName").size() + items(next, "CourseName").size(), c.rows);
        EXPECT_GT(items(next, "CourseName").size(), 0);
        // The continuation page names the pupil in a line above the rows.
        EXPECT_FALSE(item(first, "Continued"));
        ASSERT_TRUE(item(next, "Continued"));
        EXPECT_EQ(item(next, "Continued")->text, QString("ادامه کارنامه علی کریمی، کد دانش آموز: ۱"));
        EXPECT_TRUE(report::textFitsBox(*item(next, "Continued")));
        // The first continued row sits below the 5 mm margin plus the 6 mm Continued line: 5 + 6 =
        // 11.
        EXPECT_NEAR(items(next, "CourseName").first()->rect.top(), 5 + 6, 1e-6);
        EXPECT_FALSE(item(other, "Continued"));
        // The group footer follows the last row; its first box stands 1 mm down on Form B.
        const char* groupFooter = c.pageFooter ? "ParentSign" : "Stamp";
        EXPECT_FALSE(item(first, groupFooter));
        ASSERT_TRUE(item(next, groupFooter));
        // The group footer follows the last row directly. On Form B its first box, Stamp, stands 1
        // mm lower, so 1 is taken off before comparing.
        EXPECT_DOUBLE_EQ(item(next, groupFooter)->rect.top() - (c.pageFooter ? 0 : 1),
                         items(next, "CourseName").last()->rect.bottom());
        EXPECT_EQ(item(other, "LastName")->text, QString("محمدی"));
        // Only the Sarvinak forms have a page footer. The rest of the loop checks that the footer
        // sits at 275 mm on every page and that no row runs into it.
        if (!c.pageFooter)
            continue;
        for (const report::PreparedPage& p : r.pages) {
            ASSERT_TRUE(item(p, "DeputySign"));
            EXPECT_DOUBLE_EQ(item(p, "DeputySign")->rect.top(), 275);
            for (const report::ReportObject* row : items(p, "CourseName"))
                EXPECT_LE(row->rect.bottom(), 275 + 1e-6);
        }
    }
}

TEST(ReportLayout, SummerFormShowsOnlySummerColumns)
{
    Pupil p = samplePupil(1, "علی", "کریمی", 1);
    p.courses[0].tosifi1 = "متن نوبت اول";
    p.courses[0].tosifi2 = "متن نوبت دوم";
    // The surrounding spaces are there to show that the printed description is trimmed.
    p.courses[0].tosifi3 = "  متن تابستان  ";
    // A summer level of 4 must print as the level text the form maps 4 to.
    p.courses[0].val3 = 4;
    const report::PreparedPage page = prepare("Reportsh2", {p}).pages.first();
    const QString text = pageText(page);
    EXPECT_EQ(item(page, "Tosifi3")->text, QString("متن تابستان"));
    EXPECT_EQ(item(page, "tval3")->text, QString("نیاز به تلاش بیشتر"));
    EXPECT_FALSE(text.contains("متن نوبت اول"));
    EXPECT_FALSE(text.contains("متن نوبت دوم"));
    // The summer form has no first-term level column at all; it is not merely left empty.
    EXPECT_FALSE(item(page, "tval1"));
    EXPECT_TRUE(text.contains("توصیف عملکرد نوبت تابستان"));
    EXPECT_FALSE(text.contains("توصیف عملکرد نوبت اول"));
}

TEST(ReportLayout, FormBShowsCourseResultsAndFinalStatus)
{
    const struct {
        // val2 is the second-term level, and status selects the final-status sentence. A null val2
        // and the values 4, 2 and 1 show which levels print a result and which leave the cell
        // blank.
        QVariant val2;
        int status;
        const char* result;
        const char* statusText;
    } cases[] = {
        {QVariant(), 1, "ناتمام", "در پایه در خرداد قبول شناخته شده است و حق ارتقاء به پایه بالاتر را دارد"},
        {4, 2, "نیاز به آموزش بیشتر", "در پایه در شهریور قبول شناخته شده است و حق ارتقاء به پایه بالاتر را دارد"},
        {2, 3, "", "دانش آموز در این پایه نیاز به آموزش بیشتر دارد"},
        {1, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Pupil p = samplePupil(1, "علی", "کریمی", 1);
        p.courses[0].val2 = c.val2;
        p.status = c.status;
        const report::PreparedPage page = prepare("m1", {p}).pages.first();
        EXPECT_EQ(item(page, "nval")->text, QString(c.result));
        // The status cell always keeps its fixed heading and blank lines. Status 0 adds nothing
        // after them.
        EXPECT_EQ(item(page, "Status")->text, QString("وضعیت نهایی کارنامه \n\n") + c.statusText);
        // The result cell keeps its frame even when the text is empty, so the column stays drawn.
        EXPECT_TRUE(item(page, "nval")->frame.any());
    }
}

TEST(ReportLayout, ValuesPrintAsTheFormsShowThem)
{
    Pupil boy = samplePupil(9001234, "علی", "کریمی", 1);
    // An eight-digit national code prints padded with two leading zeros to ten digits, as the
    // first case expects.
    boy.nationalCode = qint64(12345678);
    Pupil girl = samplePupil(9001235, "مینا", "کریمی", 1);
    girl.sex = 2;
    // A null national code gives no text. Since the cell has no frame or fill, it disappears from
    // the page entirely.
    girl.nationalCode = QVariant();
    Pupil unknown = samplePupil(9001236, "سارا", "کریمی", 1);
    // An unknown sex code of 0 prints as the bare digit instead of a word.
    unknown.sex = 0;
    unknown.nationalCode = qint64(4120000001);
    const QVector<Pupil> pupils{boy, girl, unknown};
    const struct {
        const char* report;
        int page;
        const char* object;
        const char* text;
    } cases[] = {
        {"Reportsh", 0, "NationalCode", "۰۰۱۲۳۴۵۶۷۸"},
        {"Reportsh", 1, "NationalCode", ""},
        {"m1", 2, "NationalCode", "۴۱۲۰۰۰۰۰۰۱"},
        {"Reportsh", 0, "sex", "پسر"},
        {"m1", 1, "sex", "دختر"},
        {"Reportsh2", 2, "sex", "۰"},
        {"Reportsh", 0, "StudentCode", "۹۰۰۱۲۳۴"},
        {"Reportsh", 0, "BirthDate", "۱۳۹۲۰۶۱۱"},
        {"Reportsh", 0, "SchoolCode", "۱۲۳۴۵۶۷"},
        {"Reportsh", 0, "FirstName", " علی"},
        {"Reportsh", 0, "Description", "سال تحصیلی ۱۴۰۳-۱۴۰۲"},  // Arabic yeh printed as Persian
        {"Reportsh", 0, "TitleCourse", "دوره ابتدایی (Sarvinak)"},
        {"m1", 0, "TitleCourse", "دوره ابتدایی (فرم ب)"},
        {"m1", 0, "Date", "۱۴۰۳/۰۵/۰۹"},
        {"m1", 0, "QrCode", "https://www.medu.ir"},
        {"m1", 0, "CourseName", "  قرآن"},
        {"m1", 0, "DeputySign", "معاون اجرایی مدرسه\n\nمریم کاظمی\n تاریخ  امضاء"},
        {"m1", 0, "TeacherSign", "آموزگار مربوطه\n\n\n تاریخ  امضاء"},
        {"Reportsh", 0, "DeputySign", "معاون اجرایی  مریم کاظمی\n تاریخ\n امضاء"},
        {"Reportsh", 2, "PrincipalSign", " مدیر  علی رضایی\n تاریخ\n امضاء"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.report) + " " + c.object);
        const report::PreparedReport r = prepare(c.report, pupils);
        ASSERT_EQ(r.pageCount(), 3);
        // An empty cell without frame or fill leaves nothing on the page.
        const report::ReportObject* o = item(r.pages.at(c.page), c.object);
        EXPECT_EQ(o ? o->text : QString(), QString(c.text));
        // The object must be present exactly when the expected text is non-empty. Empty unframed
        // cells are dropped, which is the opposite of the framed cells in
        // MissingDataLeavesEmptyFramedCells.
        EXPECT_EQ(o != nullptr, *c.text != 0);
    }
}

TEST(ReportLayout, MissingDataLeavesEmptyFramedCells)
{
    Pupil p = samplePupil(1, "علی", "کریمی", 1);
    p.photo.clear();
    // Empty strings and null values everywhere in the course row: no level or description at all.
    p.courses[0] = CourseRow{"هنر", "", "", "", "", QVariant(), QVariant(), QVariant()};
    p.birthPlace.clear();
    for (const char* report : {"Reportsh", "m1"}) {
        SCOPED_TRACE(report);
        const report::PreparedPage page = prepare(report, {p}).pages.first();
        // The picture box stays on the page with its frame and no image data, so the form still
        // shows where a photo belongs.
        const report::ReportObject* photo = item(page, "Picture");
        ASSERT_TRUE(photo);
        EXPECT_TRUE(photo->imageData.isEmpty());
        EXPECT_TRUE(photo->frame.any());
        // Level cells are framed, so even when empty they are kept and drawn.
        for (const char* cell : {"tval1", "tval2"}) {
            ASSERT_TRUE(item(page, cell));
            EXPECT_TRUE(item(page, cell)->text.isEmpty());
            EXPECT_TRUE(item(page, cell)->frame.any());
        }
    }
    Pupil withPhoto = p;
    withPhoto.photo = samplePhoto(30, 40);
    // The photo bytes reach the prepared object unchanged; no re-encoding takes place during
    // layout.
    EXPECT_EQ(item(prepare("Reportsh", {withPhoto}).pages.first(), "Picture")->imageData, withPhoto.photo);
}

TEST(ReportLayout, DeliveredFormsKeepEveryTextInsideItsBox)
{
    // A very long pupil code, long names and eleven courses. Text lengths vary with i modulo 2, 3,
    // 4 and 5, so rows of many different heights and break points appear.
    Pupil p = samplePupil(1234567890, "محمدحسین", "عبدالرحیم‌زاده اصفهانی", 11);
    p.father = "غلامرضا";
    p.birthPlace = "کرمانشاه";
    p.status = 2;
    for (int i = 0; i < p.courses.size(); ++i) {
        CourseRow& c = p.courses[i];
        c.name = i % 2 ? "شايستگي هاي عمومي" : "هديه هاي آسماني";
        c.sharh = longText(i % 4);
        c.tosifi1 = longText(i % 3);
        c.tosifi2 = longText(2);
        c.tosifi3 = longText(i % 5);
        // Every level is set, so the level texts are printed and checked too.
        c.val1 = 4;
        c.val2 = 4;
        c.val3 = 4;
    }
    for (const QString& report : report::builtinTemplateNames()) {
        const report::PreparedReport r = report::prepareReport(
            report::builtinTemplate(report), makeDataset({p}),
            makeDataset1("عبدالحسین صالحی‌نژاد", "فاطمه سادات موسوی"), context());
        for (const report::PreparedPage& page : r.pages) {
            for (const report::ReportObject& o : page.items) {
                // Only Text objects are checked; images and codes have no text to fit.
                if (o.kind == report::ReportObjectKind::Text) {
                    EXPECT_TRUE(report::textFitsBox(o)) << report.toStdString() << " " << o.name.toStdString();
                }
            }
        }
    }
}

TEST(ReportLayout, RowsReadFromTheDatabaseLayOutTheSame)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    Pupil a = samplePupil(11, "علی", "کریمی", 2), b = samplePupil(12, "مینا", "کریمی", 1);
    a.photo = samplePhoto(30, 40);
    b.sex = 2;
    // A null level is included to check that a NULL read back from the database lays out like a
    // null in the built dataset.
    b.courses[0].val2 = QVariant();
    insertOutq({a, b});
    // The managers table is given the same two names that prepare passes to makeDataset1, and NULL
    // for the third. This lets the database layout match the built one.
    mustExec("UPDATE schoolmanager SET modirname = 'علی رضایی', mejraee = 'مریم کاظمی', moalem = NULL");
    const report::ReportDataset fromDb = loadOutq(), managers = loadSchoolManager();
    for (const QString& report : report::builtinTemplateNames()) {
        SCOPED_TRACE(report.toStdString());
        const report::PreparedReport stored =
            report::prepareReport(report::builtinTemplate(report), fromDb, managers, context());
        const report::PreparedReport built = prepare(report, {a, b});
        EXPECT_EQ(stored.pageCount(), 2);
        // Comparing the JSON of the two layouts covers every page, object, rect and outline entry
        // in one check.
        EXPECT_TRUE(QJsonDocument(stored.toJson()) == QJsonDocument(built.toJson()));
    }
}

TEST(ReportLayout, NoRowsGiveOneEmptyPage)
{
    // With no pupils, Sarvinak still prints one page holding only its page footer, with no group
    // header. Form B has no page footer, so its one page is empty.
    const report::PreparedReport sarvinak = prepare("Reportsh", {});
    ASSERT_EQ(sarvinak.pageCount(), 1);
    EXPECT_TRUE(item(sarvinak.pages.first(), "DeputySign"));
    EXPECT_FALSE(item(sarvinak.pages.first(), "TitleState"));
    const report::PreparedReport formB = prepare("m1", {});
    ASSERT_EQ(formB.pageCount(), 1);
    EXPECT_TRUE(formB.pages.first().items.isEmpty());
}

TEST(ReportLayout, EditedTemplatePrintsWithTheEdit)
{
    // reportTemplate gives a mutable reference to the shared registry copy, so these edits reach
    // the prepare call below.
    report::ReportTemplate& t = report::reportTemplate("m1");
    t.findObject("QrCode")->text = "https://example.org";
    t.findObject("Remarks")->rect.moveLeft(100);
    const report::PreparedReport r = report::prepareReport(
        report::reportTemplate("m1"), makeDataset({samplePupil(1, "علی", "کریمی")}), makeDataset1("", ""), context());
    // The reset comes before any EXPECT, so later tests see the built-in template even when a
    // check here fails.
    report::resetReportTemplate("m1");
    EXPECT_EQ(item(r.pages.first(), "QrCode")->text, QString("https://example.org"));
    // The edited left edge of 100 prints at 105 because the 5 mm page margin is added.
    EXPECT_DOUBLE_EQ(item(r.pages.first(), "Remarks")->rect.x(), 105);
}

TEST(ReportLayout, OtherBandsPrintWhereTheyBelong)
{
    // A template as the designer may make it: title, page header, a header
    // repeated on continuation pages, and a summary after the last group.
    report::ReportTemplate t = report::builtinTemplate("m1");
    // Makes a band of the given kind and height, holding one object named and labelled after the
    // band. The object fills the band from its top, so its top shows where the band was placed.
    auto band = [](report::ReportBandKind kind, double height, const QString& name) {
        report::ReportBand b;
        b.kind = kind;
        b.height = height;
        report::ReportObject o;
        o.name = name;
        o.rect = QRectF(0, 0, 50, height);
        o.text = name;
        b.objects.append(o);
        return b;
    };
    // Both are prepended, so the order becomes title, page header, then the original bands, and a
    // summary at the end.
    t.bands.prepend(band(report::ReportBandKind::PageHeader, 8, "PageTop"));
    t.bands.prepend(band(report::ReportBandKind::ReportTitle, 10, "Title"));
    t.bands.append(band(report::ReportBandKind::ReportSummary, 12, "Summary"));
    // With this flag, the pupil's header band repeats at the top of a continuation page.
    t.findBand(report::ReportBandKind::GroupHeader)->reprintOnNewPage = true;
    const report::PreparedReport r =
        report::prepareReport(t, makeDataset({samplePupil(1, "علی", "کریمی", 45), samplePupil(2, "رضا", "محمدی", 1)}),
                              makeDataset1("", ""), context());
    ASSERT_EQ(r.pageCount(), 3);
    for (const report::PreparedPage& p : r.pages)
        EXPECT_DOUBLE_EQ(item(p, "PageTop")->rect.top(), 5);
    // The title follows the page header: 5 + 8 = 13. The group header then follows the 10 mm
    // title: 13 + 10 = 23.
    EXPECT_DOUBLE_EQ(item(r.pages.at(0), "Title")->rect.top(), 13);
    EXPECT_DOUBLE_EQ(item(r.pages.at(0), "TitleState")->rect.top(), 23);
    EXPECT_FALSE(item(r.pages.at(1), "Title"));
    // The first pupil's continuation page starts with his header again.
    EXPECT_DOUBLE_EQ(item(r.pages.at(1), "TitleState")->rect.top(), 13);
    EXPECT_EQ(item(r.pages.at(1), "LastName")->text, QString("کریمی"));
    // The header bands take 32 mm before the first row. Without the extra bands that is 5 + 32 =
    // 37, where Form B rows start; here it is 13 + 32.
    EXPECT_DOUBLE_EQ(items(r.pages.at(1), "CourseName").first()->rect.top(), 13 + 32);
    EXPECT_EQ(r.outline.size(), 2);
    EXPECT_FALSE(item(r.pages.at(1), "Summary"));
    const report::PreparedPage& last = r.pages.at(2);
    ASSERT_TRUE(item(last, "Summary"));
    // The group footer starts 1 mm above Stamp and is 34 mm tall. In the single-page layout that
    // is 55 to 89, where Date and PrincipalSign end. The summary follows it.
    EXPECT_DOUBLE_EQ(item(last, "Summary")->rect.top(), item(last, "Stamp")->rect.top() - 1 + 34);
}

// Pages handed over one at a time are the pages a whole layout holds, for the
// plain and the fitted layout; a sink that says stop ends the layout there.
TEST(ReportLayout, StreamedPagesAreThePreparedPages)
{
    Pupil longCard = samplePupil(1, "علی", "کریمی", 14);
    for (CourseRow& c : longCard.courses)
        c.tosifi2 = longText(3);
    // The long card sits between two short ones, so the stream has to break mid-card and then
    // carry on with the next pupil.
    const QVector<Pupil> pupils{samplePupil(2, "رضا", "محمدی"), longCard, samplePupil(3, "مینا", "یزدانی")};
    const report::ReportDataset d = makeDataset(pupils), d1 = makeDataset1("علی رضایی", "مریم کاظمی");
    for (const QString& name : report::builtinTemplateNames()) {
        for (const bool fit : {false, true}) {
            SCOPED_TRACE((name + (fit ? " fitted" : "")).toStdString());
            const report::ReportTemplate& t = report::builtinTemplate(name);
            const report::PreparedReport whole =
                fit ? report::prepareReportFitted(t, d, d1, context()) : report::prepareReport(t, d, d1, context());
            QVector<report::PreparedPage> streamed;
            QVector<report::OutlineEntry> outline;
            // Copies each handed page and returns true, which tells the layout to go on.
            const report::PageSink keep = [&](const report::PreparedPage& p) {
                streamed.append(p);
                return true;
            };
            // A stream that finishes returns true. Only the plain stream is given an outline
            // pointer, so only it is compared against the whole report's outline.
            ASSERT_TRUE(fit ? report::streamReportFitted(t, d, d1, context(), keep)
                            : report::streamReport(t, d, d1, context(), keep, &outline));
            ASSERT_EQ(streamed.size(), whole.pageCount());
            for (int i = 0; i < streamed.size(); ++i) {
                EXPECT_EQ(streamed.at(i).size, whole.pages.at(i).size);
                EXPECT_TRUE(streamed.at(i).items == whole.pages.at(i).items) << "page " << i;
            }
            if (!fit) {
                ASSERT_EQ(outline.size(), whole.outline.size());
                for (int i = 0; i < outline.size(); ++i)
                    EXPECT_EQ(outline.at(i).page, whole.outline.at(i).page);
            }
            // A sink that returns false on its second page stops the layout there. The call then
            // returns false, and exactly two pages have been handed over. This uses the plain
            // stream even in the fitted pass.
            int handed = 0;
            EXPECT_FALSE(
                report::streamReport(t, d, d1, context(), [&](const report::PreparedPage&) { return ++handed < 2; }));
            EXPECT_EQ(handed, 2);
        }
    }
}
