/*
 * The main window of the program: a toolbar of commands, the school year and exam turn, a caption
 * and panel for the school profile, and a notice at the bottom. The constructor builds the
 * widgets, picks the year and turn from today's solar date and enables the commands once the
 * database is ready. The profile is read into the boxes each time the window shows, and it is
 * saved only over the values it was read from, with a merge when they changed meanwhile. Each
 * command sets m_formMode and then goes through openWindow, which makes its dialog on first use,
 * hands it a fresh HandOver and runs it modally. A WriteHold checks the database file in the
 * background; damage it finds leads to the backup dialog, and a restored file is started again
 * through useDatabase.
 */
#include "ui/shell/mainwindow.h"

#include "core/appcore/display.h"
#include "core/appcore/profile.h"
#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/reportengine/reportapi.h"
#include "ui/carddesk/carddeskwindows.h"
#include "ui/reports/classwindow.h"
#include "ui/shell/writehold.h"
#include "ui/students/studenteditor.h"
#include "ui/widgets/backupwindow.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/gridproxy.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/numberbox.h"
#include "ui/widgets/windows.h"

#include "core/db/schema.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

// Reads the solar date text by fixed offsets, so it relies on a yyyy/mm/dd layout with a two-digit
// month and day. The school year starts in month 7: for 1402/03/15 the month is 3, so sals is
// 1401, while for 1402/07/01 sals is 1402. The summer turn is chosen for months 05 to 07, compared
// as two-digit text, so month 07 is both summer and the start of the new year.
YearTurnChoice chooseYearTurn(const QDate& gregorianToday)
{
    YearTurnChoice c;
    const QString text = appcore::solarDateText(gregorianToday);
    c.year = text.mid(0, 4);
    c.month = text.mid(5, 2);
    c.day = text.mid(8, 2);
    const int m = c.month.toInt();
    c.sals = m >= 7 ? c.year : QString::number(c.year.toInt() - 1);
    static const QStringList summerMonths = {"05", "06", "07"};
    c.summer = summerMonths.contains(c.month);
    return c;
}

namespace {

// These lines are joined with newlines into the red notice at the foot of the window.
const char* kNotice[] = {
    "با سلام ",
    "این برنامه  جهت چاپ کارنامه های سال های قبل دانش آموزان مقطع ابتدایی که  کارنامه آنها گم شده  و اولیای مدرسه قصد چاپ مجدد کارنامه",
    " ایشان را دارند تولید شده و  هر گونه سو استفاده از آن  برعهده استفاده کنند آن است و  تولید کننده مسئولیت استفاده نادرست از آن را به عهده ",
    "نمی گیرد",
};

// A flat toolbar button with a 64x64 icon and its caption under it. The object name is set from
// the given name, and a minimum width of 120 keeps the buttons at least that wide.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& caption, const QIcon& icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setIcon(icon);
    b->setIconSize(QSize(64, 64));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setMinimumWidth(120);
    return b;
}

// Takes the icon from the parent's style, so parent must not be null.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& caption, QStyle::StandardPixmap icon)
{
    return toolButton(parent, name, caption, parent->style()->standardIcon(icon));
}

// One of the program's own icons: its SVG where Qt draws SVG, else the
// picture drawn from it (the Windows build's Qt has no SVG icon engine).
QIcon drawnIcon(const QString& name)
{
    QIcon icon(QStringLiteral(":/icons/%1.svg").arg(name));
    // The SVG is rendered at the toolbar's own icon size; a null pixmap means it could not be
    // drawn, and the PNG of the same name is used instead.
    if (icon.pixmap(QSize(64, 64)).isNull())
        icon = QIcon(QStringLiteral(":/icons/%1.png").arg(name));
    return icon;
}

// The object name is the profile field's name: showProfile and onSaveClicked use it as the key
// into SchoolProfile, so it must match the field exactly.
QLineEdit* edit(QWidget* parent, const char* name, const QString& hint)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(hint);
    return e;
}

// Starts on the first item, which selectText also falls back to.
QComboBox* combo(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setCurrentIndex(0);
    return c;
}

// The first start stores these so that the profile's tables have their rows.
// They are no school's values: the boxes show them empty, with their hints,
// and the caption asks for the profile until they are replaced.
struct SeededValue {
    const char* field;
    const char* value;
};
// Matched by isSeeded against the exact stored text, field by field.
const SeededValue kSeeded[] = {
    {"OstanCode", "94"}, {"RegionCode", "9494"}, {"SchoolCode", "94949494"}, {"modirname", "نام مدیر"}};

