#include "reports/kelasfrm.h"

#include "app/datagrid.h"
#include "app/mainfrm.h"
#include "app/messages.h"
#include "app/windows.h"
#include "db/database.h"
#include "evaluation/evaluationwindows.h"
#include "reports/designer/designerapi.h"
#include "reports/engine/fitpage.h"
#include "reports/engine/reportapi.h"
#include "reports/engine/previewfrm.h"
#include "reports/reportrows.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Tooltip text shared by the confirm and cancel buttons; it is held as UTF-8 bytes and turned into
// a QString with fromUtf8 each time it is set.
const char* const kHint = "جهت اعمال تغییرات انجام شده کلیک نمایید";

// The form name follows the mode (5 gives form B, any other the Sarvinak form), and the grade of
// the first row is appended when there is one, taken from Grade or, when that is empty, from
// GradeId. For example a first row with empty Grade and GradeId 3 gives the name followed by the
// grade suffix and 3; with neither, only the form name is returned.
QString formTitle(int formselected, const ReportDataset& rows)
{
    const QString form = formselected == 5 ? QStringLiteral("خروجی فرم ب") : QStringLiteral("خروجی Sarvinak");
    QString grade = rows.value(0, QStringLiteral("Grade")).toString();
    if (grade.isEmpty())
        grade = rows.value(0, QStringLiteral("GradeId")).toString();
    return grade.isEmpty() ? form : form + QStringLiteral(" - پایه ") + grade;
}

}  // namespace

// Mode 5 always uses m1; every other mode uses Reportsh when bothTurns is true and Reportsh2
// otherwise.
QString reportTemplateName(int formselected, bool bothTurns)
{
    if (formselected == 5)
        return QStringLiteral("m1");
    return bothTurns ? QStringLiteral("Reportsh") : QStringLiteral("Reportsh2");
}

// Every widget is built once here; which ones are visible and the confirm button's text and icon
// depend on the mode at the time of showing, so FormShow sets them.
Tkelasfrm::Tkelasfrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("kelasfrm"));
    setWindowTitle(QStringLiteral("انتخاب کلاس "));
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    setFixedSize(590, 454);

    dbtable = new DataGrid(this);
    dbtable->setObjectName(QStringLiteral("dbtable"));
    kelasq = new QSqlQueryModel(this);

    ng = new QGroupBox(QStringLiteral("نحوه ورود نمرات"), this);
    ng->setObjectName(QStringLiteral("ng"));
    R1 = new QRadioButton(QStringLiteral("به صورت گروهی "), ng);
    R1->setObjectName(QStringLiteral("R1"));
    // Group entry is the default; scorepro hands R1's state to the student form.
    R1->setChecked(true);
    R2 = new QRadioButton(QStringLiteral("به صورت انفرادی"), ng);
    R2->setObjectName(QStringLiteral("R2"));
    auto* ngLayout = new QHBoxLayout(ng);
    ngLayout->addWidget(R1);
    ngLayout->addWidget(R2);
    ngLayout->addStretch();

    tarahi = new QCheckBox(QStringLiteral("طراحی"), this);
    tarahi->setObjectName(QStringLiteral("tarahi"));
    yeksafhe = new QCheckBox(QStringLiteral("کوچک کردن قلم برای جا شدن کارنامه در یک صفحه"), this);
    yeksafhe->setObjectName(QStringLiteral("yeksafhe"));

    // Shown only in mode 4, next to the one-page option it concerns.
    note2 = new QLabel(QStringLiteral("در صورتی که خروجی Sarvinak از یک صفحه بزرگتر هست با استفاده از تیک طراحی وارد "
                                      "حالت طراحی شوید و فونت قسمت زیر نوار نارنجی مربوط به هدف ها و یا توصیف ها را "
                                      "کوچکتر کنید"),
                       this);
    note2->setObjectName(QStringLiteral("note2"));
    note2->setWordWrap(true);
    note2->setStyleSheet(QStringLiteral("color: red;"));

    Addbtn = new QPushButton(QStringLiteral("تایید"), this);
    Addbtn->setObjectName(QStringLiteral("Addbtn"));
    Addbtn->setToolTip(QString::fromUtf8(kHint));
    Addbtn->setDefault(true);
    RzBitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("انصراف"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    RzBitBtn1->setToolTip(QString::fromUtf8(kHint));
    // Both buttons get the same minimum width so the row keeps one look whichever label the
    // confirm button carries.
    for (QPushButton* b : {Addbtn, RzBitBtn1})
        b->setMinimumWidth(90);

    auto* options = new QHBoxLayout;
    options->addWidget(ng);
    options->addWidget(tarahi);
    options->addWidget(yeksafhe);
    options->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Addbtn);
    buttons->addWidget(RzBitBtn1);
    // The grid gets stretch 1 and so takes all spare height; options, note and buttons keep their
    // natural height below it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dbtable, 1);
    layout->addLayout(options);
    layout->addWidget(note2);
    layout->addLayout(buttons);

    // AddbtnClick dispatches by mode; the cancel button only closes the dialog.
    connect(Addbtn, &QPushButton::clicked, this, &Tkelasfrm::AddbtnClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &Tkelasfrm::RzBitBtn1Click);
}

