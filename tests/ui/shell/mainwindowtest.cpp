/*
 * Drives the main window and its damage dialog against a database in a temporary folder, and
 * checks both what the user sees and what ends up stored. The areas covered are the school year
 * and turn picked from a given solar date, the school profile's load, checks and all-or-nothing
 * save, questions when the stored profile changed elsewhere, each command's purpose code, icons
 * and caption widths, and the backup and damage-recovery paths. Messages are caught through a
 * message sink: either a recorder object or a lambda that also returns the yes/no answer. Modal
 * windows that commands open are inspected and closed by repeating timers, and background work is
 * awaited with waitUntil.
 */
#include "ui/shell/mainwindow.h"
#include "core/appcore/display.h"
#include "core/appcore/fonts.h"
#include "core/appcore/profile.h"
#include "core/db/backup.h"
#include "core/db/database.h"
#include "testutil.h"
#include "ui/widgets/backupwindow.h"
#include "ui/widgets/messages.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCalendar>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Builds a date in the Jalali calendar, so the cases can be written as solar year, month and day
// instead of converted Gregorian dates.
QDate solar(int y, int m, int d) { return QDate(y, m, d, QCalendar(QCalendar::System::Jalali)); }

}  // namespace

TEST(MainWindow, YearAndTurnFollowTodaysSolarDate)
{
    // Each case pairs a given "today" with the school year, the year-end caption in Latin digits,
    // and whether the summer turn is chosen. The cases show the year changing between the 31st of
    // month 6 and the 1st of month 7. They also show summer chosen for months 5 to 7 and not for
    // months 8, 12 or 1.
    const struct {
        QDate today;
        int year;
        const char* label;
        bool summer;
    } cases[] = {
        {solar(1402, 7, 1), 1402, "-1403", true},    {solar(1402, 6, 31), 1401, "-1402", true},
        {solar(1402, 8, 15), 1402, "-1403", false},  {solar(1402, 1, 10), 1401, "-1402", false},
        {solar(1402, 12, 29), 1402, "-1403", false}, {solar(1403, 5, 9), 1402, "-1403", true},
    };
    TempDb t;
    ASSERT_TRUE(t.ok());
    for (const auto& c : cases) {
        // The date is passed in rather than read from the clock, so each case is repeatable. The
        // window is rebuilt per case because the year and turn are fixed when it is built.
        MainWindow w(appcore::startDatabase(t.path()), c.today);
        EXPECT_EQ(named<QSpinBox>(&w, "yearBox")->value(), c.year) << appcore::solarDateText(c.today).toStdString();
        // The label shows the year after the chosen one, with a leading minus: for 1402 it is
        // "-1403", turned into Persian digits.
        EXPECT_EQ(w.findChild<QLabel*>("yearEndLabel")->text(),
                  appcore::persianNumerals(c.label));  // shown in Persian digits
        EXPECT_EQ(named<QSpinBox>(&w, "yearBox")->text(), appcore::shownNumber(c.year));
        EXPECT_EQ(named<QRadioButton>(&w, "summerButton")->isChecked(), c.summer)
            << appcore::solarDateText(c.today).toStdString();
        EXPECT_EQ(named<QRadioButton>(&w, "bothTurnsButton")->isChecked(), !c.summer);
        // The date handed to the other windows is the solar text of the same given day, not of the
        // real clock.
        EXPECT_EQ(w.handOver().ShamsiDate, appcore::solarDateText(c.today));
    }
    // Month and day are zero-padded to two digits, so the 9th of month 5 becomes "05/09".
    EXPECT_EQ(appcore::solarDateText(solar(1403, 5, 9)), QString("1403/05/09"));

    MainWindow w(appcore::startDatabase(t.path()), solar(1402, 8, 15));
    named<QSpinBox>(&w, "yearBox")->setValue(1399);
    // After setting the year to 1399 by hand, the caption follows at once with the next year,
    // 1400, in Persian digits.
    EXPECT_EQ(w.findChild<QLabel*>("yearEndLabel")->text(), QString("-۱۴۰۰"));
    // The year code is the last two digits of the chosen year: 1399 gives 99.
    EXPECT_EQ(w.yearCode(), 99);
    EXPECT_FALSE(named<QRadioButton>(&w, "summerButton")->isChecked());  // a year change leaves the turn alone

    // Typed digits, Persian or Latin, give the same year.
    for (const QString& typed : {QString("۱۳۹۸"), QString("1398"), QString("١٣٩٨")}) {
        // Each spelling starts from the same state: the year reset and its text selected, so the
        // typed keys replace it instead of appending to it.
        named<QSpinBox>(&w, "yearBox")->setValue(1402);
        named<QSpinBox>(&w, "yearBox")->selectAll();
        for (const QChar ch : typed) {
            // Only the key text is set, with no key code, so the spin box sees the raw character.
            // The three spellings use Persian, Arabic-Indic and Latin digits.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(named<QSpinBox>(&w, "yearBox"), &press);
        }
        EXPECT_EQ(named<QSpinBox>(&w, "yearBox")->value(), 1398) << typed.toStdString();
    }
}

