#pragma once
#include "core/common/result.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace db {

enum class ColType { Integer, LargeInt, WideChar, WideMemo, Blob };

struct Column {
    QString name;
    ColType type;
    int width = 0;  // characters, WideChar only
};

struct TableDef {
    QString name;
    std::vector<Column> columns;
};

// Every table of the database, columns in creation order (several copy
// statements insert by position, so the order is part of the format).
const std::vector<TableDef>& schemaTables();

// An index the report build and the lists need so that their work follows
// the size of one grade, not of the whole school.
struct IndexDef {
    QString name;
    QString table;
    QStringList columns;
};
const std::vector<IndexDef>& schemaIndexes();
QString createIndexSql(const IndexDef& index);  // IF NOT EXISTS
// Indexes that earlier files carry and the start-up steps drop.
const QStringList& retiredIndexes();
// The serials of the duplicate register are unique, and its rows refuse
// UPDATE and DELETE (IF NOT EXISTS).
QStringList registerGuardSql();

// Looks a table up without regard to case.
const TableDef* findTable(const QString& name);
const Column* findColumn(const TableDef& table, const QString& name);

// Declared type as stored in the file, e.g. "WIDECHAR(30)".
QString declaredType(const Column& c);
// Column definition including the check that keeps out values the declared
// type cannot hold; the check is named "Table.Column" so errors can name it.
QString columnSql(const TableDef& table, const Column& c);
// `as` creates the table under another name, its checks still named after
// `table` (a table built beside the one it replaces).
QString createTableSql(const TableDef& table, const QString& as = QString());

}  // namespace db

namespace db {

// Latin digits for Persian (U+06F0…) and Arabic-Indic (U+0660…) ones.
QString latinDigits(const QString& s);
// 0-9 shown as Persian digits.
QString persianDigits(QString s);

// Turns text typed by the user or read from a file into the value bound for
// a column: empty (after trimming) is NULL, a number column takes a whole
// number in its range (Persian digits accepted), a text column text up to
// its width. A value that does not fit fails with a Persian sentence naming
// the column and saying why.
Result convertText(const TableDef& table, const Column& column, const QString& text, QVariant* value);
// The same by names; an unknown table or column is a programming error.
Result convertText(const QString& table, const QString& column, const QString& text, QVariant* value);

// The same for a box the user knows by `label`: a refusal names the box and
// says what it takes, never the table and column behind it.
Result convertTyped(const QString& table, const QString& column, const QString& label, const QString& text,
                    QVariant* value);

// A value as a message quotes it: its first 50 characters, then "…", so a
// long value cannot swamp the message.
QString shownValue(const QString& text);

}  // namespace db