// Only show events the program itself causes, as from show() or exec(), reload the dialog;
// spontaneous ones from the window system, such as on restore after minimising, leave the list and
// its current row as they were.
void Tkelasfrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void Tkelasfrm::FormShow()
{
    // Without a main window the mode is 0: every option is hidden and the confirm button is
    // labelled for printing.
    const int mode = mainfrm ? mainfrm->formselected : 0;
    note2->setVisible(mode == 4);
    ng->setVisible(mode == 3);
    // The design tick serves both print modes, while the one-page shrink and its note belong to
    // mode 4 only.
    tarahi->setVisible(mode == 4 || mode == 5);
    yeksafhe->setVisible(mode == 4);
    if (mode == 3) {
        Addbtn->setText(QStringLiteral("تایید"));
        Addbtn->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    } else {
        Addbtn->setText(QStringLiteral("چاپ"));
        Addbtn->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    }
    // The class list is queried again on every such show, so classes added since the last show
    // appear.
    kelasspro();
}

void Tkelasfrm::kelasspro()
{
    // Without a main window there is no year to filter by, so the list stays as it was.
    if (!mainfrm)
        return;
    QSqlQuery q(db::database());
    q.prepare(classListSql());
    q.addBindValue(mainfrm->yearCode());
    // On a failed query the message carries the engine's words and the model keeps its earlier
    // rows.
    if (!q.exec()) {
        showMessage(this, MessageKind::Error,
                    QStringLiteral("فهرست کلاس‌ها خوانده نشد.\n") + db::describeError(q.lastError()));
        return;
    }
    // The executed query is moved into the model, which holds its result from here on.
    kelasq->setQuery(std::move(q));
    // QSqlQueryModel fetches rows in batches; fetching them all makes rowCount() the full number
    // of classes, which the check for a first row below relies on.
    while (kelasq->canFetchMore())
        kelasq->fetchMore();
    QStringList removelist = {QStringLiteral("gradeid")};
    mainfrm->filldbgridR(kelasq, dbtable,
                         {QStringLiteral("کدپایه"), QStringLiteral("پایه"), QStringLiteral("کد کلاس"),
                          QStringLiteral("کلاس")},
                         removelist, QStringList());
    // Like a freshly opened list, the first class is the current one.
    if (kelasq->rowCount() > 0)
        dbtable->setCurrentRow(0);
}

