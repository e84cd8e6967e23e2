/*
 * Checks that fitted report preparation shrinks only the goal and description cells of a pupil
 * card, never below kFloorPt, so that a card spilling onto a second page fits on one. Each test
 * prepares the same template and data twice, once with prepareReport and once with
 * prepareReportFitted, then compares page counts, font sizes or whole pages. A card too long even
 * at the floor, or a template with nothing to shrink, must come out page for page identical to the
 * plain run. Further tests follow a fitted report into the preview window and through picture
 * loading.
 */
#include "core/reportengine/fitpage.h"
#include "ui/designer/cards.h"
#include "ui/preview/previewwindow.h"

#include <gtest/gtest.h>

namespace {

// Two pages match when their sizes, their item counts and each item in order compare equal. This
// is how a test shows that fitting left a page untouched.
bool samePage(const report::PreparedPage& a, const report::PreparedPage& b)
{
    if (a.size != b.size || a.items.size() != b.items.size())
        return false;
    for (int i = 0; i < a.items.size(); ++i)
        if (!(a.items.at(i) == b.items.at(i)))
            return false;
    return true;
}

// Font sizes of the description cells on a page.
QVector<double> descriptionSizes(const report::PreparedPage& p)
{
    QVector<double> sizes;
    for (const report::ReportObject& o : p.items)
        if (o.name.startsWith("Tosifi") || o.name == "sharh")
            sizes << o.font.size;
    return sizes;
}

constexpr int kLongSummer = 110;  // as kLong, on the summer form's wider column
constexpr int kTooLong = 160;     // more than a page even at the floor

}  // namespace

TEST(FitPage, ShrinkableCellsAreTheGoalsAndDescriptions)
{
    const report::ReportTemplate& t = report::builtinTemplate("Reportsh");
    QStringList names;
    for (const report::ReportBand& b : t.bands)
        for (const report::ReportObject& o : b.objects)
            if (report::fitpage::isShrinkable(o))
                names << o.name;
    EXPECT_EQ(names, QStringList({"sharh", "Tosifi1", "Tosifi2"}));

    // Shrinking by 10 brings Tosifi1 down to exactly kFloorPt. CourseName is not shrinkable, so it
    // keeps the template's size.
    const report::ReportTemplate s = report::fitpage::shrunk(t, 10);
    EXPECT_EQ(s.findObject("Tosifi1")->font.size, report::fitpage::kFloorPt);
    EXPECT_EQ(s.findObject("CourseName")->font.size, t.findObject("CourseName")->font.size);
}

