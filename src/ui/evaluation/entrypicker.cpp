/*
 * Dialog that picks a course or a pupil of one class and then opens score entry for that pick. The
 * hand-over set before showing decides the mode and the year, grade and class, and each show
 * reloads the list. Confirm stores the chosen row in m_pick and passes a copy of the hand-over
 * carrying it to a score entry window. That window is made once, reused and run modally. If it
 * saved on close, a note appears under the buttons.
 */
#include "core/evaluation/scoreentry.h"
#include "ui/evaluation/evaluationforms.h"
#include "ui/evaluation/evaluationwindows.h"
#include "ui/widgets/datagrid.h"

#include <QLabel>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QVBoxLayout>

EntryPicker::EntryPicker(QWidget* parent)
    : ListPicker(QStringLiteral("entryPicker"), QStringLiteral("انتخاب دانش آموزان"), QSize(560, 430), parent)
{
    // Score entry closes right after a save it asked for: its line saying so
    // is shown here instead, where the user returns.
    saveNote = new QLabel(this);
    saveNote->setObjectName(QStringLiteral("saveNote"));
    saveNote->setWordWrap(true);
    saveNote->setAlignment(Qt::AlignCenter);
    // Two lines in the narrow button column, whatever the layout offers.
    saveNote->setMinimumHeight(3 * saveNote->fontMetrics().lineSpacing());
    // The note is added only when the confirm button's container uses a box layout; otherwise it
    // stays unplaced in the dialog.
    if (auto* ops = qobject_cast<QBoxLayout*>(confirmButton->parentWidget()->layout()))
        ops->addWidget(saveNote);
}

void EntryPicker::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    reload();
}

void EntryPicker::reload()
{
    // One window lists courses or pupils: its title says which is picked.
    setWindowTitle(m_handOver.byCourse ? QStringLiteral("انتخاب درس برای ورود نمرات")
                                       : QStringLiteral("انتخاب دانش آموز برای ورود نمرات"));
    if (m_handOver.byCourse)
        listCourses();
    else
        listPupils();
}

void EntryPicker::listCourses()
{
    // A blank class matches nothing, so the list comes out empty.
    showList(evaluation::loadClassCourses(listQuery, m_handOver.yearCode, m_handOver.selectedstr.GradeId,
                                          m_handOver.selectedstr.ClassCode),
             {QStringLiteral("کد درس"), QStringLiteral("نام درس")});
}

void EntryPicker::listPupils()
{
    showList(evaluation::loadClassStudents(listQuery, m_handOver.yearCode, m_handOver.selectedstr.GradeId,
                                           m_handOver.selectedstr.ClassCode),
             {QStringLiteral("کد دانش آموز"), QStringLiteral("نام"), QStringLiteral("نام خانوادگی")});
}

void EntryPicker::onConfirmClicked()
{
    const int row = listGrid->currentRow();
    if (row < 0)
        return;
    // m_pick holds code and name for a course, or code, first name and last name for a pupil;
    // score entry receives it as selectedstr2.
    m_pick.clear();
    if (m_handOver.byCourse)
        m_pick << listGrid->value(row, QStringLiteral("CourseCode")).toString()
               << listGrid->value(row, QStringLiteral("CourseName")).toString();
    else
        m_pick << listGrid->value(row, QStringLiteral("StudentCode")).toString()
               << listGrid->value(row, QStringLiteral("FirstName")).toString()
               << listGrid->value(row, QStringLiteral("LastName")).toString();
    if (!scoreEntryWindow)
        scoreEntryWindow = new ScoreEntryWindow(this);
    HandOver h = m_handOver;
    h.selectedstr2 = m_pick;
    scoreEntryWindow->setHandOver(h);
    // Cleared before each run so a note from an earlier pick does not linger.
    saveNote->clear();
    scoreEntryWindow->exec();
    // The window is checked again after exec returns, before savedOnClose is asked.
    if (scoreEntryWindow && scoreEntryWindow->savedOnClose())
        saveNote->setText(QStringLiteral("نمره‌ها و توصیف‌ها ثبت شدند."));
}

// Reuses the dialog held in window; a null or destroyed one is replaced by a new EntryPicker
// parented to owner.
void showEntryPicker(QPointer<QDialog>& window, QWidget* owner, const HandOver& handOver)
{
    if (!window)
        window = new EntryPicker(owner);
    // window must only ever hold an EntryPicker for this cast to be valid.
    auto* chooser = static_cast<EntryPicker*>(window.data());
    chooser->setHandOver(handOver);
    chooser->exec();
}
