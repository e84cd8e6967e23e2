/*
 * Drives the report preview window offscreen with a three-page report built from the builtin "m1"
 * template, one page per pupil. Each test builds its own window, mostly through Preview, which
 * sets the report and title and shows it so that sizes are real before anything is measured. Tests
 * act through named actions, widgets and the window's own methods, then check zoom, current page,
 * search hits and the stored report. Exported and printed PDFs are read back with the host
 * programs pdfinfo and pdftotext.
 */
#include "core/appcore/display.h"
#include "core/appcore/folders.h"
#include "core/db/database.h"
#include "core/reportengine/fixture.h"
#include "core/reportengine/reportapi.h"
#include "hostprograms.h"
#include "ui/preview/previewwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Three pupils, two of whom share a last name, so a search for it finds 2 hits. A fixed date keeps
// the printed text the same on every run.
report::PreparedReport threePupils()
{
    // The course names are stored with the Arabic yeh ("فارسي").
    Pupil a = samplePupil(1, "علی", "کریمی", 3), b = samplePupil(2, "مینا", "کریمی", 3),
          c = samplePupil(3, "رضا", "یزدانی", 3);
    report::ReportContext ctx;
    ctx.shamsiDate = "1403/05/09";
    return report::prepareReport(report::builtinTemplate("m1"), makeDataset({a, b, c}),
                                 makeDataset1("علی رضایی", "مریم کاظمی"), ctx);
}

// The window is shown in the constructor, so fit-to-width zoom and scroll sizes are already laid
// out when a test starts.
struct Preview {
    PreviewWindow w;
    Preview()
    {
        w.setReport(threePupils(), "فرم ب - ششم - الف");
        w.show();
    }
    // Looks up an action by object name and triggers it; a missing name gives a null pointer.
    void trigger(const char* action) { w.findChild<QAction*>(action)->trigger(); }
};

// Returns the index of the first item with that name on the page, or -1 when none matches.
int itemIndex(const report::PreparedPage& page, const QString& name)
{
    for (int i = 0; i < page.items.size(); ++i)
        if (page.items.at(i).name == name)
            return i;
    return -1;
}

}  // namespace

TEST(ReportPreview, OpensFittingThePageWidthAndZooms)
{
    Preview p;
    EXPECT_EQ(p.w.layoutDirection(), Qt::RightToLeft);
    // The page as wide as the window, the zoom said in Persian digits.
    const int pageWidth = p.w.pageView()->pageRect(0).width();
    const int room = p.w.findChild<QWidget*>("scroll")->width();
    EXPECT_LE(pageWidth, room);
    // Fitting the width leaves the page at most 60 pixels narrower than the scroll area.
    EXPECT_GT(pageWidth, room - 60);
    EXPECT_EQ(p.w.findChild<QLabel*>("zoomLabel")->text(),
              appcore::persianNumerals(QString::number(qRound(p.w.zoom() * 100))) + QString("٪"));
    EXPECT_TRUE(p.w.windowTitle().contains("فرم ب - ششم - الف"));
    // The whole window and its title fit a small screen.
    const QSize size = p.w.size();
    // Leaves 40 pixels of the available screen height for the title bar.
    EXPECT_LE(size.height() + 40, p.w.screen()->availableGeometry().height());
    // Narrower than the page: the right edge, where the lines start, is in view.
    p.w.resize(500, 600);
    QCoreApplication::processEvents();
    auto* h = p.w.findChild<QScrollArea*>("scroll")->horizontalScrollBar();
    EXPECT_GT(h->maximum(), 0);
    // Horizontal scrolling sits at its maximum, which in a right-to-left layout shows the right
    // edge.
    EXPECT_EQ(h->value(), h->maximum());
    p.trigger("actualSizeAction");
    p.trigger("zoomInAction");
    // One zoom step up from actual size gives 1.25, and the scroll position stays at the right
    // edge.
    EXPECT_DOUBLE_EQ(p.w.zoom(), 1.25);
    QCoreApplication::processEvents();
    EXPECT_EQ(h->value(), h->maximum());
    p.w.resize(size);
    QCoreApplication::processEvents();
    p.trigger("actualSizeAction");
    EXPECT_DOUBLE_EQ(p.w.zoom(), 1);
    EXPECT_EQ(p.w.findChild<QLabel*>("zoomLabel")->text(), QString("۱۰۰٪"));
    p.trigger("fitWidthAction");
    const double fit = p.w.zoom();
    EXPECT_LE(p.w.pageView()->pageRect(0).width(), p.w.findChild<QWidget*>("scroll")->width());
    EXPECT_GT(p.w.pageView()->pageRect(0).width(), p.w.findChild<QWidget*>("scroll")->width() - 60);
    // Whole-page zoom fits the height as well, so it is smaller than the width fit.
    p.trigger("wholePageAction");
    EXPECT_LT(p.w.zoom(), fit);
}