// Only the first entry with the field's name decides; a field that is not in kSeeded is never
// seeded. For example, ("OstanName", anything) gives false.
bool isSeeded(const QString& field, const QString& value)
{
    for (const SeededValue& s : kSeeded)
        if (field == QLatin1String(s.field))
            return value == QString::fromUtf8(s.value);
    return false;
}

// What the caption asks for while the profile is not entered.
struct Required {
    const char* field;
    const char* label;
};
const Required kRequired[] = {{"OstanCode", "کد استان"},   {"OstanName", "نام استان"},    {"RegionCode", "کد منطقه"},
                              {"RegionName", "نام منطقه"}, {"SchoolCode", "کد آموزشگاه"}, {"SchoolName", "نام مدرسه"},
                              {"modirname", "مدیر مدرسه"}};

// Gives the labels in kRequired's order. A field counts as missing when it is blank after trimming
// or still holds its first-start value, so a box holding only spaces is missing too. mejraee is
// not required.
QStringList missingFields(const appcore::SchoolProfile& p)
{
    QStringList missing;
    for (const Required& r : kRequired) {
        const QString field = QString::fromLatin1(r.field);
        const QString v = p.value(field);
        if (v.trimmed().isEmpty() || isSeeded(field, v))
            missing << QString::fromUtf8(r.label);
    }
    return missing;
}

// A stored text that is not in the list, including an empty one, selects the first item rather
// than leaving the previous choice showing.
void selectText(QComboBox* c, const QString& text)
{
    const int i = c->findText(text, Qt::MatchExactly);
    c->setCurrentIndex(i >= 0 ? i : 0);
}

}  // namespace

// buildUi must run first, since every later step uses its widgets. The WriteHold is made here, but
// its check starts only through startBackgroundCheck or a full check.
MainWindow::MainWindow(const appcore::StartedDatabase& database, const QDate& today, QWidget* parent)
    : QMainWindow(parent), m_dbReady(database.ready()), m_dbError(database.state.text()), m_started(database)
{
    buildUi();
    m_hold = new WriteHold(this);
    connect(m_hold, &WriteHold::damaged, this, &MainWindow::offerBackups);

    // Year and turn from today's solar date.
    m_today = chooseYearTurn(today);
    // Signals are blocked while the value is set and the year label is then filled by a direct
    // call, so the label is right even when the value does not change and no signal comes.
    yearBox->blockSignals(true);
    yearBox->setValue(m_today.sals.toInt());
    yearBox->blockSignals(false);
    onYearChanged();
    (m_today.summer ? summerButton : bothTurnsButton)->setChecked(true);

    // Without a ready database, the three buttons disabled in buildUi stay disabled.
    if (m_dbReady)
        enableCommands();
}

MainWindow::~MainWindow() = default;

