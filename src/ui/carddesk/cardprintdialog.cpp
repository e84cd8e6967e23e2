/*
 * Implements the card print dialog and the gap question asked before a print. setCard loads one
 * pupil's year into the dialog and resets the duplicate fields. Preview, print and PDF each start
 * with loadCard, which reads the scoped datasets, refuses an empty card and asks about courses
 * that would print blank cells. A plain print or PDF renders the chosen form's template directly.
 * With the duplicate box ticked, the rendering is passed to carddesk::issueDuplicate with the
 * requester details; on success m_issued holds the register row and duplicateIssued is emitted.
 * Preview only shows a marked draft with serial 0 and never issues a duplicate.
 */
#include "core/appcore/display.h"
#include "core/appcore/solardate.h"
#include "core/carddesk/cardprint.h"
#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/reportengine/reportpainter.h"
#include "ui/carddesk/carddeskwindows.h"
#include "ui/preview/previewwindow.h"
#include "ui/widgets/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Lists at most twelve gaps, each in Persian letter forms, then one line counting the rest. For
// example, 15 gaps give 12 lines plus a line for the other 3. The first button of askChoice means
// go on.
bool confirmGaps(QWidget* parent, const QVector<carddesk::CardGap>& gaps)
{
    // With no gaps there is nothing to ask, so printing proceeds without a dialog.
    if (gaps.isEmpty())
        return true;
    constexpr int kShown = 12;
    QStringList lines;
    for (int i = 0; i < gaps.size() && i < kShown; ++i)
        lines << appcore::persianLetters(gaps.at(i).line());  // course names keep the reference data's forms
    if (gaps.size() > kShown)
        lines << QStringLiteral("… و %1 مورد دیگر").arg(db::persianDigits(QString::number(gaps.size() - kShown)));
    return askChoice(
        parent,
        QStringLiteral(
            "این درس‌ها آنچه را کارنامه چاپ می‌کند ندارند و خانه‌شان خالی چاپ می‌شود:\n\n") +
            lines.join(QLatin1Char('\n')),
        QStringLiteral("چاپ با همین وضع"), QStringLiteral("انصراف"));
}

