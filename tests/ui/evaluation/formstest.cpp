/*
 * Drives the evaluation windows end to end as a user would. The main window opens the class
 * window, which opens a course or pupil chooser, which in turn opens the score entry form; the
 * sentence catalogue is reached from the main window or from score entry. These windows run modal
 * loops, so each test queues its steps with whenShown before the call that blocks, and the steps
 * click, type and pick inside the window once it is up. The Forms fixture gives every test a fresh
 * temporary database, a main window over it and a known set of catalogue sentences. Results are
 * checked through grids and labels and by querying TosifiScore and TosifiTbl directly, while
 * Messages or BoxPresser answer whatever the windows say or ask.
 */
#include "core/evaluation/evaltestdata.h"
#include "core/evaluation/scoresheet.h"
#include "ui/evaluation/evaluationforms.h"
#include "ui/evaluation/evaluationwindows.h"
#include "ui/shell/mainwindow.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/messages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Records messages; questions get `answer`.
struct Messages {
    QStringList texts;
    bool answer = false;
    // Installs the sink for the object's lifetime. Every message text is kept, and each question
    // returns the current answer, which tests set just before the action that asks.
    Messages()
    {
        setMessageSink([this](MessageKind, const QString& t) {
            texts << t;
            return answer;
        });
    }
    // Removing the sink on destruction means messages raised afterwards are no longer recorded
    // here.
    ~Messages() { setMessageSink(nullptr); }
    bool saw(const QString& part) const
    {
        for (const QString& t : texts)
            if (t.contains(part))
                return true;
        return false;
    }
};

// Runs `step` inside the modal loop of the window named `name` once it is up.
void whenShown(const QString& name, std::function<void(QWidget*)> step)
{
    // The timer is parented to the application because whenShown returns at once. The modal loop
    // it waits for only starts with the caller's next, blocking call.
    auto* timer = new QTimer(QCoreApplication::instance());
    // The tick count is held by a shared pointer because the lambda is not mutable yet must count
    // its polls across calls.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, name, step]() {
        QWidget* w = QApplication::activeModalWidget();
        // The step runs only when the window on top has the wanted name and is visible. A step
        // meant for a nested window therefore never runs in its parent.
        if (w && w->objectName() == name && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            step(w);
        } else if (++*ticks > 1000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "window " << name.toStdString() << " did not open";
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
        }
    });
    timer->start(5);
}

template <class T> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    // A missing child is reported as a test failure that names it; the caller still receives null.
    EXPECT_TRUE(c) << name;
    return c;
}

QPushButton* button(QWidget* w, const char* name) { return child<QPushButton>(w, name); }
// Each of these windows has one grid of its own (named for what it lists);
// the windows it opens are its children and have theirs.
DataGrid* grid(QWidget* w)
{
    QList<DataGrid*> own;
    // findChildren searches every descendant, including the child windows with grids of their own,
    // so only grids whose window is w itself are kept.
    for (DataGrid* g : w->findChildren<DataGrid*>())
        if (g->window() == w)
            own << g;
    EXPECT_EQ(own.size(), 1) << qPrintable(w->objectName());
    return own.value(0);
}

QStringList visibleTitles(DataGrid* g)
{
    QStringList out;
    QAbstractItemModel* m = g->view()->model();
    // Hidden columns are skipped, so the list matches the headers the user sees, in column order.
    for (int c = 0; c < m->columnCount(); ++c)
        if (!g->view()->isColumnHidden(c))
            out << m->headerData(c, Qt::Horizontal).toString();
    return out;
}

QStringList columnValues(DataGrid* g, const QString& field)
{
    QStringList out;
    for (int r = 0; r < g->view()->model()->rowCount(); ++r)
        out << g->view()->model()->index(r, g->columnOf(field)).data().toString();
    return out;
}

