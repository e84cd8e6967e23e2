#include "core/db/codes.h"
#include "core/evaluation/scoreentry.h"
#include "core/evaluation/scoresheet.h"
#include "ui/evaluation/evaluationforms.h"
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

using namespace evaluation;

namespace {

const int kMaxTosifi = 500;
const QString kSaveNote = QStringLiteral(
    "لطفا بعد از وارد نمودن موارد توصیفی و نتیجه عملکرد دانش آموزان کلید ثبت نمرات را بزنید و گرنه نمرات از جدول موقت به جدول دائمی منتقل نمی شود");

QString persianNumber(int n) { return QLocale(QLocale::Persian, QLocale::Iran).toString(n); }

}  // namespace

ScoreEntryWindow::ScoreEntryWindow(QWidget* parent) : QDialog(parent)
{
    setupDialog(this, QStringLiteral("inputscorefrm"), QStringLiteral("ورود نمرات توصیفی دانش آموزان "),
                QSize(1040, 640));
    auto* lay = new QHBoxLayout(this);

    // Heading and grid on the right.
    auto* right = new QVBoxLayout;
    toplabel = new QLabel(this);
    toplabel->setObjectName(QStringLiteral("toplabel"));
    toplabel->setAlignment(Qt::AlignCenter);
    toplabel->setFrameShape(QFrame::StyledPanel);
    toplabel->setMinimumHeight(40);
    toplabel->setWordWrap(true);
    QFont hf(QStringLiteral("B Titr"), 12);
    hf.setBold(true);
    toplabel->setFont(hf);
    right->addWidget(toplabel);
    dbtable = new DataGrid(this);
    dbtable->setObjectName(QStringLiteral("dbtable"));
    right->addWidget(dbtable, 1);
    // The level scale as the cards print it.
    QStringList levels;
    for (int level = 1; level <= 4; ++level)
        levels << QStringLiteral("%1 = %2").arg(QChar(0x06F0 + level)).arg(db::scoreLevelName(level));
    auto* legend = new QLabel(QStringLiteral("سطح‌ها:  ") + levels.join(QStringLiteral("   |   ")), this);
    legend->setObjectName(QStringLiteral("legend"));
    legend->setAlignment(Qt::AlignCenter);
    legend->setFrameShape(QFrame::StyledPanel);
    right->addWidget(legend);
    lay->addLayout(right, 1);

    // Entry panel on the left.
    auto* panel = new QWidget(this);
    panel->setFixedWidth(420);
    auto* pl = new QVBoxLayout(panel);
    pl->setContentsMargins(0, 0, 0, 0);

    auto* turns = new QGroupBox(QStringLiteral("نوبت امتحانی"), panel);
    auto* tl = new QHBoxLayout(turns);
    R1 = new QRadioButton(QStringLiteral("نوبت اول"), turns);
    R2 = new QRadioButton(QStringLiteral("نوبت دوم"), turns);
    R3 = new QRadioButton(QStringLiteral("نوبت سوم"), turns);
    R1->setObjectName(QStringLiteral("R1"));
    R2->setObjectName(QStringLiteral("R2"));
    R3->setObjectName(QStringLiteral("R3"));
    R1->setChecked(true);
    for (QRadioButton* r : {R1, R2, R3})
        tl->addWidget(r);
    pl->addWidget(turns);

    pl->addWidget(new QLabel(QStringLiteral("توصیف :"), panel));
    tosifimemo = new QPlainTextEdit(panel);
    tosifimemo->setObjectName(QStringLiteral("tosifimemo"));
    tosifimemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tosifimemo->setToolTip(
        QStringLiteral(
            "***توجه****\nهمکار محترم برای اینکه کارنامه فقط در یک صفحه قرار بگیرد سعی کنید از جملات کوتاه استفاده کنید همچنین فقط دو مورد یا سه مورد توصیف بکار ببرید \n\n") +
        kSaveNote);
    tosifimemo->setFont(QFont(QStringLiteral("B Nazanin"), 12));
    pl->addWidget(tosifimemo, 1);
    restlbl = new QLabel(panel);
    restlbl->setObjectName(QStringLiteral("restlbl"));
    pl->addWidget(restlbl);

    auto* entry = new QGroupBox(QStringLiteral("ورود موارد توصیفی "), panel);
    auto* fl = new QFormLayout(entry);
    fl->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (int i = 0; i < 4; ++i) {
        auto* box = new SentenceBox(entry);
        box->setObjectName(QStringLiteral("t%1").arg(i + 1));
        fl->addRow(QStringLiteral("توصیف %1 :").arg(i + 1), box);
        (i == 0 ? t1 : i == 1 ? t2 : i == 2 ? t3 : t4) = box;
    }
    pl->addWidget(entry);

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

    auto* buttons = new QHBoxLayout;
    RzBitBtn1 = makeButton(panel, "RzBitBtn1", QStringLiteral("افزودن موارد توصیفی "));
    chapbtn = makeButton(panel, "chapbtn", QStringLiteral("ثبت نمرات"));
    Cancelbtn = makeButton(panel, "Cancelbtn", QStringLiteral("انصراف"));
    for (QPushButton* b : {RzBitBtn1, chapbtn, Cancelbtn})
        buttons->addWidget(b);
    pl->addLayout(buttons);
    lay->addWidget(panel);

    TosifiScore2 = new ScoreSheetModel(this);
    TosifiScore2->setObjectName(QStringLiteral("TosifiScore2"));
    // Both arrive while the view is still committing the cell: whatever
    // they show waits until the commit is over.
    connect(TosifiScore2, &ScoreSheetModel::problem, this,
            [this](int row, int column, const QString& typed, const QString& text) {
                dbtable->refuseEdit(row, column, typed, text);
            });
    connect(TosifiScore2, &ScoreSheetModel::stored, this, [this](int row, const QString& field) {
        if (field != QLatin1String("Val"))
            return;
        bool ok = false;
        const qlonglong v = TosifiScore2->value(row, field).toString().toLongLong(&ok);
        if (ok && (v < 1 || v > 4))
            showMessageLater(
                this, MessageKind::Warning,
                QStringLiteral(
                    "نمره «%1» یکی از ۱ تا ۴ نیست (۱ خیلی خوب، ۲ خوب، ۳ قابل قبول، ۴ نیاز به تلاش بیشتر)؛ همان‌گونه که نوشته شد نگه داشته می‌شود.")
                    .arg(v));
        if (row == dbtable->currentRow())
            filcombo();
    });

    onCurrentRow(dbtable, this, [this](int row) { rowEntered(row); });
    dbtable->view()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed);
    dbtable->view()->installEventFilter(this);
    connect(tosifimemo, &QPlainTextEdit::textChanged, this, &ScoreEntryWindow::memoChanged);
    for (SentenceBox* box : boxes()) {
        connect(box, &SentenceBox::aboutToPopup, this, &ScoreEntryWindow::filcombo);
        connect(box, qOverload<int>(&QComboBox::activated), this, [this, box](int i) { sentenceChosen(box, i); });
    }
    for (int turn = 1; turn <= 3; ++turn)
        connect(turn == 1   ? R1
                : turn == 2 ? R2
                            : R3,
                &QRadioButton::toggled, this, [this, turn](bool on) {
                    if (on)
                        turnClick(turn);
                });
    connect(RzBitBtn1, &QPushButton::clicked, this, &ScoreEntryWindow::RzBitBtn1Click);
    connect(chapbtn, &QPushButton::clicked, this, &ScoreEntryWindow::chapbtnClick);
    connect(Cancelbtn, &QPushButton::clicked, this, &ScoreEntryWindow::CancelbtnClick);
    showRest();
}

void ScoreEntryWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void ScoreEntryWindow::FormShow()
{
    const QString& className = m_handOver.selectedstr.ClassName;
    const QStringList& s2 = selectedstr2;
    toplabel->setText(groupMode ? className + QStringLiteral(" - ") + s2.value(1)
                                : className + QStringLiteral(" - ") + s2.value(0) + QLatin1Char(' ') + s2.value(1) +
                                      QLatin1Char(' ') + s2.value(2));
    scorepro();
    loadFirstRow();
    filcombo();
}

int ScoreEntryWindow::chosenTurn() const { return R3->isChecked() ? 3 : R2->isChecked() ? 2 : 1; }

bool ScoreEntryWindow::hasUnsavedEdits() const { return m_memoDirty || TosifiScore2->isModified(); }

void ScoreEntryWindow::scorepro()
{
    m_memoRow = -1;
    m_memoDirty = false;
    WorkingCopyRequest r;
    r.yearCode = m_handOver.yearCode;
    r.gradeId = m_handOver.selectedstr.GradeId;
    r.classCode = m_handOver.selectedstr.ClassCode;
    r.pick = selectedstr2.value(0);
    r.groupMode = groupMode;
    r.turn = chosenTurn();
    // After a failed load the table may still hold another turn's rows;
    // an empty grid keeps them from being saved under this turn.
    const bool built = showFailure(this, buildWorkingCopy(r).result);
    showFailure(this, TosifiScore2->reload(built));
    m_loadedTurn = r.turn;

    const QString keys[] = {"TimeYear", "TimeDore", "SchoolCode", "GradeId", "ClassCode"};
    QStringList hidden(std::begin(keys), std::end(keys));
    hidden << QStringLiteral("Tosifi");
    QStringList titles(std::begin(keys), std::end(keys));
    if (groupMode) {
        titles << QStringLiteral("کددانش آموز") << QStringLiteral("نام") << QStringLiteral("نام خانوادگی")
               << QStringLiteral("CourseCode") << QStringLiteral("CourseName");
        hidden << QStringLiteral("CourseCode") << QStringLiteral("CourseName");
    } else {
        titles << QStringLiteral("StudentCode") << QStringLiteral("FirstName") << QStringLiteral("LastName")
               << QStringLiteral("کددرس") << QStringLiteral("نام درس");
        hidden << QStringLiteral("StudentCode") << QStringLiteral("FirstName") << QStringLiteral("LastName");
    }
    titles << QStringLiteral("نمره") << QStringLiteral("Tosifi");
    filldbgridR2(TosifiScore2, dbtable, titles, hidden);
    fitColumns(dbtable);
    coursecode = TosifiScore2->value(0, QStringLiteral("CourseCode")).toString();
}

