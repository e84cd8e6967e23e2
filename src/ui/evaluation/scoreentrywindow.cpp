#include "core/db/codes.h"
#include "core/evaluation/scoreentry.h"
#include "core/evaluation/scoresheet.h"
#include "ui/evaluation/evaluationforms.h"

#include "core/appcore/display.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/gridfill.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/windows.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const int kMaxTosifi = 500;
const QString kSaveNote = QStringLiteral(
    "لطفا بعد از وارد نمودن موارد توصیفی و نتیجه عملکرد دانش آموزان کلید ثبت نمرات را بزنید و گرنه نمرات از جدول موقت به جدول دائمی منتقل نمی شود");

QString persianNumber(int n) { return QLocale(QLocale::Persian, QLocale::Iran).toString(n); }

}  // namespace

ScoreEntryWindow::ScoreEntryWindow(QWidget* parent) : QDialog(parent)
{
    setupDialog(this, QStringLiteral("scoreEntryWindow"), QStringLiteral("ورود نمرات توصیفی دانش آموزان "),
                QSize(1040, 640));
    auto* lay = new QHBoxLayout(this);

    lay->addLayout(buildSheetColumn(), 1);
    lay->addWidget(buildEntryPanel());

    connectSheetModel();
    connectControls();
    showRest();
}

QVBoxLayout* ScoreEntryWindow::buildSheetColumn()
{
    // Heading and grid on the right.
    auto* right = new QVBoxLayout;
    titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setFrameShape(QFrame::StyledPanel);
    titleLabel->setMinimumHeight(40);
    titleLabel->setWordWrap(true);
    QFont hf(QStringLiteral("B Titr"), 12);
    hf.setBold(true);
    titleLabel->setFont(hf);
    right->addWidget(titleLabel);
    scoreGrid = new DataGrid(this);
    scoreGrid->setObjectName(QStringLiteral("scoreGrid"));
    right->addWidget(scoreGrid, 1);
    // The level scale as the cards print it.
    QStringList levels;
    for (int level = 1; level <= 4; ++level)
        levels << QStringLiteral("%1 = %2").arg(QChar(0x06F0 + level)).arg(db::scoreLevelName(level));
    auto* legend = new QLabel(QStringLiteral("سطح‌ها:  ") + levels.join(QStringLiteral("   |   ")), this);
    legend->setObjectName(QStringLiteral("legend"));
    legend->setAlignment(Qt::AlignCenter);
    legend->setFrameShape(QFrame::StyledPanel);
    right->addWidget(legend);
    return right;
}

QWidget* ScoreEntryWindow::buildEntryPanel()
{
    // Entry panel on the left.
    auto* panel = new QWidget(this);
    panel->setFixedWidth(420);
    auto* pl = new QVBoxLayout(panel);
    pl->setContentsMargins(0, 0, 0, 0);

    pl->addWidget(buildTurnBox(panel));

    pl->addWidget(new QLabel(QStringLiteral("توصیف :"), panel));
    descriptionEdit = new QPlainTextEdit(panel);
    descriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
    descriptionEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    descriptionEdit->setToolTip(
        QStringLiteral(
            "***توجه****\nهمکار محترم برای اینکه کارنامه فقط در یک صفحه قرار بگیرد سعی کنید از جملات کوتاه استفاده کنید همچنین فقط دو مورد یا سه مورد توصیف بکار ببرید \n\n") +
        kSaveNote);
    descriptionEdit->setFont(QFont(QStringLiteral("B Nazanin"), 12));
    pl->addWidget(descriptionEdit, 1);
    remainingLabel = new QLabel(panel);
    remainingLabel->setObjectName(QStringLiteral("remainingLabel"));
    pl->addWidget(remainingLabel);

    pl->addWidget(buildSentenceBoxes(panel));

    // Rich text: its layout wraps right-to-left lines within the width,
    // where the plain-text path lets a line run past the left edge.
    auto* note = new QLabel(panel);
    note->setTextFormat(Qt::RichText);
    note->setText(
        QStringLiteral("<div dir=\"rtl\">%1</div>").arg((QStringLiteral("توجه:") + kSaveNote).toHtmlEscaped()));
    note->setWordWrap(true);
    QPalette np = note->palette();
    np.setColor(QPalette::WindowText, Qt::red);
    note->setPalette(np);
    pl->addWidget(note);

    pl->addLayout(buildButtonRow(panel));
    saveNote = new QLabel(panel);
    saveNote->setObjectName(QStringLiteral("saveNote"));
    saveNote->setAlignment(Qt::AlignCenter);
    pl->addWidget(saveNote);
    return panel;
}

