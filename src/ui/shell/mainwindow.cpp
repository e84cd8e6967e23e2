#include "ui/shell/mainwindow.h"

#include "core/appcore/profile.h"
#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/reportengine/reportapi.h"
#include "ui/reports/classwindow.h"
#include "ui/widgets/backupwindow.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/gridproxy.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/windows.h"

#include "core/db/schema.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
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
#include <QValidator>

YearTurnChoice chooseYearTurn(const QDate& gregorianToday)
{
    YearTurnChoice c;
    const QString text = solarDateText(gregorianToday);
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

const char* kNotice[] = {
    "با سلام ",
    "این برنامه  جهت چاپ کارنامه های سال های قبل دانش آموزان مقطع ابتدایی که  کارنامه آنها گم شده  و اولیای مدرسه قصد چاپ مجدد کارنامه",
    " ایشان را دارند تولید شده و  هر گونه سو استفاده از آن  برعهده استفاده کنند آن است و  تولید کننده مسئولیت استفاده نادرست از آن را به عهده ",
    "نمی گیرد",
};

QToolButton* toolButton(QWidget* parent, const char* name, const QString& caption, QStyle::StandardPixmap icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setIconSize(QSize(64, 64));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setMinimumWidth(120);
    return b;
}

QLineEdit* edit(QWidget* parent, const char* name, const QString& hint)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(hint);
    return e;
}

QComboBox* combo(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setCurrentIndex(0);
    return c;
}

void selectText(QComboBox* c, const QString& text)
{
    const int i = c->findText(text, Qt::MatchExactly);
    c->setCurrentIndex(i >= 0 ? i : 0);
}

// The year box takes Persian and Arabic-Indic digits as typed.
class YearSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString& input, int& pos) const override
    {
        input = db::latinDigits(input);
        return QSpinBox::validate(input, pos);
    }
    int valueFromText(const QString& text) const override { return QSpinBox::valueFromText(db::latinDigits(text)); }
};

}  // namespace