TEST(MainWindow, ProfileIsShownSavedAndKeptAcrossStarts)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    {
        // Opened on a fresh database whose stored profile holds the program's first-start values,
        // not a real school's.
        MainWindow w(appcore::startDatabase(t.path()));
        w.show();
        // Lets the show and focus events settle, so the focus check below sees where the cursor
        // actually went.
        QCoreApplication::processEvents();
        // The first start's stored values are no school's: the boxes show
        // their hints, the caption asks for the profile, the cursor waits in
        // the first box, and the other windows still get the stored code.
        const auto caption = [&w] { return w.findChild<QLabel*>("schoolLabel")->text(); };
        // First-start values are shown only as placeholder hints, so the boxes stay empty and
        // typing does not have to delete them first.
        for (const char* box : {"OstanCode", "RegionCode", "SchoolCode", "modirname", "SchoolName"}) {
            EXPECT_EQ(named<QLineEdit>(&w, box)->text(), QString()) << box;
            EXPECT_FALSE(named<QLineEdit>(&w, box)->placeholderText().isEmpty()) << box;
        }
        EXPECT_EQ(named<QLineEdit>(&w, "SchoolCode")->placeholderText(), QString("کد آموزشگاه"));
        EXPECT_TRUE(caption().startsWith("مشخصات مدرسه را وارد و «ذخیره تغییرات» را بزنید")) << caption().toStdString();
        EXPECT_TRUE(caption().endsWith("کد استان، نام استان، کد منطقه، نام منطقه، کد آموزشگاه، نام مدرسه، مدیر مدرسه"))
            << caption().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), w.findChild<QWidget*>("OstanCode"));
        // Even with the boxes empty, the code handed to other windows is the stored first-start
        // code, 94949494.
        EXPECT_EQ(w.handOver().SchoolCode, QString("94949494"));
        EXPECT_EQ(w.findChild<QComboBox*>("schooltype")->currentText(), QString("دولتی"));

        // Part of it saved: the boxes left empty keep what is stored, and the
        // caption names what is still missing.
        const QRect codeBox = w.findChild<QLineEdit*>("SchoolCode")->geometry();
        // A partial save: only the school code, name and type are filled in; every other box stays
        // empty.
        named<QLineEdit>(&w, "SchoolCode")->setText("12345678");
        w.findChild<QLineEdit*>("SchoolName")->setText("دبستان شهید بهشتی");
        w.findChild<QComboBox*>("schooltype")->setCurrentText("غیردولتی");
        w.findChild<QPushButton*>("saveButton")->click();
        EXPECT_EQ(scalar("SELECT SchoolCode FROM Schools").toLongLong(), 12345678);
        // The province code box was left empty, so the stored first-start value 94 survives the
        // save.
        EXPECT_EQ(scalar("SELECT OstanCode FROM Ostans").toLongLong(), 94);
        EXPECT_EQ(scalar("SELECT modirname FROM schoolmanager").toString(), QString("نام مدیر"));
        // The caption's list of still-missing fields drops the school code and school name just
        // saved, and still names the rest.
        EXPECT_TRUE(caption().endsWith("هنوز وارد نشده: کد استان، نام استان، کد منطقه، نام منطقه، مدیر مدرسه"))
            << caption().toStdString();

        const std::pair<const char*, const char*> rest[] = {{"OstanCode", "23"},
                                                            {"OstanName", "تهران"},
                                                            {"RegionCode", "2301"},
                                                            {"RegionName", "منطقه 1"},
                                                            {"modirname", "زهرا احمدی"}};
        for (const auto& [box, value] : rest) {
            named<QLineEdit>(&w, box)->clear();
            // The boxes are typed into key by key rather than set directly, so the path a user
            // takes through the editors is the one checked.
            typeText(named<QLineEdit>(&w, box), QString::fromUtf8(value));
        }
        w.findChild<QPushButton*>("saveButton")->click();
        // The caption follows at once, and the status bar confirms.
        EXPECT_EQ(caption(), QString("۱۲۳۴۵۶۷۸ - دبستان شهید بهشتی"));
        // After saving, the boxes redisplay stored numbers in Persian digits: 12345678 comes back
        // as its Persian-digit form.
        EXPECT_EQ(named<QLineEdit>(&w, "SchoolCode")->text(), QString("۱۲۳۴۵۶۷۸"));
        EXPECT_EQ(named<QLineEdit>(&w, "RegionCode")->text(), QString("۲۳۰۱"));
        EXPECT_EQ(scalar("SELECT RegionCode FROM Regions").toLongLong(), 2301);
        // Only code fields are stored as numbers; a name such as the region name keeps its Latin
        // digit unchanged.
        EXPECT_EQ(scalar("SELECT RegionName FROM Regions").toString(), QString("منطقه 1")) << "a name keeps its digits";
        EXPECT_EQ(w.statusBar()->currentMessage(), QString("مشخصات مدرسه ذخیره شد."));
        // Runs pending layout events before comparing geometry, so a relayout caused by the new
        // texts would show up.
        QCoreApplication::processEvents();
        EXPECT_EQ(w.findChild<QLineEdit*>("SchoolCode")->geometry(), codeBox) << "the boxes stay where they were";
    }
    // A second window over the same file shows that the saved profile outlives the first window.
    MainWindow again(appcore::startDatabase(t.path()));
    again.showProfile();
    EXPECT_EQ(again.findChild<QLabel*>("schoolLabel")->text(), QString("۱۲۳۴۵۶۷۸ - دبستان شهید بهشتی"));
    EXPECT_EQ(named<QLineEdit>(&again, "SchoolCode")->text(), QString("۱۲۳۴۵۶۷۸"));
    // Other windows get the code in Latin digits, even though the box shows Persian digits.
    EXPECT_EQ(again.handOver().SchoolCode, QString("12345678"));
    auto* type = again.findChild<QComboBox*>("schooltype");
    EXPECT_EQ(type->currentText(), QString("غیردولتی"));
    // Saving without changes keeps the school type, which shows that the combo box was loaded from
    // the store and not left at its default.
    again.findChild<QPushButton*>("saveButton")->click();
    EXPECT_EQ(scalar("SELECT schooltype FROM Schools").toString(), QString("غیردولتی"));
}

