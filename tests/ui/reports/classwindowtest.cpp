#include "ui/reports/classwindow.h"
#include "core/db/database.h"
#include "core/reportengine/reportapi.h"
#include "testutil.h"
#include "ui/carddesk/carddeskwindows.h"
#include "ui/preview/previewwindow.h"
#include "ui/shell/mainwindow.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/messages.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <time.h>
#endif
#include <gtest/gtest.h>

namespace {

// 1402/08/10: school year 1402, both turns.
const QDate kToday(2023, 11, 1);

struct Message {
    MessageKind kind;
    QString text;
};

// A main window over a small school: grade 3 with classes 21 and 22, grade 5
// with class 31, all in 1402.
struct WindowFixture {
    TempDb t;
    MainWindow w{appcore::startDatabase(t.path()), kToday};
    ClassWindow* k = nullptr;
    QVector<Message> messages;
    QStringList modals;  // class names of the windows clickClosingModals closed

    WindowFixture()
    {
        setMessageSink([this](MessageKind kind, const QString& text) {
            messages.push_back({kind, text});
            return true;
        });
        mustExec("UPDATE Regions SET OstanCode = 94");
        mustExec("UPDATE Schools SET RegionCode = 9494");
        mustExec(
            "INSERT INTO Students (StudentCode, FirstName, LastName, status) VALUES (10, 'رضا', 'احمدی', 1), (11, 'مینا', 'بهرامی', 1), (12, 'سارا', 'تهرانی', 2)");
        mustExec(
            "INSERT INTO ClassGroups (TimeYear, TimeDore, SchoolCode, ClassCode, ClassName, GradeId) VALUES (402, 1, 94949494, 21, 'الف', 3), (402, 1, 94949494, 22, 'ب', 3), (402, 1, 94949494, 31, 'پنجم یک', 5)");
        mustExec(
            "INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, StudentCode, "
            "Val1, Val2) VALUES "
            "(402, 1, 94949494, 3, 21, 301, 10, 1, 2), (402, 1, 94949494, 3, 21, 302, 10, 1, 2), "
            "(402, 1, 94949494, 3, 22, 301, 11, 3, 4), (402, 1, 94949494, 5, 31, 501, 12, 1, NULL)");
        k = new ClassWindow(&w);
    }
    ~WindowFixture() { setMessageSink(nullptr); }

    // Clicks `b`; a window it opens modally (chooser, preview) is closed
    // again. The progress of the build is left to finish.
    void clickClosingModals(QPushButton* b)
    {
        QTimer t;
        t.setInterval(20);
        QObject::connect(&t, &QTimer::timeout, [this] {
            QWidget* m = QApplication::activeModalWidget();
            if (m && m != k && m->objectName() != "workprogress") {
                modals << m->metaObject()->className();
                m->close();
            }
        });
        t.start();
        b->click();
    }
    void showIn(int mode)
    {
        k->hide();
        HandOver h = w.handOver();
        h.formselected = FormMode(mode);
        k->setHandOver(h);
        k->show();
    }
    QStringList gridRows() const
    {
        QStringList rows;
        const auto* grid = named<DataGrid>(k, "classGrid");
        for (int r = 0; r < grid->rowCount(); ++r)
            rows << QString("%1|%2|%3|%4")
                        .arg(grid->value(r, "GradeId").toString(), grid->value(r, "Grade").toString(),
                             grid->value(r, "ClassCode").toString(), grid->value(r, "ClassName").toString());
        return rows;
    }
};

}  // namespace

