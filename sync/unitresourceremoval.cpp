// Removal of a downloaded unit resource: the packed files its archives brought,
// the folders left empty, the archive files, and the ready flags of the resource
// and of everything that depends on it.

#include "sync/synclog.h"
#include "sync/unitresourcesync.h"

#include "catalog/bookpaths.h"
#include "catalog/recordsql.h"
#include "catalog/volume.h"
#include "foundation/dbconfig.h"
#include "foundation/dbsavepoint.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "foundation/safepath.h"
#include "sync/removalpath.h"

#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace pgr {

namespace {

// Deletes a file or a link (never a folder); absent entries are fine.
void removalDeleteEntry(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        QFile::remove(path);
}

// Deletes what lies below `folder` without following links: files and links go,
// the folders are collected in `folders` (the folder itself stays).
void removalEmptyFolder(const QString& folder, QStringList& folders)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir() && !info.isSymLink())
            folders.append(path);
        else
            QFile::remove(path);
    }
}

// Collects the folders below `folder` (not hidden ones, not links).
void removalListFolders(const QString& folder, QStringList& folders)
{
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isSymLink())
            folders.append(path);
    }
}

// Deletes the packed files that the manifest at `manifestPath` lists for the
// archive at `archivePath` (absolute). An entry matches when its "path" occurs
// anywhere in that path. An entry without "path" reads "NULL" in the book's
// manifest, which matches no archive of the book, and nothing in an edition
// level's, which matches every archive.
void removalDeleteListedFiles(const QString& bookFolder, const QString& manifestPath, const QString& archivePath,
                              bool levelManifest)
{
    QFile file(manifestPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcSync) << "No manifest to read" << manifestPath;
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (levelManifest)
        qCDebug(lcSync) << "Leggo manifest_plus...";
    const QString archive = QDir::cleanPath(archivePath);
    const QJsonArray entries = document.object().value(QStringLiteral("resources")).toArray();
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        if (!entry.value(QStringLiteral("is_resource")).toBool())
            continue;
        if (levelManifest)
            qCDebug(lcSync) << "download.absoluteFilePath()" << archive;
        const QJsonValue path = entry.value(QStringLiteral("path"));
        const QString written = path.isString() ? path.toString() : levelManifest ? QString() : QStringLiteral("NULL");
        // A path written "./u1/base.zip" names the same archive as "u1/base.zip".
        if (!written.isEmpty() && !archive.contains(QDir::cleanPath(written)))
            continue;
        if (levelManifest)
            qCDebug(lcSync) << "   entro qui..." << written;
        const QJsonArray packed = entry.value(QStringLiteral("resources")).toArray();
        for (const QJsonValue& item : packed) {
            const QString target = removalPath(bookFolder, item.toObject().value(QStringLiteral("path")).toString());
            if (!target.isEmpty())
                removalDeleteEntry(target);
        }
    }
}

// Resources being removed right now, so that a dependency cycle ends.
QSet<int>& removalInProgress()
{
    static QSet<int> ids;
    return ids;
}

} // namespace

void UnitResourceSync::removeArchiveFiles()
{
    const QStringList names = recordsql::splitKeepEmpty(m_resource.getArchiveFileName(), QLatin1Char(':'));
    const QList<QFileInfo> paths = m_resource.getDownloadsAbsolutePath();
    for (int k = 0; k < names.size() && k < paths.size(); ++k) {
        // An empty name stands for the book folder itself: it deletes nothing.
        if (!names.at(k).isEmpty() && !paths.at(k).filePath().isEmpty())
            removalDeleteEntry(paths.at(k).absoluteFilePath());
    }
}