MainWindow::MainWindow(const QString& dbPath, const QDate& today, QWidget* parent) : QMainWindow(parent)
{
    buildUi();

    // Creation step: year and turn from today's solar date.
    selectedstr = SelectedClass();
    const YearTurnChoice c = chooseYearTurn(today);
    year = c.year;
    month = c.month;
    day = c.day;
    sals = c.sals;
    se1->blockSignals(true);
    se1->setValue(sals.toInt());
    se1->blockSignals(false);
    sallbl->setText(QStringLiteral("-") + QString::number(sals.toInt() + 1));
    (c.summer ? R3 : R1)->setChecked(true);

    // Database part.
    const db::InitResult r = db::initDatabase(dbPath.isEmpty() ? db::defaultDatabasePath() : dbPath);
    m_dbReady = r.ok;
    m_dbError = r.error.text();
    if (!r.ok) {
        showFailure(this, r.error);
        return;
    }
    menuenabled();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildUi()
{
    setObjectName(QStringLiteral("mainfrm"));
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
    RzToolButton2 = toolButton(central, "RzToolButton2", QStringLiteral("ورود اطلاعات "), QStyle::SP_DialogOpenButton);
    tosifimbtn = toolButton(central, "tosifimbtn", QStringLiteral("اضافه نمودن موارد توصیفی"),
                            QStyle::SP_FileDialogDetailedView);
    inputscorebtn =
        toolButton(central, "inputscorebtn", QStringLiteral("ورود نمرات"), QStyle::SP_FileDialogContentsView);
    exportbtn = toolButton(central, "exportbtn", QStringLiteral("خروجی Sarvinak"), QStyle::SP_FileIcon);
    RzToolButton1 = toolButton(central, "RzToolButton1", QStringLiteral("خروجی فرم ب"), QStyle::SP_FileLinkIcon);
    for (QToolButton* b : {RzToolButton2, tosifimbtn, inputscorebtn, exportbtn, RzToolButton1})
        bar->addWidget(b);
    bar->addStretch(1);
    root->addLayout(bar);
    tosifimbtn->setEnabled(false);
    inputscorebtn->setEnabled(false);
    exportbtn->setEnabled(false);

    inputmenu = new QMenu(this);
    inputmenu->setObjectName(QStringLiteral("inputmenu"));
    inputmenu->setLayoutDirection(Qt::RightToLeft);
    struct Item {
        const char* name;
        QString text;
        void (MainWindow::*slot)();
    };
    const Item items[] = {
        {"N1", QStringLiteral("ورود مشخصات دانش آموزان از اکسل"), &MainWindow::N1Click},
        {"N2", QStringLiteral("ورود عکس دانش آموزان"), &MainWindow::N2Click},
        {"N3", QStringLiteral("ورود نمرات  دانش آموزان  از اکسل"), &MainWindow::N3Click},
        {"N4", QStringLiteral("ویرایش انفرادی مشخصات دانش آموزان "), &MainWindow::N4Click},
        {"N5", QStringLiteral("بازگرداندن نسخه پشتیبان"), &MainWindow::N5Click},
    };
    for (const Item& it : items) {
        QAction* a = inputmenu->addAction(it.text);
        a->setObjectName(QString::fromLatin1(it.name));
        connect(a, &QAction::triggered, this, it.slot);
    }
    // Emptied report rows leave free pages in older files; this gives them back.
    inputmenu->addSeparator();
    QAction* compact = inputmenu->addAction(QStringLiteral("فشرده‌سازی پایگاه داده"));
    compact->setObjectName(QStringLiteral("compactdb"));
    connect(compact, &QAction::triggered, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const Result compacted = db::compactDatabase();
        QApplication::restoreOverrideCursor();
        if (showFailure(this, compacted))
            showMessage(this, MessageKind::Information, QStringLiteral("پایگاه داده فشرده شد."));
    });
    RzToolButton2->setMenu(inputmenu);
    RzToolButton2->setPopupMode(QToolButton::InstantPopup);
    connect(tosifimbtn, &QToolButton::clicked, this, &MainWindow::tosifimbtnClick);
    connect(inputscorebtn, &QToolButton::clicked, this, &MainWindow::inputscorebtnClick);
    connect(exportbtn, &QToolButton::clicked, this, &MainWindow::exportbtnClick);
    connect(RzToolButton1, &QToolButton::clicked, this, &MainWindow::RzToolButton1Click);

    // 2. Year and exam turn.
    auto* yearRow = new QHBoxLayout;
    auto* yearLabel = new QLabel(QStringLiteral("انتخاب سال و  نوبت امتحانی :"), central);
    QFont bold = yearLabel->font();
    bold.setBold(true);
    yearLabel->setFont(bold);
    yearRow->addWidget(yearLabel);
    se1 = new YearSpinBox(central);
    se1->setObjectName(QStringLiteral("se1"));
    se1->setRange(0, 50000);
    se1->setLayoutDirection(Qt::LeftToRight);
    se1->setMinimumWidth(70);
    yearRow->addWidget(se1);
    sallbl = new QLabel(central);
    sallbl->setObjectName(QStringLiteral("sallbl"));
    sallbl->setLayoutDirection(Qt::LeftToRight);
    yearRow->addWidget(sallbl);
    yearRow->addSpacing(24);
    R1 = new QRadioButton(QStringLiteral("هر دو نوبت اول و دوم  با هم "), central);
    R1->setObjectName(QStringLiteral("R1"));
    R3 = new QRadioButton(QStringLiteral("نوبت تابستان"), central);
    R3->setObjectName(QStringLiteral("R3"));
    R1->setChecked(true);
    yearRow->addWidget(R1);
    yearRow->addWidget(R3);
    yearRow->addStretch(1);
    root->addLayout(yearRow);
    connect(se1, qOverload<int>(&QSpinBox::valueChanged), this, &MainWindow::SE1Change);

    // 3. School caption.
    schlbl = new QLabel(central);
    schlbl->setObjectName(QStringLiteral("schlbl"));
    schlbl->setAlignment(Qt::AlignCenter);
    schlbl->setFont(bold);
    root->addWidget(schlbl);

    // 4. Profile panel.
    auto* panel = new QWidget(central);
    panel->setObjectName(QStringLiteral("profilepanel"));
    auto* g = new QGridLayout(panel);
    g->setContentsMargins(4, 2, 4, 2);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);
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
    form1btn = new QPushButton(QStringLiteral("ذخیره تغییرات"), panel);
    form1btn->setObjectName(QStringLiteral("form1btn"));
    form1btn->setToolTip(QStringLiteral("چهت ذخیره اطلاعات کلیک نمایید"));
    form1btn->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    for (QLineEdit* e : {OstanCode, RegionCode, SchoolCode})
        e->setLayoutDirection(Qt::LeftToRight);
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
    lists->addWidget(form1btn);
    g->addLayout(lists, 3, 0, 1, 6);
    g->setColumnStretch(2, 2);
    g->setColumnStretch(5, 1);
    root->addWidget(panel);
    connect(form1btn, &QPushButton::clicked, this, &MainWindow::form1btnClick);

    QWidget* order[] = {OstanCode, OstanName, RegionCode,  RegionName, SchoolCode, SchoolName,
                        modirname, mejraee,   schoolmodel, placetype,  schooltype, form1btn};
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
    root->addStretch(1);
    root->addWidget(notice);
    // Made now, so the first confirmation in it does not push the fixed-size
    // window's contents up.
    statusBar()->setSizeGripEnabled(false);
}