TEST(ClassWindow, EachShowingSetsUpItsMode)
{
    WindowFixture f;
    ASSERT_TRUE(f.w.databaseReady());
    EXPECT_EQ(f.k->layoutDirection(), Qt::RightToLeft);
    const struct {
        int mode;
        bool entryStyle, design, note;
        QString caption, title;
    } cases[] = {
        {4, false, true, true, "چاپ", "انتخاب کلاس برای چاپ کارنامه Sarvinak"},
        {3, true, false, false, "تایید", "انتخاب کلاس برای ورود نمرات"},
        {5, false, true, false, "چاپ", "انتخاب کلاس برای چاپ فرم ب"},
        {4, false, true, true, "چاپ", "انتخاب کلاس برای چاپ کارنامه Sarvinak"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        f.showIn(c.mode);
        EXPECT_EQ(f.k->findChild<QGroupBox*>("entryModeBox")->isVisible(), c.entryStyle);
        EXPECT_EQ(f.k->findChild<QCheckBox*>("designBox")->isVisible(), c.design);
        EXPECT_EQ(f.k->findChild<QLabel*>("printNote")->isVisible(), c.note);
        // Fitting a card to one page serves both forms, and starts on.
        auto* fit = f.k->findChild<QCheckBox*>("onePageBox");
        EXPECT_EQ(fit->isVisible(), c.mode != 3);
        EXPECT_TRUE(fit->isChecked());
        EXPECT_EQ(f.k->findChild<QPushButton*>("confirmButton")->text(), c.caption);
        EXPECT_TRUE(f.k->findChild<QPushButton*>("cancelButton")->isVisible());
        EXPECT_EQ(f.k->windowTitle(), c.title);
    }
}

// Enter in the teacher's box saves the teacher and says so; the print
// button, the dialog's default, does not fire with it.
TEST(ClassWindow, EnterInTheTeacherBoxSavesOnlyTheTeacher)
{
    WindowFixture f;
    f.showIn(5);
    named<DataGrid>(f.k, "classGrid")->setCurrentRow(0);
    auto* teacher = named<QLineEdit>(f.k, "moalem");
    teacher->setText("مریم کاظمی");
    int printed = 0;
    QObject::connect(named<QPushButton>(f.k, "confirmButton"), &QPushButton::clicked, [&] { ++printed; });
    teacher->setFocus();
    QTest::keyClick(teacher, Qt::Key_Return);
    EXPECT_EQ(printed, 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM outq").toInt(), 0);
    EXPECT_TRUE(f.messages.isEmpty());
    EXPECT_EQ(named<QLabel>(f.k, "teacherNote")->text(), QString("آموزگار ثبت شد."));
    f.showIn(5);
    named<DataGrid>(f.k, "classGrid")->setCurrentRow(0);
    EXPECT_EQ(teacher->text(), QString("مریم کاظمی"));
    EXPECT_TRUE(named<QLabel>(f.k, "teacherNote")->text().isEmpty()) << "the note belongs to the last save";
}

TEST(ClassWindow, ClassListFollowsYearAndData)
{
    WindowFixture f;
    f.showIn(3);
    auto* grid = f.k->findChild<DataGrid*>("classGrid");
    ASSERT_TRUE(grid);
    EXPECT_EQ(f.gridRows(), QStringList({"3|سوم|21|الف", "3|سوم|22|ب", "5|پنجم|31|پنجم یک"}));
    QStringList titles;
    for (int c = 0; c < 4; ++c)
        titles << grid->view()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"کد پایه", "پایه", "کد کلاس", "کلاس"}));
    EXPECT_TRUE(grid->view()->isColumnHidden(grid->columnOf("gradeid")));
    EXPECT_FALSE(grid->view()->isColumnHidden(grid->columnOf("Grade")));
    EXPECT_EQ(grid->currentRow(), 0);

    // Data changed elsewhere and another year show up at the next showing.
    mustExec(
        "INSERT INTO ClassGroups (TimeYear, TimeDore, SchoolCode, ClassCode, ClassName, GradeId) VALUES (402, 1, 94949494, 11, 'اول', 1), (401, 1, 94949494, 41, 'قدیم', 2)");
    mustExec("INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, StudentCode) "
             "VALUES (402, 1, 94949494, 1, 11, 101, 10), (401, 1, 94949494, 2, 41, 201, 10)");
    f.showIn(4);
    EXPECT_EQ(f.gridRows().first(), QString("1|اول|11|اول"));
    EXPECT_EQ(f.gridRows().size(), 4);
    named<QSpinBox>(&f.w, "yearBox")->setValue(1401);
    f.showIn(5);
    EXPECT_EQ(f.gridRows(), QStringList({"2|دوم|41|قدیم"}));
    EXPECT_EQ(named<QLabel>(f.k, "yearnote")->text(),
              QString("کلاس‌های سال تحصیلی ۱۴۰۱-۱۴۰۲، نوبت اول و دوم"));
    EXPECT_FALSE(named<QWidget>(f.k, "yearsbox")->isVisible());
    named<QSpinBox>(&f.w, "yearBox")->setValue(1399);
    f.showIn(3);
    EXPECT_TRUE(f.gridRows().isEmpty());
    f.k->onConfirmClicked();
    ASSERT_EQ(f.messages.size(), 1);
    EXPECT_EQ(f.messages[0].kind, MessageKind::Information);

    // An empty year names itself and offers the years that have classes.
    EXPECT_TRUE(named<QLabel>(f.k, "yearnote")->text().contains(QString("۱۳۹۹-۱۴۰۰")))
        << named<QLabel>(f.k, "yearnote")->text().toStdString();
    EXPECT_TRUE(named<QWidget>(f.k, "yearsbox")->isVisible());
    QStringList offered;
    for (auto* b : named<QWidget>(f.k, "yearsbox")->findChildren<QPushButton*>())
        offered << b->text();
    EXPECT_EQ(offered, QStringList({"۱۴۰۲-۱۴۰۳", "۱۴۰۱-۱۴۰۲"}));
    QObject::connect(f.k, &ClassWindow::yearChosen, named<QSpinBox>(&f.w, "yearBox"), &QSpinBox::setValue);
    named<QWidget>(f.k, "yearsbox")->findChild<QPushButton*>("year1401")->click();
    EXPECT_EQ(named<QSpinBox>(&f.w, "yearBox")->value(), 1401);
    EXPECT_EQ(f.gridRows(), QStringList({"2|دوم|41|قدیم"}));
    EXPECT_FALSE(named<QWidget>(f.k, "yearsbox")->isVisible());

    // No classes in any year: the note says where they come from.
    mustExec("DELETE FROM TosifiScore");
    f.showIn(4);
    EXPECT_TRUE(named<QLabel>(f.k, "yearnote")->text().contains(QString("ورود اطلاعات")));
    EXPECT_FALSE(named<QWidget>(f.k, "yearsbox")->isVisible());
}

