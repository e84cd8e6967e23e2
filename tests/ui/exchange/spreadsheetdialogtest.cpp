// The spreadsheet dialog driven offscreen through the main window's
// hand-over fields.
#include "ui/exchange/spreadsheetdialog.h"
#include "core/appcore/platform.h"
#include "core/db/database.h"
#include "core/exchange/spreadsheets.h"
#include "core/workbook/workbookreader.h"
#include "hostprograms.h"
#include "testutil.h"
#include "ui/shell/mainwindow.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/windows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <gtest/gtest.h>

using namespace exchange;

namespace {

// Stands in for the platform layer: every path passed to openDocument is appended to `opened`, so
// a test can see which file the template button opened. Every other call succeeds and changes
// nothing.
class FakePlatform : public appcore::Platform {
public:
    QStringList opened;
    bool acquireSingleInstance(const QString&) override { return true; }
    QString tempFolder() override { return QDir::tempPath() + '/'; }
    QString answerFileSeparator() override { return QString(); }
    QString installSource() override { return QString(); }
    bool startCommand(const QString&) override { return true; }
    void activateKeyboardLayout(const QString&) override {}
    bool openDocument(const QString& path) override
    {
        opened << path;
        return true;
    }
};

// Each test gets a temporary database, a main window over it and that window's long-lived windows,
// then works on the spreadsheet dialog found among them by object name. The fixture records
// messages and answers the dialog's questions.
class Dialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT in SetUp ends setup at once, so no test body runs against a database that failed
        // to open.
        ASSERT_TRUE(db.ok());
        appcore::setPlatform(&platform);
        // Each message is kept as "kind:text" with the kind as an integer, e.g. "0:" for a report
        // and "2:" for a missing file. The returned `answer` is the reply the dialog gets to a
        // question, so a test sets `answer = false` before a click to decline.
        setMessageSink([this](MessageKind kind, const QString& text) {
            messages << QString("%1:%2").arg(int(kind)).arg(text);
            return answer;
        });
        // Templates go "beside the program": here, this test's own folder.
        db::setDataFolder(dir.path());
        // The year box is set to 1402 before createLongLivedWindows, and the dialog is looked up
        // only after that call, because the lookup by name follows it.
        main = std::make_unique<MainWindow>(appcore::startDatabase(db.path()));
        main->showProfile();
        named<QSpinBox>(main.get(), "yearBox")->setValue(1402);
        main->createLongLivedWindows();
        dlg = named<SpreadsheetDialog>(main.get(), "spreadsheetDialog");
        ASSERT_TRUE(dlg);
        // Each test starts with no default template file for either mode, since the template
        // button asks before overwriting an existing one.
        for (SanaadMode m : {SanaadMode::Students, SanaadMode::Scores})
            QFile::remove(defaultTemplatePath(m));
    }
    // The main window's mode, year and school, handed to the dialog as the main window does.
    void hand(int mode)
    {
        // Takes the main window's current hand-over (year and school included) and replaces only
        // the form mode. It must be called again after the year box changes, because the dialog
        // sees only what was handed over. Modes used here: 1 is students (Moshakhasat.xls), 2 is
        // scores (Nomarat.xls) and 3 has no template.
        HandOver h = main->handOver();
        h.formselected = FormMode(mode);
        dlg->setHandOver(h);
    }
    void TearDown() override
    {
        // Template files are removed while the data folder still points at this test's folder. The
        // main window is destroyed before the sink and platform are unset, so anything it does
        // while closing still reaches this fixture's.
        for (SanaadMode m : {SanaadMode::Students, SanaadMode::Scores})
            QFile::remove(defaultTemplatePath(m));
        main.reset();
        db::setDataFolder(QString());
        setMessageSink(nullptr);
        appcore::setPlatform(nullptr);
    }
    // A missing widget is recorded as a failure naming it, and null is returned; the test goes on
    // rather than stopping.
    template <typename T> T* child(const char* name)
    {
        T* w = dlg->findChild<T*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Pads the path with spaces and gives it native separators, so the dialog has to trim and
    // convert it before use. Questions ending with the fixed suffix are moved into `questions`,
    // and the remaining messages are returned joined by newlines, e.g. an empty path yields an
    // empty string.
    QString importFile(const QString& path)
    {
        messages.clear();
        child<QLineEdit>("pathEdit")->setText("  " + QDir::toNativeSeparators(path) + " ");
        child<QPushButton>("importButton")->click();
        // The question before the import is kept apart from what follows it.
        questions.clear();
        // The walk runs backwards so takeAt does not shift indices not yet visited, and prepend
        // keeps the questions in their original order.
        for (int i = messages.size() - 1; i >= 0; --i)
            if (messages[i].endsWith("ادامه داده شود؟"))
                questions.prepend(messages.takeAt(i));
        return messages.join('\n');
    }

    TempDb db;
    FakePlatform platform;
    QStringList messages;
    QStringList questions;
    bool answer = true;  // to questions
    std::unique_ptr<MainWindow> main;
    SpreadsheetDialog* dlg = nullptr;
    // The folder set as the data folder in SetUp, where templates are written and workbooks are
    // saved.
    QTemporaryDir dir;
};