TEST(ReportPreview, PagesAndOutlineNavigate)
{
    Preview p;
    auto* spin = p.w.findChild<QSpinBox*>("pageSpin");
    EXPECT_EQ(p.w.currentPage(), 0);
    // The spin box counts from 1 and currentPage from 0: spin value 2 is page 1, and the maximum
    // of 3 matches three pages.
    EXPECT_EQ(spin->maximum(), 3);
    p.trigger("nextPageAction");
    EXPECT_EQ(p.w.currentPage(), 1);
    EXPECT_EQ(spin->value(), 2);
    p.trigger("lastPageAction");
    EXPECT_EQ(p.w.currentPage(), 2);
    p.trigger("nextPageAction");
    // Next page on the last page stays there.
    EXPECT_EQ(p.w.currentPage(), 2);
    p.trigger("firstPageAction");
    EXPECT_EQ(p.w.currentPage(), 0);
    spin->setValue(3);
    EXPECT_EQ(p.w.currentPage(), 2);
    // The page box shows Persian digits and takes Latin or Persian ones.
    EXPECT_EQ(spin->text(), QString("۳"));
    for (const auto& [typed, page] : {std::pair{"2", 1}, std::pair{"۱", 0}}) {
        spin->selectAll();
        for (const QChar ch : QString::fromUtf8(typed)) {
            // Key events carry the character as text, so the spin box parses it as typed. "2" goes
            // to page 1 and a Persian one goes to page 0.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(spin, &press);
        }
        QTest::keyClick(spin, Qt::Key_Return);
        EXPECT_EQ(p.w.currentPage(), page) << typed;
    }

    auto* outline = p.w.findChild<QTreeWidget*>("outline");
    ASSERT_EQ(outline->topLevelItemCount(), 3);
    EXPECT_EQ(outline->topLevelItem(1)->text(0), QString("مینا کریمی"));
    // The outline lists pupils in page order, and clicking the second one goes to page 1.
    emit outline->itemClicked(outline->topLevelItem(1), 0);
    EXPECT_EQ(p.w.currentPage(), 1);
}

