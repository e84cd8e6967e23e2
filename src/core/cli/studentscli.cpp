#include "core/cli/cli.h"
#include "core/db/codes.h"
#include "core/students/imagekind.h"
#include "core/students/photos.h"

#include <QFile>

namespace cli {

namespace {

int cmdPhotos(CliContext& c)
{
    const bool skipLarge = c.takeFlag(QStringLiteral("--skip-large"));
    if (c.args.size() != 1)
        return c.usage(QStringLiteral("photos DIR [--skip-large]"));
    if (!c.openDb())
        return 1;
    const students::PhotoImportResult r = students::importPhotoFolder(
        c.args.first(), skipLarge ? students::LargePhoto::Skip : students::LargePhoto::Scale);
    if (!r.ok())
        return c.fail(r.result);
    c.out << db::escapeControls(r.summary(-1), true) << Qt::endl;
    return 0;
}

int cmdImagekind(CliContext& c)
{
    if (c.args.size() != 1)
        return c.usage(QStringLiteral("imagekind FILE"));
    QFile f(c.args.first());
    if (!f.open(QIODevice::ReadOnly))
        return c.fail(QStringLiteral("پرونده «%1» باز نشد.\n%2").arg(f.fileName(), f.errorString()));
    // Every mark sits in the first 44 bytes.
    const QByteArray head = f.read(64);
    if (f.error() != QFileDevice::NoError)
        return c.fail(QStringLiteral("پرونده «%1» خوانده نشد.\n%2").arg(f.fileName(), f.errorString()));
    c.out << students::imageKindWord(students::findimageformat(head)) << Qt::endl;
    return 0;
}

}  // namespace

void registerStudentsCommands(std::vector<CliCommand>& cmds)
{
    cmds.push_back({QStringLiteral("photos"), QStringLiteral("photos DIR [--skip-large]"), cmdPhotos});
    cmds.push_back({QStringLiteral("imagekind"), QStringLiteral("imagekind FILE"), cmdImagekind});
}

}  // namespace cli