// Builds one 13-value row in the student template's column order. Only the code and the grade
// vary; readFirstSheet is also given 13 columns.
QVariantList pupil(int code, int grade)
{
    return {code, "نام", "خانواده", 1234567890123LL, "پدر", 2, "شیراز", 990101, "شیراز", 7, "کلاس", grade, 1};
}

}  // namespace

TEST_F(Dialog, ShowsTheCaptionsAndHintsOfItsControls)
{
    EXPECT_EQ(dlg->windowTitle(), QString("دریافت مشخصات دانش آموزان  یا تلفن آنها"));
    EXPECT_EQ(dlg->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(dlg->parent(), main.get());
    struct Control {
        const char* name;
        const char* text;
        const char* hint;
    } controls[] = {
        {"templateButton", "ایجاد اکسل", "ایجاد فایل اکسل ورود اطلاعات دانش آموزان "},
        {"chooseButton", "انتخاب فایل اکسل تکمیل شده",
         "فايل اكسل تکمیل شده را  با استفاده از اين كليد \nوارد برنامه نماييد\nتوجه: حتما برنامه اکسل را بعد از ذخیره اطلاعات ببندید "},
        {"importButton", "استخراج اطلاعات", "برای استخراج اطلاعات فایل اکسل انتخاب شده بر روی این کلید کلیک نمایید"},
    };
    for (const Control& c : controls) {
        QPushButton* b = child<QPushButton>(c.name);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(c.hint));
    }
    QStringList labels;
    for (const char* n : {"step1Label", "step2Label", "step3Label"})
        labels << child<QLabel>(n)->text();
    EXPECT_EQ(labels, (QStringList{"1- ایجاد قالب فایل اکسل برای ورود مشخصات  یا تلفن آنها",
                                   "2- آدرس فایل اکسل تکمیل شده ", "3- استخراج مشخصات و یا تلفن از فایل انتخاب شده"}));
    EXPECT_EQ(child<QGroupBox>("helpBox")->title(), QString("راهنما"));
    const QString help = QTextDocumentFragment::fromHtml(child<QLabel>("helpLabel")->text()).toPlainText();
    EXPECT_TRUE(
        help.startsWith("برای وارد نمودن مشخصات با استفاده از فایل اکسل پیش فرض لطفا مراحل زیر را انجام دهید:\n"));
    EXPECT_TRUE(help.contains("۴- تاریخ تولد را شش رقمی و بدون جداکننده، مانند ۹۸۰۷۱۷ بنویسید."))
        << "steps in Persian digits";
    EXPECT_EQ(child<QFileDialog>("openDialog")->nameFilters(), QStringList{"Excel (*.xls *.xlsx)"});

    // Disabled by hand so that the next check shows that show() enables it again.
    child<QPushButton>("templateButton")->setEnabled(false);
    dlg->show();
    EXPECT_TRUE(child<QPushButton>("templateButton")->isEnabled());

    // Each mode speaks of its own job and names only menus that exist.
    for (int mode : {2, 1}) {
        SCOPED_TRACE(mode);
        dlg->hide();
        hand(mode);
        dlg->show();
        const QString text = QTextDocumentFragment::fromHtml(child<QLabel>("helpLabel")->text()).toPlainText();
        // This phrase must not appear in either mode's help.
        EXPECT_FALSE(text.contains("منوی ابزار"));
        // The word checked here appears in mode 2's title, its first and third step labels, its
        // template hint and its help, and in none of them for mode 1.
        EXPECT_EQ(dlg->windowTitle().contains("نمرات"), mode == 2);
        EXPECT_EQ(child<QLabel>("step1Label")->text().contains("نمرات"), mode == 2);
        EXPECT_EQ(child<QLabel>("step3Label")->text().contains("نمرات"), mode == 2);
        EXPECT_EQ(child<QPushButton>("templateButton")->toolTip().contains("نمرات"), mode == 2);
        EXPECT_EQ(text.contains("نوبت تابستان"), mode == 2);
    }

    // Screenshots are taken only when this variable names a folder: one PNG per mode, shown
    // through showMode.
    const QString shots = qEnvironmentVariable("SARVINAK_SHOTS");
    if (!shots.isEmpty()) {
        for (int mode : {1, 2}) {
            hand(mode);
            dlg->showMode();
            dlg->grab().save(QString("%1/spreadsheetDialog-%2.png").arg(shots).arg(mode));
        }
    }
    dlg->hide();
}

