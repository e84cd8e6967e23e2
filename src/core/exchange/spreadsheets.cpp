/*
 * Imports the first sheet of a workbook into the pupils, classes and evaluation tables, and writes
 * the matching template back out. importWorkbook() runs one Importer: each sheet row is checked
 * against the mode's cell map as the reader hands it over and kept in CheckedRows. Headings and
 * school code are then checked, an updating import plans its changes in temporary tables, the user
 * confirms a preview, and after a backup the rows are written in one transaction, replacing every
 * pupil, updating the file's pupils or setting levels. Any step that stops sets m_error; run()
 * turns that into the result.
 */
#include "core/exchange/spreadsheets.h"

#include "core/db/backup.h"
#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/workbook/workbookreader.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <map>
#include <sqlite3.h>

namespace exchange {

namespace {

// One column of a cell map: the buffer column, its width, and the table
// column its value goes to (none for columns read but not used).
struct MapColumn {
    const char* field;
    // Longest text kept: checkRow() cuts a longer cell to this many characters before converting
    // it, so a GradeId cell of "123" in the scores sheet is converted as "12".
    int width;
    // Null for a column read only to keep the sheet's layout; checkRow() leaves its value null and
    // no writer uses it.
    const char* table;
    const char* column;
};

// Each map lists its columns in sheet order, column A first, and the writers below read values by
// that position (ClassCode is 9 and GradeId 11 among the pupils' 13 columns), so a column added or
// moved here must be followed there and in templateHeadings().
const std::vector<MapColumn>& cellMap(SanaadMode mode)
{
    static const std::vector<MapColumn> students = {
        {"StudentCode", 15, "Students", "StudentCode"},
        {"FirstName", 50, "Students", "FirstName"},
        {"LastName", 50, "Students", "LastName"},
        {"NationalCode", 15, "Students", "NationalCode"},
        {"FatherName", 50, "Students", "FatherName"},
        {"sex", 2, "Students", "sex"},
        {"IssuePlace", 50, "Students", "IssuePlace"},
        {"BirthDate", 10, "Students", "BirthDate"},
        {"BirthPlace", 50, "Students", "BirthPlace"},
        {"ClassCode", 10, "ClassGroups", "ClassCode"},
        {"ClassName", 50, "ClassGroups", "ClassName"},
        {"GradeId", 50, "ClassGroups", "GradeId"},
        {"status", 2, "Students", "status"},
    };
    // In the scores sheet only the four keys and the three levels are stored; the grade, class,
    // pupil and course names are read and dropped.
    static const std::vector<MapColumn> scores = {
        {"GradeId", 2, "TosifiScore", "GradeId"},
        {"Grade", 15, nullptr, nullptr},
        {"ClassCode", 15, "TosifiScore", "ClassCode"},
        {"ClassName", 50, nullptr, nullptr},
        {"StudentCode", 15, "TosifiScore", "StudentCode"},
        {"FirstName", 50, nullptr, nullptr},
        {"LastName", 50, nullptr, nullptr},
        {"CourseCode", 6, "TosifiScore", "CourseCode"},
        {"CourseName", 50, nullptr, nullptr},
        {"Val1", 2, "TosifiScore", "Val1"},
        {"Val2", 2, "TosifiScore", "Val2"},
        {"Val3", 2, "TosifiScore", "Val3"},
    };
    return mode == SanaadMode::Students ? students : scores;
}

// One letter per column, from A for 0: the maps have at most 13 columns, so M is the last letter
// needed.
QString columnLetter(int c) { return QString(QChar(u'A' + c)); }

QString sqlProblem(const QString& what, const QSqlQuery& q)
{
    return what + QLatin1Char('\n') + db::describeError(q.lastError());
}

// The checked values of the sheet's rows, in map order (unused columns stay
// null), held compactly: a whole number or a place in one UTF-8 buffer per
// cell, so a sheet of 40,000 rows takes a few megabytes.
class CheckedRows {
public:
    // The column count is the map's length; every added row takes that many cells.
    explicit CheckedRows(int columns) : m_columns(columns) {}

    size_t size() const { return m_sheetRows.size(); }
    bool empty() const { return m_sheetRows.empty(); }
    int sheetRow(size_t row) const { return m_sheetRows[row]; }

    // One row's values as convertText() gave them: null, a whole number or text.
    void add(int sheetRow, const QVariant* values)
    {
        // The sheet row is kept so that messages and failures can name the row the user sees.
        m_sheetRows.push_back(sheetRow);
        for (int c = 0; c < m_columns; ++c) {
            const QVariant& v = values[c];
            Cell cell{};
            if (v.isNull()) {
                cell.kind = Null;
            } else if (v.typeId() == QMetaType::LongLong) {
                // Only a 64-bit whole number is kept as a number; any other non-null value is kept
                // as its text.
                cell.kind = Number;
                cell.number = v.toLongLong();
            } else {
                const QByteArray utf8 = v.toString().toUtf8();
                cell.kind = Text;
                // Text is appended to the shared buffer and the cell keeps its UTF-8 offset and
                // length: "ab" then "cde" are stored at 0 with length 2 and at 2 with length 3.
                cell.text = {quint32(m_text.size()), quint32(utf8.size())};
                m_text.append(utf8);
            }
            // Cells are stored row after row, so cell c of row r sits at r × columns + c, as at()
            // reads them.
            m_cells.push_back(cell);
        }
    }

    bool isNull(size_t row, int c) const { return at(row, c).kind == Null; }

    QVariant value(size_t row, int c) const
    {
        const Cell& cell = at(row, c);
        switch (cell.kind) {
        case Number:
            return QVariant(qlonglong(cell.number));
        case Text:
            // The text is decoded from UTF-8 again on each call; nothing is cached.
            return QVariant(QString::fromUtf8(m_text.constData() + cell.text.at, qsizetype(cell.text.size)));
        default:
            return QVariant();
        }
    }

    QVariantList values(size_t row) const
    {
        QVariantList v;
        v.reserve(m_columns);
        for (int c = 0; c < m_columns; ++c)
            v << value(row, c);
        return v;
    }

    // Binds one value to a statement; the text stays here while it runs.
    int bind(sqlite3_stmt* st, int param, size_t row, int c) const
    {
        const Cell& cell = at(row, c);
        switch (cell.kind) {
        case Number:
            return sqlite3_bind_int64(st, param, cell.number);
        case Text:
            // SQLITE_STATIC makes the engine use the buffer without copying it. Rows are added
            // only while the sheet is read, before any statement binds, so the buffer does not
            // move under a bound statement.
            return sqlite3_bind_text(st, param, m_text.constData() + cell.text.at, int(cell.text.size), SQLITE_STATIC);
        default:
            return sqlite3_bind_null(st, param);
        }
    }

private:
    enum Kind : quint8 { Null, Number, Text };
    // Holds either a number or a text's offset and length; kind says which member is in use.
    struct Cell {
        union {
            qint64 number;
            struct {
                quint32 at;
                quint32 size;
            } text;
        };
        Kind kind;
    };

    const Cell& at(size_t row, int c) const { return m_cells[row * size_t(m_columns) + size_t(c)]; }

