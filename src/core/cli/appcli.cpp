#include "core/appcore/profile.h"
#include "core/cli/cli.h"
#include "core/db/backup.h"
#include "core/db/codes.h"
#include "core/db/database.h"

#include <QFileInfo>

namespace cli {

namespace {

int cmdInit(CliContext& c)
{
    if (!c.args.isEmpty())
        return c.usage(QStringLiteral("init"));
    // The steps may change an existing file's tables: keep a copy first.
    // A damaged file gets no copy: the start refuses it anyway.
    if (const db::FileCheck found = db::checkDatabaseFile(c.dbPath, false); found.state != db::FileState::Missing) {
        if (found.state != db::FileState::Healthy)
            return c.fail(found.why);
        if (const Result opened = db::openDatabase(c.dbPath); !opened)
            return c.fail(opened);
        if (const Result kept = db::makeBackup(db::BackupAction::Init); !kept)
            return c.fail(kept);
    }
    const db::InitResult r = db::initDatabase(c.dbPath);
    for (const QString& line : r.done)
        c.out << line << Qt::endl;
    if (!r.ok())
        return c.fail(r.result);
    return 0;
}

int cmdProfile(CliContext& c)
{
    const QString sub = c.args.isEmpty() ? QString() : c.args.takeFirst();
    if (sub == QLatin1String("show") && c.args.isEmpty()) {
        if (!c.openDbToRead())
            return 1;
        appcore::SchoolProfile p;
        if (const Result read = appcore::loadProfile(&p); !read)
            return c.fail(read);
        // Stored control characters reach the terminal escaped.
        for (const QString& n : appcore::SchoolProfile::fieldNames())
            c.out << n << '=' << db::escapeControls(p.value(n)) << Qt::endl;
        return 0;
    }
    if (sub == QLatin1String("set") && !c.args.isEmpty()) {
        QList<QPair<QString, QString>> fields;
        for (const QString& a : c.args) {
            const int eq = a.indexOf(QLatin1Char('='));
            if (eq <= 0 || !appcore::SchoolProfile::fieldNames().contains(a.left(eq)))
                return c.usage(QStringLiteral("profile set Name=value ...  (names: %1)")
                                   .arg(appcore::SchoolProfile::fieldNames().join(QLatin1Char(' '))));
            fields.append({a.left(eq), a.mid(eq + 1)});
        }
        if (!c.openDb())
            return 1;
        // Only the named fields change, read and written in one transaction.
        const Result saved = appcore::saveProfileFields(fields);
        if (!saved)
            return c.fail(saved);
        return 0;
    }
    return c.usage(QStringLiteral("profile show | profile set Name=value ..."));
}

int cmdBackups(CliContext& c)
{
    if (!c.args.isEmpty())
        return c.usage(QStringLiteral("backups"));
    // The database itself is never opened: the list is what a damaged file needs.
    db::removeLeftovers(c.dbPath);
    for (const db::BackupInfo& b : db::listBackups(c.dbPath))
        c.out << b.name << '\t' << b.when << '\t' << b.action << '\t' << b.size << '\t' << db::backupPupilCount(b.path)
              << Qt::endl;
    return 0;
}

int cmdRestore(CliContext& c)
{
    if (c.args.size() != 1)
        return c.usage(QStringLiteral("restore NAME"));
    // Not opened as a database first: a damaged, empty or foreign file is
    // what a restore is for.
    db::removeLeftovers(c.dbPath);
    QString aside;
    if (const Result restored = db::restoreBackupToFile(c.dbPath, c.args.first(), &aside); !restored)
        return c.fail(restored);
    c.out << QStringLiteral("نسخه پشتیبان «%1» بازگردانده شد.").arg(c.args.first()) << Qt::endl;
    if (!aside.isEmpty())
        c.out << QStringLiteral(
                     "پرونده آسیب‌دیده با نام «%1» کنار آن نگه داشته شد.")
                     .arg(aside)
              << Qt::endl;
    return 0;
}

}  // namespace

void registerAppCommands(std::vector<CliCommand>& cmds)
{
    cmds.push_back({QStringLiteral("init"), QStringLiteral("init"), cmdInit});
    cmds.push_back({QStringLiteral("backups"), QStringLiteral("backups"), cmdBackups});
    cmds.push_back({QStringLiteral("restore"), QStringLiteral("restore NAME"), cmdRestore});
    cmds.push_back(
        {QStringLiteral("profile"), QStringLiteral("profile show | profile set Name=value ..."), cmdProfile});
}

}  // namespace cli
