#pragma once
#include "core/common/result.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace appcore {

// The school profile held in Ostans, Regions, Schools and schoolmanager
// (one row each).
struct SchoolProfile {
    QString OstanCode, OstanName, RegionCode, RegionName, SchoolCode, SchoolName;
    QString modirname, mejraee;
    QString schoolmodel, placetype, schooltype;

    static QStringList fieldNames();  // OstanCode … schooltype, in display order
    QString value(const QString& name) const;
    bool setValue(const QString& name, const QString& v);  // false for an unknown name
};

// First row of each profile table; missing rows leave fields empty. A table
// that cannot be read fails the whole read (*out is then left alone), so a
// broken profile is never shown as an empty one.
Result loadProfile(SchoolProfile* out);

// Writes the profile as one action: every value is checked first (codes
// must be whole numbers, texts within their widths) and either all four
// tables are updated or none. A failure names the field or carries the
// engine's words.
Result saveProfile(const SchoolProfile& p);

// The same, field by field against `shown`, what the window showed before
// the user began typing, read and written in one transaction: a field the
// user left alone keeps what is stored (another program may have changed
// it); a field the user changed is written unless another program changed
// it too, to something else. Then nothing is written, *changed is set and
// the failure names those fields with their stored values.
Result saveProfileIfUnchanged(const SchoolProfile& p, const SchoolProfile& shown, bool* changed);

// Writes only the named fields (name → value), the others as stored, in one
// transaction (the command line's "profile set").
Result saveProfileFields(const QList<QPair<QString, QString>>& fields);

// `stored` with the fields in which `mine` differs from `shown`.
SchoolProfile mergedProfile(const SchoolProfile& mine, const SchoolProfile& shown, const SchoolProfile& stored);

bool operator==(const SchoolProfile& a, const SchoolProfile& b);
inline bool operator!=(const SchoolProfile& a, const SchoolProfile& b) { return !(a == b); }

}  // namespace appcore