    int m_columns;
    std::vector<int> m_sheetRows;
    std::vector<Cell> m_cells;
    QByteArray m_text;
};

// A statement run on the engine directly: the import's many rows bound
// without a value wrapper for each.
class RawStatement {
public:
    // A missing handle or a failed prepare leaves m_st null, which ok() reports; the writer checks
    // ok() before binding anything.
    RawStatement(sqlite3* h, const char* sql) : m_h(h)
    {
        if (h)
            sqlite3_prepare_v2(h, sql, -1, &m_st, nullptr);
    }
    // sqlite3_finalize on a null statement does nothing, so a failed prepare needs no special case
    // here.
    ~RawStatement() { sqlite3_finalize(m_st); }
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    bool ok() const { return m_st; }
    sqlite3_stmt* get() const { return m_st; }
    // Runs the bound statement once and clears it for the next row.
    bool step()
    {
        const int rc = sqlite3_step(m_st);
        // The reset keeps the bound values; the writer binds every parameter again for each row.
        sqlite3_reset(m_st);
        // SQLITE_ROW counts as success as well, for a statement that returns a row.
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    // The engine's error in the form the rest of the program reads.
    QSqlError error() const
    {
        if (!m_h)
            return QSqlError(QStringLiteral("no SQLite connection"), QString(), QSqlError::ConnectionError);
        // The extended result code goes in as the native error code, beside the engine's message.
        return QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(m_h)), QSqlError::StatementError,
                         QString::number(sqlite3_extended_errcode(m_h)));
    }

private:
    sqlite3* m_h = nullptr;
    sqlite3_stmt* m_st = nullptr;
};

sqlite3* engineHandle()
{
    // The driver hands its connection over as a QVariant; only one holding a "sqlite3*" is
    // unwrapped, any other gives null, and the raw statements then report "no SQLite connection".
    const QVariant v = db::database().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.data());
}

// The report rows of the last print (outq) are built again by every print
// from the other tables; after an import they describe pupils that are
// gone. Emptied before the backup, they are not copied into it (on a
// printed school most of the file). Failing to empty them stops nothing.
void dropPrintedRows()
{
    // A file without this table has nothing to empty.
    if (!db::tableExists(QStringLiteral("outq")))
        return;
    // Emptied outside the import's transaction, so the rows stay emptied when a later step stops.
    const db::FastDelete fast;  // rows built again by the next print
    (void)db::exec(QStringLiteral("DELETE FROM outq"));
}

class Importer {
public:
    // m_map is declared before m_rows, so it is set first and its size can shape the row store.
    explicit Importer(const ImportRequest& r) : m_req(r), m_map(cellMap(r.mode)), m_rows(int(m_map.size())) {}

    ImportResult run()
    {
        // steps() puts a failure into its result only when the reader fails; every other stop sets
        // m_error or m_cancelled and leaves m_done false.
        ImportResult r = steps();
        // An import that did not reach its commit is never reported as done: a refusal becomes a
        // failure carrying m_error, a no from the user or the progress callback becomes stopped.
        if (!m_done && r.result.ok())
            r.result = m_cancelled ? Result::stopped() : Result::failure(m_error);
        return r;
    }

private:
    ImportResult steps()
    {
        // Each row is checked as it arrives and kept only in its checked form;
        // after the first refused one the rest are read but not kept, so a
        // file the reader cannot read is still named for that first.
        QStringList headings;
        prepareChecks();
        const Result read =
            workbook::readFirstSheetRows(m_req.path, int(m_map.size()), kImportLastRow, [&](workbook::SheetRow&& row) {
                if (row.sheetRow == 1)
                    headings = std::move(row.cells);
                else if (m_rowError.isEmpty())
                    checkRow(row);
            });
        if (!read) {
            m_result.result = read;
            return m_result;
        }
        // Reader failures come first, then a file of the other template, then the school code, and
        // only then the first refused row, so a wrong template is named as such rather than by its
        // first odd cell.
        if (!checkHeadings(headings) || !checkSchoolCode())
            return m_result;
        if (!m_rowError.isEmpty()) {
            m_error = m_rowError;
            return m_result;
        }
        // A sheet with a refused row never gets here; this is one with headings only.
        if (m_rows.empty()) {
            m_error = QStringLiteral("در برگه اول فایل، از ردیف 2 به بعد هیچ اطلاعاتی نیست؛ چیزی تغییر نکرد.");
            return m_result;
        }
        m_result.sheetRows = int(m_rows.size());
        // Updating applies only to the pupils' sheet; a scores import asking for it runs as a
        // plain scores import.
        const bool update = m_req.update && m_req.mode == SanaadMode::Students;
        // StageTables is declared before the transaction below, so it is destroyed after it: the
        // temporary tables are dropped once the import's transaction has committed or been undone.
        StageTables stage;
        stage.used = update;
        // Codes are checked before planning because planning keys each pupil by code.
        if (update && (!checkCodes() || !planUpdate()))
            return m_result;
        if (!preview(update))
            return m_result;
        // The question receives the preview built above; with no confirm callback the import goes
        // ahead unasked.
        if (m_req.confirm && !m_req.confirm(m_preview)) {
            m_cancelled = true;
            return m_result;
        }
        const db::BackupAction action = m_req.mode == SanaadMode::Scores ? db::BackupAction::ImportScores
                                        : update                         ? db::BackupAction::UpdateStudents
                                                                         : db::BackupAction::ImportStudents;
        dropPrintedRows();
        // The backup is made before the transaction begins; if it fails, nothing but the printed
        // rows has been emptied.
        if (const Result kept = db::makeBackup(action, &m_result.backup); !kept) {
            m_error = kept.text();
            return m_result;
        }

        db::Transaction t;
        if (!t.ok()) {
            m_error = QStringLiteral("ورود اطلاعات آغاز نشد.\n") + db::describeError(db::database().lastError());
            return m_result;
        }
        // One writer per kind of import, all inside the same transaction.
        const bool written = update                               ? writeUpdate()
                             : m_req.mode == SanaadMode::Students ? writeStudents()
                                                                  : writeScores();
        if (!written)
            return m_result;  // rolled back by the transaction
        if (const Result saved = t.commit(); !saved) {
            m_error = QStringLiteral("اطلاعات ذخیره نشد.\n") + saved.text();
            return m_result;
        }
        m_done = true;
        return m_result;
    }

    // The other template's headings in row 1 mean the wrong menu item was used.
    bool checkHeadings(const QStringList& headings)
    {
        const SanaadMode other = m_req.mode == SanaadMode::Students ? SanaadMode::Scores : SanaadMode::Students;
        const QStringList expected = templateHeadings(other);
        QStringList got = headings;
        // Spaces around a heading are ignored.
        for (QString& h : got)
            h = h.trimmed();
        const int n = std::min(got.size(), expected.size());
        // The other mode's headings, not this one's, are looked for: a file must start with at
        // least five of them, in order, to be refused. A scores file opened as pupils has its 12
        // headings equal to the scores template's 12 and is refused; a sheet with other headings,
        // or with fewer than five, passes.
        if (n >= 5 && got.mid(0, n) == expected.mid(0, n)) {
            m_error =
                m_req.mode == SanaadMode::Students
                    ? QStringLiteral(
                          "این فایل قالب نمرات (Nomarat.xls) است، نه قالب مشخصات دانش آموزان. آن را از گزینه «ورود نمرات دانش آموزان از اکسل» وارد کنید.")
                    : QStringLiteral(
                          "این فایل قالب مشخصات دانش آموزان (Moshakhasat.xls) است، نه قالب نمرات. آن را از گزینه «ورود مشخصات دانش آموزان از اکسل» وارد کنید.");
            return false;
        }
        return true;
    }

    bool checkSchoolCode()
    {
        // The school code is converted against SchoolCode of each table it will be written to; a
        // scores import writes only TosifiScore, so ClassGroups is skipped. m_schoolCode keeps the
        // last conversion, which the writers bind.
        const char* tables[] = {"ClassGroups", "TosifiScore"};
        for (const char* table : tables) {
            if (m_req.mode == SanaadMode::Scores && qstrcmp(table, "ClassGroups") == 0)
                continue;
            const QString why = db::convertText(QString::fromLatin1(table), QStringLiteral("SchoolCode"),
                                                m_req.schoolCode, &m_schoolCode)
                                    .message();
            if (!why.isEmpty()) {
                m_error =
                    QStringLiteral("کد آموزشگاه «%1» در مشخصات مدرسه پذیرفته نیست.\n%2").arg(m_req.schoolCode, why);
                return false;
            }
        }
        return true;
    }

