#include "core/appcore/profile.h"

#include "core/db/database.h"
#include "core/db/schema.h"

#include <QSqlQuery>
#include <QVariant>
#include <QVector>

namespace {

struct Field {
    const char* name;
    const char* table;
    const char* label;  // as the user knows the box
    QString SchoolProfile::*member;
};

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

QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

}  // namespace

QStringList SchoolProfile::fieldNames()
{
    QStringList names;
    for (const Field& f : kFields)
        names << QString::fromLatin1(f.name);
    return names;
}

QString SchoolProfile::value(const QString& name) const
{
    for (const Field& f : kFields)
        if (name == QLatin1String(f.name))
            return this->*f.member;
    return QString();
}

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
    SchoolProfile p;
    QSqlQuery q(db::database());
    for (const auto& r : reads) {
        if (!q.exec(QString::fromLatin1(r.sql)))
            return Result::failure(QStringLiteral("مشخصات مدرسه خوانده نشد."), db::describeError(q.lastError()));
        if (q.next())
            for (int i = 0; i < r.members.size(); ++i)
                p.*r.members.at(i) = text(q.value(i));
    }
    *out = p;
    return Result();
}

bool operator==(const SchoolProfile& a, const SchoolProfile& b)
{
    for (const QString& n : SchoolProfile::fieldNames())
        if (a.value(n) != b.value(n))
            return false;
    return true;
}

namespace {

Result writeProfile(const SchoolProfile& p, const SchoolProfile* shown, bool* changed)
{
    QHash<QString, QVariant> v;
    for (const Field& f : kFields) {
        QVariant value;
        const Result fits =
            db::convertText(QString::fromLatin1(f.table), QString::fromLatin1(f.name), p.*f.member, &value);
        if (!fits)
            return Result::failure(
                QStringLiteral("«%1»: %2\nهیچ تغییری ذخیره نشد.").arg(QString::fromUtf8(f.label), fits.message()));
        v.insert(QString::fromLatin1(f.name), value);
    }
    struct Update {
        const char* sql;
        QStringList names;
    };
    const Update updates[] = {
        {"UPDATE Ostans SET OstanCode = ?, OstanName = ?", {"OstanCode", "OstanName"}},
        {"UPDATE Regions SET RegionCode = ?, RegionName = ?, OstanCode = ?", {"RegionCode", "RegionName", "OstanCode"}},
        {"UPDATE Schools SET SchoolCode = ?, SchoolName = ?, RegionCode = ?, schoolmodel = ?, placetype = ?, "
         "schooltype = ?",
         {"SchoolCode", "SchoolName", "RegionCode", "schoolmodel", "placetype", "schooltype"}},
        {"UPDATE schoolmanager SET modirname = ?, mejraee = ?", {"modirname", "mejraee"}},
    };
    db::Transaction tr;
    // Read inside the transaction so nothing can slip in between.
    if (shown) {
        SchoolProfile stored;
        if (const Result read = loadProfile(&stored); !read)
            return Result::failure(QStringLiteral("ذخیره مشخصات مدرسه انجام نشد؛ هیچ تغییری ذخیره نشد."),
                                   read.detail());
        if (stored != *shown) {
            *changed = true;
            return Result::failure(
                QStringLiteral("مشخصات مدرسه پس از نمایش در این پنجره در جای دیگری تغییر کرده است؛ چیزی ذخیره نشد."));
        }
    }
    for (const Update& u : updates) {
        QSqlQuery q(db::database());
        q.prepare(QString::fromLatin1(u.sql));
        for (const QString& n : u.names)
            q.addBindValue(v.value(n));
        if (!q.exec())
            return Result::failure(QStringLiteral("ذخیره مشخصات مدرسه انجام نشد؛ هیچ تغییری ذخیره نشد."),
                                   db::describeError(q.lastError()));
    }
    return tr.commit().under(QStringLiteral("ذخیره مشخصات مدرسه انجام نشد؛ هیچ تغییری ذخیره نشد."));
}

}  // namespace

Result saveProfile(const SchoolProfile& p) { return writeProfile(p, nullptr, nullptr); }

Result saveProfileIfUnchanged(const SchoolProfile& p, const SchoolProfile& shown, bool* changed)
{
    *changed = false;
    return writeProfile(p, &shown, changed);
}