TEST(ClassWindow, ScoreEntryHandsOverTheClass)
{
    WindowFixture f;
    f.showIn(3);
    SelectedClass chosen;
    QObject::connect(f.k, &ClassWindow::classChosen, [&](const SelectedClass& c) { chosen = c; });
    named<DataGrid>(f.k, "classGrid")->setCurrentRow(1);
    f.k->findChild<QRadioButton*>("byPupilButton")->setChecked(true);
    f.clickClosingModals(f.k->findChild<QPushButton*>("confirmButton"));
    const SelectedClass expected{"3", "22", "سوم", "ب"};
    EXPECT_EQ(chosen, expected);
    EXPECT_EQ(f.k->handOver().selectedstr, expected);
    EXPECT_TRUE(f.messages.isEmpty());
    EXPECT_TRUE(f.k->isVisible());  // stays open underneath the chooser
}

TEST(ClassWindow, PrintsTheChosenClassOrTheWholeGradeWhenAsked)
{
    EXPECT_EQ(reportTemplateName(FormMode(4), true), QString("Reportsh"));
    EXPECT_EQ(reportTemplateName(FormMode(4), false), QString("Reportsh2"));
    EXPECT_EQ(reportTemplateName(FormMode(5), true), QString("m1"));
    EXPECT_EQ(reportTemplateName(FormMode(5), false), QString("m1"));

    WindowFixture f;
    f.showIn(4);
    EXPECT_EQ(f.k->ShamsiDate(), QString("1402/08/10"));
    named<DataGrid>(f.k, "classGrid")->setCurrentRow(1);  // class 22 of grade 3
    // The class alone, read without rebuilding the grade's rows; first the
    // list of what would print empty (no descriptions here), answered «چاپ با همین وضع».
    f.clickClosingModals(f.k->findChild<QPushButton*>("confirmButton"));
    ASSERT_EQ(f.messages.size(), 1);
    EXPECT_TRUE(f.messages[0].text.contains("مینا بهرامی")) << f.messages[0].text.toStdString();
    EXPECT_TRUE(f.messages[0].text.contains("توصیف نوبت اول")) << f.messages[0].text.toStdString();
    EXPECT_TRUE(f.messages[0].text.contains("، فارسی:"))
        << "Persian letter forms: " << f.messages[0].text.toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM outq").toInt(), 0);
    ASSERT_EQ(f.k->dataset().rowCount(), 1);
    EXPECT_EQ(f.k->dataset().value(0, "StudentCode").toInt(), 11);

    // Both classes of grade 3 when asked.
    named<QCheckBox>(f.k, "wholeGradeBox")->setChecked(true);
    f.messages.clear();
    f.clickClosingModals(f.k->findChild<QPushButton*>("confirmButton"));
    EXPECT_EQ(f.messages.size(), 1);  // the list again
    EXPECT_EQ(scalar("SELECT count(*) FROM outq").toInt(), 3);
    ASSERT_EQ(f.k->dataset().rowCount(), 3);
    EXPECT_EQ(f.k->dataset().value(0, "StudentCode").toInt(), 10);
    EXPECT_EQ(f.k->dataset().value(2, "ClassName").toString(), QString("ب"));
    EXPECT_EQ(f.k->dataset().value(2, "nval").toString(), QString("نیاز به آموزش بیشتر"));
    ASSERT_EQ(f.k->dataset1().rowCount(), 1);
    EXPECT_TRUE(f.k->isVisible());

    // A school whose profile was never saved has no region: the user is told
    // so instead of seeing empty forms.
    f.messages.clear();
    f.modals.clear();
    mustExec("UPDATE Schools SET RegionCode = NULL");
    f.clickClosingModals(f.k->findChild<QPushButton*>("confirmButton"));
    ASSERT_EQ(f.messages.size(), 2);
    EXPECT_EQ(f.messages[1].kind, MessageKind::Error);
    EXPECT_TRUE(f.messages[1].text.contains("استان و منطقه مدرسه")) << f.messages[1].text.toStdString();
    EXPECT_TRUE(f.modals.isEmpty()) << f.modals.join(' ').toStdString();
    mustExec("UPDATE Schools SET RegionCode = 9494");
    f.messages.clear();

    // With design ticked the designer opens on the freshly built rows.
    f.k->findChild<QCheckBox*>("designBox")->setChecked(true);
    mustExec("DELETE FROM outq");
    f.clickClosingModals(f.k->findChild<QPushButton*>("confirmButton"));
    EXPECT_EQ(scalar("SELECT count(*) FROM outq").toInt(), 3);
    EXPECT_TRUE(f.modals.contains("DesignerWindow")) << f.modals.join(' ').toStdString();
    EXPECT_TRUE(f.messages.isEmpty());

    // A failed build is reported with the engine's words and keeps the rows.
    f.messages.clear();
    mustExec("DROP TABLE Times");
    f.showIn(5);
    named<DataGrid>(f.k, "classGrid")->setCurrentRow(2);
    f.clickClosingModals(f.k->findChild<QPushButton*>("confirmButton"));
    ASSERT_FALSE(f.messages.isEmpty());
    EXPECT_EQ(f.messages.last().kind, MessageKind::Error);  // after the list of empty cells
    EXPECT_TRUE(f.messages.last().text.contains("no such table")) << f.messages.last().text.toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM outq").toInt(), 3);
    EXPECT_EQ(f.k->dataset().rowCount(), 3);
}