    // The table and column of each map column, looked up once.
    void prepareChecks()
    {
        // Looked up once so checkRow() does not search the schema for each cell; m_targets runs
        // parallel to m_map.
        m_headings = templateHeadings(m_req.mode);
        for (const MapColumn& m : m_map) {
            const db::TableDef* t = m.table ? db::findTable(QString::fromLatin1(m.table)) : nullptr;
            const db::Column* c = t ? db::findColumn(*t, QString::fromLatin1(m.column)) : nullptr;
            // In debug builds, checks that each map column with a table exists in the schema.
            Q_ASSERT(!m.table || c);
            m_targets.push_back({t, c});
        }
    }

    // Checks one sheet row and keeps its values; the first refusal is
    // remembered in m_rowError.
    void checkRow(const workbook::SheetRow& row)
    {
        // Sixteen slots hold the longest map of 13 columns; a column with no target keeps its
        // default null here.
        QVariant values[16];
        Q_ASSERT(m_map.size() <= std::size(values));
        for (int c = 0; c < int(m_map.size()); ++c) {
            const MapColumn& m = m_map[size_t(c)];
            const auto [table, column] = m_targets[size_t(c)];
            if (!column)
                continue;
            const QString& cell = row.cells.at(c);
            // Invisible characters would be stored and printed on the cards.
            if (const QString code = db::refusedControlIn(cell); !code.isEmpty()) {
                m_rowError = QStringLiteral("ردیف %1 برگه، ستون %2 «%3»: %4 هیچ اطلاعاتی وارد نشد.")
                                 .arg(row.sheetRow)
                                 .arg(columnLetter(c), db::shownValue(m_headings.at(c)), db::refusedControlText(code));
                return;
            }
            QVariant& v = values[c];
            // The cell is cut to the map's width first, so overlong text is stored cut rather than
            // refused, unless the cut text itself fails to convert.
            QString why =
                db::convertText(*table, *column, cell.size() > m.width ? cell.left(m.width) : cell, &v).message();
            // A level outside 1 to 4 would print as an empty cell.
            if (why.isEmpty() && column->name.startsWith(QLatin1String("Val")) && !v.isNull() &&
                (v.toLongLong() < 1 || v.toLongLong() > 4))
                why = QStringLiteral(
                    "سطح باید عددی از ۱ تا ۴ باشد (۱ خیلی خوب، ۲ خوب، ۳ قابل قبول، ۴ نیاز به تلاش بیشتر).");
            if (!why.isEmpty()) {
                // Name the value as the user typed it, not as cut to the column.
                QVariant unused;
                // The full text is converted again only for the message; if it converts, the
                // reason found above stays. A level of "7" converts as a number, so the 1-to-4
                // reason is kept.
                const QString whyTyped = db::convertText(*table, *column, cell, &unused).message();
                if (!whyTyped.isEmpty())
                    why = whyTyped;
                // Only the first refusal is kept; the test in steps() skips checking every later
                // row.
                m_rowError =
                    QStringLiteral("ردیف %1 برگه، ستون %2 «%3»: مقدار «%4» پذیرفته نیست و هیچ اطلاعاتی وارد نشد.\n%5")
                        .arg(row.sheetRow)
                        .arg(columnLetter(c), db::shownValue(m_headings.at(c)), db::shownValue(cell), why);
                return;
            }
        }
        // A row is kept only when each of its stored columns converted.
        m_rows.add(row.sheetRow, values);
    }

    bool report(int done)
    {
        // A missing progress callback never stops; a callback returning false marks the import
        // cancelled and stops the writer where it is, inside the transaction.
        if (!m_req.progress || m_req.progress(done, int(m_rows.size())))
            return true;
        m_cancelled = true;
        return false;
    }

    bool prepare(QSqlQuery& q, const QString& sql)
    {
        if (q.prepare(sql))
            return true;
        m_error = sqlProblem(QStringLiteral("ورود اطلاعات انجام نشد."), q);
        return false;
    }

    bool failAtRow(int sheetRow, const QSqlError& e)
    {
        // A full disk or a locked file is no fault of the row it stopped at.
        const QString what = db::faultOf(e) != db::Fault::None
                                 ? QStringLiteral("ورود اطلاعات انجام نشد و هیچ اطلاعاتی تغییر نکرد.")
                                 : QStringLiteral("ردیف %1 برگه وارد نشد و هیچ اطلاعاتی تغییر نکرد.").arg(sheetRow);
        m_error = what + QLatin1Char('\n') + db::describeError(e);
        return false;
    }

    bool failAtRow(int sheetRow, const QSqlQuery& q) { return failAtRow(sheetRow, q.lastError()); }