int MainWindow::yearCode() const { return db::yearCode(se1->value()); }

HandOver MainWindow::handOver() const
{
    HandOver h;
    h.formselected = formselected;
    h.yearCode = yearCode();
    h.SchoolCode = SchoolCode->text();
    h.ShamsiDate = shamsiDateText(year, month, day);
    h.bothTurns = R1->isChecked();
    h.selectedstr = selectedstr;
    return h;
}

void MainWindow::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    FormShow();
}

void MainWindow::FormShow()
{
    if (!m_dbReady)
        return;
    SchoolProfile p;
    // A profile that cannot be read is said so; the boxes keep what they hold.
    if (!showFailure(this, loadProfile(&p)))
        return;
    m_shownProfile = p;
    OstanCode->setText(p.OstanCode);
    OstanName->setText(p.OstanName);
    RegionCode->setText(p.RegionCode);
    RegionName->setText(p.RegionName);
    SchoolCode->setText(p.SchoolCode);
    SchoolName->setText(p.SchoolName);
    selectText(schoolmodel, p.schoolmodel);
    selectText(placetype, p.placetype);
    selectText(schooltype, p.schooltype);
    modirname->setText(p.modirname);
    mejraee->setText(p.mejraee);
}

void MainWindow::form1btnClick()
{
    if (!m_dbReady) {
        showMessage(this, MessageKind::Error, m_dbError);
        return;
    }
    SchoolProfile p;
    p.OstanCode = OstanCode->text();
    p.OstanName = OstanName->text();
    p.RegionCode = RegionCode->text();
    p.RegionName = RegionName->text();
    p.SchoolCode = SchoolCode->text();
    p.SchoolName = SchoolName->text();
    p.modirname = modirname->text();
    p.mejraee = mejraee->text();
    p.schoolmodel = schoolmodel->currentText();
    p.placetype = placetype->currentText();
    p.schooltype = schooltype->currentText();
    bool changed = false;
    Result saved = saveProfileIfUnchanged(p, m_shownProfile, &changed);
    // Someone else saved meanwhile: the user decides whose values stay; the
    // typed values stay in the boxes either way.
    const QString question = QStringLiteral(
        "\nآیا مقادیری که در این پنجره نوشته‌اید جایگزین آن شود؟");
    if (changed && askYesNo(this, saved.text() + question))
        saved = saveProfile(p);
    else if (changed)
        return;
    if (!showFailure(this, saved))
        return;
    showFailure(this, loadProfile(&m_shownProfile));
    menuenabled();
    statusBar()->showMessage(QStringLiteral("مشخصات مدرسه ذخیره شد."), 6000);
}