// The chosen class's pupils in name order; the print button, a double
// click or Enter in the list opens that pupil's print step for the class's
// year (shown as the school year, 1402-1403), where the card goes out as a
// duplicate and is registered.
TEST(ClassWindow, PupilListOpensThePrintStepOfTheChosenPupil)
{
    WindowFixture f;
    mustExec("INSERT INTO Students (StudentCode, FirstName, LastName, status) VALUES (13, 'آرش', 'ابراهیمی', 1)");
    mustExec("INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, StudentCode, "
             "Val1, Val2) VALUES (402, 1, 94949494, 3, 21, 301, 13, 2, 2)");
    f.showIn(4);
    auto* pupils = named<QTreeWidget>(f.k, "pupilList");
    auto* print = named<QPushButton>(f.k, "printPupilButton");
    auto names = [&] {
        QStringList n;
        for (int i = 0; i < pupils->topLevelItemCount(); ++i)
            n << pupils->topLevelItem(i)->text(0) + ' ' + pupils->topLevelItem(i)->text(1);
        return n;
    };
    EXPECT_TRUE(pupils->isVisible());
    // Class 21 by last name; no آ against ا here, where collations differ.
    EXPECT_EQ(names(), (QStringList{"ابراهیمی آرش", "احمدی رضا"}));
    named<DataGrid>(f.k, "classGrid")->setCurrentRow(1);
    EXPECT_EQ(names(), QStringList{"بهرامی مینا"});

    QTemporaryDir dir;
    int opened = 0;
    // Each way in gives the print step of the chosen pupil, class and year.
    const std::function<void()> ways[] = {
        [&] { print->click(); },
        [&] { emit pupils->itemDoubleClicked(pupils->currentItem(), 0); },
        [&] { QTest::keyClick(pupils, Qt::Key_Return); },
    };
    named<DataGrid>(f.k, "classGrid")->setCurrentRow(0);
    pupils->setCurrentItem(pupils->topLevelItem(1));
    for (const auto& way : ways) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<CardPrintDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            seen = true;
            EXPECT_EQ(d->scope().studentCode, 10);
            EXPECT_EQ(d->scope().yearCode, 402);
            EXPECT_EQ(d->scope().gradeId, 3);
            EXPECT_EQ(d->form(), carddesk::CardForm::Sarvinak);
            EXPECT_TRUE(named<QLabel>(d, "cardLabel")->text().contains("سال تحصیلی ۱۴۰۲-۱۴۰۳"))
                << named<QLabel>(d, "cardLabel")->text().toStdString();
            if (++opened == 1) {
                named<QCheckBox>(d, "duplicateBox")->setChecked(true);
                EXPECT_TRUE(d->writePdfTo(dir.filePath("card.pdf")).ok());
            }
            d->reject();
        });
        way();
        EXPECT_TRUE(seen);
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM DuplicateRegister WHERE StudentCode = 10 AND SchoolYear = 1402").toInt(), 1);
    EXPECT_TRUE(f.messages.isEmpty());

    // Form B's window preselects Form B; score entry shows no pupils.
    f.showIn(5);
    EXPECT_TRUE(print->isEnabled());
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<CardPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->form(), carddesk::CardForm::FormB);
        d->reject();
    });
    print->click();
    f.showIn(3);
    EXPECT_FALSE(pupils->isVisible());
}