// Lays out five sections from top to bottom in a fixed-size right-to-left window: toolbar, year
// and turn, school caption, profile panel and notice.
void MainWindow::buildUi()
{
    setObjectName(QStringLiteral("mainWindow"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("نرم افزار تکمیل Sarvinak گزارش پیشرفت تحصیلی - تربیتی"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(883, 384);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    central->setAutoFillBackground(true);
    QPalette pal = central->palette();
    pal.setColor(QPalette::Window, QColor(243, 243, 243));
    central->setPalette(pal);
    setCentralWidget(central);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(6, 4, 6, 4);
    root->setSpacing(4);

    // 1. Toolbar, from the right.
    auto* bar = new QHBoxLayout;
    // In the right-to-left layout, the first button added is the rightmost.
    dataInputButton =
        toolButton(central, "dataInputButton", QStringLiteral("ورود اطلاعات "), QStyle::SP_DialogOpenButton);
    catalogueButton = toolButton(central, "catalogueButton", QStringLiteral("اضافه نمودن موارد توصیفی"),
                                 QStyle::SP_FileDialogDetailedView);
    scoreEntryButton =
        toolButton(central, "scoreEntryButton", QStringLiteral("ورود نمرات"), QStyle::SP_FileDialogContentsView);
    sarvinakButton =
        toolButton(central, "sarvinakButton", QStringLiteral("خروجی Sarvinak"), drawnIcon(QStringLiteral("card")));
    formBButton = toolButton(central, "formBButton", QStringLiteral("خروجی فرم ب"), drawnIcon(QStringLiteral("formb")));
    auto* searchButton = toolButton(central, "pupilSearchButton", QStringLiteral("جستجوی دانش‌آموز"),
                                    QStyle::SP_FileDialogInfoView);
    auto* registerButton =
        toolButton(central, "duplicateRegisterButton", QStringLiteral("دفتر المثنی"), QStyle::SP_FileDialogListView);
    for (QToolButton* b : {dataInputButton, catalogueButton, scoreEntryButton, sarvinakButton, formBButton,
                           searchButton, registerButton})
        bar->addWidget(b);
    connect(searchButton, &QToolButton::clicked, this, [this] { openPupilSearch(); });
    connect(registerButton, &QToolButton::clicked, this, &MainWindow::openDuplicateRegister);
    bar->addStretch(1);
    root->addLayout(bar);
    // These wait for enableCommands, which runs only with a ready database.
    catalogueButton->setEnabled(false);
    scoreEntryButton->setEnabled(false);
    sarvinakButton->setEnabled(false);

    dataInputMenu = new QMenu(this);
    dataInputMenu->setObjectName(QStringLiteral("dataInputMenu"));
    dataInputMenu->setLayoutDirection(Qt::RightToLeft);
    struct Item {
        const char* name;
        QString text;
        void (MainWindow::*slot)();
    };
    // Each entry pairs an action's object name and text with the member function its trigger
    // calls.
    const Item items[] = {
        {"studentsImportAction", QStringLiteral("ورود مشخصات دانش آموزان از اکسل"), &MainWindow::openStudentsImport},
        {"photoImportAction", QStringLiteral("ورود عکس دانش آموزان"), &MainWindow::openPhotoImport},
        {"scoresImportAction", QStringLiteral("ورود نمرات  دانش آموزان  از اکسل"), &MainWindow::openScoresImport},
        {"studentEditorAction", QStringLiteral("ویرایش انفرادی مشخصات دانش آموزان "), &MainWindow::openStudentEditor},
        {"backupsAction", QStringLiteral("بازگرداندن نسخه پشتیبان"), &MainWindow::openBackups},
        {"fullCheckAction", QStringLiteral("بررسی کامل پایگاه داده"), &MainWindow::checkDatabaseFully},
    };
    for (const Item& it : items) {
        QAction* a = dataInputMenu->addAction(it.text);
        a->setObjectName(QString::fromLatin1(it.name));
        connect(a, &QAction::triggered, this, it.slot);
    }
    // Emptied report rows leave free pages in older files; this gives them back.
    dataInputMenu->addSeparator();
    QAction* compact = dataInputMenu->addAction(QStringLiteral("فشرده‌سازی پایگاه داده"));
    compact->setObjectName(QStringLiteral("compactdb"));
    // The wait cursor is put back before any message box opens. The information message shows only
    // when showFailure reports success.
    connect(compact, &QAction::triggered, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const Result compacted = db::compactDatabase();
        QApplication::restoreOverrideCursor();
        if (showFailure(this, compacted))
            showMessage(this, MessageKind::Information, QStringLiteral("پایگاه داده فشرده شد."));
    });
    dataInputButton->setMenu(dataInputMenu);
    dataInputButton->setPopupMode(QToolButton::InstantPopup);
    connect(catalogueButton, &QToolButton::clicked, this, &MainWindow::openSentenceCatalogue);
    connect(scoreEntryButton, &QToolButton::clicked, this, &MainWindow::openScoreEntry);
    connect(sarvinakButton, &QToolButton::clicked, this, &MainWindow::printSarvinak);
    connect(formBButton, &QToolButton::clicked, this, &MainWindow::printFormB);

    // 2. Year and exam turn.
    auto* yearRow = new QHBoxLayout;
    auto* yearLabel = new QLabel(QStringLiteral("انتخاب سال و  نوبت امتحانی :"), central);
    QFont bold = yearLabel->font();
    bold.setBold(true);
    yearLabel->setFont(bold);
    yearRow->addWidget(yearLabel);
    yearBox = new PersianSpinBox(central);
    yearBox->setObjectName(QStringLiteral("yearBox"));
    // A wide range, so any year the date or a class list gives fits. The digits read left to
    // right.
    yearBox->setRange(0, 50000);
    yearBox->setLayoutDirection(Qt::LeftToRight);
    yearBox->setMinimumWidth(70);
    yearRow->addWidget(yearBox);
    yearEndLabel = new QLabel(central);
    yearEndLabel->setObjectName(QStringLiteral("yearEndLabel"));
    yearEndLabel->setLayoutDirection(Qt::LeftToRight);
    yearRow->addWidget(yearEndLabel);
    yearRow->addSpacing(24);
    // Checked here by default; the constructor then sets the turn from the date.
    bothTurnsButton = new QRadioButton(QStringLiteral("هر دو نوبت اول و دوم  با هم "), central);
    bothTurnsButton->setObjectName(QStringLiteral("bothTurnsButton"));
    summerButton = new QRadioButton(QStringLiteral("نوبت تابستان"), central);
    summerButton->setObjectName(QStringLiteral("summerButton"));
    bothTurnsButton->setChecked(true);
    yearRow->addWidget(bothTurnsButton);
    yearRow->addWidget(summerButton);
    yearRow->addStretch(1);
    root->addLayout(yearRow);
    // Each change of year rewrites the label that shows the year after it.
    connect(yearBox, qOverload<int>(&QSpinBox::valueChanged), this, &MainWindow::onYearChanged);

    // 3. School caption.
    schoolLabel = new QLabel(central);
    schoolLabel->setObjectName(QStringLiteral("schoolLabel"));
    schoolLabel->setAlignment(Qt::AlignCenter);
    schoolLabel->setFont(bold);
    root->addWidget(schoolLabel);

    // 4. Profile panel.
    auto* panel = new QWidget(central);
    panel->setObjectName(QStringLiteral("profilepanel"));
    auto* g = new QGridLayout(panel);
    g->setContentsMargins(4, 2, 4, 2);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);
    // The hints become tooltips; the placeholders are set further down.
    OstanCode = edit(panel, "OstanCode", QStringLiteral("کد  استان دو رقمی است"));
    OstanName = edit(panel, "OstanName", QStringLiteral("نام استان"));
    RegionCode = edit(panel, "RegionCode", QStringLiteral("کد منطقه چهار رقمی است"));
    RegionName = edit(panel, "RegionName", QStringLiteral("نام منطقه"));
    RegionName->setMaxLength(11);
    RegionName->setAlignment(Qt::AlignCenter);
    SchoolCode = edit(panel, "SchoolCode", QStringLiteral("کد  مدرسه"));
    SchoolName = edit(panel, "SchoolName", QStringLiteral("نام مدرسه"));
    modirname = edit(panel, "modirname", QString());
    mejraee = edit(panel, "mejraee", QString());
    schoolmodel = combo(panel, "schoolmodel", {"عادی", "بزرگسال", "راه دور"});
    placetype = combo(panel, "placetype", {"شهری", "روستایی"});
    schooltype = combo(panel, "schooltype", {"دولتی", "غیردولتی"});
    saveButton = new QPushButton(QStringLiteral("ذخیره تغییرات"), panel);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setToolTip(QStringLiteral("چهت ذخیره اطلاعات کلیک نمایید"));
    saveButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    // The code boxes show typed digits in Persian and read left to right; onSaveClicked turns them
    // back into Latin digits before storing.
    for (QLineEdit* e : {OstanCode, RegionCode, SchoolCode}) {
        e->setLayoutDirection(Qt::LeftToRight);
        showTypedDigitsInPersian(e);
    }
    // Shown while a box is empty, as on the first start.
    const std::pair<QLineEdit*, const char*> hints[] = {
        {OstanCode, "کد"},           {OstanName, "نام استان"},  {RegionCode, "کد"},      {RegionName, "نام منطقه"},
        {SchoolCode, "کد آموزشگاه"}, {SchoolName, "نام مدرسه"}, {modirname, "نام مدیر"}, {mejraee, "نام معاون اجرایی"}};
    for (const auto& [box, hint] : hints)
        box->setPlaceholderText(QString::fromUtf8(hint));
    OstanCode->setMaximumWidth(50);
    RegionCode->setMaximumWidth(70);
    RegionName->setMaximumWidth(110);
    SchoolCode->setMaximumWidth(110);

    auto label = [panel](const QString& t) { return new QLabel(t, panel); };
    g->addWidget(label(QStringLiteral("استان :")), 0, 0);
    g->addWidget(OstanCode, 0, 1);
    g->addWidget(OstanName, 0, 2);
    g->addWidget(label(QStringLiteral("منطقه :")), 0, 3);
    g->addWidget(RegionCode, 0, 4);
    g->addWidget(RegionName, 0, 5);
    g->addWidget(label(QStringLiteral("کد آموزشگاه ")), 1, 0);
    g->addWidget(SchoolCode, 1, 1);
    g->addWidget(SchoolName, 1, 2, 1, 4);
    g->addWidget(label(QStringLiteral("مدیر مدرسه :")), 2, 0);
    g->addWidget(modirname, 2, 1, 1, 2);
    g->addWidget(label(QStringLiteral("معاون اجرایی :")), 2, 3);
    g->addWidget(mejraee, 2, 4, 1, 2);
    auto* lists = new QHBoxLayout;
    lists->addWidget(label(QStringLiteral("مدل مدرسه :")));
    lists->addWidget(schoolmodel);
    lists->addSpacing(12);
    lists->addWidget(label(QStringLiteral("محل مدرسه :")));
    lists->addWidget(placetype);
    lists->addSpacing(12);
    lists->addWidget(label(QStringLiteral("نوع مدرسه :")));
    lists->addWidget(schooltype);
    lists->addStretch(1);
    lists->addWidget(saveButton);
    g->addLayout(lists, 3, 0, 1, 6);
    g->setColumnStretch(2, 2);
    g->setColumnStretch(5, 1);
    root->addWidget(panel);
    connect(saveButton, &QPushButton::clicked, this, &MainWindow::onSaveClicked);
    // Enter in a box saves, as the button beside them does.
    for (QLineEdit* box : profileBoxes())
        connect(box, &QLineEdit::returnPressed, this, &MainWindow::onSaveClicked);

    // Chains each widget to the next; i + 1 < size stops before the last one, which has no
    // successor.
    QWidget* order[] = {OstanCode, OstanName, RegionCode,  RegionName, SchoolCode, SchoolName,
                        modirname, mejraee,   schoolmodel, placetype,  schooltype, saveButton};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // 5. Notice.
    QStringList lines;
    for (const char* l : kNotice)
        lines << QString::fromUtf8(l);
    auto* notice = new QLabel(lines.join(QLatin1Char('\n')), central);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    QFont nf = notice->font();
    nf.setBold(true);
    notice->setFont(nf);
    QPalette np = notice->palette();
    np.setColor(QPalette::WindowText, Qt::red);
    notice->setPalette(np);
    // The stretch pushes the notice down to the foot of the window.
    root->addStretch(1);
    root->addWidget(notice);
    // Made now, so the first confirmation in it does not push the fixed-size
    // window's contents up.
    statusBar()->setSizeGripEnabled(false);
}

// The stored year code comes from the spin box's solar year.
int MainWindow::yearCode() const { return db::yearCode(yearBox->value()); }

// A snapshot of the current choices, given to each window as it opens, so a window sees the form
// mode, year and turn of its own opening.
HandOver MainWindow::handOver()
{
    HandOver h;
    h.formselected = m_formMode;
    h.yearCode = yearCode();
    // A box left empty over the first start's code hands on what is stored.
    h.SchoolCode = SchoolCode->text().isEmpty() ? m_shownProfile.SchoolCode : db::latinDigits(SchoolCode->text());
    h.ShamsiDate = report::shamsiDateText(m_today.year, m_today.month, m_today.day);
    h.bothTurns = bothTurnsButton->isChecked();
    h.selectedstr = m_selectedClass;
    // Makes the sentence catalogue on first use, in the same slot openSentenceCatalogue uses, so
    // both share one window. It captures this, so it may only be called while this window exists.
    h.sentenceCatalogue = [this]() -> QDialog* {
        if (!catalogueWindow)
            catalogueWindow = createSentenceCatalogueWindow(this);
        return catalogueWindow;
    };
    return h;
}

// The profile is read again on each show, so the boxes follow the database.
void MainWindow::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    showProfile();
}

