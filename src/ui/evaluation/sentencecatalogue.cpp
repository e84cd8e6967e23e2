#include "core/appcore/display.h"
#include "core/db/codes.h"
#include "core/db/schema.h"
#include "core/evaluation/scoreentry.h"
#include "ui/evaluation/evaluationforms.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/gridfill.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/numberbox.h"
#include "ui/widgets/windows.h"

#include <QAbstractItemModel>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const int kMaxTosifi = 500;
}  // namespace

SentenceCatalogueWindow::SentenceCatalogueWindow(QWidget* parent) : QDialog(parent)
{
    setupDialog(this, QStringLiteral("sentenceCatalogue"), QStringLiteral("افزودن موارد توصیفی دروس"), QSize(900, 620));
    auto* lay = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    form->setColumnStretch(4, 1);

    form->addWidget(new QLabel(QStringLiteral("پایه :"), this), 0, 0);
    gradeid = new QComboBox(this);
    gradeid->setObjectName(QStringLiteral("gradeid"));
    for (int g = 1; g <= 6; ++g)
        gradeid->addItem(db::gradeName(g), g);
    gradeid->setMinimumWidth(110);
    form->addWidget(gradeid, 0, 1);

    form->addWidget(new QLabel(QStringLiteral("درس :"), this), 0, 2);
    coursecode = new QLineEdit(this);
    coursecode->setObjectName(QStringLiteral("coursecode"));
    coursecode->setReadOnly(true);
    coursecode->setFixedWidth(70);
    showTypedDigitsInPersian(coursecode);
    form->addWidget(coursecode, 0, 3);
    coursename = new QLineEdit(this);
    coursename->setObjectName(QStringLiteral("coursename"));
    coursename->setReadOnly(true);
    form->addWidget(coursename, 0, 4);
    courseButton = makeButton(this, "courseButton", QStringLiteral("..."));
    courseButton->setFixedWidth(40);
    form->addWidget(courseButton, 0, 5);

    form->addWidget(new QLabel(QStringLiteral("نتیجه:"), this), 1, 0);
    auto* levels = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    const char* names[] = {"level1Button", "level2Button", "level3Button", "level4Button"};
    QRadioButton** levelButtons[] = {&level1Button, &level2Button, &level3Button, &level4Button};
    for (int v = 1; v <= 4; ++v) {
        auto* r = new QRadioButton(db::catalogueLevelName(v), this);
        r->setObjectName(QString::fromLatin1(names[v - 1]));
        group->addButton(r, v);
        levels->addWidget(r);
        *levelButtons[v - 1] = r;
    }
    levels->addStretch(1);
    level4Button->setChecked(true);
    form->addLayout(levels, 1, 1, 1, 5);

    form->addWidget(new QLabel(QStringLiteral("توصیف :"), this), 2, 0, Qt::AlignTop);
    sentenceEdit = new QPlainTextEdit(this);
    sentenceEdit->setObjectName(QStringLiteral("sentenceEdit"));
    sentenceEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sentenceEdit->setFont(QFont(QStringLiteral("B Nazanin"), 12));
    sentenceEdit->setFixedHeight(90);
    form->addWidget(sentenceEdit, 2, 1, 1, 5);
    lay->addLayout(form);

    auto* buttons = new QHBoxLayout;
    addButton = makeButton(this, "addButton", QStringLiteral("افزودن"));
    editButton = makeButton(this, "editButton", QStringLiteral("ویرایش"));
    deleteButton = makeButton(this, "deleteButton", QStringLiteral("حذف"));
    confirmButton = makeButton(this, "confirmButton", QStringLiteral("تایید"));
    cancelButton = makeButton(this, "cancelButton", QStringLiteral("انصراف"));
    for (QPushButton* b : {addButton, editButton, deleteButton, confirmButton, cancelButton}) {
        b->setMinimumWidth(90);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    lay->addLayout(buttons);

    sentenceGrid = new DataGrid(this);
    sentenceGrid->setObjectName(QStringLiteral("sentenceGrid"));
    lay->addWidget(sentenceGrid, 1);
    sentenceList = new QSqlQueryModel(this);
    sentenceList->setObjectName(QStringLiteral("sentenceList"));

    connect(coursecode, &QLineEdit::textChanged, this, [this](const QString& code) {
        coursename->setText(appcore::persianLetters(evaluation::courseName(evaluation::codeValue(code), gradeValue())));
    });
    connect(sentenceEdit, &QPlainTextEdit::textChanged, this, &SentenceCatalogueWindow::memoChanged);
    connect(courseButton, &QPushButton::clicked, this, &SentenceCatalogueWindow::pickCourse);
    connect(addButton, &QPushButton::clicked, this, &SentenceCatalogueWindow::onAddClicked);
    connect(editButton, &QPushButton::clicked, this, &SentenceCatalogueWindow::onEditClicked);
    connect(deleteButton, &QPushButton::clicked, this, &SentenceCatalogueWindow::onDeleteClicked);
    connect(confirmButton, &QPushButton::clicked, this, &SentenceCatalogueWindow::onConfirmClicked);
    connect(cancelButton, &QPushButton::clicked, this, &SentenceCatalogueWindow::onCancelClicked);
}

void SentenceCatalogueWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    reload();
}