// Cards are fitted to one page unless the box is cleared; one that still
// takes more pages is named once the preview is up.
TEST(ClassWindow, PrintFitsCardsAndNamesTheOnesThatDoNot)
{
    WindowFixture f;
    f.showIn(4);
    // A page made short in the designer holds only the shorter card.
    report::ReportTemplate shortPage = report::builtinTemplate("Reportsh");
    shortPage.page.height = 100;
    report::setReportTemplate("Reportsh", shortPage);
    execBound(
        "UPDATE TosifiScore SET Tosifi1 = ?, Tosifi2 = ? WHERE StudentCode = 10",
        {QString("در خواندن متن‌های درس پیشرفت خوبی داشته است. ").repeated(9),
         QString("در خواندن متن‌های درس پیشرفت خوبی داشته است. ").repeated(9)});
    f.clickClosingModals(f.k->findChild<QPushButton*>("confirmButton"));
    ASSERT_EQ(f.messages.size(), 1);
    EXPECT_EQ(f.messages[0].kind, MessageKind::Warning);
    EXPECT_TRUE(f.messages[0].text.contains("رضا احمدی (کد ۱۰، ۲ صفحه)")) << f.messages[0].text.toStdString();
    EXPECT_FALSE(f.messages[0].text.contains("مینا")) << f.messages[0].text.toStdString();

    // Cleared, the cards print as laid out, without a word.
    f.messages.clear();
    f.k->findChild<QCheckBox*>("onePageBox")->setChecked(false);
    f.clickClosingModals(f.k->findChild<QPushButton*>("confirmButton"));
    EXPECT_TRUE(f.messages.isEmpty());
    report::resetReportTemplate("Reportsh");
}

TEST(ClassWindow, ToolbarOpensTheOneWindowInItsMode)
{
    WindowFixture f;
    QStringList captions;
    QList<QWidget*> windows;
    auto closeLater = [&] {
        QTimer::singleShot(0, [&] {
            QWidget* m = QApplication::activeModalWidget();
            ASSERT_TRUE(m);
            windows << m;
            captions << m->findChild<QPushButton*>("confirmButton")->text();
            m->close();
        });
    };
    closeLater();
    f.w.openScoreEntry();
    closeLater();
    f.w.printSarvinak();
    EXPECT_EQ(captions, QStringList({"تایید", "چاپ"}));
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0], windows[1]);
    EXPECT_TRUE(qobject_cast<ClassWindow*>(windows[0]));
}

namespace {

// CPU time the calling thread has used, in milliseconds.
qint64 threadCpuMs()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto ticks = [](const FILETIME& t) { return (qint64(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) / 10000;
#else
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
#endif
}

// The longest wait between two turns of the event loop while it lives: a
// timer asks for a turn every 50 ms and notes how late each one comes, and
// how much CPU time the window's thread spent between two turns. The wait
// depends on what else the machine runs; the CPU time is the window's own
// work done without letting events through, which is what may not grow.
struct EventLoopGaps {
    QTimer timer;
    QElapsedTimer since, total;
    qint64 cpuAtTurn = threadCpuMs();
    qint64 longest = 0, longestEnd = 0;  // the wait, and when it ended (ms from the start)
    qint64 longestCpu = 0;               // the most CPU time between two turns

    EventLoopGaps()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 late = since.restart() - 50;
            if (late > longest) {
                longest = late;
                longestEnd = total.elapsed();
            }
            const qint64 cpu = threadCpuMs();
            longestCpu = std::max(longestCpu, cpu - cpuAtTurn);
            cpuAtTurn = cpu;
        });
        since.start();
        total.start();
        timer.start();
    }
    std::string said() const
    {
        return QString("longest wait %1 ms, ending %2 ms into %3 ms; most CPU between two turns %4 ms")
            .arg(longest)
            .arg(longestEnd)
            .arg(total.elapsed())
            .arg(longestCpu)
            .toStdString();
    }
};