TEST_F(Dialog, FileChooserStartsAtTheTemplateOfTheMode)
{
    // Creates an empty file so the file dialog can select an existing file.
    QFile(dir.filePath("chosen.xls")).open(QIODevice::WriteOnly);
    // Mode 2 is cancelled: the path typed before stays.
    for (int mode : {1, 2}) {
        hand(mode);
        QString preset;
        // Runs inside the file dialog's own event loop, because the click does not return until
        // that dialog closes.
        QTimer::singleShot(0, [&] {
            auto* fd = child<QFileDialog>("openDialog");
            preset = fd->selectedFiles().value(0);
            if (mode == 1) {
                fd->selectFile(dir.filePath("chosen.xls"));
                // QFileDialog makes accept and reject protected, so they are called through
                // QDialog, where they are public.
                static_cast<QDialog*>(fd)->accept();
            } else {
                static_cast<QDialog*>(fd)->reject();
            }
        });
        child<QPushButton>("chooseButton")->click();
        const QString name = mode == 1 ? "Moshakhasat.xls" : "Nomarat.xls";
        // In both modes the chooser opens at the mode's template in the data folder. In mode 2 the
        // cancelled dialog leaves the path accepted in mode 1.
        EXPECT_EQ(preset, QDir(db::dataFolder()).filePath(name));
        EXPECT_EQ(QDir::fromNativeSeparators(child<QLineEdit>("pathEdit")->text()), dir.filePath("chosen.xls"));
    }
}

// Opened again in the other mode, the dialog does not offer the workbook
// chosen for the first one; in the same mode it keeps it.
TEST_F(Dialog, AWorkbookChosenForTheOtherModeIsForgotten)
{
    const struct {
        int mode;
        bool kept;
    } showings[] = {{1, false}, {1, true}, {2, false}, {2, true}, {1, false}};
    for (const auto& s : showings) {
        hand(s.mode);
        dlg->show();
        EXPECT_EQ(!child<QLineEdit>("pathEdit")->text().isEmpty(), s.kept) << "mode " << s.mode;
        child<QLineEdit>("pathEdit")->setText(dir.filePath("chosen.xls"));
        dlg->hide();
    }
}