TEST(ReportPreview, SearchFindsEveryHitWhateverTheLetterForms)
{
    Preview p;
    const struct {
        const char* text;
        int hits;
    } cases[] = {
        {"کریمی", 2},     // two pupils' last names
        {"فارسی", 3},     // Persian yeh finds the stored Arabic one
        {"1392", 3},      // Latin digits find the printed Persian ones
        {"خیلی خوب", 9},  // first-turn level of three courses of three pupils
        {"نیست", 0},     {"  ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(p.w.find(c.text), c.hits);
        // find returns the hit count and selects the first hit, or -1 when there is none, as for
        // whitespace only.
        EXPECT_EQ(p.w.currentHit(), c.hits ? 0 : -1);
    }
    p.w.find("کریمی");
    p.w.findNext();
    // The second hit is on the second pupil's page. findNext from the last hit wraps to 0, and
    // findPrevious from 0 wraps back to 1.
    EXPECT_EQ(p.w.currentHit(), 1);
    EXPECT_EQ(p.w.currentPage(), 1);
    p.w.findNext();
    EXPECT_EQ(p.w.currentHit(), 0);
    p.w.findPrevious();
    EXPECT_EQ(p.w.currentHit(), 1);
}

TEST(ReportPreview, EditedTextReachesThePrintedPage)
{
    Preview p;
    const report::PreparedPage& page = p.w.report().pages.at(1);
    const int remarks = itemIndex(page, "Remarks");
    ASSERT_GE(remarks, 0);
    // A double click on the box finds it.
    const QRect r = p.w.pageView()->pageRect(1);
    const QPointF mm = page.items.at(remarks).rect.center();
    // Converts the box's centre from millimetres to a widget pixel by scaling with pixelsPerMm
    // from the page's top-left corner. itemAt returns the (page, item) pair.
    const QPoint at = r.topLeft() + (mm * p.w.pageView()->pixelsPerMm()).toPoint();
    EXPECT_EQ(p.w.pageView()->itemAt(at), qMakePair(1, remarks));
    ASSERT_TRUE(p.w.setItemText(1, remarks, "ملاحظات کارنامه\nدر کلاس فعال است"));
    EXPECT_EQ(p.w.report().pages.at(1).items.at(remarks).text, QString("ملاحظات کارنامه\nدر کلاس فعال است"));
    // The edited text is searchable at once.
    EXPECT_EQ(p.w.find("فعال"), 1);
    // A page that does not exist is refused.
    EXPECT_FALSE(p.w.setItemText(7, 0, "x"));
}

TEST(ReportPreview, PageSetupLaysTheReportOutAgain)
{
    Preview p;
    report::ReportPage page = p.w.report().source->report.page;
    page.landscape = true;
    ASSERT_TRUE(p.w.applyPageSetup(page));
    // Landscape swaps the sides to 297 × 210 mm and lays out all three pupils again; a custom 148
    // × 210 page is then applied as given.
    EXPECT_EQ(p.w.report().pages.first().size, QSizeF(297, 210));
    EXPECT_EQ(p.w.report().outline.size(), 3);
    page.landscape = false;
    page.width = 148;
    page.height = 210;
    ASSERT_TRUE(p.w.applyPageSetup(page));
    EXPECT_EQ(p.w.report().pages.first().size, QSizeF(148, 210));
}

TEST(ReportPreview, SavesOpensAndExports)
{
    QTemporaryDir dir;
    Preview p;
    ASSERT_EQ(p.w.saveTo(dir.filePath("r.srep")).text(), QString());
    PreviewWindow other;
    ASSERT_EQ(other.openFrom(dir.filePath("r.srep")).text(), QString());
    EXPECT_EQ(other.report().pageCount(), 3);
    EXPECT_EQ(other.findChild<QTreeWidget*>("outline")->topLevelItemCount(), 3);
    // A window opened from a saved file has page setup disabled.
    EXPECT_FALSE(other.findChild<QAction*>("pageSetupAction")->isEnabled());
    EXPECT_FALSE(other.openFrom(dir.filePath("missing.srep")).ok());
    // A failed open keeps the report already shown.
    EXPECT_EQ(other.report().pageCount(), 3);

    ASSERT_EQ(p.w.exportPdfTo(dir.filePath("r.pdf")).text(), QString());
    EXPECT_GT(QFile(dir.filePath("r.pdf")).size(), 1000);
    // Titled with the form, grade and year of its rows, whatever the window is called.
    EXPECT_TRUE(runHostProgram("pdfinfo", {dir.filePath("r.pdf")}).contains("کارنامه – فرم ب – پایه ششم – سال ۱۴۰۲"));
    ASSERT_EQ(p.w.exportPngTo(dir.filePath("png")).text(), QString());
    // One PNG per page.
    EXPECT_EQ(QDir(dir.filePath("png")).entryList(QDir::Files).size(), 3);

    // Quick export: straight into the user's Documents folder (made when
    // missing), named after form and class.
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    // HOME and XDG_CONFIG_HOME are redirected into the temporary folder so the Documents folder
    // resolves there. Both are restored afterwards, and a variable that was unset before is unset
    // again.
    qputenv("HOME", dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit());
    const QString quick = p.w.quickExportPath();
    EXPECT_EQ(QFileInfo(quick).absolutePath(), QDir(appcore::outputFolder()).absolutePath());
#ifndef Q_OS_WIN
    EXPECT_EQ(QFileInfo(quick).absolutePath(), QDir(dir.filePath("Documents")).absolutePath());
#endif
    EXPECT_EQ(QFileInfo(quick).fileName(), QString("فرم ب - ششم - الف.pdf"));
    QString written;
    EXPECT_EQ(p.w.quickExport(&written).text(), QString());
    EXPECT_TRUE(QFile::exists(written));
    qputenv("HOME", home);
    if (config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config);
}

TEST(ReportPreview, LongExportShowsPagesAndCancelLeavesNoFile)
{
    QVector<Pupil> pupils;
    for (int i = 0; i < 40; ++i)
        pupils << samplePupil(100 + i, "علی", QString("کریمی %1").arg(i), 3);
    report::ReportContext ctx;
    ctx.shamsiDate = "1403/05/09";
    PreviewWindow w;
    w.setReport(
        report::prepareReport(report::builtinTemplate("m1"), makeDataset(pupils), makeDataset1("مدیر", "معاون"), ctx),
        "فرم ب");
    w.show();

    QTemporaryDir dir;
    const QString path = dir.filePath("r.pdf");
    {
        QFile older(path);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("older file");
    }
    // Cancel once the dialog shows a page count; the window's thread keeps
    // running timers meanwhile.
    QStringList labels;
    QTimer t;
    t.setInterval(10);
    // Polls every 10 ms for the modal progress dialog and records its label. Cancel is clicked
    // once the label starts with the page prefix.
    QObject::connect(&t, &QTimer::timeout, [&] {
        auto* d = QApplication::activeModalWidget();
        if (!d || d->objectName() != "workprogress")
            return;
        const QString text = d->findChild<QLabel*>()->text();
        labels << text;
        if (text.startsWith("صفحه "))
            d->findChild<QPushButton*>("cancelwork")->click();
    });
    t.start();
    const Result cancelled = w.exportPdfTo(path);
    EXPECT_FALSE(cancelled.ok());
    EXPECT_TRUE(cancelled.wasStopped()) << cancelled.text().toStdString();
    {
        // Closed again before the next export: Windows replaces no file that is open.
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("older file"));
    }
    // The cancelled export leaves the older file's bytes and no other file in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"r.pdf"});  // no temporary left
    ASSERT_FALSE(labels.isEmpty());
    // At least one label must read as a page number out of 40, in Persian digits.
    EXPECT_TRUE(labels.filter(QRegularExpression("^صفحه [۰-۹]+ از ۴۰$")).size() > 0) << labels.join('|').toStdString();

    t.stop();
    // With the timer stopped, the same export completes and replaces the older file.
    ASSERT_EQ(w.exportPdfTo(path).text(), QString());
    EXPECT_GT(QFile(path).size(), 1000);
}