    bool writeStudents()
    {
        const db::FastDelete fast;  // the backup just written holds every row emptied here
        // Every pupil, class and evaluation row of every year goes: the replacing import keeps
        // only what the sheet holds.
        for (const char* table : {"ClassGroups", "Students", "TosifiScore"}) {
            if (const Result emptied = db::exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));
                !emptied) {
                m_error = QStringLiteral("جدول %1 خالی نشد.\n%2").arg(QString::fromLatin1(table), emptied.text());
                return false;
            }
        }
        // The three tables' indexes are built again once their rows are in:
        // sorting the keys once costs less than placing each row's keys in
        // turn. All within the import's transaction.
        QStringList indexes;
        {
            QSqlQuery q(db::database());
            // Indexes with a null sql are the engine's own, made for UNIQUE or PRIMARY KEY
            // constraints; they cannot be dropped and stay in place.
            if (!query(q, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                         "AND tbl_name IN ('ClassGroups', 'Students', 'TosifiScore')")))
                return false;
            QStringList names;
            while (q.next()) {
                names << q.value(0).toString();
                indexes << q.value(1).toString();
            }
            // The listing is finished before any DROP, so no reading statement is still open on
            // the schema.
            q.finish();
            for (const QString& name : names)
                if (const Result dropped = db::exec(QStringLiteral("DROP INDEX \"%1\"").arg(name)); !dropped) {
                    m_error = QStringLiteral("ورود اطلاعات انجام نشد.\n") + dropped.text();
                    return false;
                }
        }
        // Each grade's courses, in the order of Courses. The evaluation rows
        // are single-row inserts: one statement inserting a pupil's rows from
        // Courses would keep a statement journal for each pupil.
        std::map<qint64, std::vector<QVariant>> courses;
        {
            QSqlQuery q(db::database());
            // Courses without a grade are left out; each grade's list keeps Courses' rowid order,
            // which becomes the order of every pupil's evaluation rows.
            if (!query(q, QStringLiteral("SELECT GradeId, CourseCode FROM Courses WHERE GradeId IS NOT NULL "
                                         "ORDER BY rowid")))
                return false;
            while (q.next())
                courses[q.value(0).toLongLong()].push_back(q.value(1));
        }
        // The three statements are prepared once and bound again for each row; TimeDore is always
        // 1, and TeacherCode and the photo are always null.
        sqlite3* h = engineHandle();
        RawStatement klass(h, "INSERT INTO ClassGroups (TimeYear, TimeDore, SchoolCode, ClassCode, ClassName, "
                              "TeacherCode, GradeId) VALUES (?, 1, ?, ?, ?, NULL, ?)");
        RawStatement student(h, "INSERT INTO Students (StudentCode, FirstName, LastName, NationalCode, FatherName, "
                                "IssuePlace, sex, status, BirthDate, studentphoto, BirthPlace) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?)");
        RawStatement scores(h, "INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, "
                               "CourseCode, StudentCode) VALUES (?, 1, ?, ?, ?, ?, ?)");
        for (const RawStatement* st : {&klass, &student, &scores})
            if (!st->ok()) {
                m_error = QStringLiteral("ورود اطلاعات انجام نشد.\n") + db::describeError(st->error());
                return false;
            }
        // A school code that converted to null is bound as null, any other as a whole number.
        auto bindSchool = [&](sqlite3_stmt* st, int param) {
            if (m_schoolCode.isNull())
                sqlite3_bind_null(st, param);
            else
                sqlite3_bind_int64(st, param, m_schoolCode.toLongLong());
        };
        const std::vector<QVariant> none;
        QSet<QString> classes;
        int done = 0;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const int sheetRow = m_rows.sheetRow(i);
            // StudentCode 0, FirstName 1, LastName 2, NationalCode 3, FatherName 4, sex 5,
            // IssuePlace 6, BirthDate 7, BirthPlace 8, ClassCode 9, ClassName 10, GradeId 11, status 12
            sqlite3_bind_int64(klass.get(), 1, m_req.yearCode);
            // One ClassGroups row is written for each sheet row, from its class code, name and
            // grade.
            bindSchool(klass.get(), 2);
            m_rows.bind(klass.get(), 3, i, 9);
            m_rows.bind(klass.get(), 4, i, 10);
            m_rows.bind(klass.get(), 5, i, 11);
            if (!klass.step())
                return failAtRow(sheetRow, klass.error());
            // Parameters are in the table's column order, map columns in sheet order: the sixth
            // parameter, IssuePlace, is map column 6 and the seventh, sex, is column 5; status
            // (12) comes before BirthDate (7).
            const int order[] = {0, 1, 2, 3, 4, 6, 5, 12, 7, 8};
            for (int k = 0; k < 10; ++k)
                m_rows.bind(student.get(), k + 1, i, order[k]);
            if (!student.step())
                return failAtRow(sheetRow, student.error());
            const QVariant grade = m_rows.value(i, 11);
            // A pupil with no grade, or with a grade that has no courses, gets no evaluation rows:
            // the loop then runs over the empty list none.
            const auto found = grade.isNull() ? courses.end() : courses.find(grade.toLongLong());
            for (const QVariant& course : found == courses.end() ? none : found->second) {
                sqlite3_bind_int64(scores.get(), 1, m_req.yearCode);
                bindSchool(scores.get(), 2);
                m_rows.bind(scores.get(), 3, i, 11);
                m_rows.bind(scores.get(), 4, i, 9);
                // A course code that is null in Courses is bound as null.
                if (course.isNull())
                    sqlite3_bind_null(scores.get(), 5);
                else
                    sqlite3_bind_int64(scores.get(), 5, course.toLongLong());
                m_rows.bind(scores.get(), 6, i, 0);
                if (!scores.step())
                    return failAtRow(sheetRow, scores.error());
                ++m_result.evaluations;
            }
            ++m_result.pupils;
            // Classes are counted by distinct code, name and grade; the unit separator keeps "1"
            // and "23" apart from "12" and "3".
            classes.insert(m_rows.value(i, 9).toString() + QLatin1Char('\x1f') + m_rows.value(i, 10).toString() +
                           QLatin1Char('\x1f') + grade.toString());
            // Progress is reported every 200 rows: 40,000 rows give 200 reports.
            if (++done % 200 == 0 && !report(done))
                return false;
        }
        m_result.classes = int(classes.size());
        // Indexes are rebuilt from their saved definitions inside the same transaction; a failure
        // here undoes the whole import, the dropped indexes with it.
        for (const QString& sql : indexes)
            if (const Result made = db::exec(sql); !made) {
                m_error = QStringLiteral("ورود اطلاعات انجام نشد.\n") + made.text();
                return false;
            }
        // The final report covers the rows since the last multiple of 200 and may still stop the
        // import before the commit.
        return report(done);
    }

    bool writeScores()
    {
        // Rows go to a temporary table first so one UPDATE finds every
        // evaluation row; the later of two rows for the same pupil and
        // course wins, as it would row by row.
        // GradeId 0, ClassCode 2, StudentCode 4, CourseCode 7, Val1 9, Val2 10, Val3 11
        QHash<QString, int> lastOf;
        // The key joins the four key values with "|"; rows 5 and 9 with the same key leave lastOf
        // at 9, so only row 9 is inserted. Rows missing any key are skipped here and below.
        for (int i = 0; i < int(m_rows.size()); ++i) {
            const QVariantList v = m_rows.values(size_t(i));
            if (v[0].isNull() || v[2].isNull() || v[4].isNull() || v[7].isNull())
                continue;  // a missing key matches no evaluation row
            lastOf.insert(
                QStringLiteral("%1|%2|%3|%4").arg(v[0].toString(), v[2].toString(), v[4].toString(), v[7].toString()),
                i);
        }
        // A staging table left by an earlier import that stopped is dropped first.
        for (const char* sql : {
                 "DROP TABLE IF EXISTS temp.sanaadscores",
                 "CREATE TEMP TABLE sanaadscores (GradeId INTEGER, ClassCode INTEGER, StudentCode INTEGER, "
                 "CourseCode INTEGER, Val1 INTEGER, Val2 INTEGER, Val3 INTEGER)",
                 // Each evaluation row of the year finds its sheet row by key, not by
                 // a pass over the whole sheet.
                 "CREATE INDEX temp.sanaadscores_key ON sanaadscores (StudentCode, CourseCode, ClassCode, GradeId)",
             }) {
            if (const Result made = db::exec(QString::fromLatin1(sql)); !made) {
                m_error = QStringLiteral("ورود نمرات انجام نشد.\n") + made.text();
                return false;
            }
        }
        QSqlQuery ins(db::database());
        if (!prepare(ins, QStringLiteral("INSERT INTO temp.sanaadscores VALUES (?, ?, ?, ?, ?, ?, ?)")))
            return false;
        int done = 0;
        for (int i = 0; i < int(m_rows.size()); ++i) {
            const QVariantList v = m_rows.values(size_t(i));
            // Only the row lastOf names for its key goes in; the null checks come first so a row
            // without a full key is never looked up.
            if (!v[0].isNull() && !v[2].isNull() && !v[4].isNull() && !v[7].isNull() &&
                lastOf.value(QStringLiteral("%1|%2|%3|%4")
                                 .arg(v[0].toString(), v[2].toString(), v[4].toString(), v[7].toString())) == i) {
                // Map positions of the staging table's columns: the four keys, then Val1 to Val3.
                const int cols[] = {0, 2, 4, 7, 9, 10, 11};
                for (int k = 0; k < 7; ++k)
                    ins.bindValue(k, v[cols[k]]);
                if (!ins.exec())
                    return failAtRow(m_rows.sheetRow(size_t(i)), ins);
            }
            if (++done % 200 == 0 && !report(done))
                return false;
        }
        QSqlQuery up(db::database());
        // Only the three levels change; descriptions stay. A match needs this year, TimeDore 1 and
        // the school code, where IS lets a null code match a null code. A sheet row matching no
        // evaluation row changes nothing and is not reported.
        if (!prepare(up,
                     QStringLiteral("UPDATE TosifiScore SET Val1 = b.Val1, Val2 = b.Val2, Val3 = b.Val3 "
                                    "FROM temp.sanaadscores AS b "
                                    "WHERE TosifiScore.TimeYear = ? AND TosifiScore.TimeDore = 1 "
                                    "AND TosifiScore.SchoolCode IS ? AND TosifiScore.GradeId = b.GradeId "
                                    "AND TosifiScore.ClassCode = b.ClassCode AND TosifiScore.CourseCode = b.CourseCode "
                                    "AND TosifiScore.StudentCode = b.StudentCode")))
            return false;
        up.addBindValue(m_req.yearCode);
        up.addBindValue(m_schoolCode);
        if (!up.exec()) {
            m_error = sqlProblem(QStringLiteral("نمرات ذخیره نشد و هیچ اطلاعاتی تغییر نکرد."), up);
            return false;
        }
        // Counts evaluation rows updated, which can be fewer than the sheet's rows.
        m_result.evaluations = up.numRowsAffected();
        // Both statements are finished before the staging table is dropped, so neither is still
        // running on it.
        up.finish();
        ins.finish();
        if (const Result dropped = db::exec(QStringLiteral("DROP TABLE temp.sanaadscores")); !dropped) {
            m_error = QStringLiteral("ورود نمرات انجام نشد.\n") + dropped.text();
            return false;
        }
        return report(done);
    }

    // Matching is by code: every row must carry one.
    bool checkCodes()
    {
        // The headings give the message column A's name as the template has it.
        const QStringList headings = templateHeadings(m_req.mode);
        // A null code in column A refuses the whole file, naming the first such row.
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows.isNull(i, 0)) {
                m_error =
                    QStringLiteral(
                        "ردیف %1 برگه، ستون A «%2»: خالی است؛ در ورود با به‌روزرسانی، دانش آموزان با کد شناخته می‌شوند. هیچ اطلاعاتی وارد نشد.")
                        .arg(m_rows.sheetRow(i))
                        .arg(headings.at(0));
                return false;
            }
        return true;
    }

    bool query(QSqlQuery& q, const QString& sql, const QVariantList& values = {})
    {
        // Reads are forward-only; any failure is worded as one while reading the present data.
        q.setForwardOnly(true);
        const Result read = db::execBound(q, sql, values);
        if (!read)
            m_error = QStringLiteral("اطلاعات کنونی خوانده نشد و چیزی تغییر نکرد.\n") + read.text();
        return read.ok();
    }

    // The updating import works on the file's pupils as a whole: they go to
    // a temporary table (the last row of a code wins, as later rows would
    // overwrite earlier ones) and a few statements, each a single pass over
    // the stored rows with index look-ups, classify and then write them.
    // kind: 0 added, 1 updated, 2 unchanged.
    bool planUpdate()
    {
        // The last index of each code: code 1001 at rows 3 and 7 leaves 7, and only row 7 is
        // staged.
        QHash<qlonglong, int> last;
        for (int i = 0; i < int(m_rows.size()); ++i)
            last.insert(m_rows.value(size_t(i), 0).toLongLong(), i);
        // Tables left by an earlier run that stopped are dropped first. The stage's first 13
        // columns follow the map's order, so the insert binds value c to column c; the rest are
        // flags the steps fill. In sanaadneed, ord is the first rowid of each grade and course
        // pair, so a course listed twice in Courses is needed once, in Courses' order.
        for (const char* sql : {
                 "DROP TABLE IF EXISTS temp.sanaadstage",
                 "DROP TABLE IF EXISTS temp.sanaadneed",
                 "DROP TABLE IF EXISTS temp.sanaadhave",
                 // Declared as the stored columns, so values compare and use indexes alike.
                 "CREATE TEMP TABLE sanaadstage (StudentCode INTEGER UNIQUE, FirstName TEXT, LastName TEXT, "
                 "NationalCode INTEGER, FatherName TEXT, sex INTEGER, IssuePlace TEXT, BirthDate INTEGER, "
                 "BirthPlace TEXT, ClassCode INTEGER, ClassName TEXT, GradeId INTEGER, status INTEGER, "
                 "stored INTEGER, details INTEGER, classOk INTEGER, need INTEGER, yearRows INTEGER DEFAULT 0, "
                 "moved INTEGER DEFAULT 0, regraded INTEGER DEFAULT 0, present INTEGER DEFAULT 0, kind INTEGER)",
                 // Each grade's courses once, in the order of Courses.
                 "CREATE TEMP TABLE sanaadneed (GradeId INTEGER, CourseCode INTEGER, ord INTEGER)",
                 "INSERT INTO temp.sanaadneed SELECT GradeId, CourseCode, min(rowid) FROM Courses "
                 "WHERE CourseCode IS NOT NULL GROUP BY GradeId, CourseCode",
                 "CREATE INDEX temp.sanaadneed_course ON sanaadneed (GradeId, CourseCode)",
                 "CREATE INDEX temp.sanaadneed_order ON sanaadneed (GradeId, ord)",
                 "CREATE TEMP TABLE sanaadhave (StudentCode INTEGER, CourseCode INTEGER, UNIQUE (StudentCode, "
                 "CourseCode))",
             }) {
            if (const Result made = db::exec(QString::fromLatin1(sql)); !made) {
                m_error = QStringLiteral("اطلاعات کنونی خوانده نشد و چیزی تغییر نکرد.\n") + made.text();
                return false;
            }
        }
        // The staging rows and their flags get a transaction of their own, before the import's;
        // only temporary tables change, and it is committed after the counts are read.
        db::Transaction t;  // the staging rows in one go
        if (!t.ok()) {
            m_error = QStringLiteral("اطلاعات کنونی خوانده نشد و چیزی تغییر نکرد.\n") +
                      db::describeError(db::database().lastError());
            return false;
        }
        {
            QSqlQuery ins(db::database());
            if (!prepare(ins, QStringLiteral("INSERT INTO temp.sanaadstage (StudentCode, FirstName, LastName, "
                                             "NationalCode, FatherName, sex, IssuePlace, BirthDate, BirthPlace, "
                                             "ClassCode, ClassName, GradeId, status) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
                return false;
            for (int i = 0; i < int(m_rows.size()); ++i) {
                // Skips rows whose code appears again further down the sheet.
                if (last.value(m_rows.value(size_t(i), 0).toLongLong()) != i)
                    continue;
                for (int c = 0; c < 13; ++c)
                    ins.bindValue(c, m_rows.value(size_t(i), c));
                if (!ins.exec())
                    return failAtRow(m_rows.sheetRow(size_t(i)), ins);
            }
        }
        const QVariant year = m_req.yearCode;
        // A class matches by year, code and grade, where IS treats two nulls as equal; the first
        // step uses this fragment twice, hence two year values.
        const QString sameClass = QStringLiteral(
            "FROM ClassGroups AS g WHERE g.TimeYear = ? AND g.ClassCode IS sanaadstage.ClassCode AND g.GradeId IS "
            "sanaadstage.GradeId");
        // First step, per staged pupil: stored if the code is in Students; details if any field
        // differs; classOk if the class exists and every matching row has the same name; need the
        // number of the grade's courses. Second step: pupils with no evaluation rows in the year
        // are absent from the grouped rows and keep 0; moved is 1 if any row names another class
        // or grade, regraded if another grade, and present counts distinct courses among the new
        // grade's.
        const QList<QPair<QString, QVariantList>> steps = {
            {QStringLiteral(
                 "UPDATE temp.sanaadstage SET "
                 "stored = EXISTS (SELECT 1 FROM Students AS p WHERE p.StudentCode = sanaadstage.StudentCode), "
                 "details = EXISTS (SELECT 1 FROM Students AS p WHERE p.StudentCode = sanaadstage.StudentCode AND "
                 "(p.FirstName IS NOT sanaadstage.FirstName OR p.LastName IS NOT sanaadstage.LastName OR "
                 "p.NationalCode IS NOT sanaadstage.NationalCode OR p.FatherName IS NOT sanaadstage.FatherName OR "
                 "p.sex IS NOT sanaadstage.sex OR p.IssuePlace IS NOT sanaadstage.IssuePlace OR "
                 "p.BirthDate IS NOT sanaadstage.BirthDate OR p.BirthPlace IS NOT sanaadstage.BirthPlace OR "
                 "p.status IS NOT sanaadstage.status)), "
                 "classOk = EXISTS (SELECT 1 %1) AND NOT EXISTS (SELECT 1 %1 AND g.ClassName IS NOT "
                 "sanaadstage.ClassName), "
                 "need = (SELECT count(*) FROM temp.sanaadneed AS n WHERE n.GradeId IS sanaadstage.GradeId)")
                 .arg(sameClass),
             {year, year}},
            // One pass over the year's evaluation rows: where each pupil is
            // now, and how many of the grade's courses the pupil has.
            {QStringLiteral("UPDATE temp.sanaadstage SET yearRows = a.n, moved = a.moved, regraded = a.regraded, "
                            "present = a.present FROM (SELECT t.StudentCode AS code, count(*) AS n, "
                            "max(t.ClassCode IS NOT x.ClassCode OR t.GradeId IS NOT x.GradeId) AS moved, "
                            "max(t.GradeId IS NOT x.GradeId) AS regraded, count(DISTINCT n.CourseCode) AS present "
                            "FROM TosifiScore AS t JOIN temp.sanaadstage AS x ON x.StudentCode = t.StudentCode "
                            "LEFT JOIN temp.sanaadneed AS n ON n.GradeId IS x.GradeId AND n.CourseCode = t.CourseCode "
                            "WHERE t.TimeYear = ? GROUP BY t.StudentCode) AS a WHERE a.code = sanaadstage.StudentCode"),
             {year}},
            {QStringLiteral("UPDATE temp.sanaadstage SET kind = CASE WHEN NOT stored THEN 0 WHEN details OR moved "
                            "OR NOT classOk OR yearRows = 0 OR present < need THEN 1 ELSE 2 END"),
             {}},
        };
        // The steps run in order, since kind reads what the first two set: 0 for a new pupil; 1
        // for a stored pupil whose details differ, who moved, whose class is missing or named
        // otherwise, or who has no rows or lacks a course this year; else 2. A stored pupil with
        // the same details and class and rows for all 10 of the grade's 10 courses is 2; missing
        // one course makes it 1.
        for (const auto& step : steps) {
            QSqlQuery q(db::database());
            if (!query(q, step.first, step.second))
                return false;
        }
        QSqlQuery q(db::database());
        // total() sums the true tests and gives 0 on an empty table; toInt() turns them back. The
        // last four counts decide which writes writeUpdate() runs.
        if (!query(q, QStringLiteral(
                          "SELECT count(*), total(kind = 0), total(kind = 1), total(kind = 2), "
                          "total(kind < 2 AND details), total(kind < 2 AND regraded), "
                          "total(kind < 2 AND moved AND NOT regraded), total(kind < 2 AND yearRows > 0 AND present < "
                          "need) FROM temp.sanaadstage")) ||
            !q.next())
            return false;
        m_preview.filePupils = q.value(0).toInt();
        m_preview.toAdd = q.value(1).toInt();
        m_preview.toUpdate = q.value(2).toInt();
        m_preview.unchanged = q.value(3).toInt();
        m_changedDetails = q.value(4).toInt();
        m_regraded = q.value(5).toInt();
        // Pupils moved to another class of the same grade; those who changed grade are counted
        // only in m_regraded.
        m_movedInGrade = q.value(6).toInt();
        m_partial = q.value(7).toInt();
        q.finish();
        // Planning reads only the current tables; none of the school's data has changed yet.
        if (const Result saved = t.commit(); !saved) {
            m_error = QStringLiteral("اطلاعات کنونی خوانده نشد و چیزی تغییر نکرد.\n") + saved.text();
            return false;
        }
        return true;
    }

    // Reads one count; a query returning no row gives 0.
    bool count(const QString& sql, int* out, const QVariantList& values = {})
    {
        QSqlQuery q(db::database());
        if (!query(q, sql, values))
            return false;
        *out = q.next() ? q.value(0).toInt() : 0;
        return true;
    }

    bool preview(bool update)
    {
        m_preview.mode = m_req.mode;
        m_preview.update = update;
        m_preview.sheetRows = int(m_rows.size());
        // A scores import reports how many of the year's evaluation rows already carry a level.
        if (m_req.mode == SanaadMode::Scores)
            return count(QStringLiteral("SELECT count(*) FROM TosifiScore WHERE TimeYear = ? AND "
                                        "(Val1 IS NOT NULL OR Val2 IS NOT NULL OR Val3 IS NOT NULL)"),
                         &m_preview.levelled, {m_req.yearCode});
        if (update)
            return true;  // its question names only the file's pupils, counted by planUpdate()
        // The replacing import counts what it will delete: every pupil, class, evaluation row,
        // described row and photo now in the file, classes by distinct year, code and grade.
        return count(QStringLiteral("SELECT count(*) FROM Students"), &m_preview.pupils) &&
               count(QStringLiteral(
                         "SELECT count(*) FROM (SELECT DISTINCT TimeYear, ClassCode, GradeId FROM ClassGroups)"),
                     &m_preview.classes) &&
               count(QStringLiteral("SELECT count(*) FROM TosifiScore"), &m_preview.evaluations) &&
               count(QStringLiteral("SELECT count(*) FROM TosifiScore WHERE trim(coalesce(Tosifi1, '') || "
                                    "coalesce(Tosifi2, '') || coalesce(Tosifi3, '')) <> ''"),
                     &m_preview.described) &&
               count(QStringLiteral("SELECT count(*) FROM Students WHERE length(studentphoto) > 0"), &m_preview.photos);
    }

    // Writes what planUpdate() found, pupils added and updated only; a
    // statement with nothing to do is not run, so that the same file again
    // reads the evaluation rows once, in planning.
    bool writeUpdate()
    {
        // The year is bound into every statement reading this year's rows. In the class subquery
        // below, ClassName stands bare beside max(rowid), and SQLite then takes it from the row
        // holding the maximum: the file's last row for that class.
        const QVariant year = m_req.yearCode;
        // A class takes the name of the file's last row for it.
        const QString fileClasses = QStringLiteral(
            "(SELECT ClassCode, GradeId, ClassName, max(rowid) AS last FROM temp.sanaadstage WHERE kind < 2 "
            "GROUP BY ClassCode, GradeId) AS c");
        // needed skips a statement with nothing to do; affected, where set, receives the
        // statement's changed-row count.
        struct Write {
            QString sql;
            QVariantList values;
            bool needed;
            int* affected;
        };
        int classes = 0, evaluations = 0;
        // When every file pupil is unchanged, no write runs at all.
        const bool writing = m_preview.toAdd + m_preview.toUpdate > 0;
        // Order matters: classes exist before the pupils' rows name them; rows of courses the new
        // grade lacks are deleted before the remaining rows take the new grade, since the delete
        // compares against the new grade's courses; sanaadhave is filled before the last insert
        // reads it. A pupil moved from grade 3 to 4 keeps the rows of courses grade 4 also has,
        // loses the rest, and the last insert adds grade 4's missing courses.
        const std::vector<Write> writes = {
            {QStringLiteral("UPDATE ClassGroups SET ClassName = c.ClassName FROM %1 WHERE ClassGroups.TimeYear = ? "
                            "AND ClassGroups.ClassCode IS c.ClassCode AND ClassGroups.GradeId IS c.GradeId AND "
                            "ClassGroups.ClassName IS NOT c.ClassName")
                 .arg(fileClasses),
             {year},
             writing,
             nullptr},
            {QStringLiteral("INSERT INTO ClassGroups (TimeYear, TimeDore, SchoolCode, ClassCode, ClassName, "
                            "TeacherCode, GradeId) SELECT ?, 1, ?, c.ClassCode, c.ClassName, NULL, c.GradeId FROM %1 "
                            "WHERE NOT EXISTS (SELECT 1 FROM ClassGroups AS g WHERE g.TimeYear = ? AND g.ClassCode IS "
                            "c.ClassCode AND g.GradeId IS c.GradeId) ORDER BY c.last")
                 .arg(fileClasses),
             {year, m_schoolCode, year},
             writing,
             &classes},
            {QStringLiteral("INSERT INTO Students (StudentCode, FirstName, LastName, NationalCode, FatherName, "
                            "IssuePlace, sex, status, BirthDate, studentphoto, BirthPlace) SELECT StudentCode, "
                            "FirstName, LastName, NationalCode, FatherName, IssuePlace, sex, status, BirthDate, NULL, "
                            "BirthPlace FROM temp.sanaadstage WHERE kind = 0 ORDER BY rowid"),
             {},
             m_preview.toAdd > 0,
             nullptr},
            {QStringLiteral("UPDATE Students SET FirstName = s.FirstName, LastName = s.LastName, NationalCode = "
                            "s.NationalCode, FatherName = s.FatherName, IssuePlace = s.IssuePlace, sex = s.sex, "
                            "status = s.status, BirthDate = s.BirthDate, BirthPlace = s.BirthPlace "
                            "FROM temp.sanaadstage AS s WHERE s.StudentCode = Students.StudentCode AND s.kind = 1 "
                            "AND s.details"),
             {},
             m_changedDetails > 0,
             nullptr},
            // A grade's courses differ from another's: the rows of the old
            // grade's courses go, as in the single-student editor; the rest
            // follow the pupil to the new class.
            {QStringLiteral("DELETE FROM TosifiScore WHERE rowid IN (SELECT t.rowid FROM TosifiScore AS t "
                            "JOIN temp.sanaadstage AS s ON s.StudentCode = t.StudentCode WHERE t.TimeYear = ? AND "
                            "s.kind < 2 AND s.regraded AND NOT EXISTS (SELECT 1 FROM temp.sanaadneed AS n "
                            "WHERE n.GradeId IS s.GradeId AND n.CourseCode = t.CourseCode))"),
             {year},
             m_regraded > 0,
             nullptr},
            {QStringLiteral("UPDATE TosifiScore SET GradeId = s.GradeId, ClassCode = s.ClassCode "
                            "FROM temp.sanaadstage AS s WHERE TosifiScore.TimeYear = ? AND TosifiScore.StudentCode = "
                            "s.StudentCode AND s.kind < 2 AND s.regraded"),
             {year},
             m_regraded > 0,
             nullptr},
            // Within the grade only the class changes, which leaves the
            // (year, grade) index as it is.
            {QStringLiteral("UPDATE TosifiScore SET ClassCode = s.ClassCode FROM temp.sanaadstage AS s "
                            "WHERE TosifiScore.TimeYear = ? AND TosifiScore.StudentCode = s.StudentCode AND "
                            "s.kind < 2 AND s.moved AND NOT s.regraded AND TosifiScore.ClassCode IS NOT s.ClassCode"),
             {year},
             m_movedInGrade > 0,
             nullptr},
            // The courses pupils with some rows already have.
            {QStringLiteral("INSERT OR IGNORE INTO temp.sanaadhave SELECT t.StudentCode, t.CourseCode "
                            "FROM TosifiScore AS t JOIN temp.sanaadstage AS s ON s.StudentCode = t.StudentCode "
                            "WHERE t.TimeYear = ? AND s.kind < 2 AND s.yearRows > 0 AND s.present < s.need"),
             {year},
             m_partial > 0,
             nullptr},
            // Rows only for the grade's courses the pupil has none of in this year.
            {QStringLiteral("INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, "
                            "CourseCode, StudentCode) SELECT ?, 1, ?, s.GradeId, s.ClassCode, n.CourseCode, "
                            "s.StudentCode FROM temp.sanaadstage AS s JOIN temp.sanaadneed AS n ON n.GradeId IS "
                            "s.GradeId WHERE s.kind < 2 AND (s.yearRows = 0 OR (s.present < s.need AND NOT EXISTS "
                            "(SELECT 1 FROM temp.sanaadhave AS h WHERE h.StudentCode = s.StudentCode AND "
                            "h.CourseCode = n.CourseCode))) ORDER BY s.rowid, n.ord"),
             {year, m_schoolCode},
             writing,
             &evaluations},
        };
        const int total = int(m_rows.size());
        int done = 0;
        for (const Write& w : writes) {
            ++done;
            // A skipped write still advances the progress count.
            if (!w.needed)
                continue;
            QSqlQuery q(db::database());
            if (const Result written = db::execBound(q, w.sql, w.values); !written) {
                m_error = QStringLiteral("ورود اطلاعات انجام نشد و هیچ اطلاعاتی تغییر نکرد.\n") + written.text();
                return false;
            }
            // Only the class insert and the evaluation insert keep their counts.
            if (w.affected)
                *w.affected = q.numRowsAffected();
            q.finish();
            // Progress moves by whole statements scaled to the sheet's rows: with 9 writes and 900
            // rows, the third write reports 300.
            if (!report(int(qlonglong(total) * done / qlonglong(writes.size()))))
                return false;
        }
        // pupils counts added pupils only, matching the summary's wording.
        m_result.added = m_result.pupils = m_preview.toAdd;
        m_result.updated = m_preview.toUpdate;
        m_result.unchanged = m_preview.unchanged;
        m_result.classes = classes;
        m_result.evaluations = evaluations;
        return report(total);
    }

    // The temporary tables of the updating import go however it ends.
    struct StageTables {
        bool used = false;
        // Failed drops are ignored; IF EXISTS covers tables not yet made when planning stopped
        // early.
        ~StageTables()
        {
            if (used)
                for (const char* t : {"sanaadstage", "sanaadneed", "sanaadhave"})
                    // A table left behind goes with the connection.
                    (void)db::exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(QLatin1String(t)));
        }
    };

    // A reference: the request must outlive the Importer, as it does in importWorkbook().
    const ImportRequest& m_req;
    // Refers to one of cellMap()'s static maps.
    const std::vector<MapColumn>& m_map;
    ImportPreview m_preview;
    // Update mode: pupils to add or update that need each kind of write.
    int m_changedDetails = 0;
    int m_regraded = 0;
    int m_movedInGrade = 0;
    int m_partial = 0;  // some of the grade's courses
    // Set by checkSchoolCode() and bound by the writers; null when the code converted to null.
    QVariant m_schoolCode;
    QStringList m_headings;  // of this mode's template, for messages
    // One pair per map column, both null for a column that is not stored.
    std::vector<std::pair<const db::TableDef*, const db::Column*>> m_targets;
    CheckedRows m_rows;
    QString m_rowError;  // the first row refused
    ImportResult m_result;
    QString m_error;           // why it stopped, with the engine's or reader's words
    bool m_cancelled = false;  // the user said no, or stopped the progress
    // Set only after the commit; run() reads it.
    bool m_done = false;
};

QString gradeCase(const QString& column)
{
    // Names grades 1 to 6 with db::gradeName(); any other grade gives NULL in the sheet's grade
    // column.
    QString sql = QStringLiteral("CASE %1").arg(column);
    for (int g = 1; g <= 6; ++g)
        sql += QStringLiteral(" WHEN %1 THEN '%2'").arg(g).arg(db::gradeName(g));
    return sql + QStringLiteral(" END");
}

}  // namespace

