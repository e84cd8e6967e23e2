#pragma once
#include "core/carddesk/cardform.h"
#include "core/common/result.h"
#include "core/reportengine/reporttemplate.h"

#include <QDateTime>
#include <QString>
#include <QVector>

namespace carddesk {

// The register of duplicate cards (DuplicateRegister): one row per card
// printed or written as a duplicate, never changed or removed.
struct RegisterRow {
    int serial = 0;
    QString issuedAt;  // solar "yyyy/mm/dd hh:mm"
    qint64 studentCode = 0;
    QString studentName;
    int solarYear = 0;
    int gradeId = 0;
    QString form;  // formTitle()
    QString requesterName, requesterRelation, note;

    // The solar date part of issuedAt.
    QString issueDate() const { return issuedAt.left(10); }
};

// Who a duplicate goes to; each field optional, checked against its column.
struct Requester {
    QString name, relation, note;
};

// A new row for one pupil's card (serial not given yet), stamped `now`.
RegisterRow registerRowFor(qint64 studentCode, const QString& studentName, int solarYear, int gradeId, CardForm form,
                           const Requester& requester, const QDateTime& now);

// Adds `row` under the next serial, which it then holds, inside the
// transaction the caller has begun: the row stays only when the card it
// stands for was written and the caller commits.
Result addRegisterRow(RegisterRow* row);
// The serial the next row will get.
int nextSerial();

// Every row, newest first; a non-empty `filter` keeps the rows whose pupil
// code, name, requester, form or date hold it (folded as a search folds).
Result loadRegister(QVector<RegisterRow>* rows, const QString& filter = QString());
// The rows as an .xls workbook, headings in Persian.
Result exportRegister(const QString& path, const QVector<RegisterRow>& rows);
QStringList registerHeadings();
QVariantList registerCells(const RegisterRow& row);

// The template with the duplicate mark («المثنی», the issue date and the
// serial) put where the form leaves room: the remarks box of Form B, the
// free end of the signature line under a descriptive card. `serial` 0
// marks a preview: no serial is given until the card is printed.
report::ReportTemplate withDuplicateMark(const report::ReportTemplate& t, CardForm form, const QString& issueDate,
                                         int serial);

}  // namespace carddesk
