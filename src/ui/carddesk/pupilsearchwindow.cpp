/*
 * Implements the pupil search window. Each edit restarts a 150 ms single-shot timer; search then
 * runs findPupils on the simplified text and lists one row per pupil and year, with a placeholder
 * row for a pupil without years. m_rows holds the same pairs in the same order as the tree's
 * top-level items, so one index selects both. Opening a row passes that pair and the setDefaults
 * values to one lazily created CardPrintDialog, runs it modally, then searches again. Enter in the
 * search box searches at once and opens the first result.
 */
#include "core/appcore/display.h"
#include "core/db/codes.h"
#include "core/db/schema.h"
#include "ui/carddesk/carddeskwindows.h"
#include "ui/widgets/messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString shownDigits(qint64 n) { return db::persianDigits(QString::number(n)); }

// Shows complete, or incomplete with the course count taken from y.gaps indexed by the form's enum
// value. For example, 3 Summer gaps give the incomplete text with ۳.
QString completeText(const carddesk::PupilYear& y, carddesk::CardForm form)
{
    return y.complete(form) ? QStringLiteral("کامل")
                            : QStringLiteral("ناقص (%1 درس)").arg(shownDigits(y.gaps[int(form)]));
}

}  // namespace

PupilSearchWindow::PupilSearchWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PupilSearchWindow"));
    setWindowTitle(QStringLiteral("جستجوی دانش‌آموز"));
    setLayoutDirection(Qt::RightToLeft);
    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("کد دانش آموز، کد ملی یا نام:"), this));
    searchEdit = new QLineEdit(this);
    searchEdit->setObjectName(QStringLiteral("searchEdit"));
    searchEdit->setPlaceholderText(QStringLiteral("مثلاً ۰۰۱۲۳۴۵۶۷۸ یا علی کریمی"));
    searchEdit->setClearButtonEnabled(true);
    top->addWidget(searchEdit, 1);
    lay->addLayout(top);
    countLabel = new QLabel(this);
    countLabel->setObjectName(QStringLiteral("countLabel"));
    lay->addWidget(countLabel);
    resultList = new QTreeWidget(this);
    resultList->setObjectName(QStringLiteral("resultList"));
    resultList->setRootIsDecorated(false);
    resultList->setAlternatingRowColors(true);
    resultList->setHeaderLabels({QStringLiteral("کد دانش آموز"), QStringLiteral("نام و نام خانوادگی"),
                                 QStringLiteral("نام پدر"), QStringLiteral("کد ملی"), QStringLiteral("سال تحصیلی"),
                                 QStringLiteral("پایه"), QStringLiteral("کلاس"), QStringLiteral("وضعیت"),
                                 QStringLiteral("کارنامه توصیفی"), QStringLiteral("تابستان"), QStringLiteral("فرم ب")});
    resultList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lay->addWidget(resultList, 1);
    auto* buttons = new QHBoxLayout;
    printButton = new QPushButton(QStringLiteral("چاپ کارنامه این سال"), this);
    printButton->setObjectName(QStringLiteral("printButton"));
    closeButton = new QPushButton(QStringLiteral("بستن"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    for (QPushButton* b : {printButton, closeButton})
        b->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(printButton);
    buttons->addWidget(closeButton);
    lay->addLayout(buttons);

    searchTimer = new QTimer(this);
    searchTimer->setSingleShot(true);
    searchTimer->setInterval(150);
    connect(searchTimer, &QTimer::timeout, this, &PupilSearchWindow::search);
    // Each user edit restarts the timer, so search runs 150 ms after the last key. textEdited
    // ignores setText, which is why searchFor calls search directly.
    connect(searchEdit, &QLineEdit::textEdited, searchTimer, qOverload<>(&QTimer::start));
    // The filter catches Enter and Down in the search box.
    searchEdit->installEventFilter(this);
    connect(resultList, &QTreeWidget::itemActivated, this, &PupilSearchWindow::openSelected);
    connect(printButton, &QPushButton::clicked, this, &PupilSearchWindow::openSelected);
    // Nothing to print until a result is chosen (the button did nothing, silently).
    printButton->setEnabled(false);
    // The button follows the current item; clearing the list disables it and selecting the first
    // row enables it again.
    connect(resultList, &QTreeWidget::currentItemChanged, printButton,
            [this](QTreeWidgetItem* item) { printButton->setEnabled(item != nullptr); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    resize(1000, 480);
}

// Only stored here; the values reach the print dialog at the next openRow.
void PupilSearchWindow::setDefaults(carddesk::CardForm form, const QString& shamsiDate)
{
    m_form = form;
    m_shamsiDate = shamsiDate;
}

void PupilSearchWindow::searchFor(const QString& text)
{
    searchEdit->setText(text);
    search();
}

int PupilSearchWindow::resultCount() const { return m_rows.size(); }

// Created on first use with this window as parent. The QPointer turns null if the dialog is
// deleted, and a new one is then made.
CardPrintDialog* PupilSearchWindow::printDialog()
{
    if (!cardDialog)
        cardDialog = new CardPrintDialog(this);
    return cardDialog;
}

void PupilSearchWindow::search()
{
    // Stops a pending timer so a search already run by Enter or searchFor is not repeated when it
    // fires.
    searchTimer->stop();
    // Both are cleared first, so an empty text or a failed search leaves no stale rows.
    m_rows.clear();
    resultList->clear();
    const QString text = searchEdit->text().simplified();
    if (text.isEmpty()) {
        countLabel->clear();
        return;
    }
    const carddesk::PupilSearch found = carddesk::findPupils(text);
    if (!showFailure(this, found.result))
        return;
    for (const carddesk::FoundPupil& p : found.pupils) {
        QVector<carddesk::PupilYear> years = p.years;
        if (years.isEmpty())
            years << carddesk::PupilYear();  // the pupil still shows, without a year to print
        for (const carddesk::PupilYear& y : years) {
            auto* item = new QTreeWidgetItem(resultList);
            // A default PupilYear has yearCode 0, which marks the placeholder row. Its grade and
            // completeness cells stay blank and the year cell shows a no-score label.
            const bool hasYear = y.yearCode != 0;
            item->setText(0, shownDigits(p.studentCode));
            // Names in Persian letter forms, as the grids show them.
            item->setText(1, appcore::persianLetters(p.firstName + QLatin1Char(' ') + p.lastName));
            item->setText(2, appcore::persianLetters(p.fatherName));
            item->setText(3, db::persianDigits(p.nationalCodeText()));
            item->setText(4, hasYear ? db::persianDigits(carddesk::schoolYearText(y.solarYear))
                                     : QStringLiteral("بدون نمره"));
            item->setText(5, hasYear ? db::gradeName(y.gradeId) : QString());
            item->setText(6, appcore::persianLetters(y.className));
            item->setText(7, db::statusName(p.status));
            if (hasYear) {
                const carddesk::CardForm forms[] = {carddesk::CardForm::Sarvinak, carddesk::CardForm::Summer,
                                                    carddesk::CardForm::FormB};
                for (int i = 0; i < 3; ++i) {
                    item->setText(8 + i, completeText(y, forms[i]));
                    if (!y.complete(forms[i]))
                        item->setForeground(8 + i, QColor(170, 0, 0));
                }
            }
            // Appended in item order, keeping list rows and m_rows aligned.
            m_rows.push_back({p, y});
        }
    }
    // Selecting the first row enables printing and gives the Down key a target.
    if (resultList->topLevelItemCount() > 0)
        resultList->setCurrentItem(resultList->topLevelItem(0));
    // matched counts all matches while pupils holds only those returned. If 250 matched and 100
    // came back, the label says only the first 100 are shown.
    countLabel->setText(
        found.matched == 0 ? QStringLiteral("دانش آموزی پیدا نشد.")
        : found.matched > found.pupils.size()
            ? QStringLiteral(
                  "%1 دانش آموز پیدا شد؛ %2 تای اول دیده می‌شود. جستجو را دقیق‌تر کنید.")
                  .arg(shownDigits(found.matched), shownDigits(found.pupils.size()))
            : QStringLiteral("%1 دانش آموز پیدا شد.").arg(shownDigits(found.matched)));
}

// Return or Enter opens the first result and is consumed. Down moves focus to the list only when
// it has rows. Other keys pass on.
bool PupilSearchWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == searchEdit && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openFirst();
            return true;
        }
        if (key == Qt::Key_Down && resultList->topLevelItemCount() > 0) {
            resultList->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Searches first, so the current text is used even if the timer has not fired yet.
void PupilSearchWindow::openFirst()
{
    search();
    if (!m_rows.isEmpty())
        openRow(0);
}

void PupilSearchWindow::openSelected()
{
    const QTreeWidgetItem* item = resultList->currentItem();
    // indexOfTopLevelItem gives the row, since every item is top-level.
    if (item)
        openRow(resultList->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)));
}

void PupilSearchWindow::openRow(int row)
{
    // Out-of-range indexes, including -1, are ignored.
    if (row < 0 || row >= m_rows.size())
        return;
    resultList->setCurrentItem(resultList->topLevelItem(row));
    const auto& [pupil, year] = m_rows.at(row);
    // The placeholder row has no year, so a message replaces the print step.
    if (year.yearCode == 0) {
        showMessage(
            this, MessageKind::Information,
            QStringLiteral(
                "این دانش آموز در هیچ سالی ردیف ارزشیابی ندارد و کارنامه‌ای برای چاپ ندارد."));
        return;
    }
    CardPrintDialog* d = printDialog();
    d->setCard(pupil, year, m_form, m_shamsiDate);
    d->exec();
    search();  // the card may have been completed meanwhile
}
