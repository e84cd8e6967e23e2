#include "ui/evaluation/evaluationforms.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/gridfill.h"
#include "ui/widgets/messages.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QVBoxLayout>

using namespace evaluation;

CoursePicker::CoursePicker(SentenceCatalogueWindow* editor) : QDialog(editor), m_editor(editor)
{
    setupDialog(this, QStringLiteral("miniselectformfrm"), QStringLiteral("انتخاب"), QSize(460, 400));
    const PickerParts parts = buildPicker(this);
    dbtable = parts.grid;
    Addbtn = parts.confirm;
    RzBitBtn1 = parts.cancel;
    Query = new QSqlQueryModel(this);
    Query->setObjectName(QStringLiteral("Query"));
    connect(Addbtn, &QPushButton::clicked, this, &CoursePicker::AddbtnClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &CoursePicker::RzBitBtn1Click);
}

void CoursePicker::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    darspro();
}

void CoursePicker::darspro()
{
    if (const Result read = loadGradeCourses(Query, m_editor->gradeValue()); !read) {
        Query->clear();
        showFailure(this, read);
    }
    filldbgridR(Query, dbtable, {QStringLiteral("کد درس"), QStringLiteral("نام درس")}, {});
    if (dbtable->rowCount() > 0)
        dbtable->setCurrentRow(0);
}

void CoursePicker::AddbtnClick()
{
    const int row = dbtable->currentRow();
    if (row < 0)
        return;
    m_editor->setCourse(dbtable->value(row, QStringLiteral("CourseCode")).toString(),
                        dbtable->value(row, QStringLiteral("CourseName")).toString());
    accept();
}

void CoursePicker::RzBitBtn1Click() { reject(); }