// Types into the grid cell as the user does: the key opens the editor.
void typeLevel(DataGrid* g, int row, const QString& text)
{
    QTableView* v = g->view();
    // Making the Val cell current and calling edit opens its line editor in the viewport. The
    // editor is cleared so that the typed text replaces the old value rather than adding to it.
    v->setCurrentIndex(v->model()->index(row, g->columnOf("Val")));
    v->edit(v->currentIndex());
    auto* editor = v->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->clear();
    typeText(editor, text);
    // Return commits the editor. Two event passes let work posted while the commit is handled run
    // before the caller checks the grid.
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

QStringList items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Opens the box as a click does and picks entry `index`.
void pick(QComboBox* box, int index)
{
    // Opening and closing the popup first gives the box what a real click gives it.
    // setCurrentIndex alone emits no activated signal, so the signal is emitted by hand, as a
    // user's choice would emit it.
    box->showPopup();
    box->hidePopup();
    ASSERT_LT(index, box->count());
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// A NULL result shows as "-". The query runs twice, once for the null check and once for the
// value.
QString cell(const QString& sql) { return scalar(sql).isNull() ? QString("-") : scalar(sql).toString(); }

void saveShot(QWidget* w, const QString& name, QWidget* popup = nullptr)
{
    // Screenshots are written only when SARVINAK_SHOTS names a directory; otherwise this returns
    // without grabbing anything.
    const QString dir = qEnvironmentVariable("SARVINAK_SHOTS");
    if (dir.isEmpty())
        return;
    QPixmap pm = w->grab();
    // A popup is a separate top-level window and is missing from w's grab. It is painted on at its
    // own position, mapped from global coordinates into w's.
    if (popup) {
        QPainter p(&pm);
        p.drawPixmap(w->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
    }
    pm.save(QDir(dir).filePath(name + ".png"));
}

// The semicolon and single quotes make this sentence exercise quoting on its way into and out of
// SQL. SetUp doubles the quotes to write it as a literal.
const QString kLevel2 = "ساده می‌خواند; 'گاهی' درنگ دارد.";

class Forms : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(t.ok()) << t.error().toStdString();
        // The main window works over the database in the temporary file. seedEvaluationClass then
        // adds the class data the tests read and change.
        w = std::make_unique<MainWindow>(appcore::startDatabase(t.path()));
        seedEvaluationClass();
        // The catalogue sentences for grade 2, courses 201 and 203, are replaced by a known set.
        // Course 201 gets one sentence for each val from 1 to 4; course 203 gets only a val 4
        // sentence.
        mustExec("DELETE FROM TosifiTbl WHERE Gradeid = 2 AND CourseCode IN (201, 203)");
        mustExec(
            "INSERT INTO TosifiTbl (radif, Gradeid, CourseCode, val, Tosifi) VALUES (20001, 2, 201, 1, 'نیاز به کمک دارد.'), (20003, 2, 201, 3, 'خوب می‌خواند.'), (20004, 2, 201, 4, 'روان و درست می‌خواند.'), (20005, 2, 203, 4, 'حساب را خوب می‌داند.')");
        mustExec(
            QString("INSERT INTO TosifiTbl (radif, Gradeid, CourseCode, val, Tosifi) VALUES (20002, 2, 201, 2, '%1')")
                .arg(QString(kLevel2).replace("'", "''")));
        // The year box is given 1401, while the score rows the tests query carry TimeYear 401, or
        // 400 for the year before.
        named<QSpinBox>(w.get(), "yearBox")->setValue(1401);
    }

    // What the class window hands on for class "دوم - الف" in score entry.
    HandOver entryHandOver(const SelectedClass& c = SelectedClass{"2", "7", "دوم", "دوم - الف"})
    {
        // Starts from the main window's own hand-over and changes only the mode and the class. By
        // default that is the class the queries call ClassCode 7.
        HandOver h = w->handOver();
        h.formselected = FormMode::ScoreEntry;
        h.selectedstr = c;
        return h;
    }

    // A score-entry form over the pick, shown without the chooser.
    std::unique_ptr<ScoreEntryWindow> openEntry(bool group, const QStringList& pick)
    {
        // byCourse sets what the form lists. True lists the pupils for one course, with pick
        // holding the course code and name. False lists the courses of one pupil, with pick
        // holding the pupil's code, first name and last name.
        auto f = std::make_unique<ScoreEntryWindow>(w.get());
        HandOver h = entryHandOver();
        h.byCourse = group;
        h.selectedstr2 = pick;
        f->setHandOver(h);
        // The form is shown rather than executed, so the test keeps control and drives the form
        // directly.
        f->show();
        return f;
    }

    // Members are destroyed in reverse order, so the main window goes first while the message sink
    // and the database are still there.
    TempDb t;
    Messages msgs;
    std::unique_ptr<MainWindow> w;
};

}  // namespace

TEST_F(Forms, ByCourseFromTheClassWindowToASavedLevelAndDescription)
{
    bool entered = false;
    // The steps nest. Each whenShown is queued before the click that opens its window, because
    // that click blocks in the new window's modal loop until the step closes it.
    whenShown("classWindow", [&](QWidget* kelas) {
        EXPECT_TRUE(child<QRadioButton>(kelas, "byCourseButton")->isChecked());
        whenShown("entryPicker", [&](QWidget* chooser) {
            EXPECT_EQ(chooser->windowTitle(), QString("انتخاب درس برای ورود نمرات"));
            EXPECT_EQ(visibleTitles(grid(chooser)), QStringList({"کد درس", "نام درس"}));
            EXPECT_EQ(columnValues(grid(chooser), "CourseCode"), QStringList({"201", "203"}));
            saveShot(chooser, "chooser");
            whenShown("scoreEntryWindow", [&](QWidget* f) {
                entered = true;
                auto* g = grid(f);
                EXPECT_EQ(child<QLabel>(f, "titleLabel")->text(), QString("دوم - الف - فارسی"));
                EXPECT_EQ(
                    child<QLabel>(f, "legend")->text(),
                    QString(
                        "سطح‌ها:  ۱ = خیلی خوب   |   ۲ = خوب   |   ۳ = قابل قبول   |   ۴ = نیاز به تلاش بیشتر"));
                EXPECT_EQ(visibleTitles(g), QStringList({"کد دانش\u200cآموز", "نام", "نام خانوادگی", "نمره"}));
                EXPECT_EQ(columnValues(g, "LastName"), QStringList({"احمدی", "بهرامی", "کریمی"}));
                // Level of the first pupil, Enter, and on to the next.
                typeLevel(g, 0, "2");
                EXPECT_EQ(g->currentRow(), 1);
                // Second pupil (level 3 "قابل قبول"): a sentence of the same meaning, then typing.
                auto* t1 = child<QComboBox>(f, "sentence1");
                t1->showPopup();
                t1->hidePopup();
                // The second pupil already has level 3. A typed level L offers the catalogue
                // sentences with val 5 − L, so level 3 offers the val 2 sentence kLevel2, after an
                // empty first entry.
                EXPECT_EQ(items(t1), QStringList({"", kLevel2}));
                pick(t1, 1);
                auto* memo = child<QPlainTextEdit>(f, "descriptionEdit");
                typeText(memo, " آفرین");
                // Saving before cancelling leaves nothing unsaved, so closing asks no question and
                // the chooser's note stays empty.
                button(f, "saveButton")->click();
                button(f, "cancelButton")->click();
            });
            button(chooser, "confirmButton")->click();
            // pick() returns the confirmed course code and the name as stored. That name uses
            // Arabic letter forms, while the form's title shows the Persian ones.
            EXPECT_EQ(static_cast<EntryPicker*>(chooser)->pick(), QStringList({"201", "فارسي"}));
            auto* note = child<QLabel>(chooser, "saveNote");
            EXPECT_TRUE(note->text().isEmpty()) << "saved before closing: nothing to say";
            // The chooser stays for the next course; a level left unsaved is
            // saved on closing when the user says yes, and the chooser says so.
            grid(chooser)->setCurrentRow(1);
            whenShown("scoreEntryWindow", [&](QWidget* f) {
                EXPECT_EQ(child<QLabel>(f, "titleLabel")->text(), QString("دوم - الف - ریاضی"));
                EXPECT_EQ(columnValues(grid(f), "CourseCode"), QStringList({"203", "203", "203"}));
                typeLevel(grid(f), 0, "3");
                // Answering yes to the unsaved-work question saves level 3 as the form closes.
                // That question is the one message recorded, and it is cleared so the final check
                // sees none.
                msgs.answer = true;
                button(f, "cancelButton")->click();
                EXPECT_EQ(msgs.texts.size(), 1);
                msgs.texts.clear();
            });
            button(chooser, "confirmButton")->click();
            EXPECT_EQ(note->text(), QString("نمره‌ها و توصیف‌ها ثبت شدند."));
            button(chooser, "cancelButton")->click();
        });
        button(kelas, "confirmButton")->click();
        button(kelas, "cancelButton")->click();
    });
    w->openScoreEntry();
    EXPECT_TRUE(entered);
    // The class window hands back the class it was opened with.
    EXPECT_EQ(w->handOver().selectedstr, (SelectedClass{"2", "7", "دوم", "دوم - الف"}));
    EXPECT_EQ(cell("SELECT Val1 FROM TosifiScore WHERE TimeYear = 401 AND ClassCode = 7 AND CourseCode = 201"
                   " AND StudentCode = 1002"),
              QString("2"));
    // Pupil 1003's description already held "الف". The picked sentence went on a new line, and the
    // typed text followed it on the same line.
    EXPECT_EQ(cell("SELECT Tosifi1 FROM TosifiScore WHERE TimeYear = 401 AND ClassCode = 7 AND CourseCode = 201"
                   " AND StudentCode = 1003"),
              "الف\n" + kLevel2 + " آفرین");
    EXPECT_EQ(cell("SELECT Val1 FROM TosifiScore WHERE TimeYear = 401 AND ClassCode = 7 AND CourseCode = 203"
                   " AND StudentCode = 1002"),
              QString("3"));
    EXPECT_TRUE(msgs.texts.isEmpty()) << msgs.texts.join(" | ").toStdString();
}

