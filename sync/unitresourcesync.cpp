/*
 * Runs the download of a unit resource as one "run". startDownload opens it and creates a FileSync
 * per archive and applicable edition level, and their signals come back to the doDownload slots,
 * which clear the running flag of that id and collect errors. An archive that arrives is unpacked,
 * entered in the unit record and deleted from disk. Each of these paths leads to endRunIfDone,
 * which stays silent until nothing is being set up, fetched or unpacked, then stores the outcome
 * and reports it. Signals can delete this object, hence the guarded pointers around them.
 */
#include "sync/unitresourcesync.h"

#include "catalog/bookpaths.h"
#include "catalog/plusbook.h"
#include "catalog/recordsql.h"
#include "catalog/volume.h"
#include "foundation/dbwork.h"
#include "foundation/zipmanager.h"
#include "sync/filesync.h"
#include "sync/synclog.h"

#include <QDebug>
#include <QFile>
#include <QPointer>

namespace pgr {

namespace {
const QString kLocalBook = QStringLiteral("local");

QString unitResourceFlag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString unitResourceLevelOf(const Volume& volume, const QString& isbn)
{
    // The first matching record decides; an ISBN without one gives an empty level instead of an
    // error.
    const QList<PlusBook> levels = PlusBook().findByVolumeIdIsbn(volume.getId(), isbn);
    return levels.isEmpty() ? QString() : levels.first().getLevel();
}
} // namespace

UnitResourceSync::UnitResourceSync(const UnitResource& resource, QObject* parent)
    : QObject(parent), m_resource(resource)
{
}

UnitResourceSync::~UnitResourceSync()
{
    // The downloads are created without a QObject parent, so this map is their sole owner and must
    // delete them here.
    qDeleteAll(m_downloads);
}

bool UnitResourceSync::working() const
{
    // A finished download drops its running flag before its archive unpacks, so this counter keeps
    // the run busy in between. It is a counter and not a flag because a second download can end
    // while the unzipper hands events out.
    if (m_unpacking > 0)
        return true;
    for (bool running : m_running) {
        if (running)
            return true;
    }
    return false;
}

void UnitResourceSync::refreshRes()
{
    m_resource.refresh();
}

bool UnitResourceSync::isLocalBook() const
{
    // A resource whose volume is not found counts as not local and so takes the ordinary download
    // path.
    const QList<Volume> volumes = Volume().findByIsbn(m_resource.getVolumeIsbn());
    return !volumes.isEmpty() && volumes.first().getBook() == kLocalBook;
}

void UnitResourceSync::clearRun()
{
    // Deferred: the run being discarded may be reporting right now.
    for (FileSync* download : std::as_const(m_downloads)) {
        // Disconnected at once: an object that waits for its deferred deletion could otherwise
        // still report, and the next run uses the same ids again.
        download->disconnect(this);
        download->deleteLater();
    }
    m_downloads.clear();
    m_progress.clear();
    m_running.clear();
    m_errors.clear();
    m_handledLocally = 0;
    m_cancelled = false;
}

void UnitResourceSync::startDownload()
{
    qCDebug(lcSync).noquote() << "startDownload()" << m_resource.getName() << unitResourceFlag(working())
                              << m_resource.getSizeWithUnits() << unitResourceFlag(m_resource.isReady())
                              << unitResourceFlag(m_resource.isUpdated());
    if (working())
        return;
    // The title is taken before the refresh and kept apart from the record, so getResName()
    // returns the one this start began with.
    m_title = m_resource.getTitle();
    m_resource.refresh();

    if (m_resource.getSize() == 0) {
        // Nothing to fetch: reported as done, without marking anything ready.
        Q_EMIT unitResourceSyncFinished(m_resource.getId(), m_resource.getUnitId(), m_resource.getName());
        return;
    }
    qCDebug(lcSync).noquote() << "Starting download for " << m_resource.getName() << " (volume "
                              << m_resource.getVolumeIsbn() << ") ...";
    clearRun();
    // Opened before the first exit that reports an error, because endRunIfDone ignores a run that
    // is not open.
    m_runOpen = true;

    Unit unit;
    Volume volume;
    try {
        unit = Unit().findById(m_resource.getUnitId());
        volume = Volume().findById(unit.getVolumeId());
    } catch (const QString&) {
        qCWarning(lcSync) << "No unit or volume for" << m_resource.toString();
        m_errors.append(QStringLiteral("unit or volume not found for ") + m_resource.getName());
        endRunIfDone();
        return;
    }

    const QString volumeIsbn = volume.getIsbn();
    // A volume with no selected edition level falls back to its own ISBN. Both levels are then
    // equal, and the second request below is never made.
    const QString levelIsbn = volume.getPlusBookIsbn().isEmpty() ? volumeIsbn : volume.getPlusBookIsbn();
    const QString baseLevel = unitResourceLevelOf(volume, volumeIsbn);
    const QString selectedLevel = unitResourceLevelOf(volume, levelIsbn);
    const QStringList unitLevels = unit.getPlusBook();
    // Names and paths are parallel lists: index k must mean the same archive in both, and it also
    // selects the level tags and the download ids.
    const QStringList names = recordsql::splitKeepEmpty(m_resource.getArchiveFileName(), QLatin1Char(':'));
    const QList<QFileInfo> paths = m_resource.getDownloadsAbsolutePath();
    const bool local = isLocalBook();

    // Downloads may report their end from inside their own start; the run is
    // decided only once every download has been set up.
    QPointer<UnitResourceSync> self(this);
    m_settingUp = true;
    for (int k = 0; k < names.size(); ++k) {
        const int id = 2 * k;
        qCDebug(lcSync) << volumeIsbn;
        // A bad entry does not stop the loop. The other archives are still fetched, but the
        // recorded error keeps the run from marking the resource ready.
        if (names.at(k).isEmpty() || k >= paths.size() || paths.at(k).filePath().isEmpty()) {
            m_errors.append(QStringLiteral("invalid archive name ") + names.at(k));
            continue;
        }
        if (local) {
            ++m_handledLocally;
            // The running flag must be set although nothing is fetched, since doDownloadFinished
            // ignores ids that are not running. For a local book it then skips the unpacking and
            // only updates the unit record and deletes the archive.
            m_progress[id] = 0;
            m_running[id] = true;
            doDownloadFinished(id, volumeIsbn, QDir(names.at(k)));
            continue;
        }
        QStringList tags = m_resource.getDownloadPlusBook(k);
        const QStringList storedTags = tags;
        // An archive without level tags counts as belonging to the base level, so it is never
        // requested for a different selected level.
        if (tags.isEmpty())
            tags = QStringList{baseLevel};
        qCDebug(lcSync).noquote() << baseLevel << selectedLevel << "(" + storedTags.join(QStringLiteral(", ")) + ")"
                                  << "(" + tags.join(QStringLiteral(", ")) + ")";
        // A volume without edition levels takes every archive. Otherwise both the unit and the
        // archive must carry the level. For example, archive 1 tagged with the base and the
        // selected level, in a unit that has both, gives download 2 here and download 3 below.
        if (!volume.hasPlusBook() || (unitLevels.contains(baseLevel) && tags.contains(baseLevel)))
            setupDownload(id, volumeIsbn, volumeIsbn, names.at(k));
        if (!self)
            return;
        if (selectedLevel != baseLevel && unitLevels.contains(selectedLevel) && tags.contains(selectedLevel)) {
            qCDebug(lcSync) << "HERE!!";
            setupDownload(id + 1, volumeIsbn, levelIsbn, names.at(k));
            if (!self)
                return;
        }
    }
    // Must be cleared before the endRunIfDone call below, which does nothing while it is set. If
    // every download already ended during the loop, that call is the one that reports the run.
    m_settingUp = false;
    if (m_downloads.isEmpty() && m_handledLocally == 0 && m_errors.isEmpty()) {
        // Waiting would never end: no archive serves the volume's edition levels.
        qCWarning(lcSync) << "No archive of" << m_resource.toString() << "applies to the edition levels of"
                          << volumeIsbn;
        m_errors.append(QStringLiteral("no archive of %1 for the edition levels of %2")
                            .arg(m_resource.getName(), volumeIsbn));
    }
    endRunIfDone();
}

void UnitResourceSync::setupDownload(int id, const QString& volumeIsbn, const QString& requestIsbn,
                                     const QString& archiveName)
{
    auto* download = new FileSync(id, volumeIsbn, requestIsbn, QDir(archiveName));
    // Connections and map entries have to be in place before the start, because a download can end
    // inside it. An end that found no running flag would be dropped, and the run would then wait
    // for it forever.
    connect(download, &FileSync::downloadProgress, this, &UnitResourceSync::doDownloadProgress);
    connect(download, &FileSync::downloadCancelled, this, &UnitResourceSync::doDownloadCancelled);
    connect(download, &FileSync::downloadFinished, this, &UnitResourceSync::doDownloadFinished);
    connect(download, &FileSync::downloadFinishedWithErrors, this, &UnitResourceSync::doDownloadFinishedWithErrors);
    if (FileSync* previous = m_downloads.value(id))
        previous->deleteLater();
    m_downloads[id] = download;
    m_progress[id] = 0;
    m_running[id] = true;
    download->startDownload(false);
}

void UnitResourceSync::doDownloadProgress(int id, double fraction)
{
    // A report that comes after the last download ended is dropped, so no progress follows the end
    // of a run.
    if (!working())
        return;
    m_progress[id] = fraction;
    double sum = 0;
    for (double value : std::as_const(m_progress))
        sum += value;
    // The mean is plain, not weighted by size: two downloads at 0.5 and 1.0 give 0.75. Downloads
    // that have not reported yet count as 0.
    Q_EMIT unitResourceSyncProgress(m_resource.getId(), m_resource.getUnitId(), m_resource.getName(),
                                    m_progress.isEmpty() ? 0.0 : sum / double(m_progress.size()));
}

void UnitResourceSync::doDownloadFinished(int id, QString isbn, QDir filePath)
{
    Q_UNUSED(isbn);
    Q_UNUSED(filePath);
    // An unknown id reads as false, so a repeated or late end is ignored and an archive is not
    // unpacked twice for one download.
    if (!m_running.value(id))
        return;
    m_running[id] = false;
    // Integer division maps both downloads of an archive to its index: ids 4 and 5 both give
    // archive 2.
    const int k = id / 2;
    const QList<QFileInfo> paths = m_resource.getDownloadsAbsolutePath();
    const QString archivePath = k < paths.size() && !paths.at(k).filePath().isEmpty()
                                    ? paths.at(k).absoluteFilePath()
                                    : QString();

    if (!isLocalBook()) {
        qCDebug(lcSync).noquote() << "... download finished [id:" << id << " res:" << k << "], unzipping "
                                  << archivePath << " ...";
        QPointer<UnitResourceSync> self(this);
        // Taken before unpacking, which can run events long enough for the database to close. The
        // check afterwards must come before any record is touched.
        const DbGeneration generation;
        ++m_unpacking;
        const bool unpacked = unpack(k, archivePath);
        if (!self)
            return;
        --m_unpacking;
        if (!generation.current()) {
            // Its database closed while the archive unpacked (the registry dropped
            // this download then): what it unpacked stays in its own user's folder,
            // and neither that user's records nor the database open now change.
            qCInfo(lcSync) << "The database closed while" << archivePath << "unpacked: nothing recorded";
            QFile::remove(archivePath);
            return;
        }
        if (!unpacked)
            m_errors.append(QStringLiteral("error unzipping ") + archivePath);
    }

    qCDebug(lcSync).noquote() << "RES: " << m_resource.getName() << "[" << m_resource.getId() << "] update a false";
    try {
        // This part runs after a failed unpack too. The failure shows only in m_errors, which
        // later decides whether the resource becomes ready.
        Unit unit = Unit().findById(m_resource.getUnitId());
        unit.setArchiveFileName(m_resource.getArchiveFileName());
        unit.setConfigFileName(unit.getDirName() + QDir::separator() + QStringLiteral("config.xml"));
        unit.save();
    } catch (const QString&) {
        qCWarning(lcSync) << "No unit for" << m_resource.toString();
    }
    if (!archivePath.isEmpty())
        QFile::remove(archivePath);
    endRunIfDone();
}

bool UnitResourceSync::unpack(int archive, const QString& archivePath)
{
    Q_UNUSED(archive);
    if (archivePath.isEmpty())
        return false;
    // By default the archive unpacks into the folder it lies in. With version 3.0 or later and
    // this book format, "book/u1/base.zip" unpacks into "book", while "book/base.zip" stays in
    // "book".
    const QList<Volume> volumes = Volume().findByIsbn(m_resource.getVolumeIsbn());
    const QString archiveFolder = QFileInfo(archivePath).absolutePath();
    QString destination = archiveFolder;
    if (!volumes.isEmpty() && volumes.first().getVersion() >= 3.0 &&
        volumes.first().getBookFormat() == QLatin1String("pagora")) {
        // The archives of this layout carry the unit folder in their entries, so
        // they unpack into the book folder; one lying in the book folder itself
        // still unpacks there, never above it.
        const QString bookFolder = QDir::cleanPath(bookFolderPath(m_resource.getVolumeIsbn()));
        destination = archiveFolder == bookFolder ? bookFolder : QFileInfo(archiveFolder).absolutePath();
    }
    // On the stack, not a child: if this object goes while the unzipper hands
    // events out, the unzipper still finishes safely.
    ZipManager zip(archivePath);
    connect(&zip, &ZipManager::unzipProgress, this,
            [this](int progress) { Q_EMIT unzipProgress(qulonglong(progress)); });
    // An archive none of whose entries could be unpacked (each climbing out of
    // the book, say) brings no pages: refused like a broken one.
    // Bounded by what the manifest says the resource unpacks to (a looser bound
    // when it says nothing): an archive that expands far beyond it fails before
    // it fills the disk.
    const bool unpacked = zip.unzipBounded(destination, m_resource.getFullSize()) && zip.unpackedCount() > 0;
    if (unpacked)
        qCDebug(lcSync) << "Unzip finished ok" << archivePath;
    else
        qCInfo(lcSync) << "Unzip error" << archivePath;
    return unpacked;
}

void UnitResourceSync::doDownloadFinishedWithErrors(int id, QString error)
{
    if (!m_running.value(id))
        return;
    qCDebug(lcSync) << "error" << error;
    // The other downloads go on, and the run ends when the last of them does. Their errors are
    // then reported together, joined by semicolons.
    m_running[id] = false;
    m_errors.append(error);
    endRunIfDone();
}

void UnitResourceSync::doDownloadCancelled(int id)
{
    if (!m_running.value(id))
        return;
    m_running[id] = false;
    m_cancelled = true;
    endRunIfDone();
}

void UnitResourceSync::cancelDownload()
{
    if (!working()) {
        // Nothing runs: cancelling means dropping what was downloaded.
        remove();
        return;
    }
    // Set before any download is told, since the last of them may end the run from inside its own
    // cancelling.
    m_cancelled = true;
    QList<QPointer<FileSync>> downloads;
    for (FileSync* download : std::as_const(m_downloads))
        downloads.append(download);
    // From here on only the local list is used, so a slot that deletes this object during the loop
    // does no harm: the pointers to its downloads turn null.
    for (const QPointer<FileSync>& download : downloads) {
        if (download)
            download->cancelDownload();
    }
}

void UnitResourceSync::endRunIfDone()
{
    if (!m_runOpen || m_settingUp || working())
        return;
    // Closed before anything is emitted, so a slot that leads back here cannot cause a second
    // report.
    m_runOpen = false;
    const int id = m_resource.getId();
    const int unitId = m_resource.getUnitId();
    const QString name = m_resource.getName();
    QPointer<UnitResourceSync> self(this);

    // Cancelling outranks errors and success, even if every archive arrived. The run is idle by
    // now, which remove() needs, as it returns at once while something is working.
    if (m_cancelled) {
        remove();
        Q_EMIT unitResourceSyncCancelled(id, unitId, name);
        return;
    }
    if (m_errors.isEmpty()) {
        // Ready only when every download of the run arrived and unpacked.
        m_resource.setReadyAndUpdateDependencies(true);
        // The records are stored before the signal goes out, because UnitSyncManager answers it by
        // reading the unit's resources again to find the next ones to start.
        m_resource.setUpdated(false);
        m_resource.save();
        qCDebug(lcSync) << "unitResourceSyncFinished";
        Q_EMIT unitResourceSyncFinished(id, unitId, name);
        if (self)
            Q_EMIT downloadComplete();
        return;
    }
    Q_EMIT unitResourceSyncFinishedWithErrors(id, unitId, name, m_errors.join(QLatin1Char(';')));
    if (self)
        Q_EMIT downloadCompleteWithError();
}

} // namespace pgr