bool SentenceCatalogueWindow::scoreEntryMode() const { return m_handOver.formselected == FormMode::ScoreEntry; }

void SentenceCatalogueWindow::reload()
{
    m_armed = Armed::Nothing;
    if (scoreEntryMode()) {
        selectGrade(evaluation::codeValue(m_handOver.selectedstr.GradeId));
        coursecode->setText(m_handOver.course);
    }
    reloadSentences();
}

void SentenceCatalogueWindow::selectGrade(const QVariant& value)
{
    bool ok = false;
    const qlonglong v = value.toLongLong(&ok);
    gradeid->setCurrentIndex(ok && !value.isNull() ? gradeid->findData(int(v)) : -1);
}

QVariant SentenceCatalogueWindow::gradeValue() const
{
    return gradeid->currentIndex() < 0 ? QVariant() : gradeid->currentData();
}

int SentenceCatalogueWindow::level() const
{
    return level1Button->isChecked() ? 1 : level2Button->isChecked() ? 2 : level3Button->isChecked() ? 3 : 4;
}

void SentenceCatalogueWindow::setLevel(int val)
{
    if (val >= 1 && val <= 4)
        (val == 1 ? level1Button : val == 2 ? level2Button : val == 3 ? level3Button : level4Button)->setChecked(true);
}

void SentenceCatalogueWindow::reloadSentences()
{
    const bool filtered = scoreEntryMode();
    if (const Result read = evaluation::loadCatalogue(
            sentenceList, filtered, filtered ? evaluation::codeValue(m_handOver.selectedstr.GradeId) : QVariant(),
            filtered ? evaluation::codeValue(m_handOver.course) : QVariant());
        !read) {
        sentenceList->clear();
        showFailure(this, read);
    }
    QStringList hidden = {QStringLiteral("radif"), QStringLiteral("Gradeid"), QStringLiteral("val")};
    showInGrid(sentenceList, sentenceGrid,
               {QStringLiteral("ردیف"), QStringLiteral("کدپایه"), QStringLiteral("پایه"), QStringLiteral("کد درس"),
                QStringLiteral("نام درس"), QStringLiteral("عدد وضعیت"), QStringLiteral("وضعیت"),
                QStringLiteral("توصیف")},
               hidden);
    if (sentenceGrid->rowCount() > 0)
        sentenceGrid->setCurrentRow(0);
}

evaluation::CatalogueRow SentenceCatalogueWindow::currentRow() const
{
    const int r = sentenceGrid->currentRow();
    auto v = [&](const char* f) { return sentenceGrid->value(r, QString::fromLatin1(f)); };
    return {v("radif"), v("Gradeid"), v("CourseCode"), v("val"), v("Tosifi")};
}

void SentenceCatalogueWindow::memoChanged()
{
    if (m_selfChange)
        return;
    const QString text = sentenceEdit->toPlainText();
    if (text.size() > kMaxTosifi) {
        m_selfChange = true;
        sentenceEdit->setPlainText(text.left(kMaxTosifi));
        sentenceEdit->moveCursor(QTextCursor::End);
        m_selfChange = false;
    }
    // Shown after the keystroke is handled, so the box does not cut into the typing.
    if (coursecode->text().trimmed().isEmpty())
        showMessageLater(this, MessageKind::Information, QStringLiteral("لطفا درس مورد نظر را انتخاب نمایید"));
}

void SentenceCatalogueWindow::setCourse(const QString& code, const QString& name)
{
    coursecode->setText(code);
    coursename->setText(appcore::persianLetters(name));
}