QString templateFileName(SanaadMode mode)
{
    return mode == SanaadMode::Students ? QStringLiteral("Moshakhasat.xls") : QStringLiteral("Nomarat.xls");
}

QString defaultTemplatePath(SanaadMode mode) { return QDir(db::dataFolder()).filePath(templateFileName(mode)); }

QStringList templateHeadings(SanaadMode mode)
{
    // Headings follow the cell map's order; checkHeadings() compares row 1 with the other mode's
    // list, and messages name columns by these.
    if (mode == SanaadMode::Students)
        return {QStringLiteral("کد_دانش آموز"),
                QStringLiteral("نام دانش آموز"),
                QStringLiteral("نام_خانوادگی"),
                QStringLiteral("کد_ملی"),
                QStringLiteral("نام پدر"),
                QStringLiteral("جنسیت 1 پسر 2 دختر"),
                QStringLiteral("محل_صدور"),
                QStringLiteral("تاریخ_تولد"),
                QStringLiteral("محل_تولد"),
                QStringLiteral("کد_کلاس"),
                QStringLiteral("نام_کلاس"),
                QStringLiteral("کد_پایه_حتما_عدد_وارد_شود"),
                QStringLiteral("وضعیتـقبولیـخرداد۱ـشهریورـ۲ـمردودـ۳")};
    return {QStringLiteral("کد پایه"),
            QStringLiteral("پایه"),
            QStringLiteral("کد کلاس"),
            QStringLiteral("کلاس"),
            QStringLiteral("کد دانش آموز"),
            QStringLiteral("نام"),
            QStringLiteral("نام خانوادگی"),
            QStringLiteral("کد درس"),
            QStringLiteral("درس"),
            QStringLiteral("نوبت اول باعدد وارد شود"),
            QStringLiteral("نوبت دوم با عدد وارد شود"),
            QStringLiteral("نوبت تابستان با عدد وارد شود")};
}