// `pupils` pupils of grade 6 in classes of thirty, eleven courses each with
// three-sentence descriptions, one photo shared by all.
void fillGrade(int pupils)
{
    QImage img(300, 400, QImage::Format_RGB32);
    img.fill(QColor(120, 160, 200));
    QByteArray photo;
    QBuffer buf(&photo);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 85);
    const QString text =
        QString("در درس خود پیشرفت خوبی داشته و با دقت کار می‌کند. ")
            .repeated(3);
    const QString pupilsCte =
        QString("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ").arg(pupils - 1);
    execBound(pupilsCte + "INSERT INTO Students (StudentCode, FirstName, LastName, FatherName, NationalCode, status, "
                          "studentphoto) SELECT 100000 + i, 'علی', 'کیانی ' || i, 'حسن', 1000000 + i, 1, ? FROM n",
              {photo});
    mustExec(pupilsCte + "INSERT INTO ClassGroups (TimeYear, TimeDore, SchoolCode, ClassCode, ClassName, GradeId) "
                         "SELECT DISTINCT 402, 1, 94949494, 600 + i / 30, 'کلاس ' || (i / 30 + 1), 6 FROM n");
    execBound(pupilsCte + "INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, "
                          "StudentCode, Val1, Val2, Tosifi1, Tosifi2) SELECT 402, 1, 94949494, 6, 600 + i / 30, "
                          "c.CourseCode, 100000 + i, 1 + i % 4, 1 + c.CourseCode % 4, ?, ? FROM n, (SELECT CourseCode "
                          "FROM Courses WHERE GradeId = 6 ORDER BY CourseCode LIMIT 11) c",
              {text, text});
}

}  // namespace

// A grade's cards, fitted to a page each, built and then saved as PDF: the
// window's event loop turns throughout (the rows on a worker, the layout and
// the drawing a page at a time on the window's thread). SARVINAK_GAP_PUPILS
// sets the grade's size for a measurement by hand (6667: the largest grade of
// a school of 39,999). The check is on the window thread's CPU time between
// two turns, so a busy machine does not fail it; the waits are printed.
TEST(ClassWindow, LongPrintKeepsTheWindowAnswering)
{
    const int pupils =
        qEnvironmentVariableIsSet("SARVINAK_GAP_PUPILS") ? qEnvironmentVariableIntValue("SARVINAK_GAP_PUPILS") : 40;
    WindowFixture f;
    fillGrade(pupils);
    f.showIn(4);
    auto* grid = named<DataGrid>(f.k, "classGrid");
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->value(r, "GradeId").toInt() == 6)
            grid->setCurrentRow(r);
    named<QCheckBox>(f.k, "onePageBox")->setChecked(true);
    named<QCheckBox>(f.k, "wholeGradeBox")->setChecked(true);

    qint64 printGap = 0, pdfGap = 0;
    {
        EventLoopGaps gaps;
        f.clickClosingModals(named<QPushButton>(f.k, "confirmButton"));
        printGap = gaps.longestCpu;
        std::printf("%d pupils, cards built: %s\n", pupils, gaps.said().c_str());
    }
    ASSERT_TRUE(f.messages.isEmpty()) << f.messages[0].text.toStdString();
    ASSERT_EQ(f.k->dataset().rowCount(), pupils * 11);
    auto* preview = f.k->findChild<PreviewWindow*>();
    ASSERT_TRUE(preview);
    QTemporaryDir dir;
    {
        EventLoopGaps gaps;
        ASSERT_TRUE(preview->exportPdfTo(dir.filePath("grade.pdf")).ok());
        pdfGap = gaps.longestCpu;
        std::printf("%d pupils, PDF: %s\n", pupils, gaps.said().c_str());
    }
    EXPECT_LT(printGap, 500);
    EXPECT_LT(pdfGap, 500);
}