void SentenceCatalogueWindow::pickCourse()
{
    if (!coursePicker) {
        coursePicker = new CoursePicker(this);
        connect(coursePicker, &CoursePicker::coursePicked, this, &SentenceCatalogueWindow::setCourse);
    }
    coursePicker->setGrade(gradeValue());
    coursePicker->exec();
}

void SentenceCatalogueWindow::onAddClicked()
{
    m_selfChange = true;
    gradeid->setCurrentIndex(0);
    coursecode->clear();
    coursename->clear();
    sentenceEdit->clear();
    m_selfChange = false;
    level1Button->setChecked(true);
    m_armed = Armed::Add;
}

void SentenceCatalogueWindow::onEditClicked()
{
    if (sentenceGrid->currentRow() < 0) {
        m_armed = Armed::Nothing;
        return;
    }
    m_armed = Armed::Edit;
    m_loaded = currentRow();
    m_selfChange = true;
    selectGrade(m_loaded.gradeId);
    coursecode->setText(m_loaded.courseCode.toString());
    coursename->setText(appcore::persianLetters(sentenceGrid->currentValue(QStringLiteral("coursename")).toString()));
    sentenceEdit->setPlainText(m_loaded.tosifi.toString());
    m_selfChange = false;
    bool ok = false;
    const int v = m_loaded.val.toInt(&ok);
    if (ok)
        setLevel(v);
}

void SentenceCatalogueWindow::onDeleteClicked()
{
    m_armed = Armed::Deleted;
    const int row = sentenceGrid->currentRow();
    if (row < 0 || !askYesNo(this, QStringLiteral("این جمله حذف شود؟")))
        return;
    const evaluation::CatalogueRow gone = currentRow();
    showFailure(this, evaluation::deleteSentence(gone).result);
    showAt(gone, row);
}

void SentenceCatalogueWindow::showAt(const evaluation::CatalogueRow& row, int fallback)
{
    reloadSentences();
    // The list stays where the user was: on the same sentence, or on the
    // one that took its place.
    const QString fields[] = {QStringLiteral("radif"), QStringLiteral("Gradeid"), QStringLiteral("CourseCode"),
                              QStringLiteral("val"), QStringLiteral("Tosifi")};
    const QVariant want[] = {row.radif, row.gradeId, row.courseCode, row.val, row.tosifi};
    const int rows = sentenceGrid->sourceModel() ? sentenceGrid->sourceModel()->rowCount() : 0;
    int at = qMin(fallback, rows - 1);
    for (int r = 0; r < rows; ++r) {
        bool same = true;
        for (int i = 0; i < 5 && same; ++i)
            same = sentenceGrid->value(r, fields[i]).toString() == want[i].toString();
        if (same) {
            at = r;
            break;
        }
    }
    if (at >= 0) {
        sentenceGrid->setCurrentRow(at);
        sentenceGrid->view()->scrollTo(sentenceGrid->view()->currentIndex());
    }
}

void SentenceCatalogueWindow::onConfirmClicked()
{
    if (m_armed != Armed::Add && m_armed != Armed::Edit)
        return;
    if (gradeid->currentIndex() < 0)
        return;
    if (m_armed == Armed::Add && coursecode->text().trimmed().isEmpty())
        return;
    QVariant course;
    Result done =
        db::convertText(QStringLiteral("TosifiTbl"), QStringLiteral("CourseCode"), coursecode->text(), &course);
    const QString text = sentenceEdit->toPlainText();
    if (done && m_armed == Armed::Add) {
        const Counted added = evaluation::addSentence(gradeValue(), course, level(), text);
        if (added.ok()) {
            reloadSentences();
            if (scoreEntryMode())
                emit sentenceAdded();
            accept();
            return;
        }
        done = added.result;
    } else if (done) {
        const evaluation::CatalogueRow now{m_loaded.radif, gradeValue(), course, level(),
                                           text.isNull() ? QStringLiteral("") : text};
        const Counted updated = evaluation::updateSentence(m_loaded, now);
        if (updated.ok()) {
            m_loaded = now;
            showAt(now, sentenceGrid->currentRow());
            return;
        }
        done = updated.result;
    }
    showFailure(this, done);
}

void SentenceCatalogueWindow::onCancelClicked() { reject(); }

QDialog* createSentenceCatalogueWindow(QWidget* parent) { return new SentenceCatalogueWindow(parent); }
