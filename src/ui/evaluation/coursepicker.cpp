/*
 * Course-choosing dialog. Each time it is shown it reloads the courses of m_grade. Confirm emits
 * the current row's code and name and closes; with no row current, confirm does nothing.
 */
#include "ui/evaluation/evaluationforms.h"
#include "ui/widgets/datagrid.h"

#include <QSqlQueryModel>

CoursePicker::CoursePicker(QWidget* parent)
    : ListPicker(QStringLiteral("coursePicker"), QStringLiteral("انتخاب"), QSize(460, 400), parent)
{
}

void CoursePicker::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    listCourses();
}

void CoursePicker::listCourses()
{
    showList(evaluation::loadGradeCourses(listQuery, m_grade), {QStringLiteral("کد درس"), QStringLiteral("نام درس")});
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
