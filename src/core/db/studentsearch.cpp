#include "core/db/studentsearch.h"

#include "core/db/database.h"

#include <QSqlQuery>
#include <QStringList>
#include <vector>

namespace db {

namespace {

// One folding rule: `from` becomes `to`, or is dropped when `to` is 0.
struct FoldRule {
    char16_t from;
    char16_t to;
};

const std::vector<FoldRule>& foldRules()
{
    static const std::vector<FoldRule> rules = [] {
        std::vector<FoldRule> r;
        for (char16_t d = 0; d < 10; ++d) {
            r.push_back({char16_t(0x06F0 + d), char16_t(u'0' + d)});  // Persian digits
            r.push_back({char16_t(0x0660 + d), char16_t(u'0' + d)});  // Arabic-Indic digits
        }
        r.push_back({0x064A, 0x06CC});                               // Arabic yeh
        r.push_back({0x0649, 0x06CC});                               // alef maksura
        r.push_back({0x0643, 0x06A9});                               // Arabic kaf
        for (char16_t c : {0x200C, 0x200D, 0x200E, 0x200F, 0x0640})  // joiners, direction marks, tatweel
            r.push_back({c, 0});
        for (char16_t c = 0x064B; c <= 0x0652; ++c)  // vowel signs
            r.push_back({c, 0});
        return r;
    }();
    return rules;
}

constexpr char16_t kSeparator = 0x1F;

QString sqlChar(char16_t c) { return QStringLiteral("char(%1)").arg(int(c)); }

// replace() calls nested around `expr`, for rules [from, to).
QString replaced(QString expr, std::size_t from, std::size_t to)
{
    const std::vector<FoldRule>& rules = foldRules();
    for (std::size_t i = from; i < to && i < rules.size(); ++i)
        expr = QStringLiteral("replace(%1, %2, %3)")
                   .arg(expr, sqlChar(rules[i].from), rules[i].to ? sqlChar(rules[i].to) : QStringLiteral("''"));
    return expr;
}

// `Folded` of a Students row.
QString foldedSql()
{
    return QStringLiteral(
               "coalesce(StudentCode, '') || char(31) || "
               "CASE WHEN NationalCode IS NULL THEN '' ELSE printf('%010d', NationalCode) END || char(31) || ") +
           foldSql(QStringLiteral(
               "coalesce(FirstName, '') || char(31) || coalesce(LastName, '') || char(31) || coalesce(FatherName, '')"));
}

const QString kColumns = QStringLiteral("StudentCode, NationalCode, FirstName, LastName, FatherName, status");

// Trigrams of the folded text, compared as stored (it is folded already),
// find a word of three letters or more without reading every pupil.
const QString kTableSql = QStringLiteral(
    "CREATE VIRTUAL TABLE StudentSearch USING fts5(Folded, StudentCode UNINDEXED, NationalCode UNINDEXED, "
    "FirstName UNINDEXED, LastName UNINDEXED, FatherName UNINDEXED, status UNINDEXED, "
    "tokenize = 'trigram case_sensitive 1')");

// Each pupil's row of the index, written once here for the triggers and the
// first filling.
const QString& viewSql()
{
    static const QString sql =
        QStringLiteral("CREATE VIEW StudentSearchSource AS SELECT rowid AS Id, %1 AS Folded, %2 FROM Students")
            .arg(foldedSql(), kColumns);
    return sql;
}

QString insertSql(const QString& which)
{
    return QStringLiteral("INSERT INTO StudentSearch (rowid, Folded, %1) SELECT Id, Folded, %1 FROM "
                          "StudentSearchSource%2")
        .arg(kColumns, which);
}

struct Trigger {
    QString name;
    QString sql;
};

const std::vector<Trigger>& triggers()
{
    static const std::vector<Trigger> t = {
        {QStringLiteral("StudentSearch_insert"),
         QStringLiteral("CREATE TRIGGER StudentSearch_insert AFTER INSERT ON Students BEGIN %1; END")
             .arg(insertSql(QStringLiteral(" WHERE Id = new.rowid")))},
        {QStringLiteral("StudentSearch_update"),
         QStringLiteral("CREATE TRIGGER StudentSearch_update AFTER UPDATE OF %1 ON Students BEGIN "
                        "DELETE FROM StudentSearch WHERE rowid = old.rowid; %2; END")
             .arg(kColumns, insertSql(QStringLiteral(" WHERE Id = new.rowid")))},
        {QStringLiteral("StudentSearch_delete"),
         QStringLiteral("CREATE TRIGGER StudentSearch_delete AFTER DELETE ON Students BEGIN "
                        "DELETE FROM StudentSearch WHERE rowid = old.rowid; END")},
    };
    return t;
}

}  // namespace

QString foldForSearch(const QString& text)
{
    QString r;
    r.reserve(text.size());
    const std::vector<FoldRule>& rules = foldRules();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z') {
            r += QChar(u + (u'a' - u'A'));
            continue;
        }
        char16_t to = u;
        if (u >= 0x0640)
            for (const FoldRule& rule : rules)
                if (rule.from == u) {
                    to = rule.to;
                    break;
                }
        if (to)
            r += QChar(to);
    }
    return r;
}