QGroupBox* ScoreEntryWindow::buildTurnBox(QWidget* panel)
{
    auto* turns = new QGroupBox(QStringLiteral("نوبت امتحانی"), panel);
    auto* tl = new QHBoxLayout(turns);
    firstTurnButton = new QRadioButton(QStringLiteral("نوبت اول"), turns);
    secondTurnButton = new QRadioButton(QStringLiteral("نوبت دوم"), turns);
    summerTurnButton = new QRadioButton(QStringLiteral("نوبت سوم"), turns);
    firstTurnButton->setObjectName(QStringLiteral("firstTurnButton"));
    secondTurnButton->setObjectName(QStringLiteral("secondTurnButton"));
    summerTurnButton->setObjectName(QStringLiteral("summerTurnButton"));
    firstTurnButton->setChecked(true);
    for (QRadioButton* r : {firstTurnButton, secondTurnButton, summerTurnButton})
        tl->addWidget(r);
    return turns;
}

QGroupBox* ScoreEntryWindow::buildSentenceBoxes(QWidget* panel)
{
    auto* entry = new QGroupBox(QStringLiteral("ورود موارد توصیفی "), panel);
    auto* fl = new QFormLayout(entry);
    fl->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (int i = 0; i < 4; ++i) {
        auto* box = new SentenceBox(entry);
        box->setObjectName(QStringLiteral("sentence%1").arg(i + 1));
        fl->addRow(QStringLiteral("توصیف %1 :").arg(i + 1), box);
        (i == 0 ? sentence1 : i == 1 ? sentence2 : i == 2 ? sentence3 : sentence4) = box;
    }
    return entry;
}

QHBoxLayout* ScoreEntryWindow::buildButtonRow(QWidget* panel)
{
    auto* buttons = new QHBoxLayout;
    addSentencesButton = makeButton(panel, "addSentencesButton", QStringLiteral("افزودن موارد توصیفی "));
    saveButton = makeButton(panel, "saveButton", QStringLiteral("ثبت نمرات"));
    cancelButton = makeButton(panel, "cancelButton", QStringLiteral("انصراف"));
    for (QPushButton* b : {addSentencesButton, saveButton, cancelButton})
        buttons->addWidget(b);
    return buttons;
}

void ScoreEntryWindow::connectSheetModel()
{
    TosifiScore2 = new evaluation::ScoreSheetModel(this);
    TosifiScore2->setObjectName(QStringLiteral("TosifiScore2"));
    // Both arrive while the view is still committing the cell: whatever
    // they show waits until the commit is over.
    connect(TosifiScore2, &evaluation::ScoreSheetModel::problem, this,
            [this](int row, int column, const QString& typed, const QString& text) {
                scoreGrid->refuseEdit(row, column, typed, text);
            });
    connect(TosifiScore2, &evaluation::ScoreSheetModel::stored, this, [this](int row, const QString& field) {
        if (field != QLatin1String("Val"))
            return;
        if (row == scoreGrid->currentRow())
            fillSentenceBoxes();
    });
}

void ScoreEntryWindow::connectControls()
{
    onCurrentRow(scoreGrid, this, [this](int row) { rowEntered(row); });
    scoreGrid->view()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                       QAbstractItemView::AnyKeyPressed);
    scoreGrid->view()->installEventFilter(this);
    connect(descriptionEdit, &QPlainTextEdit::textChanged, this, &ScoreEntryWindow::memoChanged);
    for (SentenceBox* box : boxes()) {
        connect(box, &SentenceBox::aboutToPopup, this, &ScoreEntryWindow::fillSentenceBoxes);
        connect(box, qOverload<int>(&QComboBox::activated), this, [this, box](int i) { sentenceChosen(box, i); });
    }
    for (int turn = 1; turn <= 3; ++turn)
        connect(turn == 1   ? firstTurnButton
                : turn == 2 ? secondTurnButton
                            : summerTurnButton,
                &QRadioButton::toggled, this, [this, turn](bool on) {
                    if (on)
                        onTurnChosen(turn);
                });
    connect(addSentencesButton, &QPushButton::clicked, this, &ScoreEntryWindow::openCatalogue);
    connect(saveButton, &QPushButton::clicked, this, &ScoreEntryWindow::onSaveClicked);
    connect(cancelButton, &QPushButton::clicked, this, &ScoreEntryWindow::onCancelClicked);
}

void ScoreEntryWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    loadSheet();
}

void ScoreEntryWindow::loadSheet()
{
    const QString& className = m_handOver.selectedstr.ClassName;
    const QStringList& s2 = m_handOver.selectedstr2;
    // Course names keep the letter forms they were stored with; shown with Persian ones.
    // A pupil's code in Persian digits, as the lists show it.
    titleLabel->setText(appcore::persianNumerals(appcore::persianLetters(
        m_handOver.byCourse ? className + QStringLiteral(" - ") + s2.value(1)
                            : className + QStringLiteral(" - ") + s2.value(0) + QLatin1Char(' ') + s2.value(1) +
                                  QLatin1Char(' ') + s2.value(2))));
    saveNote->clear();
    loadScores();
    loadFirstRow();
    fillSentenceBoxes();
}

int ScoreEntryWindow::chosenTurn() const
{
    return summerTurnButton->isChecked() ? 3 : secondTurnButton->isChecked() ? 2 : 1;
}

bool ScoreEntryWindow::hasUnsavedEdits() const { return m_memoDirty || TosifiScore2->isModified(); }

void ScoreEntryWindow::loadScores()
{
    m_memoRow = -1;
    m_memoDirty = false;
    evaluation::WorkingCopyRequest r;
    r.yearCode = m_handOver.yearCode;
    r.gradeId = m_handOver.selectedstr.GradeId;
    r.classCode = m_handOver.selectedstr.ClassCode;
    r.pick = m_handOver.selectedstr2.value(0);
    r.groupMode = m_handOver.byCourse;
    r.turn = chosenTurn();
    // After a failed load the table may still hold another turn's rows;
    // an empty grid keeps them from being saved under this turn.
    const bool built = showFailure(this, evaluation::buildWorkingCopy(r).result);
    showFailure(this, TosifiScore2->reload(built));
    m_loadedTurn = r.turn;

    const QString keys[] = {"TimeYear", "TimeDore", "SchoolCode", "GradeId", "ClassCode"};
    QStringList hidden(std::begin(keys), std::end(keys));
    hidden << QStringLiteral("Tosifi");
    QStringList titles(std::begin(keys), std::end(keys));
    if (m_handOver.byCourse) {
        titles << QStringLiteral("کددانش آموز") << QStringLiteral("نام") << QStringLiteral("نام خانوادگی")
               << QStringLiteral("CourseCode") << QStringLiteral("CourseName");
        hidden << QStringLiteral("CourseCode") << QStringLiteral("CourseName");
    } else {
        titles << QStringLiteral("StudentCode") << QStringLiteral("FirstName") << QStringLiteral("LastName")
               << QStringLiteral("کددرس") << QStringLiteral("نام درس");
        hidden << QStringLiteral("StudentCode") << QStringLiteral("FirstName") << QStringLiteral("LastName");
    }
    titles << QStringLiteral("نمره") << QStringLiteral("Tosifi");
    refillGrid(TosifiScore2, scoreGrid, titles, hidden);
    scoreGrid->keepTabInColumn(scoreGrid->columnOf(QStringLiteral("Val")));
    fitColumns(scoreGrid);
    m_course = TosifiScore2->value(0, QStringLiteral("CourseCode")).toString();
}

void ScoreEntryWindow::loadFirstRow()
{
    QTableView* v = scoreGrid->view();
    const int val = scoreGrid->columnOf(QStringLiteral("Val"));
    if (v->model()->rowCount() > 0 && val >= 0)
        v->setCurrentIndex(v->model()->index(0, val));
    rowEntered(scoreGrid->currentRow());
}