// Does nothing until the database is ready. The profile read here becomes m_shownProfile, the
// baseline that onSaveClicked saves against.
void MainWindow::showProfile()
{
    if (!m_dbReady)
        return;
    appcore::SchoolProfile p;
    // A profile that cannot be read is said so; the boxes keep what they hold.
    if (!showFailure(this, appcore::loadProfile(&p)))
        return;
    m_shownProfile = p;
    for (QLineEdit* box : profileBoxes()) {
        const QString field = box->objectName();
        const QString v = p.value(field);
        // A first-start value shows as an empty box, so the box's placeholder appears instead.
        box->setText(isSeeded(field, v) ? QString() : v);  // codes in Persian digits through their validator
    }
    selectText(schoolmodel, p.schoolmodel);
    selectText(placetype, p.placetype);
    selectText(schooltype, p.schooltype);
    showSchoolCaption();
    // A first start begins in the first box, the caption saying what to enter.
    if (!missingFields(p).isEmpty() && isVisible())
        OstanCode->setFocus();
}

QList<QLineEdit*> MainWindow::profileBoxes() const
{
    return {OstanCode, OstanName, RegionCode, RegionName, SchoolCode, SchoolName, modirname, mejraee};
}

// While fields are missing, the caption is blue and lists their labels joined by the Persian
// comma; once none are, it shows the school code in Persian digits and the school name in the
// normal text colour.
void MainWindow::showSchoolCaption()
{
    const QStringList missing = missingFields(m_shownProfile);
    QPalette pal = schoolLabel->palette();
    pal.setColor(QPalette::WindowText, missing.isEmpty() ? palette().color(QPalette::WindowText) : QColor(0, 70, 160));
    schoolLabel->setPalette(pal);
    if (missing.isEmpty()) {
        if (!m_shownProfile.SchoolCode.trimmed().isEmpty())
            schoolLabel->setText(db::persianDigits(m_shownProfile.SchoolCode) + QStringLiteral(" - ") +
                                 m_shownProfile.SchoolName);
        return;
    }
    schoolLabel->setText(QStringLiteral("مشخصات مدرسه را وارد و «ذخیره تغییرات» را بزنید؛ هنوز وارد نشده: %1")
                             .arg(missing.join(QStringLiteral("، "))));
}