TEST_F(Forms, ByPupilFromTheClassWindowToASavedLevelAndDescription)
{
    bool entered = false;
    whenShown("classWindow", [&](QWidget* kelas) {
        // In pupil mode the chooser lists pupils, and the form lists the chosen pupil's courses.
        child<QRadioButton>(kelas, "byPupilButton")->setChecked(true);
        whenShown("entryPicker", [&](QWidget* chooser) {
            EXPECT_EQ(chooser->windowTitle(), QString("انتخاب دانش آموز برای ورود نمرات"));
            auto* g = grid(chooser);
            EXPECT_EQ(visibleTitles(g), QStringList({"کد دانش\u200cآموز", "نام", "نام خانوادگی"}));
            EXPECT_EQ(columnValues(g, "StudentCode"), QStringList({"1002", "1003", "1001"}));
            // Row 2 is pupil 1001. The form step runs once Enter in the search box confirms that
            // pupil.
            g->setCurrentRow(2);
            whenShown("scoreEntryWindow", [&](QWidget* f) {
                entered = true;
                auto* g = grid(f);
                EXPECT_EQ(child<QLabel>(f, "titleLabel")->text(), QString("دوم - الف - ۱۰۰۱ علی کریمی"));
                EXPECT_EQ(visibleTitles(g), QStringList({"کد درس", "نام درس", "نمره"}));
                EXPECT_EQ(columnValues(g, "CourseCode"), QStringList({"201", "203"}));
                typeLevel(g, 1, "1");
                auto* memo = child<QPlainTextEdit>(f, "descriptionEdit");
                typeText(memo, " جمع و تفریق را می‌داند");
                g->setCurrentRow(0);  // leaving the row keeps its description
                button(f, "saveButton")->click();
                button(f, "cancelButton")->click();
            });
            // Enter in the search box takes the row it leaves.
            typeText(child<QLineEdit>(g, "searchpanel"), "کریمی");
            EXPECT_EQ(g->rowCount(), 1);
            QTest::keyClick(child<QLineEdit>(g, "searchpanel"), Qt::Key_Return);
            EXPECT_EQ(static_cast<EntryPicker*>(chooser)->pick(), QStringList({"1001", "علی", "کریمی"}));
            button(chooser, "cancelButton")->click();
        });
        button(kelas, "confirmButton")->click();
        button(kelas, "cancelButton")->click();
    });
    w->openScoreEntry();
    EXPECT_TRUE(entered);
    // The typed text is appended to the description already stored for course 203, and level 1 is
    // saved with it. Course 201 was only selected, not edited, and keeps its stored values.
    EXPECT_EQ(cell("SELECT Val1 || ' ' || Tosifi1 FROM TosifiScore WHERE TimeYear = 401 AND ClassCode = 7"
                   " AND CourseCode = 203 AND StudentCode = 1001"),
              QString("1 ریاضی جمع و تفریق را می‌داند"));
    EXPECT_EQ(cell("SELECT Val1 || ' ' || Tosifi1 FROM TosifiScore WHERE TimeYear = 401 AND ClassCode = 7"
                   " AND CourseCode = 201 AND StudentCode = 1001"),
              QString("1 خواندن خوب"));
}

TEST_F(Forms, ChooserWithAnEmptyListCannotConfirm)
{
    QPointer<QDialog> kept;  // as the class window keeps its chooser
    whenShown("entryPicker", [&](QWidget* chooser) {
        EXPECT_EQ(grid(chooser)->rowCount(), 0);
        EXPECT_FALSE(button(chooser, "confirmButton")->isEnabled());
        button(chooser, "cancelButton")->click();
    });
    // Class 9 has no rows to choose from, so confirm stays disabled and only cancel leaves. The
    // same call for class 7 then lists two rows and enables confirm.
    showEntryPicker(kept, w.get(), entryHandOver(SelectedClass{"2", "9", "دوم", "دوم - ب"}));
    whenShown("entryPicker", [&](QWidget* chooser) {
        EXPECT_EQ(grid(chooser)->rowCount(), 2);
        EXPECT_TRUE(button(chooser, "confirmButton")->isEnabled());
        button(chooser, "cancelButton")->click();
    });
    showEntryPicker(kept, w.get(), entryHandOver());
}