void UnitResourceSync::remove()
{
    if (working())
        return;
    m_resource.refresh();
    if (!m_resource.isReady()) {
        removeArchiveFiles();
        return;
    }
    const int resourceId = m_resource.getId();
    if (removalInProgress().contains(resourceId))
        return;

    const QList<Volume> volumes = Volume().findByIsbn(m_resource.getVolumeIsbn());
    Unit unit;
    try {
        unit = Unit().findById(m_resource.getUnitId());
    } catch (const QString&) {
    }
    const QString bookFolder = bookFolderPath(m_resource.getVolumeIsbn());
    if (volumes.isEmpty() || unit.getId() == -1 || bookFolder.isEmpty()) {
        qCWarning(lcSync) << "Not removing" << m_resource.toString() << ": its unit or volume is missing";
        return;
    }
    // The resource is no longer offered as downloaded before its first file goes: a
    // removal that stops half-way (the process ended) leaves a unit to download
    // again, never one shown whole with pages gone. Nothing goes while that cannot
    // be stored.
    {
        DbSavepoint mark(QStringLiteral("unit_removal"));
        if (!mark.ok() || !m_resource.setReadyAndUpdateDependencies(false) || !mark.release()) {
            mark.rollback();
            qCWarning(lcSync) << "Not removing" << m_resource.toString() << ": it cannot be marked as not downloaded";
            m_resource.refresh();
            return;
        }
    }
    removalInProgress().insert(resourceId);
    const Volume volume = volumes.first();

    const QStringList names = recordsql::splitKeepEmpty(m_resource.getArchiveFileName(), QLatin1Char(':'));
    for (const QString& name : names) {
        if (volume.getBookFormat().toLower() == QLatin1String("kitaboo")) {
            // Kitaboo archives unpack into the unit's folders; the archive file stays.
            removeKitabooResource(unit);
            continue;
        }
        // An empty name would stand for the book folder itself: it deletes nothing.
        const QString archivePath = name.isEmpty() ? QString() : removalPath(bookFolder, name);
        if (archivePath.isEmpty())
            continue;
        QStringList folders;
        if (volume.getVersion() < 3.0 || unit.isV2MigrationPending()) {
            // The archive unpacked into a folder of its own name beside it.
            const QString unpackFolder = removalPath(bookFolder, QString(name).remove(QStringLiteral(".zip")));
            qCDebug(lcSync) << "VOLDIR 2.0" << unpackFolder;
            if (!unpackFolder.isEmpty() && QDir::cleanPath(unpackFolder) != QDir::cleanPath(bookFolder) &&
                QFileInfo(unpackFolder).isDir() && !QFileInfo(unpackFolder).isSymLink())
                removalEmptyFolder(unpackFolder, folders);
        } else {
            const QString archiveFolder = QFileInfo(archivePath).absolutePath();
            removalDeleteListedFiles(bookFolder, QDir(bookFolder).filePath(QStringLiteral("manifest.json")),
                                     archivePath, false);
            const QString levelIsbn = volume.getPlusBookIsbn();
            if (levelIsbn != volume.getIsbn() && isSafeName(levelIsbn)) {
                const QString levelManifest =
                    QDir(bookFolder).filePath(QStringLiteral("manifest_%1.json").arg(levelIsbn));
                qCDebug(lcSync) << "MARK" << levelManifest << (QFileInfo::exists(levelManifest) ? "true" : "false");
                removalDeleteListedFiles(bookFolder, levelManifest, archivePath, true);
            }
            if (!QFileInfo(archiveFolder).isSymLink())
                removalListFolders(archiveFolder, folders);
        }
        // Deepest first: a sub-folder sorts after the folder that holds it.
        folders.sort();
        for (auto it = folders.crbegin(); it != folders.crend(); ++it)
            QDir().rmdir(*it);
        removalDeleteEntry(archivePath);
    }

    for (const UnitResource& child : m_resource.findChildren()) {
        UnitResourceSync dependant(child);
        dependant.remove();
    }
    removalInProgress().remove(resourceId);
    resetLastViewedUnit();
}

void UnitResourceSync::resetLastViewedUnit()
{
    try {
        PgConfig* settings = PgConfig::getInstance();
        if (settings->findOne(QString::fromLatin1(keys::lastViewedUnit)).toInt() != m_resource.getUnitId())
            return;
        for (const UnitResource& other : UnitResource().findByUnitId(m_resource.getUnitId())) {
            if (other.isReady())
                return;
        }
        settings->setConfig(QString::fromLatin1(keys::lastViewedUnit), QStringLiteral("-1"));
        settings->setConfig(QString::fromLatin1(keys::lastViewedPage), QStringLiteral("-1"));
    } catch (const QString&) {
        // No unit was viewed last: nothing to forget.
    }
}

void UnitResourceSync::removeKitabooResource(const Unit& unit)
{
    const QString bookFolder = bookFolderPath(m_resource.getVolumeIsbn());
    const QString pgrid = unit.getPgrid();
    if (bookFolder.isEmpty() || !isSafeName(pgrid)) {
        qCWarning(lcSync) << "Not removing the Kitaboo folder" << pgrid << "of" << m_resource.getVolumeIsbn();
        return;
    }
    const QString unitFolder = QDir(bookFolder).filePath(pgrid);
    if (m_resource.getName() == QLatin1String("base")) {
        removeTree(unitFolder);
        return;
    }
    const QString ops = QDir(unitFolder).filePath(QStringLiteral("OPS"));
    if (QFileInfo(unitFolder).isSymLink() || QFileInfo(ops).isSymLink() || !QFileInfo(ops).isDir())
        return;
    if (isSafeName(m_resource.getName()))
        removeTree(QDir(ops).filePath(m_resource.getName()));
    if (m_resource.getName() == QLatin1String("documents"))
        removeTree(QDir(ops).filePath(QStringLiteral("activity")));
}

} // namespace pgr
