/*
 * Loads card data for a scope, writes one PDF per pupil, and issues duplicate cards recorded in a
 * register. writeSplitPdfs cuts the main dataset into consecutive runs with the same StudentCode
 * and streams each run, with the shared second dataset, through the template into its own file.
 * issueDuplicate adds the register row and commits only after the output step succeeds.
 */
#include "core/carddesk/cardprint.h"

#include "core/db/database.h"
#include "core/reportengine/fitpage.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace carddesk {

Result loadCardData(const reportrows::RowScope& scope, report::ReportDataset* dataset, report::ReportDataset* dataset1)
{
    // A whole grade, with no class and no pupil, rebuilds the report rows for that year and grade
    // before loading both datasets. A class or a single pupil uses the scoped loader instead.
    if (scope.classCode == 0 && scope.studentCode == 0) {
        if (const Result built = reportrows::buildReportRows(scope.yearCode, scope.gradeId); !built)
            return built;
        return reportrows::loadReportDatasets(dataset, dataset1);
    }
    return reportrows::loadScopedDatasets(scope, dataset, dataset1);
}

QString formFileWord(CardForm form)
{
    switch (form) {
    case CardForm::Sarvinak:
        return QStringLiteral("کارنامه توصیفی");
    case CardForm::Summer:
        return QStringLiteral("کارنامه تابستان");
    case CardForm::FormB:
        return QStringLiteral("فرم ب");
    }
    return QString();
}

QString splitFileName(qint64 studentCode, const QString& firstName, const QString& lastName, CardForm form)
{
    QString name =
        QStringLiteral("%1 - %2 - %3")
            .arg(QString::number(studentCode),
                 (firstName.simplified() + QLatin1Char(' ') + lastName.simplified()).simplified(), formFileWord(form));
    // Control characters and the characters <>:"/\|?* become underscores, so a slash in a name
    // turns into "_".
    for (QChar& c : name)
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c))
            c = QLatin1Char('_');
    return name + QStringLiteral(".pdf");
}

SplitResult writeSplitPdfs(const QString& folder, const report::ReportTemplate& t, CardForm form,
                           const report::ReportDataset& dataset, const report::ReportDataset& dataset1,
                           const report::ReportContext& ctx, bool fit,
                           const std::function<bool(int done, int total)>& progress)
{
    SplitResult out;
    const int code = dataset.fieldIndex(QStringLiteral("StudentCode"));
    // A dataset without a StudentCode field or without rows fails before any folder is made.
    if (code < 0 || dataset.rowCount() == 0) {
        out.result = Result::failure(QStringLiteral("کارنامه‌ای برای نوشتن نیست."));
        return out;
    }
    if (!QDir().mkpath(folder)) {
        out.result = Result::failure(QStringLiteral("پوشه «%1» ساخته نشد.").arg(QDir::toNativeSeparators(folder)));
        return out;
    }
    // Each pupil's rows are together, in print order.
    QVector<QPair<int, int>> pupils;  // first row, row count
    for (int i = 0; i < dataset.rowCount(); ++i) {
        // A new group starts whenever the code differs from the current group's first row. The
        // same code met again later, not next to its first rows, forms a separate group.
        if (pupils.isEmpty() || dataset.rows.at(i).at(code) != dataset.rows.at(pupils.last().first).at(code))
            pupils.push_back({i, 0});
        ++pupils.last().second;
    }
    QSet<QString> used;
    for (int p = 0; p < pupils.size(); ++p) {
        // progress is called before each pupil with the number done so far. If it returns false,
        // writing stops, and out.files keeps the files already written.
        if (progress && !progress(p, pupils.size())) {
            out.result = Result::stopped();
            return out;
        }
        report::ReportDataset one;
        one.name = dataset.name;
        one.fields = dataset.fields;
        // The slice keeps the dataset's name and fields, so the template sees one pupil as a whole
        // dataset.
        one.rows = dataset.rows.mid(pupils.at(p).first, pupils.at(p).second);
        QString name = splitFileName(one.value(0, QStringLiteral("StudentCode")).toLongLong(),
                                     one.value(0, QStringLiteral("FirstName")).toString(),
                                     one.value(0, QStringLiteral("LastName")).toString(), form);
        // A code met twice (two classes' rows) keeps both files.
        const QString base = name.chopped(4);
        // Names are compared case-folded, so a repeated name becomes "… (2).pdf", then "…
        // (3).pdf", and so on.
        for (int n = 2; used.contains(name.toCaseFolded()); ++n)
            name = base + QStringLiteral(" (%1).pdf").arg(n);
        used.insert(name.toCaseFolded());
        const QString path = QDir(folder).filePath(name);
        // The document title is the file name without ".pdf", and fit chooses the fitted stream.
        const Result written = report::writePdf(
            path, QFileInfo(name).completeBaseName(),
            [&](const report::PageSink& sink) {
                return fit ? report::streamReportFitted(t, one, dataset1, ctx, sink)
                           : report::streamReport(t, one, dataset1, ctx, sink);
            },
            QString(), report::documentAuthor(one));
        // The first failed write ends the run with its result, and no later pupil gets a file.
        if (!written) {
            out.result = written;
            return out;
        }
        out.files << path;
    }
    // A last call reports completion, and its return value is ignored.
    if (progress)
        progress(pupils.size(), pupils.size());
    return out;
}

Result issueDuplicate(const reportrows::RowScope& scope, CardForm form, const report::ReportTemplate& t,
                      const report::ReportDataset& dataset, const Requester& requester, const QDateTime& now,
                      const std::function<Result(const report::ReportTemplate& marked)>& output, RegisterRow* row)
{
    // A duplicate needs a single-pupil scope and at least one row, because the first row's names
    // fill the register row.
    if (scope.studentCode == 0 || dataset.rowCount() == 0)
        return Result::failure(QStringLiteral(
            "المثنی فقط برای کارنامه یک دانش آموز صادر می‌شود."));
    *row = registerRowFor(scope.studentCode,
                          dataset.value(0, QStringLiteral("FirstName")).toString() + QLatin1Char(' ') +
                              dataset.value(0, QStringLiteral("LastName")).toString(),
                          solarYearOf(scope.yearCode), scope.gradeId, form, requester, now);
    db::Transaction tr;
    if (!tr.ok())
        return Result::failure(QStringLiteral("ردیف دفتر المثنی ثبت نشد."),
                               db::describeError(db::database().lastError()));
    // The row is added before output because the mark printed on the card uses its serial and
    // issue date.
    if (const Result added = addRegisterRow(row); !added)
        return added;
    if (const Result done = output(withDuplicateMark(t, form, row->issueDate(), row->serial)); !done)
        return done;  // rolled back: no row for a card that was not issued
    return tr.commit();
}

}  // namespace carddesk
