/*
 * Lists the classes of one school year and, depending on the mode in `m_handOver`, either starts
 * score entry for the chosen class or prints report cards for that class or its whole grade. Each
 * programmatic show runs reload(), which sets the mode's title and controls, rereads the class
 * list and then refreshes the year note, teacher box and pupil list. Moving the current row in the
 * class grid refreshes the teacher and the pupils. Printing first checks for empty cells on a
 * worker thread, then reads or builds rows on a worker and lays out pages on the window's thread
 * through runWithProgress, and ends in the preview or the designer. Single-pupil cards and one PDF
 * per pupil follow the same year, grade and class choice.
 */
#include "ui/reports/classwindow.h"

#include "core/carddesk/cardprint.h"
#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/reportengine/fitpage.h"
#include "core/reportengine/reportapi.h"
#include "core/reportrows/emptyrows.h"
#include "core/reportrows/reportrows.h"
#include "ui/carddesk/carddeskwindows.h"
#include "ui/designer/designerapi.h"
#include "ui/evaluation/evaluationwindows.h"
#include "ui/preview/previewwindow.h"
#include "ui/preview/workprogress.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/gridfill.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/windows.h"

#include "core/db/schema.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Tooltip shared by the confirm and cancel buttons; kept as UTF-8 bytes and turned into a QString
// with fromUtf8 where it is used.
const char* const kHint = "جهت اعمال تغییرات انجام شده کلیک نمایید";

// Builds the preview's title, which quick export also uses as a file name: the form's name, plus
// the grade read from the first data row.
QString formTitle(FormMode formselected, const report::ReportDataset& rows)
{
    const QString form =
        formselected == FormMode::FormB ? QStringLiteral("خروجی فرم ب") : QStringLiteral("خروجی Sarvinak");
    QString grade = rows.value(0, QStringLiteral("Grade")).toString();
    // An empty Grade column falls back to GradeId; with neither, the title is the form's name
    // alone.
    if (grade.isEmpty())
        grade = rows.value(0, QStringLiteral("GradeId")).toString();
    return grade.isEmpty() ? form : form + QStringLiteral(" - پایه ") + grade;
}

}  // namespace

// FormB always uses "m1", whatever the turn. printGrade compares the name with "m1" to offer a
// picture file, so renaming it here means changing that check too.
QString reportTemplateName(FormMode formselected, bool bothTurns)
{
    if (formselected == FormMode::FormB)
        return QStringLiteral("m1");
    return bothTurns ? QStringLiteral("Reportsh") : QStringLiteral("Reportsh2");
}