TEST(MainWindow, ProfileSaveIsAllOrNothing)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    MessageRecorder messages;
    MainWindow w(appcore::startDatabase(t.path()));
    w.showProfile();
    const struct {
        const char* box;
        const char* value;
        // The Persian field name the error message must contain, so the user can tell which box
        // was refused.
        const char* named;
    } cases[] = {
        {"OstanCode", "۲۳x", "کد استان"},
        {"RegionCode", "12.5", "کد منطقه"},
        {"SchoolCode", "دبستان", "کد آموزشگاه"},
        {"SchoolCode", "99999999999", "کد آموزشگاه"},
    };
    // The cases are a code with a trailing letter, a decimal, letters only, and an 11-digit
    // number. Each must be refused as a whole.
    for (const auto& c : cases) {
        // Reloads the stored profile before each case, so bad text left by the previous case does
        // not carry over.
        w.showProfile();
        w.findChild<QLineEdit*>("OstanName")->setText("تهران");
        // Two valid changes are made alongside the bad one. They must not be stored, which is what
        // makes the save all-or-nothing.
        w.findChild<QLineEdit*>("modirname")->setText("مدیر تازه");
        w.findChild<QLineEdit*>(c.box)->setText(QString::fromUtf8(c.value));
        messages.texts.clear();
        w.findChild<QPushButton*>("saveButton")->click();
        // Exactly one message per refused save, even though other boxes were changed too.
        ASSERT_EQ(messages.texts.size(), 1) << c.box;
        EXPECT_TRUE(messages.texts.first().contains(QString::fromUtf8(c.named)))
            << messages.texts.first().toStdString();
        // The province name is still NULL and the manager name is still the first-start value, so
        // none of the valid changes reached the database.
        EXPECT_TRUE(scalar("SELECT OstanName IS NULL FROM Ostans").toBool());
        EXPECT_EQ(scalar("SELECT modirname FROM schoolmanager").toString(), QString("نام مدیر"));
    }
    // Persian digits are taken as the number they show; Enter in a box saves.
    w.showProfile();
    // The Persian digits for 12345 must be stored as the integer 12345.
    named<QLineEdit>(&w, "SchoolCode")->setText("۱۲۳۴۵");
    messages.texts.clear();
    // Return in a line edit triggers the save with no button click; an empty message list means it
    // was accepted.
    QTest::keyClick(named<QLineEdit>(&w, "SchoolCode"), Qt::Key_Return);
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_EQ(scalar("SELECT SchoolCode FROM Schools").toInt(), 12345);
    named<QLineEdit>(&w, "mejraee")->setText("معاون");
    // Appends a letter to the province code, so the next save must fail even though the deputy box
    // was changed.
    typeText(named<QLineEdit>(&w, "OstanCode"), "x");
    // The keypad Enter key saves the same way Return does.
    QTest::keyClick(named<QLineEdit>(&w, "OstanCode"), Qt::Key_Enter);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts.first().startsWith("«کد استان» فقط رقم می‌پذیرد"))
        << messages.texts.first().toStdString();
    // The deputy field stays empty, so the valid deputy change was dropped together with the bad
    // code.
    EXPECT_EQ(scalar("SELECT mejraee FROM schoolmanager").toString(), QString()) << "nothing saved";
}