void ScoreEntryWindow::rowEntered(int row)
{
    if (row == m_memoRow && row >= 0)
        return;
    postMemo();
    m_memoRow = row;
    m_settingMemo = true;
    descriptionEdit->setPlainText(row >= 0 ? TosifiScore2->value(row, QStringLiteral("Tosifi")).toString() : QString());
    descriptionEdit->moveCursor(QTextCursor::End);      // typing goes on from the end
    descriptionEdit->verticalScrollBar()->setValue(0);  // while the first sentence shows
    m_settingMemo = false;
    m_memoDirty = false;
    descriptionEdit->setEnabled(row >= 0);
    showRest();

    const QString cc = TosifiScore2->value(row, QStringLiteral("CourseCode")).toString();
    const int used = row < 0                                      ? 0
                     : evaluation::twoBoxCourses().contains(cc)   ? 2
                     : evaluation::threeBoxCourses().contains(cc) ? 3
                                                                  : 4;
    const QList<SentenceBox*> all = boxes();
    for (int i = 0; i < all.size(); ++i)
        all[i]->setEnabled(i < used);
    fillSentenceBoxes();
}

void ScoreEntryWindow::fillSentenceBoxes()
{
    const int row = scoreGrid->currentRow();
    QVector<evaluation::Sentence> list;
    if (row >= 0) {
        const Result read = evaluation::sentencesFor(TosifiScore2->value(row, QStringLiteral("GradeId")),
                                                     TosifiScore2->value(row, QStringLiteral("CourseCode")),
                                                     TosifiScore2->value(row, QStringLiteral("Val")), &list);
        if (!read)
            showMessageLater(this, MessageKind::Error, read.text());
    }
    for (SentenceBox* box : boxes()) {
        const QSignalBlocker block(box);
        box->clear();
        box->addItem(QString(), QStringLiteral("9999"));
        for (const evaluation::Sentence& s : list) {
            box->addItem(s.text, s.radif);
            box->setItemData(box->count() - 1, s.text, Qt::ToolTipRole);
        }
    }
    m_course = row >= 0 ? TosifiScore2->value(row, QStringLiteral("CourseCode")).toString() : QString();
}

void ScoreEntryWindow::sentenceChosen(SentenceBox* box, int index)
{
    if (scoreGrid->currentRow() < 0 || index < 0)
        return;
    const QString text = evaluation::appendLine(descriptionEdit->toPlainText(), box->itemText(index));
    if (text.size() > kMaxTosifi) {
        showMessage(
            this, MessageKind::Warning,
            QStringLiteral(
                "این جمله در توصیف جا نمی‌شود: توصیف بیش از %1 نویسه نمی‌گیرد.")
                .arg(persianNumber(kMaxTosifi)));
        return;
    }
    descriptionEdit->setPlainText(text);
    descriptionEdit->moveCursor(QTextCursor::End);
    postMemo();
}

void ScoreEntryWindow::memoChanged()
{
    if (m_settingMemo)
        return;
    const QString text = descriptionEdit->toPlainText();
    if (text.size() > kMaxTosifi) {
        m_settingMemo = true;
        descriptionEdit->setPlainText(text.left(kMaxTosifi));
        descriptionEdit->moveCursor(QTextCursor::End);
        m_settingMemo = false;
    }
    m_memoDirty = true;
    showRest();
}

void ScoreEntryWindow::showRest()
{
    remainingLabel->setText(QStringLiteral("%1 نویسه دیگر جا دارد")
                                .arg(persianNumber(kMaxTosifi - int(descriptionEdit->toPlainText().size()))));
}

void ScoreEntryWindow::postMemo()
{
    if (!m_memoDirty || m_memoRow < 0)
        return;
    m_memoDirty = false;
    // Runs on a row change too, inside the view's own handling.
    if (const Result stored =
            TosifiScore2->setText(m_memoRow, QStringLiteral("Tosifi"), descriptionEdit->toPlainText());
        !stored)
        showMessageLater(this, MessageKind::Warning, stored.text());
}

bool ScoreEntryWindow::commitOpenEditor()
{
    scoreGrid->commitEditor();
    // A refused value is shown now and its cell opened again; the caller
    // stops so the user can correct it.
    return !scoreGrid->showRefusal();
}