// Builds a profile from the boxes and lists. An empty box over a first-start value keeps that
// value, but an empty box over a real value stores the empty text. The save succeeds only when the
// stored profile still equals m_shownProfile; otherwise changed is set and the user chooses.
void MainWindow::onSaveClicked()
{
    if (!m_dbReady) {
        showMessage(this, MessageKind::Error, m_dbError);
        return;
    }
    appcore::SchoolProfile p;
    for (QLineEdit* box : profileBoxes()) {
        const QString field = box->objectName();
        const QString shown = m_shownProfile.value(field);
        // A box left empty over a first-start value leaves that value stored.
        // The code boxes show Persian digits; names keep what was typed.
        const QString typed = field.endsWith(QLatin1String("Code")) ? db::latinDigits(box->text()) : box->text();
        p.setValue(field, typed.isEmpty() && isSeeded(field, shown) ? shown : typed);
    }
    p.schoolmodel = schoolmodel->currentText();
    p.placetype = placetype->currentText();
    p.schooltype = schooltype->currentText();
    bool changed = false;
    Result saved = appcore::saveProfileIfUnchanged(p, m_shownProfile, &changed);
    // Someone else changed the same fields meanwhile: the user decides whose
    // values stay in those; fields changed only elsewhere keep their stored
    // values, and the typed values stay in the boxes either way.
    const QString question = QStringLiteral(
        "\nآیا مقادیری که در این پنجره نوشته‌اید جایگزین آن‌ها شود؟");
    appcore::SchoolProfile stored;
    // On yes, the stored profile is read again and the typed and stored values are merged against
    // it. On no, or when that read fails, the method returns with the typed values still in the
    // boxes.
    if (changed && askYesNo(this, saved.text() + question) && showFailure(this, appcore::loadProfile(&stored)))
        saved = appcore::saveProfileIfUnchanged(appcore::mergedProfile(p, m_shownProfile, stored), stored, &changed);
    else if (changed)
        return;
    if (!showFailure(this, saved))
        return;
    // Reading the profile back makes the new stored values the baseline for the next save.
    showFailure(this, appcore::loadProfile(&m_shownProfile));
    enableCommands();
    statusBar()->showMessage(QStringLiteral("مشخصات مدرسه ذخیره شد."), 6000);
}