CardPrintDialog::CardPrintDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CardPrintDialog"));
    setWindowTitle(QStringLiteral("چاپ کارنامه دانش آموز"));
    setLayoutDirection(Qt::RightToLeft);
    auto* lay = new QVBoxLayout(this);
    cardLabel = new QLabel(this);
    cardLabel->setObjectName(QStringLiteral("cardLabel"));
    cardLabel->setWordWrap(true);
    lay->addWidget(cardLabel);

    auto* forms = new QGroupBox(QStringLiteral("کارنامه"), this);
    auto* fl = new QVBoxLayout(forms);
    sarvinakButton = new QRadioButton(carddesk::formTitle(carddesk::CardForm::Sarvinak), forms);
    summerButton = new QRadioButton(carddesk::formTitle(carddesk::CardForm::Summer), forms);
    formBButton = new QRadioButton(carddesk::formTitle(carddesk::CardForm::FormB), forms);
    sarvinakButton->setObjectName(QStringLiteral("sarvinakButton"));
    summerButton->setObjectName(QStringLiteral("summerButton"));
    formBButton->setObjectName(QStringLiteral("formBButton"));
    for (QRadioButton* b : {sarvinakButton, summerButton, formBButton})
        fl->addWidget(b);
    // Starts with one form checked; setCard later checks the button for the requested form.
    sarvinakButton->setChecked(true);
    lay->addWidget(forms);

    auto* dup = new QGroupBox(QStringLiteral("المثنی"), this);
    auto* dl = new QFormLayout(dup);
    duplicateBox = new QCheckBox(QStringLiteral("چاپ به عنوان المثنی و ثبت در دفتر المثنی"), dup);
    duplicateBox->setObjectName(QStringLiteral("duplicateBox"));
    requesterEdit = new QLineEdit(dup);
    requesterEdit->setObjectName(QStringLiteral("requesterEdit"));
    relationBox = new QComboBox(dup);
    relationBox->setObjectName(QStringLiteral("relationBox"));
    // Editable so that a relation not in the list can be typed; requester() reads it through
    // currentText. The empty first item is what setCard restores.
    relationBox->setEditable(true);
    relationBox->addItems({QString(), QStringLiteral("پدر"), QStringLiteral("مادر"), QStringLiteral("خود دانش آموز"),
                           QStringLiteral("سرپرست قانونی")});
    noteEdit = new QLineEdit(dup);
    noteEdit->setObjectName(QStringLiteral("noteEdit"));
    dl->addRow(duplicateBox);
    dl->addRow(QStringLiteral("نام درخواست‌کننده:"), requesterEdit);
    dl->addRow(QStringLiteral("نسبت با دانش آموز:"), relationBox);
    dl->addRow(QStringLiteral("توضیح:"), noteEdit);
    lay->addWidget(dup);
    // The requester, relation and note fields are enabled only while the duplicate box is ticked.
    // follow(false) sets the starting state, because toggled fires only on a change.
    auto follow = [this](bool on) {
        for (QWidget* w : {static_cast<QWidget*>(requesterEdit), static_cast<QWidget*>(relationBox),
                           static_cast<QWidget*>(noteEdit)})
            w->setEnabled(on);
    };
    follow(false);
    connect(duplicateBox, &QCheckBox::toggled, this, follow);

    auto* buttons = new QHBoxLayout;
    previewButton = new QPushButton(QStringLiteral("پیش‌نمایش"), this);
    printButton = new QPushButton(QStringLiteral("چاپ"), this);
    pdfButton = new QPushButton(QStringLiteral("ذخیره PDF"), this);
    cancelButton = new QPushButton(QStringLiteral("انصراف"), this);
    previewButton->setObjectName(QStringLiteral("previewButton"));
    printButton->setObjectName(QStringLiteral("printButton"));
    pdfButton->setObjectName(QStringLiteral("pdfButton"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Auto-default is off on every button, so Enter in a line edit does not press whichever button
    // has focus. Only preview is the default, so Enter never prints or issues a duplicate.
    for (QPushButton* b : {previewButton, printButton, pdfButton, cancelButton}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    previewButton->setDefault(true);
    lay->addLayout(buttons);
    connect(previewButton, &QPushButton::clicked, this, &CardPrintDialog::onPreviewClicked);
    connect(printButton, &QPushButton::clicked, this, &CardPrintDialog::onPrintClicked);
    connect(pdfButton, &QPushButton::clicked, this, &CardPrintDialog::onPdfClicked);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 420);
}

// Resets the duplicate box and every requester field, so a reused dialog never carries the
// previous pupil's requester or a ticked duplicate box into the next card.
void CardPrintDialog::setCard(const carddesk::FoundPupil& pupil, const carddesk::PupilYear& year,
                              carddesk::CardForm form, const QString& shamsiDate)
{
    m_pupil = pupil;
    m_year = year;
    m_shamsiDate = shamsiDate;
    (form == carddesk::CardForm::FormB    ? formBButton
     : form == carddesk::CardForm::Summer ? summerButton
                                          : sarvinakButton)
        ->setChecked(true);
    duplicateBox->setChecked(false);
    requesterEdit->clear();
    relationBox->setCurrentIndex(0);
    noteEdit->clear();
    // The summary shows the code and school year in Persian digits, with the grade name taken from
    // its id.
    cardLabel->setText(QStringLiteral("%1 %2، کد %3، سال تحصیلی %4، پایه %5، کلاس %6")
                           .arg(pupil.firstName, pupil.lastName, db::persianDigits(QString::number(pupil.studentCode)),
                                db::persianDigits(carddesk::schoolYearText(year.solarYear)),
                                db::gradeName(year.gradeId), year.className));
}

// Reads the radio buttons back; when neither FormB nor Summer is checked it answers Sarvinak.
carddesk::CardForm CardPrintDialog::form() const
{
    return formBButton->isChecked()    ? carddesk::CardForm::FormB
           : summerButton->isChecked() ? carddesk::CardForm::Summer
                                       : carddesk::CardForm::Sarvinak;
}

// Builds the scope from the last setCard: year code, grade and pupil code, with the third field
// passed as 0.
reportrows::RowScope CardPrintDialog::scope() const
{
    return {m_year.yearCode, m_year.gradeId, 0, m_pupil.studentCode};
}

carddesk::Requester CardPrintDialog::requester() const
{
    return {requesterEdit->text(), relationBox->currentText(), noteEdit->text()};
}

// Fills d and d1 for the current scope. It shows a message and returns false when reading fails,
// the main dataset is empty, the gap check fails, or the user cancels at the gap list. Passing
// askAboutGaps as false skips the gap check.
bool CardPrintDialog::loadCard(report::ReportDataset* d, report::ReportDataset* d1, bool askAboutGaps)
{
    if (!showFailure(this, reportrows::loadScopedDatasets(scope(), d, d1)))
        return false;
    // No rows in the main dataset means nothing to print; the warning sends the user to save the
    // school details in the main window.
    if (d->rowCount() == 0) {
        showMessage(
            this, MessageKind::Warning,
            QStringLiteral(
                "این دانش آموز در این سال کارنامه‌ای برای چاپ ندارد؛ مشخصات مدرسه را در پنجره اصلی ذخیره کنید."));
        return false;
    }
    if (!askAboutGaps)
        return true;
    QVector<carddesk::CardGap> gaps;
    if (!showFailure(this, carddesk::checkCards(scope(), form(), &gaps)))
        return false;
    return confirmGaps(this, gaps);
}

// Prepares the whole report in memory and hands it to showPreview together with previewWindow, a
// window title of form name and pupil name, and a note.
void CardPrintDialog::onPreviewClicked()
{
    report::ReportDataset d, d1;
    if (!loadCard(&d, &d1, true))
        return;
    report::ReportContext ctx;
    ctx.shamsiDate = m_shamsiDate;
    report::ReportTemplate t = report::reportTemplate(carddesk::formTemplateName(form()));
    // No serial yet: one is given when the card is printed or saved.
    if (duplicateBox->isChecked())
        t = carddesk::withDuplicateMark(t, form(), appcore::solarDateText(QDate::currentDate()), 0);
    const report::PreparedReport r = report::prepareReport(t, d, d1, ctx);
    // The draft's mark has no serial and no register row: it is printed
    // only from here, where the row is written with the card.
    showPreview(
        previewWindow, this, r,
        QStringLiteral("%1 - %2 %3").arg(carddesk::formTitle(form()), m_pupil.firstName, m_pupil.lastName),
        duplicateBox->isChecked()
            ? QStringLiteral(
                  "این پیش‌نمایش المثنی هنوز شماره دفتر ندارد و چاپ یا ذخیره نمی‌شود. "
                  "پیش‌نمایش را ببندید و در پنجره چاپ کارنامه «چاپ» یا «ذخیره PDF» را بزنید؛ "
                  "کارنامه با شماره‌ای که در دفتر المثنی ثبت می‌شود چاپ خواهد شد.")
            : QString());
}

// Reads the datasets itself rather than through loadCard, so it shows no message and asks nothing;
// a read failure is returned as it came. The PDF title is the file's base name and the author
// comes from the dataset.
Result CardPrintDialog::writePdfTo(const QString& path)
{
    report::ReportDataset d, d1;
    if (const Result read = reportrows::loadScopedDatasets(scope(), &d, &d1); !read)
        return read;
    report::ReportContext ctx;
    ctx.shamsiDate = m_shamsiDate;
    const report::ReportTemplate& t = report::reportTemplate(carddesk::formTemplateName(form()));
    // The writer takes the template as a parameter, so issueDuplicate can call it with its own
    // template; the report is streamed into the PDF's page sink.
    auto write = [&](const report::ReportTemplate& used) {
        return report::writePdf(
            path, QFileInfo(path).completeBaseName(),
            [&](const report::PageSink& sink) { return report::streamReport(used, d, d1, ctx, sink); }, QString(),
            report::documentAuthor(d));
    };
    if (!duplicateBox->isChecked())
        return write(t);
    // issueDuplicate gets the plain template, the dataset, the requester and the current time, and
    // calls write itself. The register row lands in m_issued, and the signal is sent only on
    // success.
    const Result issued =
        carddesk::issueDuplicate(scope(), form(), t, d, requester(), QDateTime::currentDateTime(), write, &m_issued);
    if (issued)
        emit duplicateIssued(m_issued);
    return issued;
}

// Checks the card before the file dialog, so an empty card or a cancelled gap question never asks
// for a path. writePdfTo then reads the datasets again.
void CardPrintDialog::onPdfClicked()
{
    report::ReportDataset d, d1;
    if (!loadCard(&d, &d1, true))
        return;
    // The suggested file sits in the data folder and is named from the pupil's code, names and the
    // chosen form.
    const QString suggested =
        QDir(db::dataFolder())
            .filePath(carddesk::splitFileName(m_pupil.studentCode, m_pupil.firstName, m_pupil.lastName, form()));
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("ذخیره کارنامه"), suggested, QStringLiteral("PDF (*.pdf)"));
    // An empty path means the save dialog was cancelled.
    if (path.isEmpty())
        return;
    if (!showFailure(this, writePdfTo(path)))
        return;
    // The duplicate message quotes m_issued.serial, which the successful writePdfTo has just
    // filled.
    showMessage(this, MessageKind::Information,
                duplicateBox->isChecked() ? QStringLiteral("کارنامه المثنی ذخیره و با شماره %1 در دفتر المثنی ثبت شد.")
                                                .arg(db::persianDigits(QString::number(m_issued.serial)))
                                          : QStringLiteral("کارنامه ذخیره شد."));
}