TEST(MainWindow, ProfileThatCannotBeReadIsSaidSoAndNothingTypedIsLost)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    MessageRecorder messages;
    MainWindow w(appcore::startDatabase(t.path()));
    // Gives the region a real code first, so it is possible to show later that the box keeps this
    // value when a reload fails.
    mustExec("UPDATE Regions SET RegionCode = 2301");
    w.showProfile();
    ASSERT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
    // Dropping the table makes the next profile read fail on purpose.
    mustExec("DROP TABLE Regions");
    w.findChild<QLineEdit*>("modirname")->setText("نوشته کاربر");

    // The read fails after the user typed into a box; the window must report it and keep the typed
    // text.
    w.showProfile();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts.first().startsWith("مشخصات مدرسه خوانده نشد.\n"))
        << messages.texts.first().toStdString();
    // The message adds the database engine's own error text after the Persian sentence, and that
    // text names the missing table.
    EXPECT_TRUE(messages.texts.first().contains("Regions")) << "the engine's words name the table";
    EXPECT_EQ(w.findChild<QLineEdit*>("modirname")->text(), QString("نوشته کاربر"));
    EXPECT_EQ(w.findChild<QLineEdit*>("RegionCode")->text(), QString("۲۳۰۱")) << "not emptied";

    // Saving cannot compare with what is stored, so it writes nothing.
    messages.texts.clear();
    // With the stored profile unreadable, the window cannot tell what changed, so it refuses the
    // save and says nothing was saved.
    w.findChild<QPushButton*>("saveButton")->click();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts.first().contains("هیچ تغییری ذخیره نشد")) << messages.texts.first().toStdString();
    EXPECT_EQ(scalar("SELECT modirname FROM schoolmanager").toString(), QString("نام مدیر"));
}

TEST(MainWindow, ProfileChangedElsewhereIsNotOverwrittenUnasked)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    MainWindow w(appcore::startDatabase(t.path()));
    w.showProfile();
    QStringList asked;
    bool answer = false;
    // The sink records each question and returns the prepared answer, so a "yes, replace" or "no,
    // keep" can be chosen for each pass.
    setMessageSink([&](MessageKind, const QString& text) {
        asked << text;
        return answer;
    });
    // Saves of its own, Persian digits included, never count as a change elsewhere.
    named<QLineEdit>(&w, "SchoolCode")->setText("۱۲۳۴۵");
    w.findChild<QPushButton*>("saveButton")->click();
    // Two saves in a row ask nothing. The window compares against what it last wrote itself, with
    // Persian digits already turned into numbers.
    w.findChild<QPushButton*>("saveButton")->click();
    EXPECT_TRUE(asked.isEmpty()) << asked.join('|').toStdString();

    // The first pass answers "keep", the second "replace". Each changes the manager and deputy
    // fields behind the window, then saves a new manager name from the window.
    for (bool replace : {false, true}) {
        // The same field changed elsewhere, and another one the window leaves alone.
        const QString elsewhere = QString("از ابزار خط فرمان %1").arg(int(replace));
        // Binds the values instead of building SQL text. The "elsewhere" text differs per pass, so
        // each pass really changes the store again.
        execBound("UPDATE schoolmanager SET modirname = ?, mejraee = ?", {elsewhere, "معاون " + elsewhere});
        w.findChild<QLineEdit*>("modirname")->setText("از پنجره");
        asked.clear();
        answer = replace;
        w.findChild<QPushButton*>("saveButton")->click();
        // One question per save, naming only the manager field the window also changed. The deputy
        // field was changed elsewhere but not in the window, so it is not listed.
        ASSERT_EQ(asked.size(), 1) << replace;
        EXPECT_TRUE(asked.first().contains("تغییر کرده") &&
                    asked.first().contains(QString("«مدیر مدرسه»: اکنون «%1»").arg(elsewhere)) &&
                    !asked.first().contains("معاون اجرایی"))
            << asked.first().toStdString();
        // "No" keeps the value written elsewhere; "yes" writes the window's value over it.
        EXPECT_EQ(scalar("SELECT modirname FROM schoolmanager").toString(), replace ? "از پنجره" : elsewhere);
        // The deputy field written elsewhere survives either way, because the window only writes
        // the fields it changed.
        EXPECT_EQ(scalar("SELECT mejraee FROM schoolmanager").toString(), "معاون " + elsewhere);
        // Refusing the overwrite leaves the user's typing in the box.
        EXPECT_EQ(w.findChild<QLineEdit*>("modirname")->text(), QString("از پنجره"));
        // Reloads so the next pass compares against the current stored values.
        w.showProfile();
    }
    // Removes the sink so later tests get the normal message path.
    setMessageSink(nullptr);
}