TEST_F(Forms, TurnSwitchAndLeavingAskBeforeUnsavedWorkIsLost)
{
    auto f = openEntry(true, {"201", "فارسي"});
    auto* g = grid(f.get());
    // Val1, Val2 and Val3 hold the first, second and summer turns, and a NULL turn shows as "-".
    // So "-1-" means only the second turn is set.
    const QString val = "SELECT ifnull(Val1, '-') || ifnull(Val2, '-') || ifnull(Val3, '-') FROM TosifiScore"
                        " WHERE TimeYear = 401 AND ClassCode = 7 AND CourseCode = 201 AND StudentCode = ";

    typeLevel(g, 0, "4");
    msgs.answer = false;  // switch, dropping the typed level
    // The unsaved level triggers one question. Answering no drops the level and loads turn 2,
    // where only the third row, pupil 1001, has a value, 2.
    child<QRadioButton>(f.get(), "secondTurnButton")->click();
    EXPECT_EQ(msgs.texts.size(), 1);
    EXPECT_EQ(f->loadedTurn(), 2);
    EXPECT_EQ(columnValues(g, "Val"), QStringList({"", "", "2"}));
    EXPECT_EQ(cell(val + "1002"), QString("---"));

    typeLevel(g, 0, "1");
    msgs.answer = true;  // switch, saving first into the turn it was typed for
    child<QRadioButton>(f.get(), "summerTurnButton")->click();
    EXPECT_EQ(cell(val + "1002"), QString("-1-"));
    // The summer turn shows only pupil 1003's stored 4. The level just saved belongs to turn 2 and
    // does not appear here.
    EXPECT_EQ(columnValues(g, "Val"), QStringList({"", "4", ""}));

    // The summer turn writes only its own columns.
    typeLevel(g, 2, "3");
    button(f.get(), "saveButton")->click();
    // Pupil 1001 had 1 and 2 in the first two turns and now has 3 for summer. Pupil 1003's "3-4"
    // shows that the save left its empty second turn alone.
    EXPECT_EQ(cell(val + "1001"), QString("123"));
    EXPECT_EQ(cell(val + "1003"), QString("3-4"));
    // Descriptions follow the turns too: Tosifi1 and Tosifi2 of pupil 1001 keep their stored text.
    EXPECT_EQ(cell("SELECT Tosifi1 || Tosifi2 FROM TosifiScore WHERE TimeYear = 401 AND ClassCode = 7"
                   " AND CourseCode = 201 AND StudentCode = 1001"),
              QString("خواندن خوبدوم"));
    // Rows of year 400 belong to another year and are left exactly as they were.
    EXPECT_EQ(cell("SELECT Val1 || Tosifi1 FROM TosifiScore WHERE TimeYear = 400 AND StudentCode = 1001"),
              QString("4سال پیش"));

    // Nothing new: no question on leaving; then leaving with a new description saves it.
    msgs.texts.clear();
    button(f.get(), "cancelButton")->click();
    EXPECT_TRUE(msgs.texts.isEmpty());
    f->show();
    EXPECT_TRUE(child<QRadioButton>(f.get(), "summerTurnButton")->isChecked());  // the turn carries over
    typeText(child<QPlainTextEdit>(f.get(), "descriptionEdit"), "تابستان خوب بود");
    // msgs.answer is still true from the turn switch. The question on leaving is answered yes, and
    // the description goes to Tosifi3, the summer turn's column.
    button(f.get(), "cancelButton")->click();
    EXPECT_EQ(msgs.texts.size(), 1);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(cell("SELECT Tosifi3 FROM TosifiScore WHERE TimeYear = 401 AND ClassCode = 7 AND CourseCode = 201"
                   " AND StudentCode = 1002"),
              QString("تابستان خوب بود"));
}

TEST_F(Forms, LevelsOutsideOneToFourAreRefusedAndTheCellKeepsItsValue)
{
    auto f = openEntry(true, {"201", "فارسي"});
    // Every case types into row 0 in turn, so a refused entry shows the value left by the case
    // before it: "7" leaves 3, and "خوب" leaves the empty value that "" set. Persian digits are
    // accepted and shown as Latin ones, clearing is silent, and anything outside 1 to 4 warns.
    const struct {
        QString typed;
        QString shown;
        bool warned;
    } cases[] = {
        {"3", "3", false}, {"7", "3", true}, {"۲", "2", false}, {"", "", false},
        {"خوب", "", true}, {"0", "", true},  {"5", "", true},   {"4", "4", false},
    };
    for (const auto& c : cases) {
        msgs.texts.clear();
        typeLevel(grid(f.get()), 0, c.typed);
        EXPECT_EQ(columnValues(grid(f.get()), "Val").value(0), c.shown) << c.typed.toStdString();
        EXPECT_EQ(!msgs.texts.isEmpty(), c.warned) << c.typed.toStdString();
    }
    button(f.get(), "saveButton")->click();
    EXPECT_EQ(cell("SELECT Val1 FROM TosifiScore WHERE TimeYear = 401 AND ClassCode = 7 AND CourseCode = 201"
                   " AND StudentCode = 1002"),
              QString("4"));
    // Any question raised on closing is answered no.
    msgs.answer = false;
    f->close();
}