// Builds every widget once, with defaults only. The texts and visibility that depend on the mode
// are set in reload() each time the window is shown.
ClassWindow::ClassWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("classWindow"));
    setWindowTitle(QStringLiteral("انتخاب کلاس "));
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    setFixedSize(900, 540);

    classGrid = new DataGrid(this);
    classGrid->setObjectName(QStringLiteral("classGrid"));
    classList = new QSqlQueryModel(this);

    entryModeBox = new QGroupBox(QStringLiteral("نحوه ورود نمرات"), this);
    entryModeBox->setObjectName(QStringLiteral("entryModeBox"));
    byCourseButton = new QRadioButton(QStringLiteral("به صورت گروهی "), entryModeBox);
    byCourseButton->setObjectName(QStringLiteral("byCourseButton"));
    // startScoreEntry copies this choice into `m_handOver.byCourse` just before the entry picker
    // opens.
    byCourseButton->setChecked(true);
    byPupilButton = new QRadioButton(QStringLiteral("به صورت انفرادی"), entryModeBox);
    byPupilButton->setObjectName(QStringLiteral("byPupilButton"));
    auto* ngLayout = new QHBoxLayout(entryModeBox);
    ngLayout->addWidget(byCourseButton);
    ngLayout->addWidget(byPupilButton);
    ngLayout->addStretch();

    designBox = new QCheckBox(QStringLiteral("طراحی"), this);
    designBox->setObjectName(QStringLiteral("designBox"));
    onePageBox = new QCheckBox(QStringLiteral("کوچک کردن قلم برای جا شدن کارنامه در یک صفحه"), this);
    onePageBox->setObjectName(QStringLiteral("onePageBox"));
    // Checked by default. printGrade then prepares pages with prepareReportFitted, and
    // writeOnePdfPerPupil passes the same flag on.
    onePageBox->setChecked(true);

    // The chosen class prints by default; the grade's other classes only when asked.
    wholeGradeBox = new QCheckBox(QStringLiteral("همه کلاس‌های این پایه"), this);
    wholeGradeBox->setObjectName(QStringLiteral("wholeGradeBox"));
    splitButton = new QPushButton(QStringLiteral("خروجی جداگانه برای هر دانش‌آموز"), this);
    splitButton->setObjectName(QStringLiteral("splitButton"));
    splitButton->setToolTip(QStringLiteral(
        "یک پرونده PDF برای هر دانش آموز در پوشه‌ای که انتخاب می‌کنید"));
    connect(splitButton, &QPushButton::clicked, this, &ClassWindow::writeOnePdfPerPupil);

    printNote = new QLabel(
        QStringLiteral(
            "در صورتی که خروجی Sarvinak از یک صفحه بزرگتر هست با استفاده از تیک طراحی وارد حالت طراحی شوید و فونت قسمت زیر نوار نارنجی مربوط به هدف ها و یا توصیف ها را کوچکتر کنید"),
        this);
    printNote->setObjectName(QStringLiteral("printNote"));
    printNote->setWordWrap(true);
    printNote->setStyleSheet(QStringLiteral("color: red;"));

    confirmButton = new QPushButton(QStringLiteral("تایید"), this);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    confirmButton->setToolTip(QString::fromUtf8(kHint));
    // As the default button, it takes Enter from anywhere in the dialog. The event filters on the
    // teacher box and the pupil list stop the key before it gets here.
    confirmButton->setDefault(true);
    cancelButton =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("انصراف"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setToolTip(QString::fromUtf8(kHint));
    for (QPushButton* b : {confirmButton, cancelButton})
        b->setMinimumWidth(90);

    // Bold note above the class list. showYearNote rewrites it on each reload.
    yearnote = new QLabel(this);
    yearnote->setObjectName(QStringLiteral("yearnote"));
    yearnote->setWordWrap(true);
    QFont bold = yearnote->font();
    bold.setBold(true);
    yearnote->setFont(bold);
    yearsbox = new QWidget(this);
    yearsbox->setObjectName(QStringLiteral("yearsbox"));
    // Holds the year buttons. showYearNote empties it and refills it, and later casts this layout
    // back to QHBoxLayout.
    auto* yearsLayout = new QHBoxLayout(yearsbox);
    yearsLayout->setContentsMargins(0, 0, 0, 0);

    moalem = new QLineEdit(this);
    moalem->setObjectName(QStringLiteral("moalem"));
    moalem->setMaxLength(61);
    moalem->setPlaceholderText(QStringLiteral("نام و نام خانوادگی"));
    teacherButton = new QPushButton(QStringLiteral("ثبت آموزگار"), this);
    teacherButton->setObjectName(QStringLiteral("teacherButton"));
    teacherButton->setToolTip(QStringLiteral(
        "در کادر «آموزگار مربوطه» کارنامه دانش آموزان این کلاس چاپ می‌شود"));
    connect(teacherButton, &QPushButton::clicked, this, &ClassWindow::saveTeacher);
    // Enter in the teacher's box saves the teacher only: the key stops here,
    // before the dialog hands it to the print button.
    moalem->installEventFilter(this);
    teacherNote = new QLabel(this);
    teacherNote->setObjectName(QStringLiteral("teacherNote"));
    // reloadClasses also calls showTeacher directly after refilling the grid.
    connect(classGrid, &DataGrid::currentRowChanged, this, &ClassWindow::showTeacher);
    auto* teacherRow = new QHBoxLayout;
    teacherRow->addWidget(new QLabel(QStringLiteral("آموزگار این کلاس :"), this));
    teacherRow->addWidget(moalem, 1);
    teacherRow->addWidget(teacherButton);
    teacherRow->addWidget(teacherNote);

    // The chosen class's pupils, for one pupil's card.
    pupilPane = new QWidget(this);
    pupilPane->setObjectName(QStringLiteral("pupilPane"));
    pupilList = new QTreeWidget(pupilPane);
    pupilList->setObjectName(QStringLiteral("pupilList"));
    pupilList->setRootIsDecorated(false);
    pupilList->setHeaderLabels({QStringLiteral("نام خانوادگی"), QStringLiteral("نام"), QStringLiteral("کد دانش آموز")});
    printPupilButton = new QPushButton(QStringLiteral("چاپ کارنامه این دانش‌آموز"), pupilPane);
    printPupilButton->setObjectName(QStringLiteral("printPupilButton"));
    // Without auto-default, focusing this button does not make it the dialog's default.
    printPupilButton->setAutoDefault(false);
    connect(printPupilButton, &QPushButton::clicked, this, &ClassWindow::printPupil);
    connect(pupilList, &QTreeWidget::itemDoubleClicked, this, &ClassWindow::printPupil);
    // Enabled only while a pupil is current. showPupils disables it first, and selecting the first
    // pupil enables it again.
    connect(pupilList, &QTreeWidget::currentItemChanged, this,
            [this] { printPupilButton->setEnabled(pupilList->currentItem() != nullptr); });
    // Enter in the list prints that pupil, not the class (the default button).
    pupilList->installEventFilter(this);
    // Same signal as showTeacher: every class change refreshes both the teacher box and the pupil
    // list.
    connect(classGrid, &DataGrid::currentRowChanged, this, &ClassWindow::showPupils);
    auto* pupilLayout = new QVBoxLayout(pupilPane);
    pupilLayout->setContentsMargins(0, 0, 0, 0);
    pupilLayout->addWidget(new QLabel(QStringLiteral("دانش آموزان این کلاس :"), pupilPane));
    pupilLayout->addWidget(pupilList, 1);
    pupilLayout->addWidget(printPupilButton);
    auto* lists = new QHBoxLayout;
    lists->addWidget(classGrid, 3);
    lists->addWidget(pupilPane, 2);

    auto* options = new QHBoxLayout;
    options->addWidget(entryModeBox);
    options->addWidget(designBox);
    options->addWidget(onePageBox);
    options->addWidget(wholeGradeBox);
    options->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(splitButton);
    buttons->addStretch();
    buttons->addWidget(confirmButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(yearnote);
    layout->addWidget(yearsbox);
    layout->addLayout(lists, 1);
    layout->addLayout(teacherRow);
    layout->addLayout(options);
    layout->addWidget(printNote);
    layout->addLayout(buttons);

    connect(confirmButton, &QPushButton::clicked, this, &ClassWindow::onConfirmClicked);
    connect(cancelButton, &QPushButton::clicked, this, &ClassWindow::onCancelClicked);
}

// Only shows the program asked for reload, such as show() or exec() for a new job. A window-system
// show, like restoring from minimised, keeps the list and the selection as they were.
void ClassWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        reload();
}

