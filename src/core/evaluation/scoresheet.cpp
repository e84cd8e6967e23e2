/*
 * Shows the working table as an editable grid whose edits go straight to the database. reload()
 * reads every row's rowid, then the rows themselves in the same rowid order, so row i of the model
 * is the working row m_rowids[i]. setData() from a view, or setText() from other code, converts
 * the typed text against its column and writes it with an UPDATE by that rowid. The stored value
 * is then kept in m_changed, which data() lays over the query's cached result instead of reading
 * the table again. m_modified stays set from the first stored edit until markSaved() or the next
 * reload().
 */
#include "core/evaluation/scoresheet.h"

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/evaluation/scoreentry.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace evaluation {

ScoreSheetModel::ScoreSheetModel(QObject* parent) : QSqlQueryModel(parent) {}

Result ScoreSheetModel::reload(bool rowsWanted)
{
    // The overlay and the rowids belong to the previous result, so they go before either query
    // runs; after a failed reload both stay empty and setText() refuses every row.
    m_changed.clear();
    m_rowids.clear();
    m_modified = false;
    QSqlQuery ids(db::database());
    ids.setForwardOnly(true);
    // "WHERE 0" matches no row but still gives the record its columns, so an empty grid keeps its
    // headings.
    const QString where = rowsWanted ? QString() : QStringLiteral(" WHERE 0");
    const QString table = QString::fromLatin1(evaluation::kWorkingTable);
    // Both statements share the filter and ORDER BY rowid; if they differed, an edit typed in one
    // row would be written to another.
    if (!ids.exec(QStringLiteral("SELECT rowid FROM %1%2 ORDER BY rowid").arg(table, where)))
        return Result::failure(db::describeError(ids.lastError()));
    while (ids.next())
        m_rowids.push_back(ids.value(0).toLongLong());
    QSqlQuery q(db::database());
    if (!q.exec(QStringLiteral("SELECT * FROM %1%2 ORDER BY rowid").arg(table, where)))
        return Result::failure(db::describeError(q.lastError()));
    // Every row is fetched at once so rowCount() equals m_rowids.size(), the bound that setText()
    // checks rows against.
    setQuery(std::move(q));
    while (canFetchMore())
        fetchMore();
    return Result();
}

int ScoreSheetModel::fieldIndex(const QString& name) const
{
    const QSqlRecord r = record();
    for (int i = 0; i < r.count(); ++i)
        if (r.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ScoreSheetModel::value(int row, const QString& field) const
{
    const int c = fieldIndex(field);
    if (row < 0 || row >= rowCount() || c < 0)
        return QVariant();
    return data(index(row, c), Qt::EditRole);
}

Qt::ItemFlags ScoreSheetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QSqlQueryModel::flags(index);
    // Only the level is typed in the grid; keys stay as copied so the row
    // can be found again on saving.
    if (index.isValid() && index.column() == fieldIndex(QStringLiteral("Val")))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant ScoreSheetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QSqlQueryModel::data(index, role);
    // The overlay key is row times column count plus column: with 8 columns, row 2 column 5 is key
    // 21.
    const auto it = m_changed.constFind(qint64(index.row()) * columnCount() + index.column());
    const QVariant v = it != m_changed.constEnd() ? *it : QSqlQueryModel::data(index, role);
    // Text for editing, so the level can be emptied or mistyped and checked.
    return role == Qt::EditRole && index.column() == fieldIndex(QStringLiteral("Val")) ? QVariant(v.toString()) : v;
}

bool ScoreSheetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const Result stored = setText(index.row(), record().fieldName(index.column()), value.toString());
    // A refusal is signalled with the typed text and returned as false, so the view keeps the cell
    // as it was.
    if (!stored)
        emit problem(index.row(), index.column(), value.toString(), stored.text());
    return stored.ok();
}

Result ScoreSheetModel::setText(int row, const QString& field, const QString& text)
{
    const int c = fieldIndex(field);
    const QString name = c < 0 ? QString() : record().fieldName(c);
    if (row < 0 || row >= m_rowids.size() || (name != QLatin1String("Val") && name != QLatin1String("Tosifi")))
        return Result::failure(QStringLiteral("در این خانه چیزی نوشته نمی‌شود."));
    QVariant v;
    if (const Result fits = db::convertTyped(QStringLiteral("TosifiScore2"), name, QStringLiteral("توصیف"), text, &v);
        !fits) {
        // The level is the one number a teacher types here: say it in
        // the grid's own words rather than the table's.
        if (name == QLatin1String("Val"))
            return Result::failure(
                QStringLiteral(
                    "سطح باید عددی از ۱ تا ۴ باشد (۱ خیلی خوب، ۲ خوب، ۳ قابل قبول، ۴ نیاز به تلاش بیشتر)؛ «%1» پذیرفته نشد و نمره پیشین سر جای خود ماند.")
                    .arg(text));
        return Result::failure(fits.message() + QStringLiteral(" توصیف پیشین سر جای خود ماند."));
    }
    // Any other number would print as an empty level cell.
    if (name == QLatin1String("Val") && !v.isNull() && (v.toLongLong() < 1 || v.toLongLong() > 4))
        return Result::failure(
            QStringLiteral(
                "سطح باید عددی از ۱ تا ۴ باشد (۱ خیلی خوب، ۲ خوب، ۳ قابل قبول، ۴ نیاز به تلاش بیشتر)؛ «%1» پذیرفته نشد و نمره پیشین سر جای خود ماند.")
                .arg(text));
    const QVariant cur = data(index(row, c), Qt::DisplayRole);
    const bool isText = name == QLatin1String("Tosifi");
    // An emptied description is stored as an empty string, not null. Two descriptions then compare
    // by text alone, while two levels must also agree on being null. An unchanged value stores
    // nothing and leaves isModified() as it was.
    if (isText && v.isNull())
        v = QString(QLatin1String(""));
    // An empty description counts as no description.
    if (cur.toString() == v.toString() && (isText || cur.isNull() == v.isNull()))
        return Result();
    QSqlQuery q(db::database());
    q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                  .arg(QString::fromLatin1(evaluation::kWorkingTable), name));
    q.addBindValue(v);
    q.addBindValue(m_rowids.at(row));
    // On a failed write neither the overlay nor the modified flag changes.
    if (!q.exec())
        return db::failureOf(q.lastError());
    // The value is kept as converted, so data() shows what the table now holds.
    m_changed.insert(qint64(row) * columnCount() + c, v);
    m_modified = true;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit stored(row, name);
    return Result();
}

}  // namespace evaluation