// A current row is required first; then mode 3 goes to score entry, modes 4 and 5 to printing, and
// any other mode does nothing.
void Tkelasfrm::AddbtnClick()
{
    if (!mainfrm)
        return;
    if (dbtable->currentRow() < 0) {
        showMessage(this, MessageKind::Information, QStringLiteral("ابتدا یک کلاس را از فهرست انتخاب کنید."));
        return;
    }
    if (mainfrm->formselected == 3)
        scorepro();
    else if (mainfrm->formselected == 4 || mainfrm->formselected == 5)
        printpro();
}

// close() on this dialog ends an exec() with the rejected result.
void Tkelasfrm::RzBitBtn1Click() { close(); }

// The chosen class goes to the main window as four strings in this fixed order, GradeId,
// ClassCode, Grade, ClassName, replacing any earlier choice; the student form then opens with
// group entry when R1 is checked.
void Tkelasfrm::scorepro()
{
    mainfrm->selectedstr.clear();
    for (const char* field : {"GradeId", "ClassCode", "Grade", "ClassName"})
        mainfrm->selectedstr << dbtable->currentValue(QString::fromLatin1(field)).toString();
    showTstudentfrm(this, R1->isChecked());
}

void Tkelasfrm::printpro()
{
    // Reports are built for the whole grade of the chosen class, not for the class alone.
    const int gradeId = dbtable->currentValue(QStringLiteral("GradeId")).toInt();
    QString error;
    ReportDataset d, d1;
    // The busy cursor covers building and loading and is restored before either message appears,
    // so no failure dialog shows under a wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool built = buildReportRows(mainfrm->yearCode(), gradeId, &error);
    // Loading is tried only when building succeeded; a build failure is shown with its own text, a
    // load failure with a prefix saying the rows were not read.
    const bool loaded = built && loadReportDatasets(&d, &d1, &error);
    QApplication::restoreOverrideCursor();
    if (!built) {
        showMessage(this, MessageKind::Error, error);
        return;
    }
    if (!loaded) {
        showMessage(this, MessageKind::Error, QStringLiteral("ردیف‌های کارنامه خوانده نشد.\n") + error);
        return;
    }
    // The members change only after both steps succeeded, so a failed click leaves the rows of the
    // previous one in place.
    Dataset = std::move(d);
    Dataset1 = std::move(d1);
    const QString name = reportTemplateName(mainfrm->formselected, mainfrm->R1->isChecked());
    ReportContext ctx;
    // The date text is empty when there is no main window.
    ctx.shamsiDate = ShamsiDate();
    // Form B lets an object named "picture" take its image from a file the
    // user picks; the delivered templates have none.
    if (name == QLatin1String("m1"))
        ctx.loadPicture = [this](const QString&) {
            const QString path = QFileDialog::getOpenFileName(this);
            QFile f(path);
            return !path.isEmpty() && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
    // With the design tick the designer opens instead of the preview, and nothing is printed on
    // this click.
    if (tarahi->isChecked()) {
        showDesigner(this, name, Dataset, Dataset1, ctx);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The shrink applies only in mode 4; yeksafhe is hidden in mode 5 but keeps a tick left from
    // an earlier mode-4 show, so the mode is checked as well.
    const bool fit = mainfrm->formselected == 4 && yeksafhe->isChecked();
    const PreparedReport prepared = fit ? prepareReportFitted(reportTemplate(name), Dataset, Dataset1, ctx)
                                        : prepareReport(reportTemplate(name), Dataset, Dataset1, ctx);
    QApplication::restoreOverrideCursor();
    // The preview title is taken from the first row of Dataset.
    showPreview(this, prepared, formTitle(mainfrm->formselected, Dataset));
}

// Formats the main window's year, month and day as a Shamsi date text; empty when there is no main
// window.
QString Tkelasfrm::ShamsiDate() const
{
    return mainfrm ? shamsiDateText(mainfrm->year, mainfrm->month, mainfrm->day) : QString();
}

// The caller receives the new dialog; it is parented to parent when one is given.
QDialog* createTkelasfrm(QWidget* parent) { return new Tkelasfrm(parent); }