// Printing to a PDF file from the print dialog writes the same file as the
// export: the text as stored, the title and the school as author.
TEST(ReportPreview, PrintToPdfFileWritesTheExportedText)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows shows its own print dialog, which a test cannot fill in";
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath("printed.pdf");
    Preview p;
    bool handled = false;
    // Runs inside the print dialog's modal loop. A failing ASSERT here returns only from the
    // lambda, so `handled` is checked after the print action returns.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* printers = dialog->findChild<QComboBox*>("printers");
        auto* file = dialog->findChild<QLineEdit*>("filename");
        ASSERT_NE(printers, nullptr);
        ASSERT_NE(file, nullptr);
        // Chooses the print-to-file entry when the list has one, then sets the output file name.
        const int pdf = printers->findText("Print to File (PDF)", Qt::MatchContains);
        if (pdf >= 0)
            printers->setCurrentIndex(pdf);
        file->setText(path);
        handled = true;
        dialog->accept();
    });
    p.trigger("printAction");
    ASSERT_TRUE(handled);
    ASSERT_TRUE(QFile::exists(path));
    const QString text = runHostProgram("pdftotext", {path, "-"});
    EXPECT_TRUE(text.contains("یزدانی")) << text.toStdString();
    EXPECT_TRUE(text.contains("فارسی"));  // stored with the Arabic yeh, printed and read back in Persian letters
    EXPECT_TRUE(runHostProgram("pdfinfo", {path}).contains("Author:"));
}