// Presses a button of every message box that opens, from a timer, as the
// user would: "بله" for questions, "تایید" otherwise.
struct BoxPresser {
    QStringList texts;
    QTimer timer;
    BoxPresser()
    {
        // Removing the sink lets messages appear as real QMessageBox dialogs. The timer answers
        // them from inside their modal loops every 20 ms.
        setMessageSink(nullptr);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Without the isolation marks the box puts around Latin runs.
            texts << box->text().remove(QRegularExpression("[\u2066-\u2069]"));
            // Questions have a Yes button, and other boxes only an Ok button; whichever exists is
            // clicked.
            QAbstractButton* b =
                box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes) : box->button(QMessageBox::Ok);
            QTest::mouseClick(b, Qt::LeftButton);
        });
        timer.start(20);
    }
};

TEST_F(Forms, RefusedLevelShownByARealBoxAfterTheCellIsCommitted)
{
    // These are four ways to end an edit holding "a" in row 1. Each must give exactly one box,
    // keep the window open and the old value, and reopen the editor with the refused text.
    const struct {
        const char* how;
        std::function<void(ScoreEntryWindow*, QLineEdit*)> end;
    } ends[] = {
        {"Enter", [](ScoreEntryWindow*, QLineEdit* e) { QTest::keyClick(e, Qt::Key_Return); }},
        {"Tab", [](ScoreEntryWindow*, QLineEdit* e) { QTest::keyClick(e, Qt::Key_Tab); }},
        {"click into another row",
         [](ScoreEntryWindow* f, QLineEdit*) {
             QTableView* v = grid(f)->view();
             const QModelIndex other = v->model()->index(2, grid(f)->columnOf("LastName"));
             QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(other).center());
         }},
        {"closing the window", [](ScoreEntryWindow* f, QLineEdit*) { f->close(); }},
    };
    for (const auto& c : ends) {
        SCOPED_TRACE(c.how);
        auto f = openEntry(true, {"201", "فارسي"});
        BoxPresser boxes;
        typeLevel(grid(f.get()), 0, "2");
        QTableView* v = grid(f.get())->view();
        // This is row 1's value before editing, which the refused "a" must not replace.
        const QString old = columnValues(grid(f.get()), "Val").value(1);
        const QModelIndex at = v->model()->index(1, grid(f.get())->columnOf("Val"));
        v->setCurrentIndex(at);
        v->edit(at);
        auto* editor = qobject_cast<QLineEdit*>(v->indexWidget(at));
        ASSERT_TRUE(editor);
        typeText(editor, "a");
        c.end(f.get(), editor);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
        // Waiting three more presser ticks makes sure a second box, had one opened, would be
        // counted.
        QTest::qWait(60);
        EXPECT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts.value(0).contains("«a»"));
        // Still open, the old value kept, the typed text back in the cell's editor.
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(columnValues(grid(f.get()), "Val").mid(0, 2), QStringList({"2", old}));
        EXPECT_EQ(grid(f.get())->currentRow(), 1);
        auto* again = qobject_cast<QLineEdit*>(v->indexWidget(v->currentIndex()));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->text(), QString("a"));

        // Corrected and closed: the question is answered "بله" and both levels are saved.
        again->setText("3");
        QTest::keyClick(again, Qt::Key_Return);
        QTest::qWait(30);
        f->close();
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(cell("SELECT group_concat(Val1, ',') FROM (SELECT Val1 FROM TosifiScore WHERE TimeYear = 401"
                       " AND ClassCode = 7 AND CourseCode = 201 AND StudentCode IN (1002, 1003) ORDER BY StudentCode)"),
                  QString("2,3"));
    }
}