// Shows the end of the school year, so 1402 in the box gives the label -1403, in the program's
// shown digits.
void MainWindow::onYearChanged()
{
    yearEndLabel->setText(QStringLiteral("-") + appcore::shownNumber(yearBox->value() + 1));
}

// Also refreshes the caption, which may now list fewer missing fields.
void MainWindow::enableCommands()
{
    catalogueButton->setEnabled(true);
    scoreEntryButton->setEnabled(true);
    sarvinakButton->setEnabled(true);
    showSchoolCaption();
}

// Makes the student editor, photo folder window and spreadsheet dialog if they do not exist yet;
// the student editor is wired as soon as it is made.
void MainWindow::createLongLivedWindows()
{
    if (!studentEditor) {
        studentEditor = createStudentEditor(this);
        wireStudentEditor();
    }
    if (!photoFolderWindow)
        photoFolderWindow = createPhotoFolderWindow(this);
    if (!spreadsheetDialog)
        spreadsheetDialog = createSpreadsheetDialog(this);
}

// UniqueConnection keeps a second call for the same editor from connecting twice, since both this
// method's callers can reach the same window.
void MainWindow::wireStudentEditor()
{
    // A pupil's card asked for in the editor is printed from the search.
    if (auto* e = qobject_cast<StudentEditor*>(studentEditor))
        connect(
            e, &StudentEditor::printRequested, this, [this](const QString& code) { openPupilSearch(code); },
            Qt::UniqueConnection);
}

