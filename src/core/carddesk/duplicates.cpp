/*
 * Builds, stores, lists and exports the rows of the duplicate-card register, and stamps a report
 * template with the duplicate mark. A caller makes a row with registerRowFor, then inside its own
 * transaction addRegisterRow gives it the next serial and writes it. withDuplicateMark then puts
 * that serial and the issue date into the template's group footer; a serial of 0 gives a preview
 * text instead. loadRegister reads the rows newest first and filters them in memory with the same
 * folding the pupil search uses. exportRegister writes one .xls sheet from registerHeadings and
 * registerCells, whose column orders must match one for one.
 */
#include "core/carddesk/duplicates.h"

#include "core/appcore/solardate.h"
#include "core/carddesk/pupilsearch.h"
#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/exchange/xlswriter.h"

#include <QSqlQuery>

namespace carddesk {

RegisterRow registerRowFor(qint64 studentCode, const QString& studentName, int solarYear, int gradeId, CardForm form,
                           const Requester& requester, const QDateTime& now)
{
    RegisterRow r;
    // The stamp is the solar date of `now`, a space, then the 24-hour time, such as a date
    // followed by " 14:05"; RegisterRow::issueDate() takes the first ten characters back as the
    // date part.
    r.issuedAt = appcore::solarDateText(now.date()) + QLatin1Char(' ') + now.time().toString(QStringLiteral("HH:mm"));
    r.studentCode = studentCode;
    // The names and relation are collapsed to single spaces, but the note is only trimmed, so its
    // inner line breaks and spacing are kept.
    r.studentName = studentName.simplified();
    r.solarYear = solarYear;
    r.gradeId = gradeId;
    // The form is stored as its title text rather than as the enum value.
    r.form = formTitle(form);
    r.requesterName = requester.name.simplified();
    r.requesterRelation = requester.relation.simplified();
    r.note = requester.note.trimmed();
    return r;
}

// Gives max(Serial) + 1, and 1 for an empty register or a failed query. It is only a forecast:
// addRegisterRow computes its own serial inside its insert, so the number can differ if another
// row is added in between.
int nextSerial()
{
    QSqlQuery q(db::database());
    if (db::execBound(q, QStringLiteral("SELECT coalesce(max(Serial), 0) + 1 FROM DuplicateRegister"), {}) && q.next())
        return q.value(0).toInt();
    return 1;
}

Result addRegisterRow(RegisterRow* row)
{
    const QString failed = QStringLiteral("ردیف دفتر المثنی ثبت نشد.");
    const QString names[] = {QStringLiteral("StudentName"), QStringLiteral("RequesterName"),
                             QStringLiteral("RequesterRelation"), QStringLiteral("Note")};
    const QString texts[] = {row->studentName, row->requesterName, row->requesterRelation, row->note};
    // As the print window labels its boxes.
    const QString labels[] = {QStringLiteral("نام دانش آموز"), QStringLiteral("نام درخواست‌کننده"),
                              QStringLiteral("نسبت با دانش آموز"), QStringLiteral("توضیح")};
    QVariantList values;
    // Each free-text field is converted against its column in DuplicateRegister. The first one
    // that does not fit stops the add with that column's label in the message, before anything is
    // written.
    for (int i = 0; i < 4; ++i) {
        QVariant v;
        if (const Result fits =
                db::convertTyped(QStringLiteral("DuplicateRegister"), names[i], labels[i], texts[i], &v);
            !fits)
            return Result::failure(failed + QLatin1Char('\n') + fits.message());
        values << v;
    }
    QSqlQuery q(db::database());
    // The serial is read and used in one statement, inside the caller's
    // transaction: no other row can take it in between.
    if (const Result added = db::execBound(
            q,
            QStringLiteral("INSERT INTO DuplicateRegister (Serial, IssuedAt, StudentCode, StudentName, SchoolYear, "
                           "GradeId, Form, RequesterName, RequesterRelation, Note) "
                           "SELECT coalesce(max(Serial), 0) + 1, ?, ?, ?, ?, ?, ?, ?, ?, ? FROM DuplicateRegister"),
            {row->issuedAt, row->studentCode, values.at(0), row->solarYear, row->gradeId, row->form, values.at(1),
             values.at(2), values.at(3)});
        !added)
        return added.under(failed);
    // The serial the insert chose is read back through the rowid of this connection's last insert,
    // so row->serial matches the stored row. If this read fails, the row is already inserted, and
    // the caller's transaction decides whether it stays.
    if (const Result read = db::execBound(
            q, QStringLiteral("SELECT Serial FROM DuplicateRegister WHERE rowid = last_insert_rowid()"), {});
        !read || !q.next())
        return read.under(failed);
    row->serial = q.value(0).toInt();
    return Result();
}

Result loadRegister(QVector<RegisterRow>* rows, const QString& filter)
{
    // The list is cleared first, so a failed read leaves it empty.
    rows->clear();
    QSqlQuery q(db::database());
    q.setForwardOnly(true);
    if (const Result read = db::execBound(q,
                                          QStringLiteral("SELECT Serial, IssuedAt, StudentCode, StudentName, "
                                                         "SchoolYear, GradeId, Form, RequesterName, "
                                                         "RequesterRelation, Note FROM DuplicateRegister "
                                                         "ORDER BY Serial DESC"),
                                          {});
        !read)
        return read.under(QStringLiteral("دفتر المثنی خوانده نشد."));
    // The filter is simplified and folded once. Each row's serial, date, code, name, year, form,
    // requester, relation and note are joined with spaces and folded, and the row is kept when
    // that text holds the filter as one substring. For example, "  12 " becomes "12", which
    // matches serial 112 or any code containing 12. Because the fields are joined, a filter with a
    // space can match across two adjacent fields. The grade is not searched.
    const QString wanted = foldForSearch(filter.simplified());
    while (q.next()) {
        RegisterRow r;
        r.serial = q.value(0).toInt();
        r.issuedAt = q.value(1).toString();
        r.studentCode = q.value(2).toLongLong();
        r.studentName = q.value(3).toString();
        r.solarYear = q.value(4).toInt();
        r.gradeId = q.value(5).toInt();
        r.form = q.value(6).toString();
        r.requesterName = q.value(7).toString();
        r.requesterRelation = q.value(8).toString();
        r.note = q.value(9).toString();
        if (!wanted.isEmpty()) {
            const QString all = foldForSearch(
                QStringList{QString::number(r.serial), r.issuedAt, QString::number(r.studentCode), r.studentName,
                            QString::number(r.solarYear), r.form, r.requesterName, r.requesterRelation, r.note}
                    .join(QLatin1Char(' ')));
            if (!all.contains(wanted))
                continue;
        }
        rows->push_back(r);
    }
    return Result();
}

QStringList registerHeadings()
{
    return {QStringLiteral("شماره"),        QStringLiteral("تاریخ و ساعت صدور"),
            QStringLiteral("کد دانش آموز"), QStringLiteral("نام دانش آموز"),
            QStringLiteral("سال تحصیلی"),   QStringLiteral("پایه"),
            QStringLiteral("فرم"),          QStringLiteral("نام درخواست‌کننده"),
            QStringLiteral("نسبت"),         QStringLiteral("توضیح")};
}

QVariantList registerCells(const RegisterRow& r)
{
    // The grade id is shown by its name. The position of each cell must follow registerHeadings.
    return {r.serial, r.issuedAt,      r.studentCode,       r.studentName, r.solarYear, db::gradeName(r.gradeId),
            r.form,   r.requesterName, r.requesterRelation, r.note};
}

Result exportRegister(const QString& path, const QVector<RegisterRow>& rows)
{
    exchange::XlsSheet sheet;
    sheet.name = QStringLiteral("دفتر المثنی");
    sheet.headings = registerHeadings();
    for (const RegisterRow& r : rows) {
        QVariantList cells = registerCells(r);
        // Codes as text: a number cell would show them with thousands separators.
        cells[2] = QString::number(r.studentCode);
        // The serial at index 0 and the year at index 4 also go as text, for the same reason.
        cells[0] = QString::number(r.serial);
        cells[4] = QString::number(r.solarYear);
        sheet.rows.push_back(cells);
    }
    // One sheet row holds the headings, hence the +1. The check runs before any file is written.
    if (int(sheet.rows.size()) + 1 > exchange::kXlsMaxRows)
        return Result::failure(QStringLiteral("دفتر المثنی بیش از گنجایش یک برگه .xls ردیف دارد."));
    return exchange::saveXls(path, sheet);
}

report::ReportTemplate withDuplicateMark(const report::ReportTemplate& t, CardForm form, const QString& issueDate,
                                         int serial)
{
    // Only the copy changes. A template with no group-footer band comes back unmarked.
    report::ReportTemplate marked = t;
    report::ReportBand* footer = marked.findBand(report::ReportBandKind::GroupFooter);
    if (!footer)
        return marked;
    // Any serial of 0 or below gives the preview text instead of a number.
    const QString number =
        serial > 0 ? QStringLiteral("شماره: %1").arg(serial)
                   : QStringLiteral("پیش‌نمایش؛ شماره هنگام چاپ داده می‌شود");
    report::ReportObject mark;
    mark.kind = report::ReportObjectKind::Text;
    mark.name = QStringLiteral("DuplicateMark");
    mark.font.bold = true;
    mark.textColor = QColor(0, 0, 0);
    mark.persianDigits = true;
    // Off by default; the Form B branch turns it on because its text holds a line break.
    mark.wordWrap = false;
    if (form == CardForm::FormB) {
        // Inside "ملاحظات کارنامه", under its heading.
        mark.rect = QRectF(116, 6.5, 64, 11);
        mark.font.family = QStringLiteral("B Yekan");
        mark.font.size = 8;
        mark.hAlign = report::ReportHAlign::Center;
        mark.vAlign = report::ReportVAlign::Center;
        mark.wordWrap = true;
        mark.text = QStringLiteral("المثنی\nتاریخ صدور: %1    %2").arg(issueDate, number);
    } else {
        // The left end of the line the parent's signature heads.
        mark.rect = QRectF(1, 0, 100, footer->height);
        mark.font.family = QStringLiteral("B Nazanin");
        mark.font.size = 9;
        mark.hAlign = report::ReportHAlign::Left;
        mark.vAlign = report::ReportVAlign::Center;
        mark.text = QStringLiteral("المثنی   تاریخ صدور: %1   %2").arg(issueDate, number);
    }
    // The mark is added after the footer's existing objects.
    footer->objects.push_back(mark);
    return marked;
}

}  // namespace carddesk
