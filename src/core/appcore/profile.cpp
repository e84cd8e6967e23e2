/*
 * Reads and writes the school profile: eleven text fields over the Ostans, Regions, Schools and
 * schoolmanager tables. kFields maps each field to its table, label and SchoolProfile member, and
 * drives lookup, checking and equality. loadProfile reads the first row of each table. Every save
 * goes through writeProfile, which runs inside one write transaction. It reads the stored profile
 * and asks a caller's decision what to write. It then checks each value against its column and
 * updates all four tables. The three save functions differ only in that decision: overwrite, merge
 * with clash detection, or change named fields.
 */
#include "core/appcore/profile.h"

#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/db/schema.h"

#include <QSqlQuery>
#include <QVariant>
#include <QVector>
#include <functional>

namespace appcore {

namespace {

// A profile field: its column name, the table holding it, the label used in messages and the
// SchoolProfile member that holds it.
struct Field {
    const char* name;
    const char* table;
    const char* label;  // as the user knows the box
    QString SchoolProfile::*member;
};

// This order is the order of fieldNames, and so of every loop over names below, such as the clash
// list.
const Field kFields[] = {
    {"OstanCode", "Ostans", "کد استان", &SchoolProfile::OstanCode},
    {"OstanName", "Ostans", "نام استان", &SchoolProfile::OstanName},
    {"RegionCode", "Regions", "کد منطقه", &SchoolProfile::RegionCode},
    {"RegionName", "Regions", "نام منطقه", &SchoolProfile::RegionName},
    {"SchoolCode", "Schools", "کد آموزشگاه", &SchoolProfile::SchoolCode},
    {"SchoolName", "Schools", "نام مدرسه", &SchoolProfile::SchoolName},
    {"modirname", "schoolmanager", "مدیر مدرسه", &SchoolProfile::modirname},
    {"mejraee", "schoolmanager", "معاون اجرایی", &SchoolProfile::mejraee},
    {"schoolmodel", "Schools", "مدل مدرسه", &SchoolProfile::schoolmodel},
    {"placetype", "Schools", "محل مدرسه", &SchoolProfile::placetype},
    {"schooltype", "Schools", "نوع مدرسه", &SchoolProfile::schooltype},
};

// A NULL column reads as an empty string.
QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

}  // namespace

QStringList SchoolProfile::fieldNames()
{
    QStringList names;
    for (const Field& f : kFields)
        names << QString::fromLatin1(f.name);
    return names;
}

// An unknown name gives an empty string, the same as an empty field.
QString SchoolProfile::value(const QString& name) const
{
    for (const Field& f : kFields)
        if (name == QLatin1String(f.name))
            return this->*f.member;
    return QString();
}

// An unknown name returns false and leaves the profile unchanged.
bool SchoolProfile::setValue(const QString& name, const QString& v)
{
    for (const Field& f : kFields)
        if (name == QLatin1String(f.name)) {
            this->*f.member = v;
            return true;
        }
    return false;
}

Result loadProfile(SchoolProfile* out)
{
    // Each query reads one row; its columns go, in order, to the listed members.
    const struct {
        const char* sql;
        QVector<QString SchoolProfile::*> members;
    } reads[] = {
        {"SELECT OstanCode, OstanName FROM Ostans LIMIT 1", {&SchoolProfile::OstanCode, &SchoolProfile::OstanName}},
        {"SELECT RegionCode, RegionName FROM Regions LIMIT 1",
         {&SchoolProfile::RegionCode, &SchoolProfile::RegionName}},
        {"SELECT SchoolCode, SchoolName, schoolmodel, placetype, schooltype FROM Schools LIMIT 1",
         {&SchoolProfile::SchoolCode, &SchoolProfile::SchoolName, &SchoolProfile::schoolmodel,
          &SchoolProfile::placetype, &SchoolProfile::schooltype}},
        {"SELECT modirname, mejraee FROM schoolmanager LIMIT 1", {&SchoolProfile::modirname, &SchoolProfile::mejraee}},
    };
    // Filled in a local copy so out stays untouched when a query fails.
    SchoolProfile p;
    QSqlQuery q(db::database());
    for (const auto& r : reads) {
        if (!q.exec(QString::fromLatin1(r.sql)))
            return Result::failure(QStringLiteral("مشخصات مدرسه خوانده نشد."), db::describeError(q.lastError()));
        // An empty table leaves its members empty and is not an error.
        if (q.next())
            for (int i = 0; i < r.members.size(); ++i)
                p.*r.members.at(i) = text(q.value(i));
    }
    *out = p;
    return Result();
}

// Compares through value, so every field in kFields takes part.
bool operator==(const SchoolProfile& a, const SchoolProfile& b)
{
    for (const QString& n : SchoolProfile::fieldNames())
        if (a.value(n) != b.value(n))
            return false;
    return true;
}

namespace {

const QString kNotSaved = QStringLiteral("ذخیره مشخصات مدرسه انجام نشد؛ هیچ تغییری ذخیره نشد.");

// Which profile is written, decided once the stored one has been read inside
// the transaction; a failure writes nothing.
using Decide = std::function<Result(const SchoolProfile& stored, SchoolProfile* toWrite)>;

// Every value must fit its column; a value that differs from `base` (one
// being entered, not one already stored) must hold no control character.
Result checkedValues(const SchoolProfile& p, const SchoolProfile& base, QHash<QString, QVariant>* v)
{
    for (const Field& f : kFields) {
        const QString typed = p.*f.member;
        // A value equal to base is let through even with a control character, so one already
        // stored can be saved back unchanged.
        if (const QString code = db::refusedControlIn(typed); !code.isEmpty() && typed != base.*f.member)
            return Result::failure(QStringLiteral("«%1»: %2\nهیچ تغییری ذخیره نشد.")
                                       .arg(QString::fromUtf8(f.label), db::refusedControlText(code)));
        QVariant value;
        // Each text is converted to its column's type; writeProfile binds the converted values by
        // field name.
        const Result fits = db::convertTyped(QString::fromLatin1(f.table), QString::fromLatin1(f.name),
                                             QString::fromUtf8(f.label), typed, &value);
        if (!fits)
            return Result::failure(fits.message() + QStringLiteral("\nهیچ تغییری ذخیره نشد."));
        v->insert(QString::fromLatin1(f.name), value);
    }
    return Result();
}

Result writeProfile(const Decide& decide)
{
    struct Update {
        const char* sql;
        QStringList names;
    };
    // The updates have no WHERE clause, so they set every row. Regions also takes OstanCode and
    // Schools takes RegionCode, so those fields are written to two tables.
    const Update updates[] = {
        {"UPDATE Ostans SET OstanCode = ?, OstanName = ?", {"OstanCode", "OstanName"}},
        {"UPDATE Regions SET RegionCode = ?, RegionName = ?, OstanCode = ?", {"RegionCode", "RegionName", "OstanCode"}},
        {"UPDATE Schools SET SchoolCode = ?, SchoolName = ?, RegionCode = ?, schoolmodel = ?, placetype = ?, "
         "schooltype = ?",
         {"SchoolCode", "SchoolName", "RegionCode", "schoolmodel", "placetype", "schooltype"}},
        {"UPDATE schoolmanager SET modirname = ?, mejraee = ?", {"modirname", "mejraee"}},
    };
    // Read and written under one write lock: two saves at once never both
    // read the old profile and one of them lost.
    db::Transaction tr(true);
    // Each early return below happens before the commit.
    if (!tr.ok())
        return Result::failure(kNotSaved, db::describeError(db::database().lastError()));
    SchoolProfile stored, p;
    if (const Result read = loadProfile(&stored); !read)
        return Result::failure(kNotSaved, read.detail());
    // A failure from the decision is returned as it is, without kNotSaved.
    if (const Result decided = decide(stored, &p); !decided)
        return decided;
    QHash<QString, QVariant> v;
    // Checked against the stored profile, so a control character already stored passes but a new
    // one is refused.
    if (const Result checked = checkedValues(p, stored, &v); !checked)
        return checked;
    for (const Update& u : updates) {
        QSqlQuery q(db::database());
        q.prepare(QString::fromLatin1(u.sql));
        // Values are bound in the order of the placeholders.
        for (const QString& n : u.names)
            q.addBindValue(v.value(n));
        if (!q.exec())
            return Result::failure(kNotSaved, db::describeError(q.lastError()));
    }
    return tr.commit().under(kNotSaved);
}

// An unknown name is shown as it is.
QString labelOf(const QString& name)
{
    for (const Field& f : kFields)
        if (name == QLatin1String(f.name))
            return QString::fromUtf8(f.label);
    return name;
}

}  // namespace

// Three-way merge: a field changed in the window (mine differs from shown) takes mine, and every
// other field keeps stored. E.g. shown A, mine A, stored C gives C; shown A, mine B, stored C
// gives B.
SchoolProfile mergedProfile(const SchoolProfile& mine, const SchoolProfile& shown, const SchoolProfile& stored)
{
    SchoolProfile out = stored;
    for (const QString& n : SchoolProfile::fieldNames())
        if (mine.value(n) != shown.value(n))
            out.setValue(n, mine.value(n));
    return out;
}

// Overwrites whatever is stored now with p.
Result saveProfile(const SchoolProfile& p)
{
    return writeProfile([&](const SchoolProfile&, SchoolProfile* out) {
        *out = p;
        return Result();
    });
}

Result saveProfileIfUnchanged(const SchoolProfile& p, const SchoolProfile& shown, bool* changed)
{
    *changed = false;
    // Checked before the stored profile is read, so a refused value is named as such.
    QHash<QString, QVariant> unused;
    // Checked against shown, so a value left unchanged in the window passes even if it holds a
    // control character.
    if (const Result checked = checkedValues(p, shown, &unused); !checked)
        return checked;
    return writeProfile([&](const SchoolProfile& stored, SchoolProfile* out) {
        QStringList clashes;
        for (const QString& n : SchoolProfile::fieldNames()) {
            const QString mine = p.value(n), base = shown.value(n), theirs = stored.value(n);
            // A clash needs both sides to have changed the field to different values. E.g. shown
            // A, mine B, stored C clashes; stored B or A does not.
            if (mine != base && theirs != base && theirs != mine)
                clashes << QStringLiteral("«%1»: اکنون «%2» (در این پنجره: «%3»)")
                               .arg(labelOf(n), db::shownValue(theirs), db::shownValue(mine));
        }
        // changed tells the caller the refusal came from another edit, not from a bad value.
        if (!clashes.isEmpty()) {
            *changed = true;
            return Result::failure(
                QStringLiteral(
                    "این خانه‌های مشخصات مدرسه پس از نمایش در این پنجره در جای دیگری تغییر کرده است؛ چیزی ذخیره نشد:\n") +
                clashes.join(QLatin1Char('\n')));
        }
        *out = mergedProfile(p, shown, stored);
        return Result();
    });
}

Result saveProfileFields(const QList<QPair<QString, QString>>& fields)
{
    // Names are checked before the transaction, so one unknown name saves none of the fields.
    for (const auto& f : fields)
        if (!SchoolProfile::fieldNames().contains(f.first))
            return Result::failure(
                QStringLiteral("«%1» نام یکی از خانه‌های مشخصات مدرسه نیست.")
                    .arg(f.first));
    return writeProfile([&](const SchoolProfile& stored, SchoolProfile* out) {
        *out = stored;
        // A name listed twice ends with its last value.
        for (const auto& f : fields)
            out->setValue(f.first, f.second);
        return Result();
    });
}

}  // namespace appcore