QString foldSql(const QString& expr)
{
    // The engine's parser takes about thirty nested calls: the replace()
    // calls are nested a dozen deep in each of a few subqueries. lower()
    // changes A–Z only, as foldForSearch() does.
    const std::size_t n = foldRules().size(), step = 13;
    QString folded = QStringLiteral("SELECT %1 AS y").arg(replaced(QStringLiteral("lower(x)"), 0, step));
    for (std::size_t from = step; from < n; from += step)
        folded =
            QStringLiteral("SELECT %1 AS y FROM (%2)").arg(replaced(QStringLiteral("y"), from, from + step), folded);
    // Most names hold nothing to fold and skip the calls.
    QStringList chars;
    for (const FoldRule& rule : foldRules())
        chars << QString::number(int(rule.from));
    return QStringLiteral("(SELECT replace(CASE WHEN x GLOB '*[A-Z' || char(%1) || ']*' THEN (%2) ELSE x END, ' ', '') "
                          "FROM (SELECT %3 AS x))")
        .arg(chars.join(QStringLiteral(", ")), folded, expr);
}

bool studentSearchCurrent()
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE name IN ('StudentSearch', "
                               "'StudentSearchSource') OR type = 'trigger' AND name LIKE 'StudentSearch%'")))
        return false;
    int same = 0;
    while (q.next()) {
        const QString name = q.value(0).toString(), sql = q.value(1).toString();
        same += name == QLatin1String("StudentSearch") && sql == kTableSql;
        same += name == QLatin1String("StudentSearchSource") && sql == viewSql();
        for (const Trigger& t : triggers())
            same += name == t.name && sql == t.sql;
    }
    if (same != int(triggers().size()) + 2)
        return false;
    // The index's table of sizes holds one small row per pupil: counted
    // from far fewer pages than the pupils' own rows.
    return q.exec(QStringLiteral(
               "SELECT (SELECT count(*) FROM Students) = (SELECT count(*) FROM StudentSearch_docsize)")) &&
           q.next() && q.value(0).toBool();
}

Result rebuildStudentSearch()
{
    Transaction t(true);
    if (!t.ok())
        return Result::failure(QStringLiteral("پایگاه داده کار را آغاز نکرد."));
    QStringList steps;
    for (const Trigger& tr : triggers())
        steps << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(tr.name);
    steps << QStringLiteral("DROP VIEW IF EXISTS StudentSearchSource")
          << QStringLiteral("DROP TABLE IF EXISTS StudentSearch") << kTableSql << viewSql() << insertSql(QString());
    for (const Trigger& tr : triggers())
        steps << tr.sql;
    for (const QString& sql : steps)
        if (const Result done = exec(sql); !done)
            return done.under(QStringLiteral("فهرست جستجوی دانش آموزان ساخته نشد."));
    return t.commit();
}

}  // namespace db