TEST_F(Dialog, TemplateButtonWritesTheModesFileBesideTheProgramAndOpensIt)
{
    struct Case {
        int formselected;
        const char* file;
    } cases[] = {{1, "Moshakhasat.xls"}, {2, "Nomarat.xls"}, {3, nullptr}};
    for (const Case& c : cases) {
        platform.opened.clear();
        hand(c.formselected);
        child<QPushButton>("templateButton")->click();
        if (!c.file) {
            EXPECT_TRUE(platform.opened.isEmpty());
            continue;
        }
        const QString path = QDir(db::dataFolder()).filePath(c.file);
        EXPECT_EQ(platform.opened, QStringList{path});
        workbook::SheetData d;
        // Reads up to 13 columns and compares only the first three headings with the mode's
        // template.
        EXPECT_EQ(workbook::readFirstSheet(path, 13, 40000, &d).text(), QString());
        EXPECT_EQ(d.headings.mid(0, 3), templateHeadings(SanaadMode(c.formselected)).mid(0, 3));
    }
    // Writing a template that is not there yet asks nothing and reports nothing.
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // A template already there may hold the user's typing: asked first; "no" keeps it.
    const QString path = QDir(db::dataFolder()).filePath("Moshakhasat.xls");
    QFile typed(path);
    ASSERT_TRUE(typed.open(QIODevice::WriteOnly));
    // Five bytes, so the size shows whether the file was overwritten.
    typed.write("typed");
    typed.close();
    hand(1);
    answer = false;
    platform.opened.clear();
    child<QPushButton>("templateButton")->click();
    // With "no", two messages are expected: the question about the existing file and a note that
    // it was left as it was. The file keeps its 5 bytes and is not opened.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].contains("از پیش هست")) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].contains("دست نخورد")) << messages[1].toStdString();
    EXPECT_EQ(QFileInfo(path).size(), 5);
    EXPECT_TRUE(platform.opened.isEmpty());
    answer = true;
    messages.clear();
    child<QPushButton>("templateButton")->click();
    // With "yes", only the question is recorded; the file is rewritten larger than 5 bytes and
    // opened.
    EXPECT_EQ(messages.size(), 1);
    EXPECT_GT(QFileInfo(path).size(), 5);
    EXPECT_EQ(platform.opened, QStringList{path});
}