// Pupils appear only through their evaluation rows, so a pupil without any in TosifiScore is left
// out of the template; class names are joined by class code alone.
Result buildTemplate(SanaadMode mode, XlsSheet* sheet)
{
    // Distinct rows over the joins; the inner DISTINCTs give the same rows
    // without multiplying every evaluation row by the class's pupil count.
    const QString sql =
        mode == SanaadMode::Students
            ? QStringLiteral(
                  "SELECT DISTINCT s.StudentCode, s.FirstName, s.LastName, s.NationalCode, s.FatherName, s.sex, "
                  "s.IssuePlace, s.BirthDate, s.BirthPlace, t.ClassCode, c.ClassName, t.GradeId, s.status "
                  "FROM Students s "
                  "JOIN (SELECT DISTINCT StudentCode, ClassCode, GradeId FROM TosifiScore) t ON t.StudentCode = "
                  "s.StudentCode "
                  "JOIN (SELECT DISTINCT ClassCode, ClassName FROM ClassGroups) c ON c.ClassCode = t.ClassCode "
                  "ORDER BY t.GradeId, t.ClassCode, s.StudentCode")
            : QStringLiteral(
                  "SELECT DISTINCT t.GradeId, %1, t.ClassCode, c.ClassName, t.StudentCode, s.FirstName, "
                  "s.LastName, t.CourseCode, k.CourseName, t.Val1, t.Val2, t.Val3 "
                  "FROM TosifiScore t "
                  "JOIN (SELECT DISTINCT StudentCode, FirstName, LastName FROM Students) s ON s.StudentCode = "
                  "t.StudentCode "
                  "JOIN (SELECT DISTINCT ClassCode, ClassName FROM ClassGroups) c ON c.ClassCode = t.ClassCode "
                  "JOIN Courses k ON k.CourseCode = t.CourseCode "
                  "ORDER BY t.GradeId, t.ClassCode, t.StudentCode, t.CourseCode")
                  .arg(gradeCase(QStringLiteral("t.GradeId")));
    *sheet = XlsSheet();
    sheet->headings = templateHeadings(mode);
    QSqlQuery q(db::database());
    q.setForwardOnly(true);
    if (!q.exec(sql))
        return Result::failure(QStringLiteral("اطلاعات قالب خوانده نشد."), db::describeError(q.lastError()));
    const int cols = q.record().count();
    while (q.next()) {
        QVariantList row;
        row.reserve(cols);
        for (int c = 0; c < cols; ++c)
            row << q.value(c);
        sheet->rows.push_back(std::move(row));
        // Reading stops one row past what sheet rows 2 to kImportLastRow can hold, so a too-long
        // template is known without reading every row.
        if (int(sheet->rows.size()) > kImportLastRow - 1)
            break;
    }
    // A template the import could not read whole is refused rather than written cut.
    if (int(sheet->rows.size()) > kImportLastRow - 1)
        return Result::failure(
            QStringLiteral(
                "قالب بیش از %1 ردیف دارد، ولی ورود اطلاعات فقط ردیف‌های 2 تا %2 را می‌خواند؛ قالب ساخته نشد.")
                .arg(kImportLastRow - 1)
                .arg(kImportLastRow));
    return Result();
}

