#include "core/appcore/startup.h"

#include "core/db/database.h"

StartedDatabase startDatabase(const QString& path)
{
    StartedDatabase started;
    started.path = path.isEmpty() ? db::defaultDatabasePath() : path;
    const db::InitResult r = db::initDatabase(started.path);
    if (!r.ok)
        started.state = r.error;
    return started;
}