// Return and Enter (keypad) are both caught on the two watched widgets. Returning true consumes
// the key, so QDialog never presses the default print or confirm button. Every other key and
// object goes on to the base filter.
bool ClassWindow::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == moalem || watched == pupilList) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == moalem)
                saveTeacher();
            else
                printPupil();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// One window serves three modes. ScoreEntry shows only the entry-mode box, Sarvinak and FormB show
// the print options and the pupil pane, and only Sarvinak shows the red font note.
void ClassWindow::reload()
{
    const FormMode mode = m_handOver.formselected;
    // Three jobs open this window: its title says which.
    setWindowTitle(mode == FormMode::ScoreEntry ? QStringLiteral("انتخاب کلاس برای ورود نمرات")
                   : mode == FormMode::FormB    ? QStringLiteral("انتخاب کلاس برای چاپ فرم ب")
                                             : QStringLiteral("انتخاب کلاس برای چاپ کارنامه Sarvinak"));
    printNote->setVisible(mode == FormMode::Sarvinak);
    entryModeBox->setVisible(mode == FormMode::ScoreEntry);
    designBox->setVisible(mode == FormMode::Sarvinak || mode == FormMode::FormB);
    onePageBox->setVisible(mode == FormMode::Sarvinak || mode == FormMode::FormB);
    wholeGradeBox->setVisible(mode == FormMode::Sarvinak || mode == FormMode::FormB);
    splitButton->setVisible(mode == FormMode::Sarvinak || mode == FormMode::FormB);
    pupilPane->setVisible(mode == FormMode::Sarvinak || mode == FormMode::FormB);
    if (mode == FormMode::ScoreEntry) {
        confirmButton->setText(QStringLiteral("تایید"));
        confirmButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    } else {
        confirmButton->setText(QStringLiteral("چاپ"));
        confirmButton->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    }
    reloadClasses();
}