TEST(MainWindow, CommandsSetTheirPurpose)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    MessageRecorder messages;
    MainWindow w(appcore::startDatabase(t.path()));
    // Whatever window a command opens is closed again at once.
    QTimer closer;
    // Commands open modal windows that would block the slot call; this timer closes each one soon
    // after it appears, so the calls return.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* m = QApplication::activeModalWidget())
            m->close();
    });
    closer.start(50);
    const struct {
        const char* command;
        void (MainWindow::*slot)();
        // The purpose code each command leaves in the hand-over data. Several commands share a
        // code, for example 2 and 5.
        int formselected;
    } cases[] = {
        {"studentsImportAction", &MainWindow::openStudentsImport, 1},
        {"scoresImportAction", &MainWindow::openScoresImport, 2},
        {"catalogueButton", &MainWindow::openSentenceCatalogue, 2},
        {"scoreEntryButton", &MainWindow::openScoreEntry, 3},
        {"sarvinakButton", &MainWindow::printSarvinak, 4},
        {"formBButton", &MainWindow::printFormB, 5},
        {"photoImportAction", &MainWindow::openPhotoImport, 5},
        {"studentEditorAction", &MainWindow::openStudentEditor, 5},
    };
    for (const auto& c : cases) {
        (w.*c.slot)();
        // The command's object name is printed only to make a failure readable.
        EXPECT_EQ(int(w.handOver().formselected), c.formselected) << c.command;
    }
}

// The two print commands show pictures of what they print, told apart from
// each other and from Qt's blank page; the pictures drawn from the SVGs are
// there for a Qt that cannot draw SVG.
TEST(MainWindow, PrintCommandsShowTheirOwnIcons)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    MainWindow w(appcore::startDatabase(t.path()));
    // Renders every icon at the same 64-by-64 size, so the images can be compared pixel for pixel.
    const auto picture = [](const QIcon& icon) { return icon.pixmap(QSize(64, 64)).toImage(); };
    const QImage card = picture(named<QToolButton>(&w, "sarvinakButton")->icon());
    const QImage formB = picture(named<QToolButton>(&w, "formBButton")->icon());
    // The style's plain file icon is the blank page the print icons must not fall back to.
    const QImage blank = picture(w.style()->standardIcon(QStyle::SP_FileIcon));
    EXPECT_FALSE(card.isNull());
    EXPECT_FALSE(formB.isNull());
    EXPECT_NE(card, formB);
    EXPECT_NE(card, blank);
    // The fallback PNGs bundled as resources must be exactly 128 by 128.
    for (const char* file : {":/icons/card.png", ":/icons/formb.png"})
        EXPECT_EQ(QImage(QString::fromLatin1(file)).size(), QSize(128, 128)) << file;
}

// Every button's and one-line label's text fits the room it is given, at the
// program's fonts, in each window the main window opens.
TEST(MainWindow, NoCaptionIsCutShort)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    MessageRecorder messages;
    // Installs the program's font substitutes before any widget is built, so widths are measured
    // in the fonts users will see.
    appcore::installFontSubstitutes();
    MainWindow w(appcore::startDatabase(t.path()));
    w.show();
    QStringList cut;
    const auto check = [&cut](QWidget* window) {
        // Hidden widgets and those with no width yet are skipped, since they take no room and
        // can't be judged.
        for (QWidget* c : window->findChildren<QWidget*>()) {
            if (!c->isVisible() || c->width() <= 0)
                continue;
            int needed = -1;
            QString text;
            if (auto* b = qobject_cast<QAbstractButton*>(c)) {
                text = b->text();
                // A push or tool button's size hint adds a minimum width of the
                // style's; what must fit is the text and the picture beside it, inside the frame.
                const int margins = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
                // Ampersands are dropped because they mark a shortcut letter and are not drawn.
                const int textWidth = b->fontMetrics().horizontalAdvance(QString(text).remove('&'));
                if (auto* tool = qobject_cast<QToolButton*>(b))
                    needed = tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon
                                 ? qMax(textWidth, tool->iconSize().width()) + margins
                                 : tool->sizeHint().width();
                else if (qobject_cast<QPushButton*>(b))
                    needed = textWidth + (b->icon().isNull() ? 0 : b->iconSize().width() + 4) + margins;
                else
                    needed = b->sizeHint().width();
            } else if (auto* l = qobject_cast<QLabel*>(c); l && !l->wordWrap() && !l->text().isEmpty()) {
                // Word-wrapped and empty labels are left out, because wrapping lets them fit any
                // width.
                needed = l->sizeHint().width();
                text = l->text();
            }
            // Each overflow is recorded with window title, object name, text, actual width and
            // needed width, so a failure lists every cut caption at once.
            if (needed > c->width())
                cut << QString("%1: %2 «%3» %4<%5")
                           .arg(window->windowTitle(), c->objectName(), text)
                           .arg(c->width())
                           .arg(needed);
        }
    };
    check(&w);
    QTimer closer;
    // Each modal window is measured while it is up, then closed, so the next command can open its
    // own.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            check(m);
            m->close();
        }
    });
    closer.start(50);
    // Opens every window the main window can open, one after another.
    for (void (MainWindow::*open)() :
         {&MainWindow::openStudentsImport, &MainWindow::openScoresImport, &MainWindow::openSentenceCatalogue,
          &MainWindow::openScoreEntry, &MainWindow::printSarvinak, &MainWindow::printFormB,
          &MainWindow::openPhotoImport, &MainWindow::openStudentEditor, &MainWindow::openBackups,
          &MainWindow::openDuplicateRegister})
        (w.*open)();
    w.openPupilSearch();
    // Comparing with an empty list prints all cut captions when the check fails.
    EXPECT_EQ(cut, QStringList()) << cut.join("\n").toStdString();
}