void MainWindow::SE1Change()
{
    sals = QString::number(se1->value());
    sallbl->setText(QStringLiteral("-") + QString::number(sals.toInt() + 1));
}

void MainWindow::menuenabled()
{
    tosifimbtn->setEnabled(true);
    inputscorebtn->setEnabled(true);
    exportbtn->setEnabled(true);
    QSqlQuery q(db::database());
    if (q.exec(QStringLiteral("SELECT SchoolCode, SchoolName FROM Schools LIMIT 1")) && q.next()) {
        const QString code = q.value(0).toString();
        if (!code.trimmed().isEmpty())
            schlbl->setText(code + QStringLiteral(" - ") + q.value(1).toString());
    }
}

void MainWindow::createLongLivedWindows()
{
    if (!stufrm)
        stufrm = createStudentEditor(this);
    if (!imagedownfrm)
        imagedownfrm = createPhotoFolderWindow(this);
    if (!sanaadfrm)
        sanaadfrm = createSpreadsheetDialog(this);
}

void MainWindow::openWindow(QPointer<QDialog>& slot, QDialog* (*factory)(QWidget*))
{
    if (!m_dbReady) {
        showMessage(this, MessageKind::Error,
                    QStringLiteral("پایگاه داده برنامه باز نشده است؛ این کار ممکن نیست.\n") + m_dbError);
        return;
    }
    if (!slot) {
        slot = factory(this);
        if (auto* k = qobject_cast<ClassWindow*>(slot)) {
            connect(k, &ClassWindow::classChosen, this, [this](const SelectedClass& c) { selectedstr = c; });
            connect(k, &ClassWindow::yearChosen, se1, &QSpinBox::setValue);
        }
    }
    if (!slot) {
        showMessage(this, MessageKind::Information, QStringLiteral("این بخش از برنامه هنوز آماده نیست."));
        return;
    }
    if (auto* taker = dynamic_cast<HandOverTaker*>(slot.data()))
        taker->setHandOver(handOver());
    slot->exec();
}

void MainWindow::N1Click()
{
    formselected = FormMode::Students;
    openWindow(sanaadfrm, createSpreadsheetDialog);
}

void MainWindow::N5Click()
{
    if (!backupfrm) {
        auto* f = new BackupWindow(this);
        // The profile shown here comes from the database just put back.
        connect(f, &BackupWindow::restored, this, &MainWindow::FormShow);
        backupfrm = f;
    }
    openWindow(backupfrm, nullptr);
}

void MainWindow::N2Click() { openWindow(imagedownfrm, createPhotoFolderWindow); }

void MainWindow::N3Click()
{
    formselected = FormMode::Scores;
    openWindow(sanaadfrm, createSpreadsheetDialog);
}

void MainWindow::N4Click() { openWindow(stufrm, createStudentEditor); }

void MainWindow::tosifimbtnClick()
{
    formselected = FormMode::Scores;
    openWindow(tosifieditfrm, createSentenceCatalogueWindow);
}

void MainWindow::inputscorebtnClick()
{
    formselected = FormMode::ScoreEntry;
    openWindow(kelasfrm, createClassWindow);
}

void MainWindow::exportbtnClick()
{
    formselected = FormMode::Sarvinak;
    openWindow(kelasfrm, createClassWindow);
}

void MainWindow::RzToolButton1Click()
{
    formselected = FormMode::FormB;
    openWindow(kelasfrm, createClassWindow);
}