// The database check comes before anything else. The factory runs only while the slot is empty; a
// nullptr factory is passed by callers that make the window themselves. The hand-over is renewed
// on every opening, and exec blocks until the dialog closes.
void MainWindow::openWindow(QPointer<QDialog>& slot, QDialog* (*factory)(QWidget*))
{
    if (!m_dbReady) {
        showMessage(this, MessageKind::Error,
                    QStringLiteral("پایگاه داده برنامه باز نشده است؛ این کار ممکن نیست.\n") + m_dbError);
        return;
    }
    if (!slot) {
        slot = factory(this);
        // True only on the call that has just made the student editor.
        if (slot == studentEditor)
            wireStudentEditor();
        // The class window's signals are connected once, when it is made: a chosen class is kept
        // for later hand-overs, and a chosen year moves the spin box, which relabels the year.
        if (auto* k = qobject_cast<ClassWindow*>(slot)) {
            connect(k, &ClassWindow::classChosen, this, [this](const SelectedClass& c) { m_selectedClass = c; });
            connect(k, &ClassWindow::yearChosen, yearBox, &QSpinBox::setValue);
        }
    }
    if (!slot) {
        showMessage(this, MessageKind::Information, QStringLiteral("این بخش از برنامه هنوز آماده نیست."));
        return;
    }
    // dynamic_cast is needed because HandOverTaker is a second base class and not a QObject.
    if (auto* taker = dynamic_cast<HandOverTaker*>(slot.data()))
        taker->setHandOver(handOver());
    slot->exec();
}

void MainWindow::openStudentsImport()
{
    m_formMode = FormMode::Students;
    openWindow(spreadsheetDialog, createSpreadsheetDialog);
}

// Runs only with a ready database whose start has not already checked it fully.
void MainWindow::startBackgroundCheck()
{
    if (m_dbReady && !m_started.fullyChecked)
        m_hold->start(m_started.path);
}

// The check on the old file stops before the state is replaced. When the new database is not
// ready, the method returns and the buttons keep the state they had.
void MainWindow::useDatabase(const appcore::StartedDatabase& database)
{
    m_hold->stop();
    m_started = database;
    m_dbReady = database.ready();
    m_dbError = database.state.text();
    if (!m_dbReady)
        return;
    enableCommands();
    showProfile();
    startBackgroundCheck();
}