TEST(MainWindow, UnopenableDatabaseStillOpensTheWindow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sarvinak.abs");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 2048 bytes of one repeated letter is no database file, which gives a file that exists but
    // cannot be opened.
    f.write(QByteArray(2048, 'z'));
    f.close();
    // The start finds the file unusable before any window is built ...
    const appcore::StartedDatabase started = appcore::startDatabase(path);
    EXPECT_FALSE(started.ready());
    EXPECT_TRUE(started.state.text().contains("not a database")) << started.state.text().toStdString();
    // ... and the window built over it says nothing until a command is asked for.
    MessageRecorder messages;
    MainWindow w(started);
    // The window is built anyway and reports the database as not ready.
    EXPECT_FALSE(w.databaseReady());
    // No message is shown while the window is being built.
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
    // Commands that need the database are disabled.
    EXPECT_FALSE(w.findChild<QWidget*>("scoreEntryButton")->isEnabled());
    // A command still reachable from the menu reports the stored start error at the moment it is
    // triggered.
    w.findChild<QAction*>("studentEditorAction")->trigger();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts.first().contains("not a database")) << messages.texts.first().toStdString();
    // Closes the connection so the next test starts without it.
    db::closeDatabase();
}

TEST(MainWindow, RestoreWindowListsBackupsAndPutsOneBack)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    QStringList asked;
    // Every question is answered yes, so the restore goes through without waiting for a user.
    setMessageSink([&](MessageKind, const QString& text) {
        asked << text;
        return true;
    });
    mustExec("UPDATE schoolmanager SET modirname = 'مدیر پیشین'");
    // The backup holds the earlier manager name. An empty error text means it was made.
    ASSERT_EQ(db::makeBackup(db::BackupAction::ImportStudents).text(), QString());
    mustExec("UPDATE schoolmanager SET modirname = 'مدیر تازه'");
    MainWindow w(appcore::startDatabase(t.path()));
    w.showProfile();
    bool seen = false;
    QTimer step;
    // The restore window is modal and blocks the trigger call below, so this timer inspects and
    // drives it from inside its event loop.
    QObject::connect(&step, &QTimer::timeout, [&] {
        auto* f = qobject_cast<BackupWindow*>(QApplication::activeModalWidget());
        // The guard makes the inspection run once; the timer keeps firing until the window closes.
        if (!f || seen)
            return;
        seen = true;
        EXPECT_EQ(f->windowTitle(), QString("بازگرداندن نسخه پشتیبان"));
        ASSERT_EQ(named<QTableWidget>(f, "backupList")->rowCount(), 1);
        EXPECT_EQ(named<QTableWidget>(f, "backupList")->item(0, 1)->text(),
                  QString("پیش از ورود مشخصات دانش آموزان (جایگزینی)"));
        // The third column gives the backup's size with a byte unit after it.
        EXPECT_TRUE(named<QTableWidget>(f, "backupList")->item(0, 2)->text().endsWith("بایت"));
        const QString shots = qEnvironmentVariable("SARVINAK_SHOTS");
        if (!shots.isEmpty())
            f->grab().save(shots + "/restore-list.png");
        named<QPushButton>(f, "restoreButton")->click();
        // Restoring first backs up the state it replaces, so a second row appears.
        EXPECT_EQ(named<QTableWidget>(f, "backupList")->rowCount(), 2);  // the replaced state is kept too
        f->close();
    });
    step.start(20);
    w.findChild<QAction*>("backupsAction")->trigger();
    setMessageSink(nullptr);
    EXPECT_TRUE(seen);
    // At least two questions were asked; the first confirms the restore.
    ASSERT_GE(asked.size(), 2);
    EXPECT_TRUE(asked.first().contains("برگردانده شود؟"));
    EXPECT_EQ(scalar("SELECT modirname FROM schoolmanager").toString(), QString("مدیر پیشین"));
    // After the restore the open window reloads its profile boxes from the restored file.
    EXPECT_EQ(w.findChild<QLineEdit*>("modirname")->text(), QString("مدیر پیشین"));
}

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    // An unreadable or missing file gives an empty array, so the comparisons below simply fail
    // instead of crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the window's events until `ready` holds (at most 30 s).