void ScoreEntryWindow::loadFirstRow()
{
    QTableView* v = dbtable->view();
    const int val = dbtable->columnOf(QStringLiteral("Val"));
    if (v->model()->rowCount() > 0 && val >= 0)
        v->setCurrentIndex(v->model()->index(0, val));
    rowEntered(dbtable->currentRow());
}

void ScoreEntryWindow::rowEntered(int row)
{
    if (row == m_memoRow && row >= 0)
        return;
    postMemo();
    m_memoRow = row;
    m_settingMemo = true;
    tosifimemo->setPlainText(row >= 0 ? TosifiScore2->value(row, QStringLiteral("Tosifi")).toString() : QString());
    tosifimemo->moveCursor(QTextCursor::End);      // typing goes on from the end
    tosifimemo->verticalScrollBar()->setValue(0);  // while the first sentence shows
    m_settingMemo = false;
    m_memoDirty = false;
    tosifimemo->setEnabled(row >= 0);
    showRest();

    const QString cc = TosifiScore2->value(row, QStringLiteral("CourseCode")).toString();
    const int used = row < 0 ? 0 : twoBoxCourses().contains(cc) ? 2 : threeBoxCourses().contains(cc) ? 3 : 4;
    const QList<SentenceBox*> all = boxes();
    for (int i = 0; i < all.size(); ++i)
        all[i]->setEnabled(i < used);
    filcombo();
}

void ScoreEntryWindow::filcombo()
{
    const int row = dbtable->currentRow();
    QVector<Sentence> list;
    if (row >= 0) {
        const Result read = sentencesFor(TosifiScore2->value(row, QStringLiteral("GradeId")),
                                         TosifiScore2->value(row, QStringLiteral("CourseCode")),
                                         TosifiScore2->value(row, QStringLiteral("Val")), &list);
        if (!read)
            showMessageLater(this, MessageKind::Error, read.text());
    }
    for (SentenceBox* box : boxes()) {
        const QSignalBlocker block(box);
        box->clear();
        box->addItem(QString(), QStringLiteral("9999"));
        for (const Sentence& s : list) {
            box->addItem(s.text, s.radif);
            box->setItemData(box->count() - 1, s.text, Qt::ToolTipRole);
        }
    }
    coursecode = row >= 0 ? TosifiScore2->value(row, QStringLiteral("CourseCode")).toString() : QString();
}

void ScoreEntryWindow::sentenceChosen(SentenceBox* box, int index)
{
    if (dbtable->currentRow() < 0 || index < 0)
        return;
    const QString text = appendLine(tosifimemo->toPlainText(), box->itemText(index));
    if (text.size() > kMaxTosifi) {
        showMessage(
            this, MessageKind::Warning,
            QStringLiteral(
                "این جمله در توصیف جا نمی‌شود: توصیف بیش از %1 نویسه نمی‌گیرد.")
                .arg(persianNumber(kMaxTosifi)));
        return;
    }
    tosifimemo->setPlainText(text);
    tosifimemo->moveCursor(QTextCursor::End);
    postMemo();
}