// «ثبت نمرات» pressed while a refused level is open: the other rows are saved,
// the box says the refused value was not, and the cell waits for correcting.
TEST_F(Forms, SaveWithARefusedLevelSavesTheRestAndSaysSo)
{
    auto f = openEntry(true, {"201", "فارسي"});
    EXPECT_TRUE(named<QLabel>(f.get(), "titleLabel")->text().contains("فارسی")) << "Persian letter forms";
    // This is pupil 1003's first-turn level before the test, or "-" when empty. The refused cell
    // must leave it unchanged.
    const QString before = cell("SELECT ifnull(Val1, '-') FROM TosifiScore WHERE TimeYear = 401 AND ClassCode = 7"
                                " AND CourseCode = 201 AND StudentCode = 1003");
    BoxPresser boxes;
    typeLevel(grid(f.get()), 0, "2");
    QTableView* v = grid(f.get())->view();
    const QModelIndex at = v->model()->index(1, grid(f.get())->columnOf("Val"));
    v->setCurrentIndex(at);
    v->edit(at);
    auto* editor = qobject_cast<QLineEdit*>(v->indexWidget(at));
    ASSERT_TRUE(editor);
    typeText(editor, "a");
    button(f.get(), "saveButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
    EXPECT_TRUE(boxes.texts.value(0).contains("«a»"));
    EXPECT_TRUE(boxes.texts.value(0).contains("این مقدار ثبت نشد")) << boxes.texts.value(0).toStdString();
    const QString saved =
        "SELECT group_concat(ifnull(Val1, '-'), ',') FROM (SELECT Val1 FROM TosifiScore WHERE TimeYear = 401"
        " AND ClassCode = 7 AND CourseCode = 201 AND StudentCode IN (1002, 1003) ORDER BY StudentCode)";
    // Row 0's 2 is saved, next to row 1's unchanged value.
    EXPECT_EQ(cell(saved), "2," + before);
    EXPECT_EQ(named<QLabel>(f.get(), "saveNote")->text(),
              QString("نمره‌ها جز یک خانه نادرست ثبت شدند."));
    auto* again = qobject_cast<QLineEdit*>(v->indexWidget(v->currentIndex()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(), QString("a"));

    again->setText("4");
    button(f.get(), "saveButton")->click();
    EXPECT_EQ(cell(saved), QString("2,4"));
    EXPECT_EQ(named<QLabel>(f.get(), "saveNote")->text(),
              QString("نمره‌ها و توصیف‌ها ثبت شدند."));
    // There is still only one box, because the second save had nothing refused.
    EXPECT_EQ(boxes.texts.size(), 1);
    f->close();
}

TEST_F(Forms, SentenceBoxesFollowTheRowCourseAndLevel)
{
    // An extra score row for course 101 makes pupil 1001 list three courses, with 101 first.
    mustExec("INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, StudentCode)"
             " VALUES (401, 1, 94949494, 2, 7, 101, 1001)");
    auto f = openEntry(false, {"1001", "علی", "کریمی"});
    auto* g = grid(f.get());
    ASSERT_EQ(columnValues(g, "CourseCode"), QStringList({"101", "201", "203"}));
    const struct {
        int row;
        int boxes;
    } limits[] = {{0, 3}, {1, 2}, {2, 4}};
    for (const auto& c : limits) {
        g->setCurrentRow(c.row);
        QList<bool> enabled;
        for (QComboBox* b : {child<SentenceBox>(f.get(), "sentence1"), child<SentenceBox>(f.get(), "sentence2"),
                             child<SentenceBox>(f.get(), "sentence3"), child<SentenceBox>(f.get(), "sentence4")})
            enabled << b->isEnabled();
        EXPECT_EQ(enabled.count(true), c.boxes) << c.row;
        EXPECT_TRUE(enabled.at(0) && enabled.at(c.boxes - 1));
    }

    // Course 201, row 1: the list follows the level typed a moment ago.
    const struct {
        QString level;
        QStringList offered;
    } levels[] = {
        {"1", {"", "روان و درست می‌خواند."}},
        {"2", {"", "خوب می‌خواند."}},
        {"3", {"", kLevel2}},
        {"4", {"", "نیاز به کمک دارد."}},
        {"",
         {"", "نیاز به کمک دارد.", kLevel2, "خوب می‌خواند.", "روان و درست می‌خواند."}},
        {"9",
         {"", "نیاز به کمک دارد.", kLevel2, "خوب می‌خواند.", "روان و درست می‌خواند."}},
    };
    for (const auto& c : levels) {
        msgs.texts.clear();
        // Return inside typeLevel moves the grid down a row, so row 1 is made current again for
        // course 201's boxes.
        typeLevel(g, 1, c.level);
        g->setCurrentRow(1);
        child<SentenceBox>(f.get(), "sentence2")->showPopup();
        EXPECT_EQ(items(child<SentenceBox>(f.get(), "sentence2")), c.offered) << c.level.toStdString();
        EXPECT_EQ(child<SentenceBox>(f.get(), "sentence2")->itemData(0).toString(), QString("9999"));
        child<SentenceBox>(f.get(), "sentence2")->hidePopup();
    }
    EXPECT_EQ(f->currentCourse(), QString("201"));

    // Picking appends a line each time, in the order picked; refills append nothing.
    child<QPlainTextEdit>(f.get(), "descriptionEdit")->setPlainText("آغاز");
    // After the last level, "9", the boxes offer all five entries, so index 2 is kLevel2 and index
    // 1 is the val 1 sentence.
    pick(child<SentenceBox>(f.get(), "sentence2"), 2);
    pick(child<SentenceBox>(f.get(), "sentence1"), 2);
    pick(child<SentenceBox>(f.get(), "sentence1"), 0);
    pick(child<SentenceBox>(f.get(), "sentence1"), 1);
    // Each pick adds a line at the end. Entry 0 adds an empty line, which gives the "\n\n" before
    // the last sentence, and refilling the boxes adds nothing.
    f->fillSentenceBoxes();
    EXPECT_EQ(child<QPlainTextEdit>(f.get(), "descriptionEdit")->toPlainText(),
              "آغاز\n" + kLevel2 + "\n" + kLevel2 + "\n\nنیاز به کمک دارد.");
    // The closed box takes no typing or stepping.
    const QString before = child<QPlainTextEdit>(f.get(), "descriptionEdit")->toPlainText();
    typeText(child<SentenceBox>(f.get(), "sentence1"), "ab");
    EXPECT_EQ(child<QPlainTextEdit>(f.get(), "descriptionEdit")->toPlainText(), before);

    // The description holds 500 characters; a sentence that does not fit is refused.
    child<QPlainTextEdit>(f.get(), "descriptionEdit")->setPlainText(QString(520, QChar(0x0628)));
    EXPECT_EQ(child<QPlainTextEdit>(f.get(), "descriptionEdit")->toPlainText().size(), 500);
    EXPECT_EQ(child<QLabel>(f.get(), "remainingLabel")->text(), QString("۰ نویسه دیگر جا دارد"));
    msgs.texts.clear();
    // Picking a sentence with no room left warns once and leaves the text at 500 characters.
    pick(child<SentenceBox>(f.get(), "sentence1"), 1);
    EXPECT_EQ(msgs.texts.size(), 1);
    EXPECT_EQ(child<QPlainTextEdit>(f.get(), "descriptionEdit")->toPlainText().size(), 500);
    msgs.answer = false;
    f->close();
}

TEST_F(Forms, EnterMovesDownTheGrid)
{
    auto f = openEntry(true, {"201", "فارسي"});
    QTableView* v = grid(f.get())->view();
    v->setCurrentIndex(v->model()->index(0, grid(f.get())->columnOf("Val")));
    // Return and Enter both move down a row. On the last of the three rows they neither move past
    // it nor close the form.
    QTest::keyClick(v, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid(f.get())->currentRow(), 1);
    QTest::keyClick(v, Qt::Key_Enter);
    QTest::keyClick(v, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid(f.get())->currentRow(), 2);  // stays on the last row
    EXPECT_TRUE(f->isVisible());

    // Tab and Shift+Tab stay in the level column, typing or not.
    const int level = grid(f.get())->columnOf("Val");
    v->setCurrentIndex(v->model()->index(0, level));
    QTest::keyClick(v, Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(v->currentIndex().row(), 1);
    EXPECT_EQ(v->currentIndex().column(), level);
    v->edit(v->currentIndex());
    auto* editor = qobject_cast<QLineEdit*>(v->indexWidget(v->currentIndex()));
    ASSERT_TRUE(editor);
    editor->clear();
    typeText(editor, "3");
    // Tab commits the typed 3 and moves down in the same column, as Enter does; Shift+Tab then
    // moves back up.
    QTest::keyClick(editor, Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(columnValues(grid(f.get()), "Val").value(1), QString("3"));
    EXPECT_EQ(v->currentIndex().row(), 2);
    EXPECT_EQ(v->currentIndex().column(), level);
    QTest::keyClick(v, Qt::Key_Backtab, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(v->currentIndex().row(), 1);
    EXPECT_EQ(v->currentIndex().column(), level);
    msgs.answer = false;
}

TEST_F(Forms, EmptyGridSavesNothingAndOpensAnEmptyCatalogue)
{
    // This snapshot of every level and description is compared after saving the empty grid.
    const QString before = cell("SELECT group_concat(ifnull(Val1,'-') || ifnull(Tosifi1,'-')) FROM TosifiScore");
    auto f = openEntry(true, {"299", "ناموجود"});
    // Course 299 lists no rows here, so the grid is empty and the sentence boxes are disabled.
    EXPECT_EQ(grid(f.get())->rowCount(), 0);
    EXPECT_FALSE(child<SentenceBox>(f.get(), "sentence1")->isEnabled());
    button(f.get(), "saveButton")->click();
    EXPECT_EQ(cell("SELECT group_concat(ifnull(Val1,'-') || ifnull(Tosifi1,'-')) FROM TosifiScore"), before);
    bool opened = false;
    whenShown("sentenceCatalogue", [&](QWidget* ed) {
        opened = true;
        EXPECT_EQ(child<QLineEdit>(ed, "coursecode")->text(), QString());
        EXPECT_EQ(child<QComboBox>(ed, "gradeid")->currentText(), QString("دوم"));
        EXPECT_EQ(grid(ed)->rowCount(), 0);
        button(ed, "cancelButton")->click();
    });
    // Opened from score entry, the catalogue takes the class's grade, دوم. With no course, the
    // course field and the list stay empty.
    button(f.get(), "addSentencesButton")->click();
    EXPECT_TRUE(opened);
    f->close();
}

TEST_F(Forms, SentenceAddedFromScoreEntryIsOfferedAtOnce)
{
    auto f = openEntry(true, {"203", "رياضي"});
    // The sentence added below is expected to get radif top + 1.
    const int top = scalar("SELECT max(radif) FROM TosifiTbl").toInt();
    whenShown("sentenceCatalogue", [&](QWidget* ed) {
        auto* g = grid(ed);
        EXPECT_EQ(child<QComboBox>(ed, "gradeid")->currentText(), QString("دوم"));
        // The course code is shown in Persian digits, as the level legend is.
        EXPECT_EQ(child<QLineEdit>(ed, "coursecode")->text(), QString("۲۰۳"));
        EXPECT_EQ(child<QLineEdit>(ed, "coursename")->text(), QString("ریاضی"));
        EXPECT_EQ(columnValues(g, "Tosifi"), QStringList({"حساب را خوب می‌داند."}));
        EXPECT_EQ(visibleTitles(g), QStringList({"پایه", "کد درس", "نام درس", "وضعیت", "توصیف"}));
        saveShot(ed, "catalogue");
        // "افزودن" clears the preset; the course comes back through the picker.
        button(ed, "addButton")->click();
        EXPECT_EQ(child<QLineEdit>(ed, "coursecode")->text(), QString());
        // Index 1 of the grade box is grade 2, as the saved Gradeid shows.
        child<QComboBox>(ed, "gradeid")->setCurrentIndex(1);
        whenShown("coursePicker", [&](QWidget* picker) {
            EXPECT_EQ(picker->windowTitle(), QString("انتخاب"));
            auto* pg = grid(picker);
            EXPECT_EQ(columnValues(pg, "CourseCode").mid(0, 3), QStringList({"201", "202", "203"}));
            pg->setCurrentRow(2);
            button(picker, "confirmButton")->click();
        });
        button(ed, "courseButton")->click();
        EXPECT_EQ(child<QLineEdit>(ed, "coursename")->text(), QString("ریاضی"));
        child<QPlainTextEdit>(ed, "sentenceEdit")->setPlainText("ضرب را می‌داند; 'آفرین'");
        child<QRadioButton>(ed, "level4Button")->setChecked(true);
        button(ed, "confirmButton")->click();
        EXPECT_FALSE(ed->isVisible());
    });
    button(f.get(), "addSentencesButton")->click();
    // The saved row joins Gradeid 2, CourseCode 203, val 4 from level4Button, and the text into
    // "2" + "203" + "4" + the sentence.
    EXPECT_EQ(
        cell(QString("SELECT Gradeid || CourseCode || val || Tosifi FROM TosifiTbl WHERE radif = %1").arg(top + 1)),
        QString("22034ضرب را می‌داند; 'آفرین'"));
    // The form's box lists the new sentence straight away, after the one already in the catalogue
    // for course 203.
    EXPECT_EQ(items(child<SentenceBox>(f.get(), "sentence1")),
              QStringList({"", "حساب را خوب می‌داند.", "ضرب را می‌داند; 'آفرین'"}));
    EXPECT_TRUE(msgs.texts.isEmpty()) << msgs.texts.join(" | ").toStdString();

    child<SentenceBox>(f.get(), "sentence1")->showPopup();
    // The open popup is passed along so the screenshot includes the list.
    saveShot(f.get(), "scoreentry", child<SentenceBox>(f.get(), "sentence1")->view()->window());
    child<SentenceBox>(f.get(), "sentence1")->hidePopup();
    msgs.answer = false;
    f->close();
}

TEST_F(Forms, CatalogueAddEditDeleteFromTheMainWindow)
{
    // The catalogue starts empty, so the first sentence added gets radif 1.
    mustExec("DELETE FROM TosifiTbl");
    bool opened = false;
    whenShown("sentenceCatalogue", [&](QWidget* ed) {
        opened = true;
        auto* editor = static_cast<SentenceCatalogueWindow*>(ed);
        auto* g = grid(editor);
        EXPECT_EQ(editor->windowTitle(), QString("افزودن موارد توصیفی دروس"));
        EXPECT_TRUE(child<QRadioButton>(editor, "level4Button")->isChecked());
        // Confirming with nothing armed changes nothing.
        editor->onConfirmClicked();  // nothing armed
        EXPECT_EQ(g->rowCount(), 0);

        // Add: the course reminder while typing without a course, nothing added without one.
        button(editor, "addButton")->click();
        EXPECT_EQ(child<QComboBox>(editor, "gradeid")->currentText(), QString("اول"));
        EXPECT_TRUE(child<QRadioButton>(editor, "level1Button")->isChecked());
        EXPECT_TRUE(msgs.texts.isEmpty());
        typeText(child<QPlainTextEdit>(editor, "sentenceEdit"), "ب");
        QCoreApplication::processEvents();
        EXPECT_TRUE(msgs.saw("لطفا درس مورد نظر را انتخاب نمایید"));
        button(editor, "confirmButton")->click();
        EXPECT_EQ(scalar("SELECT count(*) FROM TosifiTbl").toInt(), 0);
        child<QLineEdit>(editor, "coursecode")->setText("101");
        EXPECT_EQ(child<QLineEdit>(editor, "coursename")->text(), QString("قرآن"));
        button(editor, "confirmButton")->click();
        // The new row is radif 1, Gradeid 1, CourseCode 101, val 1 from level1Button, and the
        // text, giving "1" + "1" + "101" + "1" + "ب". A confirmed add closes the window.
        EXPECT_EQ(cell("SELECT radif || Gradeid || CourseCode || val || Tosifi FROM TosifiTbl"), QString("111011ب"));
        EXPECT_FALSE(editor->isVisible());
    });
    w->openSentenceCatalogue();
    ASSERT_TRUE(opened);

    // Edit twice and delete; a row of an unknown grade cannot be edited.
    mustExec(
        "INSERT INTO TosifiTbl (radif, Gradeid, CourseCode, val, Tosifi) VALUES (5, 3, 301, 2, 'الف'), (5, 3, 301, 2, 'الف'), (6, 9, 301, 2, 'پ')");
    opened = false;
    whenShown("sentenceCatalogue", [&](QWidget* ed) {
        opened = true;
        auto* editor = static_cast<SentenceCatalogueWindow*>(ed);
        auto* g = grid(editor);
        EXPECT_EQ(editor->armed(), SentenceCatalogueWindow::Armed::Nothing);
        ASSERT_EQ(g->rowCount(), 4);
        // The unknown grade shows blank. Val 1 shows "ن.تلاش" and val 2 shows "ق.قبول".
        EXPECT_EQ(columnValues(g, "Grade"), QStringList({"اول", "سوم", "سوم", ""}));
        EXPECT_EQ(columnValues(g, "vaziat"), QStringList({"ن.تلاش", "ق.قبول", "ق.قبول", "ق.قبول"}));
        g->setCurrentRow(0);
        button(editor, "editButton")->click();
        EXPECT_EQ(editor->armed(), SentenceCatalogueWindow::Armed::Edit);
        EXPECT_EQ(child<QPlainTextEdit>(editor, "sentenceEdit")->toPlainText(), QString("ب"));
        child<QPlainTextEdit>(editor, "sentenceEdit")->setPlainText("ب; 'ویرایش'");
        child<QRadioButton>(editor, "level3Button")->setChecked(true);
        button(editor, "confirmButton")->click();
        // A second confirm changes nothing more, and unlike adding, editing keeps the window open.
        button(editor, "confirmButton")->click();
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(cell("SELECT group_concat(radif || val || Tosifi, ',') FROM TosifiTbl"),
                  QString("13ب; 'ویرایش',52الف,52الف,62پ"));

        g->setCurrentRow(1);
        button(editor, "editButton")->click();
        child<QRadioButton>(editor, "level4Button")->setChecked(true);
        // Editing one radif 5 row changes both rows that share that radif, so each gets val 4.
        button(editor, "confirmButton")->click();
        EXPECT_EQ(g->currentRow(), 1);  // the list stays on the edited sentence
        EXPECT_EQ(cell("SELECT group_concat(val, ',') FROM TosifiTbl WHERE radif = 5"), QString("4,4"));

        g->setCurrentRow(3);
        button(editor, "editButton")->click();
        // Grade 9 is not in the box, so nothing is selected, and the confirm leaves that row's
        // text unchanged.
        EXPECT_EQ(child<QComboBox>(editor, "gradeid")->currentIndex(), -1);
        child<QPlainTextEdit>(editor, "sentenceEdit")->setPlainText("تغییر");
        button(editor, "confirmButton")->click();
        EXPECT_EQ(cell("SELECT Tosifi FROM TosifiTbl WHERE radif = 6"), QString("پ"));

        g->setCurrentRow(1);
        msgs.answer = false;
        // Answering no to the delete question keeps all four rows.
        button(editor, "deleteButton")->click();
        EXPECT_TRUE(msgs.saw("این جمله حذف شود؟"));
        EXPECT_EQ(g->rowCount(), 4);
        msgs.answer = true;
        // Answering yes deletes by radif as well: both radif 5 rows go, leaving radif 1 and 6.
        button(editor, "deleteButton")->click();
        EXPECT_EQ(editor->armed(), SentenceCatalogueWindow::Armed::Deleted);
        EXPECT_EQ(g->currentRow(), 1);  // the next sentence takes the deleted one's place
        EXPECT_EQ(cell("SELECT group_concat(radif, ',') FROM TosifiTbl"), QString("1,6"));
        EXPECT_EQ(g->rowCount(), 2);
        button(editor, "cancelButton")->click();
    });
    w->openSentenceCatalogue();
    EXPECT_TRUE(opened);
}