TEST(FitPage, PagesPerCard)
{
    // Each case names a template and a single pupil with that many courses and description words,
    // plus the page counts expected without and with fitting.
    struct Case {
        const char* name;
        const char* templateName;
        int courses, words;
        int pagesAsDelivered, pagesFitted;
    } cases[] = {
        {"long descriptions", "Reportsh", 11, kLong, 2, 1},
        {"long summer descriptions", "Reportsh2", 11, kLongSummer, 2, 1},
        {"too long even at the floor", "Reportsh", 11, kTooLong, -1, -1},
        {"short descriptions", "Reportsh", 11, kShort, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const report::ReportTemplate& t = report::builtinTemplate(c.templateName);
        const report::ReportDataset d = pupils({{c.courses, c.words}});
        const report::PreparedReport plain = report::prepareReport(t, d, managers(), {});
        const report::PreparedReport fitted = report::prepareReportFitted(t, d, managers(), {});
        // A pagesAsDelivered of -1 marks a card that fitting cannot save. The only demand then is
        // that it spans several pages and that fitting hands back the plain pages unchanged.
        if (c.pagesAsDelivered < 0) {
            EXPECT_GT(plain.pageCount(), 1);
            ASSERT_EQ(fitted.pageCount(), plain.pageCount());
            for (int i = 0; i < plain.pageCount(); ++i)
                EXPECT_TRUE(samePage(plain.pages.at(i), fitted.pages.at(i))) << "page " << i;
            continue;
        }
        EXPECT_EQ(plain.pageCount(), c.pagesAsDelivered);
        EXPECT_EQ(fitted.pageCount(), c.pagesFitted);
        const QVector<double> sizes = descriptionSizes(fitted.pages.first());
        ASSERT_FALSE(sizes.isEmpty());
        // 6.75 is the description size the test expects from the delivered template. A card that
        // already fits keeps it; a card that needed fitting gets a smaller size, but never one
        // under kFloorPt.
        for (double s : sizes) {
            EXPECT_GE(s, report::fitpage::kFloorPt);
            if (c.pagesAsDelivered == c.pagesFitted)
                EXPECT_EQ(s, 6.75);
            else
                EXPECT_LT(s, 6.75);
        }
    }
}

TEST(FitPage, PageSetupInThePreviewKeepsTheCardFitted)
{
    const report::ReportDataset d = pupils({{11, kLong}});
    PreviewWindow preview;
    preview.setReport(report::prepareReportFitted(report::builtinTemplate("Reportsh"), d, managers(), {}), "کارنامه");
    ASSERT_EQ(preview.report().pageCount(), 1);
    // One more unit of left margin makes the preview prepare the report again. It must stay
    // fitted, on one page with shrunk descriptions, rather than take the two pages a plain run
    // gives this card.
    report::ReportPage page = preview.report().source->report.page;
    page.leftMargin += 1;
    ASSERT_TRUE(preview.applyPageSetup(page));
    EXPECT_EQ(preview.report().pageCount(), 1);
    EXPECT_LT(descriptionSizes(preview.report().pages.first()).first(), 6.75);
}

TEST(FitPage, OnlyTheLongCardChanges)
{
    for (const char* name : {"Reportsh", "m1"}) {
        SCOPED_TRACE(name);
        const report::ReportTemplate& t = report::builtinTemplate(name);
        // The three cards give 1 + 2 + 1 = 4 plain pages: short, long, then short with three
        // courses. Fitted, the long card takes one page, so there are 3. The short cards' pages
        // stay identical, and the last one moves from page 3 to page 2.
        const report::ReportDataset d = pupils({{11, kShort}, {11, kLong}, {3, kShort}});
        const report::PreparedReport plain = report::prepareReport(t, d, managers(), {});
        const report::PreparedReport fitted = report::prepareReportFitted(t, d, managers(), {});
        if (QString(name) == "m1") {
            // No goal or description cells: nothing to shrink, nothing changes.
            ASSERT_EQ(fitted.pageCount(), plain.pageCount());
            for (int i = 0; i < plain.pageCount(); ++i)
                EXPECT_TRUE(samePage(plain.pages.at(i), fitted.pages.at(i))) << "page " << i;
            continue;
        }
        ASSERT_EQ(plain.pageCount(), 4);
        ASSERT_EQ(fitted.pageCount(), 3);
        EXPECT_TRUE(samePage(plain.pages.at(0), fitted.pages.at(0)));
        EXPECT_TRUE(samePage(plain.pages.at(3), fitted.pages.at(2)));
        // The outline has one entry per card. Its page numbers must follow the shorter layout
        // while the titles stay the same.
        ASSERT_EQ(fitted.outline.size(), 3);
        EXPECT_EQ(fitted.outline.at(1).page, 1);
        EXPECT_EQ(fitted.outline.at(2).page, 2);
        EXPECT_EQ(fitted.outline.at(2).text, plain.outline.at(2).text);
    }
}

TEST(FitPage, PictureQuestionAskedOncePerCard)
{
    report::ReportTemplate t = report::builtinTemplate("Reportsh");
    t.findObject("Picture")->name = "picture";
    int asked = 0;
    report::ReportContext ctx;
    ctx.loadPicture = [&](const QString&) {
        ++asked;
        return QByteArray();
    };
    // There are two cards, so two requests are expected: one per card, even when fitting is
    // applied.
    report::prepareReportFitted(t, pupils({{11, kLong}, {2, kShort}}), managers(), ctx);
    EXPECT_EQ(asked, 2);
}