Result writeTemplate(SanaadMode mode, const QString& path, int* rows)
{
    XlsSheet sheet;
    Result r = buildTemplate(mode, &sheet);
    if (r)
        r = saveXls(path, sheet);
    // rows gets 0 when building or saving failed.
    if (rows)
        *rows = r ? int(sheet.rows.size()) : 0;
    return r;
}

// The Importer lives only for this call, so the request it refers to outlives it.
ImportResult importWorkbook(const ImportRequest& request) { return Importer(request).run(); }

QString ImportPreview::text() const
{
    // Latin digits, as every message of the core: the windows show them as
    // Persian digits, the command-line tool keeps them for scripts.
    auto n = [](int v) { return QString::number(v); };
    // Three questions: levels replaced for a scores import, pupils added, updated and unchanged
    // for an update, and what is deleted for a replacing import.
    if (mode == SanaadMode::Scores)
        return QStringLiteral(
                   "نمره‌های سه نوبت در ردیف‌های ارزشیابی که در پرونده آمده‌اند با %1 ردیف پرونده جایگزین می‌شوند؛ اکنون %2 ردیف ارزشیابی این سال نمره دارند. توصیف‌ها و عکس‌ها می‌مانند")
            .arg(n(sheetRows), n(levelled));
    if (update)
        return QStringLiteral(
                   "از %1 دانش‌آموز پرونده، %2 دانش‌آموز افزوده و %3 دانش‌آموز به‌روز می‌شوند و %4 دانش‌آموز بی‌تغییر می‌مانند؛ دانش‌آموزان دیگر و عکس‌ها، نمره‌ها و توصیف‌ها نگه داشته می‌شوند")
            .arg(n(filePupils), n(toAdd), n(toUpdate), n(unchanged));
    return QStringLiteral(
               "%1 دانش‌آموز، %2 کلاس، %3 ردیف نمره با %4 توصیف و %5 عکس حذف و با %6 دانش‌آموز پرونده جایگزین می‌شوند")
        .arg(n(pupils), n(classes), n(evaluations), n(described), n(photos), n(sheetRows));
}

