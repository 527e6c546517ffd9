/*
 * Fetches the archive of one volume resource through a FileSync, unzips it into the folder it lies
 * in and saves the outcome as the record's ready flag. startDownload() creates the FileSync
 * together with a DbWork for the open database; the slots for finish, failure and cancel then
 * clear m_working, let go of the DbWork and signal the result. m_working blocks both a second
 * start and remove(), so a slot has to clear it before it can delete files. When the database
 * closes first, dropDownload() ends the download in place of those slots.
 */
#include "sync/volumeresourcesync.h"

#include "catalog/bookpaths.h"
#include "foundation/dbwork.h"
#include "foundation/safepath.h"
#include "foundation/zipmanager.h"
#include "sync/filesync.h"
#include "sync/removalpath.h"
#include "sync/synclog.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <utility>

namespace pgr {

VolumeResourceSync::VolumeResourceSync(const VolumeResource& resource, QObject* parent)
    : QObject(parent), m_resource(resource)
{
}

VolumeResourceSync::~VolumeResourceSync()
{
    // The FileSync is made without a parent, so nothing else deletes it with this object.
    delete m_download;
}

void VolumeResourceSync::refreshRes()
{
    m_resource.refresh();
}

// Gives an absolute path, or an empty string when the resource has no archive;
// doDownloadFinished() and remove() test for the empty case.
QString VolumeResourceSync::archivePath() const
{
    // An empty name would be the book folder itself: no archive at all.
    if (m_resource.getArchiveFileName().isEmpty())
        return {};
    const QFileInfo info = m_resource.getArchiveAbsolutePath();
    return info.filePath().isEmpty() ? QString() : info.absoluteFilePath();
}

void VolumeResourceSync::startDownload()
{
    if (m_working)
        return;
    // The flags tested next come from the stored record. A resource that is ready and has no
    // update ends the call without any signal.
    m_resource.refresh();
    if (m_resource.isReady() && !m_resource.isUpdated())
        return;
    qCDebug(lcSync).noquote() << "Starting download for " << m_resource.getName() << " (volume "
                              << m_resource.getVolumeIsbn() << ") ...";
    if (m_download) {
        // Disconnected at once but deleted later: a start made from a handler of an end signal can
        // run while the old FileSync is still emitting, and none of its late signals may count for
        // the new download.
        m_download->disconnect(this);
        m_download->deleteLater();
    }
    // Worked out now, in the folder of the user whose record this is.
    m_archive = archivePath();
    m_work = std::make_unique<DbWork>(DbWork::Download, [this] { dropDownload(); });
    m_download = new FileSync(0, m_resource.getVolumeIsbn(), QDir(m_resource.getArchiveFileName()));
    connect(m_download, &FileSync::downloadProgress, this, &VolumeResourceSync::doDownloadProgress);
    connect(m_download, &FileSync::downloadCancelled, this, &VolumeResourceSync::doDownloadCancelled);
    connect(m_download, &FileSync::downloadFinished, this, &VolumeResourceSync::doDownloadFinished);
    connect(m_download, &FileSync::downloadFinishedWithErrors, this,
            &VolumeResourceSync::doDownloadFinishedWithErrors);
    // Set before the call, so that an end signalled from inside it is not overwritten by true
    // afterwards.
    m_working = true;
    m_download->startDownload(false);
}

void VolumeResourceSync::doDownloadProgress(int id, double fraction)
{
    Q_UNUSED(id);
    Q_EMIT volumeResourceSyncProgress(m_resource.getId(), m_resource.getVolumeId(), m_resource.getName(), fraction);
}

void VolumeResourceSync::doDownloadFinished(int id, QString isbn, QDir filePath)
{
    Q_UNUSED(id);
    Q_UNUSED(isbn);
    Q_UNUSED(filePath);
    m_working = false;
    // Kept while the archive unpacks: the database may close meanwhile.
    const std::unique_ptr<DbWork> work = std::move(m_work);
    if (!work || !work->current())
        return;
    const QString archive = m_archive;
    qCDebug(lcSync).noquote() << "... download finished, unzipping " << archive
                              << (QFileInfo::exists(archive) ? "true" : "false") << " ...";
    // The object may be deleted while the archive unpacks, so self is tested before any member is
    // used again.
    const QPointer<VolumeResourceSync> self(this);
    ZipManager zip(archive);
    const bool unpacked = !archive.isEmpty() && zip.unzipBounded(QFileInfo(archive).absolutePath());
    // Its database closed while it unpacked: the glossary is in its user's folder,
    // and that user's record (and the database open now) stay as they were.
    if (!self || !work->current())
        return;
    // A failed unpack clears the flag too, even for an update of a resource that was ready, so the
    // next startDownload() does not skip it.
    m_resource.setReady(unpacked);
    m_resource.save();
    if (unpacked)
        Q_EMIT volumeResourceSyncFinished(m_resource.getId(), m_resource.getVolumeId(), m_resource.getName());
    else
        Q_EMIT volumeResourceSyncFinishedWithErrors(m_resource.getId(), m_resource.getVolumeId(),
                                                    m_resource.getName(), QStringLiteral("error unzipping %1").arg(archive));
}

void VolumeResourceSync::doDownloadFinishedWithErrors(int id, QString error)
{
    Q_UNUSED(id);
    m_working = false;
    m_work.reset();
    Q_EMIT volumeResourceSyncFinishedWithErrors(m_resource.getId(), m_resource.getVolumeId(), m_resource.getName(),
                                                error);
}

void VolumeResourceSync::doDownloadCancelled(int id)
{
    Q_UNUSED(id);
    // Cleared before remove(), which returns at once while m_working is true.
    m_working = false;
    m_work.reset();
    remove();
    Q_EMIT volumeResourceSyncCancelled(m_resource.getId(), m_resource.getVolumeId(), m_resource.getName());
}

void VolumeResourceSync::dropDownload()
{
    qCInfo(lcSync) << "The database closes: the download of" << m_resource.getName() << "goes";
    m_work.reset();
    m_working = false;
    if (FileSync* download = std::exchange(m_download, nullptr)) {
        // Disconnected before the cancel: otherwise doDownloadCancelled() could run as well,
        // delete files and signal the cancel a second time.
        download->disconnect(this);
        download->cancelDownload();
        download->deleteLater();
    }
    Q_EMIT volumeResourceSyncCancelled(m_resource.getId(), m_resource.getVolumeId(), m_resource.getName());
}

void VolumeResourceSync::cancelDownload()
{
    // With a download under way the files go later, in doDownloadCancelled(); without one they go
    // here.
    if (!m_working)
        remove();
    if (m_download)
        m_download->cancelDownload();
}

void VolumeResourceSync::remove()
{
    if (m_working)
        return;
    const QString archive = archivePath();
    if (archive.isEmpty())
        return;
    if (m_resource.isReady()) {
        const QString folder = QFileInfo(archive).absolutePath();
        const QString book = bookFolderPath(m_resource.getVolumeIsbn());
        QStringList folders;
        ZipManager zip(archive);
        for (const QString& entry : zip.fileListInfo()) {
            // Only what the archive could have put below the book folder.
            const QString path = book.isEmpty() ? QString() : removalPath(book, QDir(book).relativeFilePath(
                                                                                    QDir::cleanPath(folder + QLatin1Char('/') + entry)));
            if (path.isEmpty())
                continue;
            const QFileInfo info(path);
            // A link to a folder is handled like a file: the link goes and its target stays.
            if (info.isDir() && !info.isSymLink())
                folders.append(QDir::cleanPath(path));
            else if (info.isFile() || info.isSymLink())
                QFile::remove(path);
            // Archives need not list their folders: the ones a file lies in count
            // too, up to the archive's own folder.
            for (QString dir = QFileInfo(path).absolutePath(); dir.size() > folder.size() && dir.startsWith(folder);
                 dir = QFileInfo(dir).absolutePath())
                folders.append(QDir::cleanPath(dir));
        }
        folders.removeDuplicates();
        zip.close();
        folders.sort();
        // Sorted paths put /b/x before /b/x/y, so going backwards empties the inner folder first.
        // rmdir() leaves a folder that still holds other files.
        for (auto it = folders.crbegin(); it != folders.crend(); ++it)
            QDir().rmdir(*it);
        // What is gone is no longer ready: a cancelled new download fetches it again.
        m_resource.setReady(false);
        m_resource.save();
    }
    // Last, because the list of files to delete was read from this archive.
    QFile::remove(archive);
}

} // namespace pgr