TEST_F(Dialog, ExtractImportsInTheModeAndYearOfTheMainWindow)
{
    hand(1);
    EXPECT_EQ(importFile(""), QString());  // no path: nothing happens
    // The test database starts with one student, and an empty path leaves it unchanged.
    EXPECT_EQ(scalar("SELECT count(*) FROM Students").toInt(), 1);

    XlsSheet s;
    s.headings = templateHeadings(SanaadMode::Students);
    for (int i = 0; i < 400; ++i)
        s.rows.push_back(pupil(100 + i, 1));
    ASSERT_EQ(saveXls(dir.filePath("s.xls"), s).text(), QString());
    EXPECT_EQ(importFile(dir.filePath("s.xls")),
              QString("0:اطلاعات 400 ردیف از فایل وارد شد: 400 دانش آموز، 1 کلاس و 2800 ردیف ارزشیابی."));
    // The main window's year 1402 is stored as 402, under the handed-over school code.
    EXPECT_EQ(scalar("SELECT count(*) FROM TosifiScore WHERE TimeYear = 402 AND SchoolCode = 94949494").toInt(), 2800);
    auto* progress = dlg->findChild<QProgressDialog*>("progress");
    ASSERT_TRUE(progress);
    // The progress maximum equals the row count, 400.
    EXPECT_EQ(progress->maximum(), 400);  // shown for this import, closed after it
    EXPECT_FALSE(progress->isVisible());

    // Mode, year and school code are read again at the next press.
    named<QSpinBox>(main.get(), "yearBox")->setValue(1398);
    hand(2);
    XlsSheet n;
    n.headings = templateHeadings(SanaadMode::Scores);
    // One score row. Imported under year 1398, it updates nothing; under 1402, where the earlier
    // student import wrote evaluation rows, it updates one.
    n.rows.push_back({1, "اول", 7, "کلاس", 100, "نام", "خانواده", 101, "درس", 1, 2, 3});
    ASSERT_EQ(saveXls(dir.filePath("n.xls"), n).text(), QString());
    EXPECT_EQ(
        importFile(dir.filePath("n.xls")),
        QString(
            "0:نمرات 1 ردیف از فایل خوانده شد و 0 ردیف ارزشیابی به‌روز شد."));
    named<QSpinBox>(main.get(), "yearBox")->setValue(1402);
    hand(2);
    EXPECT_EQ(
        importFile(dir.filePath("n.xls")),
        QString(
            "0:نمرات 1 ردیف از فایل خوانده شد و 1 ردیف ارزشیابی به‌روز شد."));

    const QString bad = importFile(dir.filePath("missing.xls"));
    // A missing file is reported with kind 2.
    EXPECT_TRUE(bad.startsWith("2:") && bad.contains("پیدا نشد")) << bad.toStdString();

    // Enter in the path box reads that file, and never writes the template.
    messages.clear();
    QFile::remove(defaultTemplatePath(SanaadMode::Scores));
    auto* path = child<QLineEdit>("pathEdit");
    path->setText(dir.filePath("missing.xls"));
    path->setFocus();
    QTest::keyClick(path, Qt::Key_Return);
    // The scores template was removed first, so its absence afterwards shows that Enter only read
    // the typed path. Exactly one message, the not-found report, is expected.
    EXPECT_FALSE(QFile::exists(defaultTemplatePath(SanaadMode::Scores)));
    ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
    EXPECT_TRUE(messages.first().contains("پیدا نشد")) << messages.first().toStdString();
}

TEST_F(Dialog, StudentsImportAsksFirstAndCanUpdateInstead)
{
    hand(1);
    dlg->show();
    auto* update = child<QRadioButton>("updateButton");
    // Replace is the default choice, and the update choice is offered in student mode.
    EXPECT_TRUE(child<QRadioButton>("replaceButton")->isChecked());
    EXPECT_TRUE(update->isVisible());
    XlsSheet s;
    s.headings = templateHeadings(SanaadMode::Students);
    for (int i = 0; i < 3; ++i)
        s.rows.push_back(pupil(100 + i, 1));
    ASSERT_EQ(saveXls(dir.filePath("s.xls"), s).text(), QString());

    answer = false;
    // Declined: one question is recorded, a kind 1 cancel message follows, and the student count
    // stays 1. The question counts what would be removed (the 1 student and 1 class already
    // present) and the 3 that replace them.
    EXPECT_EQ(importFile(dir.filePath("s.xls")), QString("1:ورود اطلاعات لغو شد؛ چیزی تغییر نکرد."));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().contains(
        "1 دانش‌آموز، 1 کلاس، 0 ردیف نمره با 0 توصیف و 0 عکس حذف و با 3 دانش‌آموز پرونده جایگزین می‌شوند"))
        << questions.first().toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM Students").toInt(), 1);

    answer = true;
    update->setChecked(true);
    // In update mode the question counts 3 of the file's 3 pupils as added.
    EXPECT_TRUE(importFile(dir.filePath("s.xls")).contains("3 دانش آموز افزوده شد"));
    EXPECT_TRUE(
        questions.value(0).contains("از 3 دانش‌آموز پرونده، 3 دانش‌آموز افزوده"));
    EXPECT_EQ(scalar("SELECT count(*) FROM Students").toInt(), 4);  // the one already there is kept

    hand(2);
    dlg->hide();
    dlg->show();
    // Score mode hides the update choice.
    EXPECT_FALSE(update->isVisible());
}
