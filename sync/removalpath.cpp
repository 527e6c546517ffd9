/*
 * Checks a path before deletion and deletes trees, looking at links themselves, not their targets.
 */
#include "sync/removalpath.h"

#include "foundation/safepath.h"
#include "sync/synclog.h"

#include <QDebug>
#include <QFile>
#include <QDir>
#include <QFileInfo>

namespace pgr {

QString removalPath(const QString& folder, const QString& relative)
{
    const QString path = safeChildPath(folder, relative);
    if (path.isEmpty())
        return {};
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Walks the parents upwards and stops before the root: for /b/a/c.png below /b only /b/a is
    // tested.
    for (QString dir = QFileInfo(path).absolutePath(); dir.size() > root.size(); dir = QFileInfo(dir).absolutePath()) {
        if (QFileInfo(dir).isSymLink()) {
            qCWarning(lcSync) << "refused path through a link" << relative << "below" << folder;
            return {};
        }
    }
    return path;
}

bool removeTree(const QString& path)
{
    const QFileInfo info(path);
    // Links go first because isDir() follows them, and removeRecursively() would empty the linked
    // folder.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return QFile::remove(path);
    if (info.isDir())
        return QDir(path).removeRecursively();
    return true;
}

} // namespace pgr
