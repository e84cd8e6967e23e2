#include "core/db/codes.h"
#include "core/db/schema.h"
#include "core/evaluation/scoreentry.h"
#include "ui/evaluation/evaluationforms.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/gridfill.h"
#include "ui/widgets/messages.h"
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

using namespace evaluation;

namespace {
const int kMaxTosifi = 500;
}  // namespace

SentenceCatalogueWindow::SentenceCatalogueWindow(QWidget* parent) : QDialog(parent)
{
    setupDialog(this, QStringLiteral("TOSIFIEDITfrm"), QStringLiteral("افزودن موارد توصیفی دروس"), QSize(900, 620));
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
    form->addWidget(coursecode, 0, 3);
    coursename = new QLineEdit(this);
    coursename->setObjectName(QStringLiteral("coursename"));
    coursename->setReadOnly(true);
    form->addWidget(coursename, 0, 4);
    coursebtn = makeButton(this, "coursebtn", QStringLiteral("..."));
    coursebtn->setFixedWidth(40);
    form->addWidget(coursebtn, 0, 5);

    form->addWidget(new QLabel(QStringLiteral("نتیجه:"), this), 1, 0);
    auto* levels = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    const char* names[] = {"R1", "R2", "R3", "R4"};
    QRadioButton** levelButtons[] = {&R1, &R2, &R3, &R4};
    for (int v = 1; v <= 4; ++v) {
        auto* r = new QRadioButton(db::catalogueLevelName(v), this);
        r->setObjectName(QString::fromLatin1(names[v - 1]));
        group->addButton(r, v);
        levels->addWidget(r);
        *levelButtons[v - 1] = r;
    }
    levels->addStretch(1);
    R4->setChecked(true);
    form->addLayout(levels, 1, 1, 1, 5);

    form->addWidget(new QLabel(QStringLiteral("توصیف :"), this), 2, 0, Qt::AlignTop);
    tosifimemo = new QPlainTextEdit(this);
    tosifimemo->setObjectName(QStringLiteral("tosifimemo"));
    tosifimemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tosifimemo->setFont(QFont(QStringLiteral("B Nazanin"), 12));
    tosifimemo->setFixedHeight(90);
    form->addWidget(tosifimemo, 2, 1, 1, 5);
    lay->addLayout(form);

    auto* buttons = new QHBoxLayout;
    RzBitBtn4 = makeButton(this, "RzBitBtn4", QStringLiteral("افزودن"));
    RzBitBtn2 = makeButton(this, "RzBitBtn2", QStringLiteral("ویرایش"));
    RzBitBtn3 = makeButton(this, "RzBitBtn3", QStringLiteral("حذف"));
    form1btn = makeButton(this, "form1btn", QStringLiteral("تایید"));
    Cancelbtn = makeButton(this, "Cancelbtn", QStringLiteral("انصراف"));
    for (QPushButton* b : {RzBitBtn4, RzBitBtn2, RzBitBtn3, form1btn, Cancelbtn}) {
        b->setMinimumWidth(90);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    lay->addLayout(buttons);

    dbtable = new DataGrid(this);
    dbtable->setObjectName(QStringLiteral("dbtable"));
    lay->addWidget(dbtable, 1);
    TosifiQ = new QSqlQueryModel(this);
    TosifiQ->setObjectName(QStringLiteral("TosifiQ"));

    connect(coursecode, &QLineEdit::textChanged, this,
            [this](const QString& code) { coursename->setText(courseName(codeValue(code), gradeValue())); });
    connect(tosifimemo, &QPlainTextEdit::textChanged, this, &SentenceCatalogueWindow::memoChanged);
    connect(coursebtn, &QPushButton::clicked, this, &SentenceCatalogueWindow::coursebtnClick);
    connect(RzBitBtn4, &QPushButton::clicked, this, &SentenceCatalogueWindow::RzBitBtn4Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &SentenceCatalogueWindow::RzBitBtn2Click);
    connect(RzBitBtn3, &QPushButton::clicked, this, &SentenceCatalogueWindow::RzBitBtn3Click);
    connect(form1btn, &QPushButton::clicked, this, &SentenceCatalogueWindow::form1btnClick);
    connect(Cancelbtn, &QPushButton::clicked, this, &SentenceCatalogueWindow::CancelbtnClick);
}

void SentenceCatalogueWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

bool SentenceCatalogueWindow::scoreEntryMode() const { return m_handOver.formselected == FormMode::ScoreEntry; }

void SentenceCatalogueWindow::FormShow()
{
    sel = 0;
    if (scoreEntryMode()) {
        selectGrade(codeValue(m_handOver.selectedstr.GradeId));
        coursecode->setText(m_entryCourse);
    }
    tosifishow();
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
    return R1->isChecked() ? 1 : R2->isChecked() ? 2 : R3->isChecked() ? 3 : 4;
}

void SentenceCatalogueWindow::setLevel(int val)
{
    if (val >= 1 && val <= 4)
        (val == 1 ? R1 : val == 2 ? R2 : val == 3 ? R3 : R4)->setChecked(true);
}

void SentenceCatalogueWindow::tosifishow()
{
    const bool filtered = scoreEntryMode();
    if (const Result read =
            loadCatalogue(TosifiQ, filtered, filtered ? codeValue(m_handOver.selectedstr.GradeId) : QVariant(),
                          filtered ? codeValue(m_entryCourse) : QVariant());
        !read) {
        TosifiQ->clear();
        showFailure(this, read);
    }
    QStringList hidden = {QStringLiteral("radif"), QStringLiteral("Gradeid"), QStringLiteral("val")};
    filldbgridR(TosifiQ, dbtable,
                {QStringLiteral("ردیف"), QStringLiteral("کدپایه"), QStringLiteral("پایه"), QStringLiteral("کد درس"),
                 QStringLiteral("نام درس"), QStringLiteral("عدد وضعیت"), QStringLiteral("وضعیت"),
                 QStringLiteral("توصیف")},
                hidden);
    if (dbtable->rowCount() > 0)
        dbtable->setCurrentRow(0);
}

CatalogueRow SentenceCatalogueWindow::currentRow() const
{
    const int r = dbtable->currentRow();
    auto v = [&](const char* f) { return dbtable->value(r, QString::fromLatin1(f)); };
    return {v("radif"), v("Gradeid"), v("CourseCode"), v("val"), v("Tosifi")};
}

void SentenceCatalogueWindow::memoChanged()
{
    if (m_selfChange)
        return;
    const QString text = tosifimemo->toPlainText();
    if (text.size() > kMaxTosifi) {
        m_selfChange = true;
        tosifimemo->setPlainText(text.left(kMaxTosifi));
        tosifimemo->moveCursor(QTextCursor::End);
        m_selfChange = false;
    }
    // Shown after the keystroke is handled, so the box does not cut into the typing.
    if (coursecode->text().trimmed().isEmpty())
        showMessageLater(this, MessageKind::Information, QStringLiteral("لطفا درس مورد نظر را انتخاب نمایید"));
}

void SentenceCatalogueWindow::setCourse(const QString& code, const QString& name)
{
    coursecode->setText(code);
    coursename->setText(name);
}

void SentenceCatalogueWindow::coursebtnClick()
{
    if (!miniselectformfrm)
        miniselectformfrm = new CoursePicker(this);
    miniselectformfrm->exec();
}

void SentenceCatalogueWindow::RzBitBtn4Click()
{
    m_selfChange = true;
    gradeid->setCurrentIndex(0);
    coursecode->clear();
    coursename->clear();
    tosifimemo->clear();
    m_selfChange = false;
    R1->setChecked(true);
    sel = 1;
}

void SentenceCatalogueWindow::RzBitBtn2Click()
{
    if (dbtable->currentRow() < 0) {
        sel = 0;
        return;
    }
    sel = 2;
    m_loaded = currentRow();
    m_selfChange = true;
    selectGrade(m_loaded.gradeId);
    coursecode->setText(m_loaded.courseCode.toString());
    coursename->setText(dbtable->currentValue(QStringLiteral("coursename")).toString());
    tosifimemo->setPlainText(m_loaded.tosifi.toString());
    m_selfChange = false;
    bool ok = false;
    const int v = m_loaded.val.toInt(&ok);
    if (ok)
        setLevel(v);
}

void SentenceCatalogueWindow::RzBitBtn3Click()
{
    sel = 3;
    const int row = dbtable->currentRow();
    if (row < 0 || !askYesNo(this, QStringLiteral("این جمله حذف شود؟")))
        return;
    const CatalogueRow gone = currentRow();
    showFailure(this, deleteSentence(gone).result);
    showAt(gone, row);
}

void SentenceCatalogueWindow::showAt(const CatalogueRow& row, int fallback)
{
    tosifishow();
    // The list stays where the user was: on the same sentence, or on the
    // one that took its place.
    const QString fields[] = {QStringLiteral("radif"), QStringLiteral("Gradeid"), QStringLiteral("CourseCode"),
                              QStringLiteral("val"), QStringLiteral("Tosifi")};
    const QVariant want[] = {row.radif, row.gradeId, row.courseCode, row.val, row.tosifi};
    const int rows = dbtable->sourceModel() ? dbtable->sourceModel()->rowCount() : 0;
    int at = qMin(fallback, rows - 1);
    for (int r = 0; r < rows; ++r) {
        bool same = true;
        for (int i = 0; i < 5 && same; ++i)
            same = dbtable->value(r, fields[i]).toString() == want[i].toString();
        if (same) {
            at = r;
            break;
        }
    }
    if (at >= 0) {
        dbtable->setCurrentRow(at);
        dbtable->view()->scrollTo(dbtable->view()->currentIndex());
    }
}

void SentenceCatalogueWindow::form1btnClick()
{
    if (sel != 1 && sel != 2)
        return;
    if (gradeid->currentIndex() < 0)
        return;
    if (sel == 1 && coursecode->text().trimmed().isEmpty())
        return;
    QVariant course;
    Result done =
        db::convertText(QStringLiteral("TosifiTbl"), QStringLiteral("CourseCode"), coursecode->text(), &course);
    const QString text = tosifimemo->toPlainText();
    if (done && sel == 1) {
        const Counted added = addSentence(gradeValue(), course, level(), text);
        if (added.ok()) {
            tosifishow();
            if (scoreEntryMode())
                emit sentenceAdded();
            accept();
            return;
        }
        done = added.result;
    } else if (done) {
        const CatalogueRow now{m_loaded.radif, gradeValue(), course, level(),
                               text.isNull() ? QStringLiteral("") : text};
        const Counted updated = updateSentence(m_loaded, now);
        if (updated.ok()) {
            m_loaded = now;
            showAt(now, dbtable->currentRow());
            return;
        }
        done = updated.result;
    }
    showFailure(this, done);
}

void SentenceCatalogueWindow::CancelbtnClick() { reject(); }

QDialog* createSentenceCatalogueWindow(QWidget* parent)
{
    // One editor for the run, whether the main window or score entry opens
    // it first: it belongs to the top window and is found there again.
    QWidget* top = parent;
    while (top && top->parentWidget())
        top = top->parentWidget();
    if (top)
        if (auto* editor = top->findChild<SentenceCatalogueWindow*>(QString(), Qt::FindDirectChildrenOnly))
            return editor;
    return new SentenceCatalogueWindow(top);
}