// Only one damage dialog at a time: the QPointer empties when the dialog deletes itself on close.
// open() does not block; the outcome arrives through finished, where Quit closes the main window
// and Restored starts the file again.
void MainWindow::offerBackups(const Result& found)
{
    if (damageDialog)
        return;
    auto* d = new DamageDialog(m_started.path, found, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    damageDialog = d;
    connect(d, &QDialog::finished, this, [this](int outcome) {
        if (outcome == DamageDialog::Quit) {
            close();
        } else if (outcome == DamageDialog::Restored) {
            // The file now holds the backup; the start's steps run on it as on any start.
            useDatabase(appcore::startDatabase(m_started.path));
            if (!m_dbReady)
                showMessage(this, MessageKind::Error, m_dbError);
        }
    });
    d->open();
}

// Allowed on a damaged database even when it is not ready, since that is where a check matters.
// The run ends in one of three ways: no damage, a check that could not be done, or damage, which
// goes to the backup dialog.
void MainWindow::checkDatabaseFully()
{
    if (!m_dbReady && !m_started.damaged) {
        showMessage(this, MessageKind::Error,
                    QStringLiteral("پایگاه داده برنامه باز نشده است؛ این کار ممکن نیست.\n") + m_dbError);
        return;
    }
    // The check behind the window, when it still runs, is the one waited for.
    if (!m_hold->running())
        m_hold->start(m_started.path);
    if (!m_hold->waitWithProgress(QStringLiteral(
            "همه صفحه‌های پرونده پایگاه داده خوانده و بررسی می‌شوند…")))
        return;  // it goes on behind the window; writes still wait for it
    const Result found = m_hold->result();
    if (found.ok()) {
        showMessage(this, MessageKind::Information,
                    QStringLiteral("بررسی کامل پایگاه داده تمام شد: آسیبی در پرونده پیدا نشد."));
        return;
    }
    if (!m_hold->damageFound()) {
        showFailure(this, found.under(QStringLiteral("بررسی کامل پایگاه داده انجام نشد.")));
        return;
    }
    // Damage is told by the dialog that offers the backups (its signal comes too, once).
    offerBackups(found);
}

// Without damage, the backup window is made once here and opened through openWindow with no
// factory.
void MainWindow::openBackups()
{
    // Putting a backup back into a damaged file writes into it: the damaged file goes aside instead.
    if (m_hold->damageFound() || m_started.damaged) {
        offerBackups(m_hold->damageFound() ? m_hold->result() : m_started.state);
        return;
    }
    if (!backupWindow) {
        auto* f = new BackupWindow(this);
        // The profile shown here comes from the database just put back,
        // which the check behind the window (when it ran) reads again.
        connect(f, &BackupWindow::restored, this, &MainWindow::showProfile);
        // A check still running was reading the file as it was before the restore, so it is
        // started again on the restored file.
        connect(f, &BackupWindow::restored, this, [this] {
            if (m_hold->running())
                m_hold->start(m_started.path);
        });
        backupWindow = f;
    }
    openWindow(backupWindow, nullptr);
}

// The commands below set m_formMode first, because openWindow's handOver reads it.
void MainWindow::openPhotoImport() { openWindow(photoFolderWindow, createPhotoFolderWindow); }

void MainWindow::openScoresImport()
{
    m_formMode = FormMode::Scores;
    openWindow(spreadsheetDialog, createSpreadsheetDialog);
}

void MainWindow::openStudentEditor() { openWindow(studentEditor, createStudentEditor); }

void MainWindow::openSentenceCatalogue()
{
    // The catalogue opens in the scores mode, as the scores import does.
    m_formMode = FormMode::Scores;
    openWindow(catalogueWindow, createSentenceCatalogueWindow);
}

void MainWindow::openScoreEntry()
{
    m_formMode = FormMode::ScoreEntry;
    // Score entry, the Sarvinak print and the Form B print share the class window; only the form
    // mode in the hand-over differs.
    openWindow(classWindow, createClassWindow);
}

void MainWindow::printSarvinak()
{
    m_formMode = FormMode::Sarvinak;
    openWindow(classWindow, createClassWindow);
}

// Without a ready database a default HandOver is used, and openWindow then refuses to open. A
// hand-over of both turns opens the search on the Sarvinak form, otherwise on the summer form. A
// non-empty text, as sent by the student editor, is searched for before the window shows.
void MainWindow::openPupilSearch(const QString& text)
{
    if (!pupilSearchWindow)
        pupilSearchWindow = new PupilSearchWindow(this);
    auto* w = static_cast<PupilSearchWindow*>(pupilSearchWindow.data());
    const HandOver h = m_dbReady ? handOver() : HandOver();
    w->setDefaults(h.bothTurns ? carddesk::CardForm::Sarvinak : carddesk::CardForm::Summer, h.ShamsiDate);
    if (!text.isEmpty())
        w->searchFor(text);
    openWindow(pupilSearchWindow, nullptr);
}

void MainWindow::openDuplicateRegister()
{
    // Made here on first use, so openWindow gets no factory.
    if (!registerWindow)
        registerWindow = new RegisterWindow(this);
    openWindow(registerWindow, nullptr);
}

void MainWindow::printFormB()
{
    // Form B uses the same class window as the other print and score entry commands.
    m_formMode = FormMode::FormB;
    openWindow(classWindow, createClassWindow);
}