// Reads the classes of `m_handOver.yearCode`. On a failed query it shows the database error and
// returns, leaving the grid with what it held before.
void ClassWindow::reloadClasses()
{
    QSqlQuery q(db::database());
    q.prepare(reportrows::classListSql());
    q.addBindValue(m_handOver.yearCode);
    if (!q.exec()) {
        showMessage(this, MessageKind::Error,
                    QStringLiteral("فهرست کلاس‌ها خوانده نشد.\n") +
                        db::describeError(q.lastError()));
        return;
    }
    classList->setQuery(std::move(q));
    // QSqlQueryModel fetches rows in batches. Fetching them all makes rowCount() the full count
    // that the year note and the first-row choice rely on.
    while (classList->canFetchMore())
        classList->fetchMore();
    showInGrid(classList, classGrid,
               {QStringLiteral("کدپایه"), QStringLiteral("پایه"), QStringLiteral("کد کلاس"), QStringLiteral("کلاس")},
               {QStringLiteral("gradeid")});
    // Like a freshly opened list, the first class is the current one.
    if (classList->rowCount() > 0)
        classGrid->setCurrentRow(0);
    // An empty year switches the note to offering other years that have classes.
    showYearNote(classList->rowCount() > 0);
    showTeacher();
    showPupils();
}

// Clears first, so with no current class or a failed read the list stays empty and the print
// button stays disabled. Rows are added in `m_pupils` order, and printPupil relies on a list row's
// index matching that vector.
void ClassWindow::showPupils()
{
    pupilList->clear();
    m_pupils.clear();
    printPupilButton->setEnabled(false);
    if (classGrid->currentRow() < 0)
        return;
    if (!showFailure(
            this, carddesk::classPupils(m_handOver.yearCode, classGrid->currentValue(QStringLiteral("GradeId")).toInt(),
                                        classGrid->currentValue(QStringLiteral("ClassCode")).toInt(), &m_pupils)))
        return;
    for (const carddesk::FoundPupil& p : m_pupils)
        pupilList->addTopLevelItem(
            new QTreeWidgetItem({p.lastName, p.firstName, db::persianDigits(QString::number(p.studentCode))}));
    pupilList->resizeColumnToContents(0);
    if (pupilList->topLevelItemCount() > 0)
        pupilList->setCurrentItem(pupilList->topLevelItem(0));
}

// Maps the current list row back to `m_pupils` by index; a missing item or an index outside the
// vector does nothing.
void ClassWindow::printPupil()
{
    const int row = pupilList->currentItem() ? pupilList->indexOfTopLevelItem(pupilList->currentItem()) : -1;
    if (row < 0 || row >= m_pupils.size())
        return;
    const carddesk::FoundPupil& pupil = m_pupils.at(row);
    const int gradeId = classGrid->currentValue(QStringLiteral("GradeId")).toInt();
    const int classCode = classGrid->currentValue(QStringLiteral("ClassCode")).toInt();
    // A pupil can have several years. Only the entry for this window's year, grade and class is
    // printed.
    for (const carddesk::PupilYear& year : pupil.years)
        if (year.yearCode == m_handOver.yearCode && year.gradeId == gradeId && year.classCode == classCode) {
            // The card dialog is made on first use and reused for later pupils; exec() blocks
            // until it closes.
            if (!cardDialog)
                cardDialog = new CardPrintDialog(this);
            cardDialog->setCard(pupil, year, printForm(), ShamsiDate());
            cardDialog->exec();
            return;
        }
    // The pupil's rows left the class since the list was read.
    showMessage(this, MessageKind::Information, QStringLiteral("این دانش آموز دیگر در این کلاس ردیف ارزشیابی ندارد."));
    showPupils();
}

// The box and the button are usable only with a current class. The text is the stored teacher for
// the year, class and grade, given in that order as saveTeacher also passes them.
void ClassWindow::showTeacher()
{
    const bool chosen = classGrid->currentRow() >= 0;
    moalem->setEnabled(chosen);
    teacherButton->setEnabled(chosen);
    teacherNote->clear();
    moalem->setText(chosen ? reportrows::classTeacher(m_handOver.yearCode,
                                                      classGrid->currentValue(QStringLiteral("ClassCode")).toInt(),
                                                      classGrid->currentValue(QStringLiteral("GradeId")).toInt())
                           : QString());
}