// The gap question comes before the printer dialog, so cancelling it skips printer setup entirely.
void CardPrintDialog::onPrintClicked()
{
    report::ReportDataset d, d1;
    if (!loadCard(&d, &d1, true))
        return;
    QPrinter printer(QPrinter::HighResolution);
    // A full page makes painter coordinates start at the paper's corner rather than at the
    // printable margin.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(QStringLiteral("%1 %2").arg(m_pupil.firstName, m_pupil.lastName));
    QPrintDialog dialog(&printer, this);
    dialog.setLayoutDirection(Qt::RightToLeft);
    if (dialog.exec() != QDialog::Accepted)
        return;
    report::ReportContext ctx;
    ctx.shamsiDate = m_shamsiDate;
    // Paints each prepared page scaled from millimetres to printer dots. perMm is dots per inch
    // over 25.4, so 1200 dpi gives about 47.24. save and restore keep the scale from compounding
    // across pages, and every page but the first starts with newPage.
    auto print = [&](const report::ReportTemplate& used) -> Result {
        const report::PreparedReport r = report::prepareReport(used, d, d1, ctx);
        QPainter p;
        if (!p.begin(&printer))
            return Result::failure(QStringLiteral("چاپگر آماده نیست."));
        const double perMm = printer.resolution() / 25.4;
        for (int i = 0; i < r.pageCount(); ++i) {
            if (i > 0)
                printer.newPage();
            p.save();
            p.scale(perMm, perMm);
            report::paintPage(&p, r.pages.at(i));
            p.restore();
        }
        // A painter that fails to end is reported as an incomplete print.
        return p.end() ? Result() : Result::failure(QStringLiteral("چاپ کارنامه کامل نشد."));
    };
    const report::ReportTemplate& t = report::reportTemplate(carddesk::formTemplateName(form()));
    if (!duplicateBox->isChecked()) {
        // A plain print records nothing; a failure is only shown.
        showFailure(this, print(t));
        return;
    }
    if (!showFailure(this, carddesk::issueDuplicate(scope(), form(), t, d, requester(), QDateTime::currentDateTime(),
                                                    print, &m_issued)))
        return;
    emit duplicateIssued(m_issued);
    showMessage(this, MessageKind::Information,
                QStringLiteral("کارنامه المثنی چاپ و با شماره %1 در دفتر المثنی ثبت شد.")
                    .arg(db::persianDigits(QString::number(m_issued.serial))));
}