bool ScoreEntryWindow::saveScores()
{
    saveNote->clear();
    scoreGrid->commitEditor();
    // A refused value never reached the table: the rows that hold what was
    // typed right are saved all the same, and the message says the refused
    // one was not, with its cell open again for correcting.
    const bool refused = scoreGrid->hasRefusal();
    postMemo();
    if (!showFailure(this, evaluation::saveWorkingCopy(m_loadedTurn)
                               .result.prefixed(QStringLiteral("نمره‌ها ثبت نشدند.\n")))) {
        scoreGrid->showRefusal();
        return false;
    }
    TosifiScore2->markSaved();
    if (refused) {
        scoreGrid->showRefusal(QStringLiteral(
            "\nنمره‌ها و توصیف‌های دیگر ثبت شدند؛ این مقدار ثبت نشد. آن را درست کنید و دوباره «ثبت نمرات» را بزنید."));
        saveNote->setText(QStringLiteral("نمره‌ها جز یک خانه نادرست ثبت شدند."));
        return false;
    }
    saveNote->setText(QStringLiteral("نمره‌ها و توصیف‌ها ثبت شدند."));
    return true;
}

bool ScoreEntryWindow::settleUnsaved(const QString& question, bool* saved)
{
    if (saved)
        *saved = false;
    if (!commitOpenEditor())
        return false;
    postMemo();
    if (!TosifiScore2->isModified())
        return true;
    if (!askYesNo(this, question, true))
        return true;
    if (!saveScores())
        return false;
    if (saved)
        *saved = true;
    return true;
}

void ScoreEntryWindow::onTurnChosen(int turn)
{
    if (turn == m_loadedTurn)
        return;
    if (!settleUnsaved(QStringLiteral(
            "نمره‌ها و توصیف‌های نوبت قبلی هنوز ثبت نشده‌اند. پیش از رفتن به نوبت دیگر ثبت شوند؟"))) {
        (m_loadedTurn == 3   ? summerTurnButton
         : m_loadedTurn == 2 ? secondTurnButton
                             : firstTurnButton)
            ->setChecked(true);
        return;
    }
    loadScores();
    loadFirstRow();
}

void ScoreEntryWindow::onSaveClicked() { saveScores(); }

void ScoreEntryWindow::onCancelClicked() { reject(); }

void ScoreEntryWindow::reject()
{
    if (!settleUnsaved(
            QStringLiteral(
                "نمره‌ها و توصیف‌های وارد شده هنوز ثبت نشده‌اند. پیش از بستن ثبت شوند؟"),
            &m_savedOnClose))
        return;
    QDialog::reject();
}

void ScoreEntryWindow::openCatalogue()
{
    if (!commitOpenEditor())
        return;
    postMemo();
    const int row = scoreGrid->currentRow();
    m_course = row >= 0 ? TosifiScore2->value(row, QStringLiteral("CourseCode")).toString() : QString();
    // The run's one catalogue, handed over by the main window; without one
    // (score entry opened on its own) a catalogue of this window's.
    QDialog* catalogue = m_handOver.sentenceCatalogue ? m_handOver.sentenceCatalogue() : nullptr;
    if (!catalogue) {
        if (!m_catalogue)
            m_catalogue = createSentenceCatalogueWindow(this);
        catalogue = m_catalogue;
    }
    auto* editor = qobject_cast<SentenceCatalogueWindow*>(catalogue);
    if (!editor)
        return;
    HandOver h = m_handOver;
    h.course = m_course;
    editor->setHandOver(h);
    connect(editor, &SentenceCatalogueWindow::sentenceAdded, this, &ScoreEntryWindow::fillSentenceBoxes,
            Qt::UniqueConnection);
    editor->exec();
}

void ScoreEntryWindow::moveToNextRow()
{
    QTableView* v = scoreGrid->view();
    const QModelIndex cur = v->currentIndex();
    if (cur.isValid() && cur.row() + 1 < v->model()->rowCount())
        v->setCurrentIndex(v->model()->index(cur.row() + 1, cur.column()));
}

bool ScoreEntryWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scoreGrid->view() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // After an open cell has taken its value.
            QTimer::singleShot(0, this, &ScoreEntryWindow::moveToNextRow);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
