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

CoursePicker::CoursePicker(QWidget* parent) : QDialog(parent)
{
    setupDialog(this, QStringLiteral("coursePicker"), QStringLiteral("انتخاب"), QSize(460, 400));
    const PickerParts parts = buildPicker(this);
    listGrid = parts.grid;
    confirmButton = parts.confirm;
    cancelButton = parts.cancel;
    listQuery = new QSqlQueryModel(this);
    listQuery->setObjectName(QStringLiteral("listQuery"));
    connect(confirmButton, &QPushButton::clicked, this, &CoursePicker::onConfirmClicked);
    connect(cancelButton, &QPushButton::clicked, this, &CoursePicker::onCancelClicked);
}

void CoursePicker::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    listCourses();
}

void CoursePicker::listCourses()
{
    if (const Result read = evaluation::loadGradeCourses(listQuery, m_grade); !read) {
        listQuery->clear();
        showFailure(this, read);
    }
    showInGrid(listQuery, listGrid, {QStringLiteral("کد درس"), QStringLiteral("نام درس")}, {});
    if (listGrid->rowCount() > 0)
        listGrid->setCurrentRow(0);
}

void CoursePicker::onConfirmClicked()
{
    const int row = listGrid->currentRow();
    if (row < 0)
        return;
    emit coursePicked(listGrid->value(row, QStringLiteral("CourseCode")).toString(),
                      listGrid->value(row, QStringLiteral("CourseName")).toString());
    accept();
}

void CoursePicker::onCancelClicked() { reject(); }
