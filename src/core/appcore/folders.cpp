/*
 * Returns Documents, created if needed, or the home folder when Documents is unnamed or cannot be
 * made.
 */
#include "core/appcore/folders.h"

#include <QDir>
#include <QStandardPaths>

namespace appcore {

QString outputFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir().mkpath(documents))
        return documents;
    return QDir::homePath();
}

}  // namespace appcore