template <class F> bool waitUntil(F ready)
{
    QElapsedTimer t;
    t.start();
    // Processes events for up to 20 ms per turn, so timers and background results get delivered
    // while the loop waits.
    while (!ready() && t.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Checks again after the loop, so a condition met on the last turn still counts.
    return ready();
}

}  // namespace

// The full check behind the window finds damage the start's cheap checks
// cannot see: the window says so with the backups, the first write (the
// profile's save) is refused with a Persian sentence and nothing is written;
// a backup put back from the dialog takes the file's place, the damaged file
// kept aside, and the window works on the restored file.
TEST(MainWindow, DamageFoundBehindTheWindowRefusesWritesAndOffersBackups)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sarvinak.abs");
    ASSERT_TRUE(db::initDatabase(path).ok());
    mustExec("UPDATE schoolmanager SET modirname = 'مدیر پشتیبان'");
    ASSERT_EQ(db::makeBackup(db::BackupAction::ImportStudents).text(), QString());
    db::closeDatabase();
    // Damages the file in a way the start's quick checks miss; its bytes are kept to show later
    // that nothing was written.
    ASSERT_TRUE(breakAnIndex(path));
    const QByteArray broken = bytesOf(path);

    const appcore::StartedDatabase started = appcore::startDatabase(path);
    // The cheap start checks pass, so the window opens normally over the damaged file.
    ASSERT_TRUE(started.ready()) << started.state.text().toStdString();
    // Installs the sink when built and removes it when destroyed, so the sink is gone even if an
    // assertion returns early.
    struct Messages {
        QStringList texts;
        Messages()
        {
            setMessageSink([this](MessageKind, const QString& t) {
                texts << t;
                return true;
            });
        }
        ~Messages() { setMessageSink(nullptr); }
    } messages;
    MainWindow w(started);
    w.show();
    // The full check runs in the background, and its result arrives as a child dialog of the
    // window.
    w.startBackgroundCheck();
    ASSERT_TRUE(waitUntil([&] { return w.findChild<DamageDialog*>() != nullptr; }));
    auto* dialog = w.findChild<DamageDialog*>();
    // The damage text must include the name the check reports.
    EXPECT_TRUE(named<QLabel>(dialog, "damageText")->text().contains("FillerT"));
    auto* list = named<QTableWidget>(dialog, "backupList");
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 3)->text(), QString("۰"));  // pupils in the backup
    const QString shots = qEnvironmentVariable("SARVINAK_SHOTS");
    if (!shots.isEmpty())
        dialog->grab().save(shots + "/damage-behind-window.png");
    // Going on keeps the damaged file open, but writes stay blocked.
    named<QPushButton>(dialog, "goOnButton")->click();

    named<QLineEdit>(&w, "modirname")->setText("مدیر تازه");
    named<QPushButton>(&w, "saveButton")->click();
    // The save is refused with one message and no question.
    ASSERT_EQ(messages.texts.size(), 1) << messages.texts.join('|').toStdString();
    EXPECT_TRUE(messages.texts.first().contains("بررسی کامل پایگاه داده آسیبی در پرونده پیدا کرد"))
        << messages.texts.first().toStdString();
    // The file's bytes are unchanged after the refused save.
    EXPECT_EQ(bytesOf(path), broken);

    // The restore command now offers the backups the damaged file's way.
    messages.texts.clear();
    // While the damage is known, the restore command opens the damage dialog instead of the plain
    // backup window.
    w.findChild<QAction*>("backupsAction")->trigger();
    ASSERT_TRUE(waitUntil([&] { return w.findChild<DamageDialog*>() != nullptr; }));
    dialog = w.findChild<DamageDialog*>();
    named<QPushButton>(dialog, "restoreButton")->click();
    ASSERT_TRUE(waitUntil([&] { return w.findChild<DamageDialog*>() == nullptr; }));
    // Two messages: a confirmation that the backup should replace the damaged file, and a note
    // that the damaged file was kept beside it.
    ASSERT_EQ(messages.texts.size(), 2) << messages.texts.join('|').toStdString();
    EXPECT_TRUE(messages.texts.at(0).contains("به جای پرونده آسیب‌دیده گذاشته شود؟"));
    EXPECT_TRUE(messages.texts.at(1).contains("کنار آن نگه داشته شد")) << messages.texts.at(1).toStdString();
    // The damaged file is kept in the same folder under a damaged-* name, and its bytes must be
    // the broken ones.
    const QStringList aside = QDir(dir.path()).entryList({"Sarvinak.damaged-*.abs"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(bytesOf(dir.filePath(aside.first())), broken);
    EXPECT_TRUE(w.databaseReady());
    // The window now shows the manager name stored in the backup.
    EXPECT_EQ(named<QLineEdit>(&w, "modirname")->text(), QString("مدیر پشتیبان"));
    // The restored file is checked again behind the window and then written.
    ASSERT_TRUE(waitUntil([] { return !db::writesHeld(); }));
    messages.texts.clear();
    named<QLineEdit>(&w, "modirname")->setText("مدیر تازه");
    named<QPushButton>(&w, "saveButton")->click();
    // Once the check has passed, the save goes through with no message.
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
    EXPECT_EQ(scalar("SELECT modirname FROM schoolmanager").toString(), QString("مدیر تازه"));
    db::closeDatabase();
}

// Said at start (the dialog main() shows before any window): an empty file
// is damage; a backup put back takes its place, the empty file kept aside.
TEST(DamageDialog, AnEmptyFileAtStartIsReplacedByTheChosenBackup)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sarvinak.abs");
    ASSERT_TRUE(db::initDatabase(path).ok());
    mustExec("INSERT INTO Students (StudentCode, FirstName, LastName) VALUES (1000001, 'رضا', 'احمدی')");
    ASSERT_EQ(db::makeBackup(db::BackupAction::Photos).text(), QString());
    db::closeDatabase();
    // Truncates the database to zero bytes after making a backup that holds one pupil.
    QFile::resize(path, 0);

    const appcore::StartedDatabase started = appcore::startDatabase(path);
    ASSERT_FALSE(started.ready());
    // An empty file is reported as not ready and as damaged, which is the case where the damage
    // dialog is shown before any window.
    ASSERT_TRUE(started.damaged);
    QStringList asked;
    // The first restore question is answered no, the second yes, and anything after that yes.
    QList<bool> answers = {false, true};  // "no" first: nothing changes
    setMessageSink([&](MessageKind, const QString& text) {
        asked << text;
        return answers.isEmpty() ? true : answers.takeFirst();
    });
    DamageDialog d(started.path, started.state);
    EXPECT_TRUE(named<QLabel>(&d, "damageText")->text().contains("خالی"))
        << named<QLabel>(&d, "damageText")->text().toStdString();
    auto* list = named<QTableWidget>(&d, "backupList");
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 1)->text(), db::backupActionTitle("photos"));
    // The fourth column counts the pupils in the backup: one, in Persian digits.
    EXPECT_EQ(list->item(0, 3)->text(), QString("۱"));
    const QString shots = qEnvironmentVariable("SARVINAK_SHOTS");
    if (!shots.isEmpty())
        d.grab().save(shots + "/damage-at-start.png");
    // With the answer no, the file stays empty and the dialog's result stays GoOn.
    named<QPushButton>(&d, "restoreButton")->click();
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(d.result(), int(DamageDialog::GoOn));
    // With the answer yes, the backup replaces the file and the result becomes Restored.
    named<QPushButton>(&d, "restoreButton")->click();
    setMessageSink(nullptr);
    EXPECT_EQ(d.result(), int(DamageDialog::Restored));
    ASSERT_EQ(asked.size(), 3) << asked.join('|').toStdString();
    // The third message names the file the empty database was kept aside as, and that kept file is
    // still empty.
    EXPECT_TRUE(asked.at(2).contains(d.keptAside()));
    EXPECT_EQ(QFileInfo(dir.filePath(d.keptAside())).size(), 0);
    // Starting again opens the restored file, which holds the pupil inserted before the backup.
    const appcore::StartedDatabase again = appcore::startDatabase(path);
    ASSERT_TRUE(again.ready()) << again.state.text().toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM Students WHERE StudentCode = 1000001").toInt(), 1);
    db::closeDatabase();

    // No backup at all: said so, nothing to restore.
    QTemporaryDir bare;
    QFile empty(bare.filePath("Sarvinak.abs"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // An empty file with no backups beside it gives an empty list, a disabled restore button, and
    // text saying there is no backup.
    DamageDialog none(empty.fileName(), appcore::startDatabase(empty.fileName()).state);
    EXPECT_EQ(named<QTableWidget>(&none, "backupList")->rowCount(), 0);
    EXPECT_FALSE(named<QPushButton>(&none, "restoreButton")->isEnabled());
    EXPECT_TRUE(named<QLabel>(&none, "damageText")->text().contains("هیچ نسخه پشتیبانی"));
}