void ScoreEntryWindow::memoChanged()
{
    if (m_settingMemo)
        return;
    const QString text = tosifimemo->toPlainText();
    if (text.size() > kMaxTosifi) {
        m_settingMemo = true;
        tosifimemo->setPlainText(text.left(kMaxTosifi));
        tosifimemo->moveCursor(QTextCursor::End);
        m_settingMemo = false;
    }
    m_memoDirty = true;
    showRest();
}

void ScoreEntryWindow::showRest()
{
    restlbl->setText(
        QStringLiteral("%1 نویسه دیگر جا دارد").arg(persianNumber(kMaxTosifi - int(tosifimemo->toPlainText().size()))));
}

void ScoreEntryWindow::postMemo()
{
    if (!m_memoDirty || m_memoRow < 0)
        return;
    m_memoDirty = false;
    // Runs on a row change too, inside the view's own handling.
    if (const Result stored = TosifiScore2->setText(m_memoRow, QStringLiteral("Tosifi"), tosifimemo->toPlainText());
        !stored)
        showMessageLater(this, MessageKind::Warning, stored.text());
}

bool ScoreEntryWindow::commitOpenEditor()
{
    dbtable->commitEditor();
    // A refused value is shown now and its cell opened again; the caller
    // stops so the user can correct it.
    return !dbtable->showRefusal();
}

bool ScoreEntryWindow::saveScores()
{
    if (!commitOpenEditor())
        return false;
    postMemo();
    if (!showFailure(
            this,
            saveWorkingCopy(m_loadedTurn).result.prefixed(QStringLiteral("نمره‌ها ثبت نشدند.\n"))))
        return false;
    TosifiScore2->markSaved();
    return true;
}

bool ScoreEntryWindow::settleUnsaved(const QString& question)
{
    if (!commitOpenEditor())
        return false;
    postMemo();
    if (!TosifiScore2->isModified())
        return true;
    if (!askYesNo(this, question, true))
        return true;
    return saveScores();
}

void ScoreEntryWindow::turnClick(int turn)
{
    if (turn == m_loadedTurn)
        return;
    if (!settleUnsaved(QStringLiteral(
            "نمره‌ها و توصیف‌های نوبت قبلی هنوز ثبت نشده‌اند. پیش از رفتن به نوبت دیگر ثبت شوند؟"))) {
        (m_loadedTurn == 3 ? R3 : m_loadedTurn == 2 ? R2 : R1)->setChecked(true);
        return;
    }
    scorepro();
    loadFirstRow();
}

void ScoreEntryWindow::chapbtnClick() { saveScores(); }

void ScoreEntryWindow::CancelbtnClick() { reject(); }

void ScoreEntryWindow::reject()
{
    if (!settleUnsaved(QStringLiteral(
            "نمره‌ها و توصیف‌های وارد شده هنوز ثبت نشده‌اند. پیش از بستن ثبت شوند؟")))
        return;
    QDialog::reject();
}

void ScoreEntryWindow::RzBitBtn1Click()
{
    if (!commitOpenEditor())
        return;
    postMemo();
    const int row = dbtable->currentRow();
    coursecode = row >= 0 ? TosifiScore2->value(row, QStringLiteral("CourseCode")).toString() : QString();
    auto* editor = qobject_cast<SentenceCatalogueWindow*>(createSentenceCatalogueWindow(this));
    if (!editor)
        return;
    editor->setHandOver(m_handOver);
    editor->setScoreEntryCourse(coursecode);
    connect(editor, &SentenceCatalogueWindow::sentenceAdded, this, &ScoreEntryWindow::filcombo, Qt::UniqueConnection);
    editor->selectGrade(codeValue(m_handOver.selectedstr.GradeId));
    editor->exec();
}

void ScoreEntryWindow::moveToNextRow()
{
    QTableView* v = dbtable->view();
    const QModelIndex cur = v->currentIndex();
    if (cur.isValid() && cur.row() + 1 < v->model()->rowCount())
        v->setCurrentIndex(v->model()->index(cur.row() + 1, cur.column()));
}

bool ScoreEntryWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dbtable->view() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // After an open cell has taken its value.
            QTimer::singleShot(0, this, &ScoreEntryWindow::moveToNextRow);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
