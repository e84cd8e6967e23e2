#include "core/reportengine/fitpage.h"
#include "ui/designer/cards.h"
#include "ui/preview/previewwindow.h"

#include <gtest/gtest.h>

namespace {

bool samePage(const PreparedPage& a, const PreparedPage& b)
{
    if (a.size != b.size || a.items.size() != b.items.size())
        return false;
    for (int i = 0; i < a.items.size(); ++i)
        if (!(a.items.at(i) == b.items.at(i)))
            return false;
    return true;
}

// Font sizes of the description cells on a page.
QVector<double> descriptionSizes(const PreparedPage& p)
{
    QVector<double> sizes;
    for (const ReportObject& o : p.items)
        if (o.name.startsWith("Tosifi") || o.name == "sharh")
            sizes << o.font.size;
    return sizes;
}

constexpr int kLongSummer = 110;  // as kLong, on the summer form's wider column
constexpr int kTooLong = 160;     // more than a page even at the floor

}  // namespace

TEST(FitPage, ShrinkableCellsAreTheGoalsAndDescriptions)
{
    const ReportTemplate& t = builtinTemplate("Reportsh");
    QStringList names;
    for (const ReportBand& b : t.bands)
        for (const ReportObject& o : b.objects)
            if (fitpage::isShrinkable(o))
                names << o.name;
    EXPECT_EQ(names, QStringList({"sharh", "Tosifi1", "Tosifi2"}));

    const ReportTemplate s = fitpage::shrunk(t, 10);
    EXPECT_EQ(s.findObject("Tosifi1")->font.size, fitpage::kFloorPt);
    EXPECT_EQ(s.findObject("CourseName")->font.size, t.findObject("CourseName")->font.size);
}

TEST(FitPage, PagesPerCard)
{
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
        const ReportTemplate& t = builtinTemplate(c.templateName);
        const ReportDataset d = pupils({{c.courses, c.words}});
        const PreparedReport plain = prepareReport(t, d, managers(), {});
        const PreparedReport fitted = prepareReportFitted(t, d, managers(), {});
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
        for (double s : sizes) {
            EXPECT_GE(s, fitpage::kFloorPt);
            if (c.pagesAsDelivered == c.pagesFitted)
                EXPECT_EQ(s, 6.75);
            else
                EXPECT_LT(s, 6.75);
        }
    }
}

TEST(FitPage, PageSetupInThePreviewKeepsTheCardFitted)
{
    const ReportDataset d = pupils({{11, kLong}});
    PreviewWindow preview;
    preview.setReport(prepareReportFitted(builtinTemplate("Reportsh"), d, managers(), {}), "کارنامه");
    ASSERT_EQ(preview.report().pageCount(), 1);
    ReportPage page = preview.report().source->report.page;
    page.leftMargin += 1;
    ASSERT_TRUE(preview.applyPageSetup(page));
    EXPECT_EQ(preview.report().pageCount(), 1);
    EXPECT_LT(descriptionSizes(preview.report().pages.first()).first(), 6.75);
}

TEST(FitPage, OnlyTheLongCardChanges)
{
    for (const char* name : {"Reportsh", "m1"}) {
        SCOPED_TRACE(name);
        const ReportTemplate& t = builtinTemplate(name);
        const ReportDataset d = pupils({{11, kShort}, {11, kLong}, {3, kShort}});
        const PreparedReport plain = prepareReport(t, d, managers(), {});
        const PreparedReport fitted = prepareReportFitted(t, d, managers(), {});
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
        ASSERT_EQ(fitted.outline.size(), 3);
        EXPECT_EQ(fitted.outline.at(1).page, 1);
        EXPECT_EQ(fitted.outline.at(2).page, 2);
        EXPECT_EQ(fitted.outline.at(2).text, plain.outline.at(2).text);
    }
}

TEST(FitPage, PictureQuestionAskedOncePerCard)
{
    ReportTemplate t = builtinTemplate("Reportsh");
    t.findObject("Picture")->name = "picture";
    int asked = 0;
    ReportContext ctx;
    ctx.loadPicture = [&](const QString&) {
        ++asked;
        return QByteArray();
    };
    prepareReportFitted(t, pupils({{11, kLong}, {2, kShort}}), managers(), ctx);
    EXPECT_EQ(asked, 2);
}