// Clears the note first, so a confirmation from an earlier save never remains. The new note
// appears only when showFailure reports success; any failure is shown by showFailure itself.
void ClassWindow::saveTeacher()
{
    if (classGrid->currentRow() < 0)
        return;
    teacherNote->clear();
    if (showFailure(this, reportrows::saveClassTeacher(
                              m_handOver.yearCode, classGrid->currentValue(QStringLiteral("ClassCode")).toInt(),
                              classGrid->currentValue(QStringLiteral("GradeId")).toInt(), moalem->text())))
        teacherNote->setText(QStringLiteral("آموزگار ثبت شد."));
}

void ClassWindow::showYearNote(bool hasClasses)
{
    const int code = m_handOver.yearCode;
    // Codes below 100 add 1300 and the others add 1000: code 3 gives 1303, and code 403 gives
    // 1403, shown as 1403-1404.
    const int solarYear = code < 100 ? 1300 + code : 1000 + code;
    const QString yearText = db::persianDigits(QStringLiteral("%1-%2").arg(solarYear).arg(solarYear + 1));
    const QString turn = m_handOver.bothTurns ? QStringLiteral("نوبت اول و دوم") : QStringLiteral("نوبت تابستان");
    QLayout* buttons = yearsbox->layout();
    // Deletes the year buttons from the previous call, both the widget and its layout item, before
    // the box is filled again.
    while (QLayoutItem* item = buttons->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (hasClasses) {
        yearnote->setText(QStringLiteral("کلاس‌های سال تحصیلی %1، %2").arg(yearText, turn));
        yearsbox->hide();
        return;
    }
    QVector<int> years;
    // Unreadable years leave none, and the note then says no class is registered.
    (void)reportrows::classYears(&years);
    // The current year is dropped, since it has just been found to have no classes.
    years.removeAll(solarYear);
    if (years.isEmpty()) {
        yearnote->setText(
            QStringLiteral(
                "برای سال تحصیلی %1 هیچ کلاسی ثبت نشده است. نخست دانش آموزان را از «ورود اطلاعات» وارد کنید.")
                .arg(yearText));
        yearsbox->hide();
        return;
    }
    yearnote->setText(
        QStringLiteral(
            "برای سال تحصیلی %1 هیچ کلاسی ثبت نشده است. این سال‌ها کلاس دارند؛ با زدن هر کدام، سال پنجره اصلی هم عوض می‌شود:")
            .arg(yearText));
    auto* row = static_cast<QHBoxLayout*>(buttons);
    for (int y : years) {
        auto* b = new QPushButton(db::persianDigits(QStringLiteral("%1-%2").arg(y).arg(y + 1)), yearsbox);
        b->setObjectName(QStringLiteral("year%1").arg(y));
        // A year button stores the year's code, emits yearChosen so the main window follows, and
        // reloads the classes for that year.
        connect(b, &QPushButton::clicked, this, [this, y] {
            m_handOver.yearCode = db::yearCode(y);
            emit yearChosen(y);
            reloadClasses();
        });
        row->addWidget(b);
    }
    row->addStretch(1);
    yearsbox->show();
}

// Needs a current class, then dispatches by mode.
void ClassWindow::onConfirmClicked()
{
    if (classGrid->currentRow() < 0) {
        showMessage(this, MessageKind::Information, QStringLiteral("ابتدا یک کلاس را از فهرست انتخاب کنید."));
        return;
    }
    const FormMode mode = m_handOver.formselected;
    if (mode == FormMode::ScoreEntry)
        startScoreEntry();
    else if (mode == FormMode::Sarvinak || mode == FormMode::FormB)
        printGrade();
}

void ClassWindow::onCancelClicked() { close(); }

void ClassWindow::startScoreEntry()
{
    auto field = [this](const char* name) { return classGrid->currentValue(QString::fromLatin1(name)).toString(); };
    // Fields in the order GradeId, ClassCode, Grade, ClassName. classChosen is emitted before
    // byCourse is read from the radio button.
    m_handOver.selectedstr = {field("GradeId"), field("ClassCode"), field("Grade"), field("ClassName")};
    emit classChosen(m_handOver.selectedstr);
    m_handOver.byCourse = byCourseButton->isChecked();
    showEntryPicker(entryPicker, this, m_handOver);
}

void ClassWindow::printGrade()
{
    // The grade is always the current class's; printScope decides whether only this class is
    // printed.
    const int gradeId = classGrid->currentValue(QStringLiteral("GradeId")).toInt();
    const int yearCode = m_handOver.yearCode;
    const QString name = reportTemplateName(m_handOver.formselected, m_handOver.bothTurns);
    const bool design = designBox->isChecked();
    const bool fit = onePageBox->isChecked();
    report::ReportContext ctx;
    ctx.shamsiDate = ShamsiDate();
    // Form B lets an object named "picture" take its image from a file the
    // user picks; the delivered templates have none.
    if (name == QLatin1String("m1"))
        ctx.loadPicture = [this](const QString&) {
            // A cancelled file dialog gives an empty path, and an unopenable file gives an empty
            // QByteArray, so the picture is left empty.
            const QString path = QFileDialog::getOpenFileName(this);
            QFile f(path);
            return !path.isEmpty() && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
    const report::ReportTemplate tmpl = report::reportTemplate(name);
    const reportrows::RowScope scope = printScope();
    // What would print as an empty cell is said before anything is built.
    if (!design && !checkGapsFirst(scope, printForm()))
        return;

    Result built;
    // A cancel between building and reading leaves the rows unread: the
    // user's own stop, with nothing to say.
    Result loaded = Result::stopped();
    report::ReportDataset d, d1;
    report::PreparedReport prepared;
    QVector<report::fitpage::CardFit> cards;
    const bool finished = runWithProgress(
        this, QStringLiteral("ساختن کارنامه‌ها"),
        [&](WorkProgress& w) {
            // A non-zero class code means one class: its rows are only read and the grade's rows
            // are not rebuilt. Without it, the grade is rebuilt with the cancel flag polled, and
            // then read.
            if (scope.classCode != 0) {
                // One class's rows are read alone; the grade's are not rebuilt.
                w.report(QStringLiteral("خواندن ردیف‌های کارنامه…"), 0, 0);
                loaded = reportrows::loadScopedDatasets(scope, &d, &d1);
                return;
            }
            w.report(QStringLiteral("ساختن ردیف‌های کارنامه…"), 0, 0);
            built = reportrows::buildReportRows(yearCode, gradeId, [&w] { return w.cancelled(); });
            if (!built || w.cancelled())
                return;
            w.report(QStringLiteral("خواندن ردیف‌های کارنامه…"), 0, 0);
            loaded = reportrows::loadReportDatasets(&d, &d1);
        },
        [&](WorkProgress& w) {
            // Layout runs on the window's thread and only when both steps passed and the pages
            // will be shown (not in design mode).
            if (!built || !loaded || design)
                return;
            const auto step = [&](int done, int total) {
                // Progress counts from one: with done 0 of 30 the dialog reads row 1 of 30.
                return w.report(QStringLiteral("چیدن صفحه‌ها: ") + rowProgressText(done + 1, total), done,
                                total);
            };
            // The fitted path also fills `cards`, whose overflow message is shown once the preview
            // is up.
            prepared = fit ? report::prepareReportFitted(tmpl, d, d1, ctx, &cards, step)
                           : report::prepareReport(tmpl, d, d1, ctx, step);
        });
    // Cancelled while the rows were built, so the user's own stop needs no message.
    if (!finished && !built)
        return;  // cancelled while the rows were built: nothing to say
    if (!built) {
        showFailure(this, built);
        return;
    }
    if (!loaded) {
        showFailure(this, loaded);
        return;
    }
    // Cancelled during layout: `prepared` is incomplete, so nothing is shown.
    if (!finished)
        return;
    if (d.rowCount() == 0)
        if (const Result why = reportrows::explainEmptyRows(yearCode, gradeId); !why) {
            showFailure(this, why);
            return;
        }
    // Kept in members because the designer receives them here and may still need them after this
    // method returns.
    m_dataset = std::move(d);
    m_dataset1 = std::move(d1);
    if (design) {
        showDesigner(designerWindow, this, name, m_dataset, m_dataset1, ctx);
        return;
    }
    // Said over the pages, once the preview is up.
    if (const QString overflow = report::fitpage::overflowMessage(cards); !overflow.isEmpty())
        showMessageLater(this, MessageKind::Warning, overflow);
    showPreview(previewWindow, this, prepared, formTitle(m_handOver.formselected, m_dataset));
}

// In whole-grade mode the class code is left as the scope's default; callers treat a class code of
// 0 as the whole grade.
reportrows::RowScope ClassWindow::printScope() const
{
    reportrows::RowScope scope;
    scope.yearCode = m_handOver.yearCode;
    scope.gradeId = classGrid->currentValue(QStringLiteral("GradeId")).toInt();
    if (!wholeGradeBox->isChecked())
        scope.classCode = classGrid->currentValue(QStringLiteral("ClassCode")).toInt();
    return scope;
}

// Follows the same choice as reportTemplateName: FormB, else Sarvinak when both turns are printed
// and Summer otherwise.
carddesk::CardForm ClassWindow::printForm() const
{
    return m_handOver.formselected == FormMode::FormB ? carddesk::CardForm::FormB
           : m_handOver.bothTurns                     ? carddesk::CardForm::Sarvinak
                                                      : carddesk::CardForm::Summer;
}

// Runs on a worker only, with no layout step. It returns true only when not cancelled, the check
// succeeded and the user accepts the gaps. The short-circuit means a cancel or a failed check
// never asks about gaps.
bool ClassWindow::checkGapsFirst(const reportrows::RowScope& scope, carddesk::CardForm form)
{
    // A whole grade's check reads every pupil's scores: on a worker, as the
    // print that follows.
    Result checked;
    QVector<carddesk::CardGap> gaps;
    const bool finished =
        runWithProgress(this, QStringLiteral("بررسی کارنامه‌ها"),
                        [&](WorkProgress& w) {
                            w.report(QStringLiteral("بررسی جاهای خالی کارنامه‌ها…"), 0, 0);
                            checked = carddesk::checkCards(scope, form, &gaps);
                        },
                        {});
    return finished && showFailure(this, checked) && confirmGaps(this, gaps);
}

// Needs a current class. Unlike printGrade it always checks the gaps, as there is no design mode
// here. Cancelling the folder dialog stops before anything is read.
void ClassWindow::writeOnePdfPerPupil()
{
    if (classGrid->currentRow() < 0)
        return;
    const reportrows::RowScope scope = printScope();
    const carddesk::CardForm form = printForm();
    if (!checkGapsFirst(scope, form))
        return;
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("پوشه کارنامه‌ها"), db::dataFolder());
    if (folder.isEmpty())
        return;
    report::ReportContext ctx;
    ctx.shamsiDate = ShamsiDate();
    // The template comes from the card form, not from reportTemplateName.
    const report::ReportTemplate tmpl = report::reportTemplate(carddesk::formTemplateName(form));
    const bool fit = onePageBox->isChecked();
    Result loaded = Result::stopped();
    carddesk::SplitResult split;
    // Starts as stopped: a cancel before any file is written reports zero files and the cancelled
    // rest.
    split.result = Result::stopped();
    report::ReportDataset d, d1;
    runWithProgress(
        this, QStringLiteral("خروجی جداگانه برای هر دانش‌آموز"),
        [&](WorkProgress& w) {
            w.report(QStringLiteral("خواندن ردیف‌های کارنامه…"), 0, 0);
            // A single class is read with its scope alone; the whole grade goes through the
            // card-data reader.
            loaded = scope.classCode != 0 ? reportrows::loadScopedDatasets(scope, &d, &d1)
                                          : carddesk::loadCardData(scope, &d, &d1);
        },
        [&](WorkProgress& w) {
            if (!loaded)
                return;
            // A cancel stops before the next pupil; every file written is whole.
            split = carddesk::writeSplitPdfs(folder, tmpl, form, d, d1, ctx, fit, [&](int done, int total) {
                return w.report(QStringLiteral("کارنامه ") + rowProgressText(done + 1, total), done, total);
            });
        });
    // The return value of runWithProgress is not needed: a cancel shows up either as a stopped
    // load or as a stopped split.
    if (!showFailure(this, loaded))
        return;
    // A stop is not an error. The files written before it are counted in the message below.
    if (!split.result.ok() && !split.result.wasStopped()) {
        showFailure(this, split.result);
        return;
    }
    showMessage(this, MessageKind::Information,
                QStringLiteral("%1 کارنامه در پوشه «%2» نوشته شد%3.")
                    .arg(db::persianDigits(QString::number(split.files.size())), QDir::toNativeSeparators(folder),
                         split.result.wasStopped() ? QStringLiteral("؛ بقیه لغو شد") : QString()));
}

// The date comes in with `m_handOver` and goes on every card and report this window prints.
QString ClassWindow::ShamsiDate() const { return m_handOver.ShamsiDate; }

// Factory that returns a new window parented to `parent`.
QDialog* createClassWindow(QWidget* parent) { return new ClassWindow(parent); }
