#include "core/evaluation/scoreentry.h"
#include "ui/evaluation/evaluationforms.h"
#include "ui/evaluation/evaluationwindows.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/gridfill.h"
#include "ui/widgets/messages.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QVBoxLayout>

using namespace evaluation;

namespace {
}  // namespace

EntryPicker::EntryPicker(QWidget* parent) : QDialog(parent)
{
    setupDialog(this, QStringLiteral("studentfrm"), QStringLiteral("انتخاب دانش آموزان"), QSize(560, 430));
    const PickerParts parts = buildPicker(this);
    dbtable = parts.grid;
    Addbtn = parts.confirm;
    RzBitBtn1 = parts.cancel;
    Query = new QSqlQueryModel(this);
    Query->setObjectName(QStringLiteral("Query"));
    connect(Addbtn, &QPushButton::clicked, this, &EntryPicker::AddbtnClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &EntryPicker::RzBitBtn1Click);
}

void EntryPicker::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void EntryPicker::FormShow()
{
    if (groupMode)
        coursepro();
    else
        studentpro();
}

void EntryPicker::showList(const Result& read, const QStringList& titles)
{
    if (!read) {
        Query->clear();
        showFailure(this, read);
    }
    QStringList hidden;
    filldbgridR(Query, dbtable, titles, hidden);
    if (dbtable->rowCount() > 0)
        dbtable->setCurrentRow(0);
}

void EntryPicker::coursepro()
{
    // A blank class matches nothing, so the list comes out empty.
    showList(
        loadClassCourses(Query, m_handOver.yearCode, m_handOver.selectedstr.GradeId, m_handOver.selectedstr.ClassCode),
        {QStringLiteral("کد درس"), QStringLiteral("نام درس")});
}

void EntryPicker::studentpro()
{
    showList(
        loadClassStudents(Query, m_handOver.yearCode, m_handOver.selectedstr.GradeId, m_handOver.selectedstr.ClassCode),
        {QStringLiteral("کد دانش آموز"), QStringLiteral("نام"), QStringLiteral("نام خانوادگی")});
}

void EntryPicker::AddbtnClick()
{
    const int row = dbtable->currentRow();
    if (row < 0)
        return;
    selectedstr2.clear();
    if (groupMode)
        selectedstr2 << dbtable->value(row, QStringLiteral("CourseCode")).toString()
                     << dbtable->value(row, QStringLiteral("CourseName")).toString();
    else
        selectedstr2 << dbtable->value(row, QStringLiteral("StudentCode")).toString()
                     << dbtable->value(row, QStringLiteral("FirstName")).toString()
                     << dbtable->value(row, QStringLiteral("LastName")).toString();
    if (!inputscorefrm)
        inputscorefrm = new ScoreEntryWindow(this);
    inputscorefrm->setHandOver(m_handOver);
    inputscorefrm->selectedstr2 = selectedstr2;
    inputscorefrm->groupMode = groupMode;
    inputscorefrm->exec();
}

void EntryPicker::RzBitBtn1Click() { reject(); }

void showTstudentfrm(QPointer<QDialog>& window, QWidget* owner, const HandOver& handOver, bool groupMode)
{
    if (!window)
        window = new EntryPicker(owner);
    auto* chooser = static_cast<EntryPicker*>(window.data());
    chooser->setHandOver(handOver);
    chooser->groupMode = groupMode;
    chooser->exec();
}