QString importSummary(SanaadMode mode, const ImportResult& r)
{
    if (r.result.wasStopped())
        return QStringLiteral("ورود اطلاعات لغو شد؛ چیزی تغییر نکرد.");
    if (!r.ok())
        return r.result.text();
    // A successful updating import has at least one file pupil, each counted as added, updated or
    // unchanged, so it always takes this form.
    if (mode == SanaadMode::Students && (r.added || r.updated || r.unchanged))
        return QStringLiteral(
                   "از %1 ردیف پرونده %2 دانش آموز افزوده شد، %3 دانش آموز به‌روز شد و %4 دانش آموز بی‌تغییر ماند؛ %5 کلاس و %6 ردیف ارزشیابی تازه.")
            .arg(r.sheetRows)
            .arg(r.added)
            .arg(r.updated)
            .arg(r.unchanged)
            .arg(r.classes)
            .arg(r.evaluations);
    if (mode == SanaadMode::Students)
        return QStringLiteral("اطلاعات %1 ردیف از فایل وارد شد: %2 دانش آموز، %3 کلاس و %4 ردیف ارزشیابی.")
            .arg(r.sheetRows)
            .arg(r.pupils)
            .arg(r.classes)
            .arg(r.evaluations);
    return QStringLiteral(
               "نمرات %1 ردیف از فایل خوانده شد و %2 ردیف ارزشیابی به‌روز شد.")
        .arg(r.sheetRows)
        .arg(r.evaluations);
}

}  // namespace exchange
