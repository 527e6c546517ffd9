/*
 * Decides which files the views may show. Folders registered at run time sit in one mutex-guarded
 * list; shownFolders() merges them with the folders the database and the resources name, reducing
 * each to its canonical path. isShownFile() then resolves a file the same way and looks for a
 * folder above it, so its folder list must already be canonical.
 */
#include "guards/shownfolders.h"

#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace pgr {

namespace {

struct ShownFolderList
{
    QMutex mutex;
    QStringList folders;
};

ShownFolderList& shownFolderList()
{
    // Built on the first call; C++ makes that first construction thread-safe, so no lock is needed
    // before the mutex exists.
    static ShownFolderList list;
    return list;
}

void addCanonicalFolder(const QString& folder, QStringList* folders)
{
    if (folder.isEmpty() || !QFileInfo(folder).isAbsolute())
        return;
    const QFileInfo info(folder);
    // Empty for a path that does not exist, so a registered folder deleted since then drops out
    // here. Links are resolved, so two spellings of one folder give one entry.
    const QString real = info.canonicalFilePath();
    if (!real.isEmpty() && info.isDir() && real != QLatin1String("/") && !folders->contains(real))
        folders->append(real);
}

} // namespace

void addShownFolder(const QString& folder)
{
    ShownFolderList& list = shownFolderList();
    const QMutexLocker locked(&list.mutex);
    if (!folder.isEmpty() && !list.folders.contains(folder))
        list.folders.append(folder);
}

void removeShownFolder(const QString& folder)
{
    ShownFolderList& list = shownFolderList();
    const QMutexLocker locked(&list.mutex);
    // Compares the text as it was registered, not the canonical path: a folder must be removed
    // with the spelling it was added with. One call is enough, since duplicates are not stored.
    list.folders.removeAll(folder);
}

QStringList registeredShownFolders()
{
    ShownFolderList& list = shownFolderList();
    const QMutexLocker locked(&list.mutex);
    // The copy is made under the lock, so callers walk it without holding the mutex.
    return list.folders;
}

QStringList shownFolders()
{
    QStringList folders;
    DbConfig* database = DbConfig::getInstance();
    if (database->getDb().isOpen())
        addCanonicalFolder(database->getBaseDirectory().absolutePath(), &folders);
    const ResourceManager resources;
    // The program's working folder holds the folder of every user of the program on
    // this account: a view may still show a book of the user signed in before.
    addCanonicalFolder(resources.getPagoraWorkingDir(true).absolutePath(), &folders);
    if (Globals::dvdMode)
        addCanonicalFolder(resources.getPagoraTempFolder().absolutePath(), &folders);
    addCanonicalFolder(resources.getWebappsFolder(), &folders);
    for (const QString& folder : registeredShownFolders())
        addCanonicalFolder(folder, &folders);
    return folders;
}

bool isShownFile(const QString& path, const QStringList& folders, QString* real)
{
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return false;
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return false;
    for (const QString& folder : folders) {
        // The added slash keeps "/data/books" from matching "/data/books2/a.png".
        if (canonical.startsWith(folder + QLatin1Char('/'))) {
            if (real)
                *real = canonical;
            return true;
        }
    }
    return false;
}

} // namespace pgr
