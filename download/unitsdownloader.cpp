/*
 * Fetches, unpacks, cancels and removes the archives of a book's units, with the volume's format
 * choosing between two paths. For "pagora" the work is done by a UnitResourceSync obtained from
 * DbSync, and its signals are relayed. For "kitaboo" this code streams the reply to a file,
 * unpacks it and marks the record ready; the reply, the writer and the database work are held in
 * members during the transfer and taken out once it ends. On both paths the transfer fills
 * progress up to 70 and unpacking adds to that. An empty text in unitResourceDownloadFinished
 * means no error, any other text is the failure.
 */
#include "download/unitsdownloader.h"

#include "catalog/recordsql.h"
#include "catalog/unitresource.h"
#include "download/downloadanalytics.h"
#include "download/downloadlog.h"
#include "foundation/dbwork.h"
#include "foundation/filehelpers.h"
#include "foundation/replyfilewriter.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "foundation/zipmanager.h"
#include "sync/dbsync.h"
#include "sync/syncapi.h"
#include "sync/unitresourcesync.h"

#include <QDebug>
#include <QFile>
#include <QPointer>

#include <utility>

const QString UnitsDownloader::DOWNLOAD_FAILED_MESSAGE = QStringLiteral("Errore nel download della risorsa");

namespace {
// The first resource of that name of the unit, or an unsaved record.
pgr::UnitResource unitsDownloaderResource(int unitId, const QString& name)
{
    const QList<pgr::UnitResource> resources = pgr::UnitResource().findByUnitIdName(unitId, name);
    // Callers recognise a miss by the id of the unsaved record, which is -1.
    return resources.isEmpty() ? pgr::UnitResource() : resources.first();
}
} // namespace

UnitsDownloader::UnitsDownloader(QObject* parent) : UnitDownloaderInterface(parent) {}

UnitsDownloader::~UnitsDownloader()
{
    // abort() makes a running reply emit finished() at once, so the disconnect has to come first:
    // otherwise saveKitabooResource() would run from inside the destructor. Replies already
    // deleted elsewhere read as null and are skipped.
    for (const QPointer<QNetworkReply>& reply : std::as_const(m_kitabooReplies)) {
        if (reply) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    }
}

// Needed before any download or cancel: the volume's format picks the path, and its ISBN names the
// book folder and the request. A cancel after a change of format would go down the other path and
// miss the running download.
void UnitsDownloader::setVolume(pgr::Volume volume)
{
    m_volume = std::move(volume);
}

void UnitsDownloader::downloadUnitResource(int unitId, QString unitTitle, QString chapterCaption,
                                           QString resourceName)
{
    // A download can end within the call, for example when the resource is already there or has no
    // record, and a slot on that signal may delete this object. The guard keeps m_volume from
    // being read afterwards.
    QPointer<UnitsDownloader> self(this);
    if (m_volume.getBookFormat() == QLatin1String("pagora"))
        downloadPagoraUnitResource(unitId, resourceName);
    else if (m_volume.getBookFormat() == QLatin1String("kitaboo"))
        downloadKitabooUnitResource(unitId, resourceName);
    if (self)
        pgr::download::reportChapterPackageDownload(m_volume.getIsbn(), unitTitle, chapterCaption, resourceName);
}

void UnitsDownloader::cancelUnitResourceDownload(int unitId, QString resourceName)
{
    if (m_volume.getBookFormat() == QLatin1String("pagora"))
        cancelPagoraUnitResourceDownload(unitId, resourceName);
    else if (m_volume.getBookFormat() == QLatin1String("kitaboo"))
        cancelKitabooUnitResourceDownload(unitId, resourceName);
}

// Returns null when the unit has no record of that name, so an unsaved record never reaches
// DbSync.
pgr::UnitResourceSync* UnitsDownloader::resourceSync(int unitId, QString resourceName)
{
    const pgr::UnitResource resource = unitsDownloaderResource(unitId, resourceName);
    if (resource.getId() == -1)
        return nullptr;
    return pgr::DbSync::getInstance()->getUnitResourceSync(resource);
}

// True means that remove() was called on the sync; false means that there was nothing to remove or
// that it was still busy.
bool UnitsDownloader::removeUnitResource(int unitId, QString resourceName)
{
    QPointer<pgr::UnitResourceSync> sync = resourceSync(unitId, resourceName);
    if (!sync)
        return false;
    // A running download refuses the removal: it is cancelled first. One still
    // unpacking cannot be stopped, and the removal is then refused.
    if (sync->working())
        sync->cancelDownload();
    // The pointer is tested again because the sync may have been deleted during the cancel, and
    // working() because a cancel does not stop unpacking.
    if (!sync || sync->working()) {
        qCWarning(lcDownload) << "The resource" << resourceName << "of unit" << unitId
                              << "cannot be removed while it is unpacked";
        return false;
    }
    sync->remove();
    return true;
}

void UnitsDownloader::downloadPagoraUnitResource(int unitId, QString resourceName)
{
    pgr::UnitResourceSync* sync = resourceSync(unitId, resourceName);
    if (!sync) {
        noSuchResource(unitId, resourceName);
        return;
    }
    // The same sync can come back for a later download of the resource. Connecting it twice would
    // relay each of its signals twice, and Qt::UniqueConnection does not work for the lambda
    // below, so the wired ones are remembered.
    if (!m_wired.contains(sync)) {
        connect(sync, &pgr::UnitResourceSync::unitResourceSyncProgress, this,
                &UnitsDownloader::on_unitResourceSyncProgress);
        // A cancel shares the slot of a normal end, so listeners receive the same empty text for
        // both.
        connect(sync, &pgr::UnitResourceSync::unitResourceSyncCancelled, this,
                &UnitsDownloader::on_unitResourceSyncFinished);
        connect(sync, &pgr::UnitResourceSync::unitResourceSyncFinished, this,
                &UnitsDownloader::on_unitResourceSyncFinished);
        connect(sync, &pgr::UnitResourceSync::unitResourceSyncFinishedWithErrors, this,
                &UnitsDownloader::on_unitResourceSyncErrors);
        // The value is added unscaled: 15 from the unpacking is reported as 85.
        connect(sync, &pgr::UnitResourceSync::unzipProgress, this,
                [this](qulonglong value) { Q_EMIT unitResourceProgress(70 + int(value)); });
        // Entries of deleted syncs have turned null and are pruned here, which keeps the list from
        // growing with each new sync.
        m_wired.removeAll(nullptr);
        m_wired.append(sync);
    }
    // Started only after the wiring, so that signals sent from within startDownload() are relayed
    // too.
    sync->startDownload();
}

void UnitsDownloader::cancelPagoraUnitResourceDownload(int unitId, QString resourceName)
{
    // No end is announced here: it comes through the sync's unitResourceSyncCancelled signal, if a
    // download has wired it.
    if (pgr::UnitResourceSync* sync = resourceSync(unitId, resourceName))
        sync->cancelDownload();
}

void UnitsDownloader::on_unitResourceSyncProgress(int resourceId, int unitId, QString name, double fraction)
{
    Q_UNUSED(resourceId);
    Q_UNUSED(unitId);
    Q_UNUSED(name);
    // The transfer takes the first 70 points, truncated to whole numbers: a fraction of 0.5 gives
    // 35, and 0.99 gives 69.
    Q_EMIT unitResourceProgress(int(fraction * 70));
}

void UnitsDownloader::on_unitResourceSyncFinished(int resourceId, int unitId, QString name)
{
    Q_UNUSED(resourceId);
    Q_UNUSED(unitId);
    Q_UNUSED(name);
    Q_EMIT unitResourceDownloadFinished(QString());
}

void UnitsDownloader::on_unitResourceSyncErrors(int resourceId, int unitId, QString name, QString message)
{
    Q_UNUSED(resourceId);
    Q_UNUSED(unitId);
    Q_UNUSED(name);
    Q_EMIT unitResourceDownloadFinished(message);
}

void UnitsDownloader::downloadKitabooUnitResource(int unitId, QString resourceName)
{
    qCInfo(lcDownload) << "Downloading Kitaboo resource" << resourceName << "for unit" << unitId;
    const pgr::UnitResource resource = unitsDownloaderResource(unitId, resourceName);
    if (resource.getId() == -1) {
        noSuchResource(unitId, resourceName);
        return;
    }
    // A ready resource without a pending update is reported as finished at once, with no request
    // made. One flagged as updated is fetched again although it is ready.
    if (resource.isReady() && !resource.isUpdated()) {
        kitabooResourceSaved(unitId, resourceName);
        return;
    }
    // The first part names the unit's folder and the last the archive: "unit12/base.zip" unpacks
    // "base.zip" into "unit12". The archive itself is stored directly in the book folder, and only
    // its last part is sent in the request.
    const QStringList parts = pgr::recordsql::splitKeepEmpty(resource.getArchiveFileName(), QLatin1Char('/'));
    const QString unitFolder = parts.first();
    const QString archiveFile = parts.last();
    const QString book = pgr::ResourceManager().getBookFolderFromIsbn(m_volume.getIsbn());
    ApiV5Manager* api = pgr::syncApi();
    // The unit's folder and the archive are named by the package: only plain
    // names of the book folder may be written or unpacked into.
    if (book.isEmpty() || !pgr::isSafeName(unitFolder) || !pgr::isSafeName(archiveFile) || !api) {
        qCWarning(lcDownload) << "Kitaboo resource not downloaded:" << resource.getArchiveFileName();
        Q_EMIT unitResourceDownloadFinished(DOWNLOAD_FAILED_MESSAGE);
        return;
    }
    dropKitabooArchive();
    QNetworkReply* reply = api->downloadResource(m_volume.getIsbn(), archiveFile);
    if (!reply) {
        Q_EMIT unitResourceDownloadFinished(DOWNLOAD_FAILED_MESSAGE);
        return;
    }
    // Streamed beside its target, so that a failed or cancelled download leaves
    // no partial archive under its name.
    m_archive = std::make_unique<ReplyFileWriter>(QDir(book).filePath(archiveFile));
    // If the writer cannot start, the request still runs; saveKitabooResource() then finds no
    // archive and reports the failure.
    if (!m_archive->start(reply))
        m_archive.reset();
    // Keyed by resource id, which is how a cancel finds the reply to abort.
    m_kitabooReplies.insert(resource.getId(), reply);
    // The finished() slot gets no arguments, only its sender, so what it needs to know about this
    // request travels on the reply.
    reply->setProperty("resourceId", resource.getId());
    reply->setProperty("resourceName", resourceName);
    reply->setProperty("unitUuid", unitFolder);
    reply->setProperty("unitId", unitId);
    reply->setProperty("archiveName", archiveFile);
    connect(reply, &QNetworkReply::downloadProgress, this, &UnitsDownloader::on_kitabooResourceProgress);
    connect(reply, &QNetworkReply::finished, this, &UnitsDownloader::saveKitabooResource);
    // The archive, the unit folder and the record are this database's user's.
    m_kitabooWork = std::make_unique<pgr::DbWork>(pgr::DbWork::Download, [this] { dropKitabooDownload(); });
}

void UnitsDownloader::on_kitabooResourceProgress(qint64 received, qint64 total)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    // Qt gives a total of -1 when the size is unknown; such calls are dropped, as is a zero total
    // that would divide by zero. With a known size, 512 of 1024 bytes gives 35.
    if (!reply || reply->error() != QNetworkReply::NoError || total <= 0)
        return;
    Q_EMIT unitResourceProgress(int(double(received) / double(total) * 70));
}

// Runs when the reply finishes, whether well or with an error. The work and the writer move from
// the members into locals, so a slot that starts another download from one of the signals below
// cannot replace the ones in use here.
void UnitsDownloader::saveKitabooResource()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    m_kitabooReplies.clear();
    // Kept until the record is written: its database may close while the archive
    // unpacks, and nothing may then be written into the one open after it.
    const std::unique_ptr<pgr::DbWork> work = std::move(m_kitabooWork);
    if (!reply)
        return;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcDownload) << "Resource download failed with error ->" << reply->error();
        dropKitabooArchive();
        Q_EMIT unitResourceDownloadFinished(DOWNLOAD_FAILED_MESSAGE);
        return;
    }
    const std::unique_ptr<ReplyFileWriter> archive = std::move(m_archive);
    const QString archivePath = archive ? archive->target() : QString();
    if (!archive || archive->finish() != ReplyFileWriter::Saved) {
        // Nothing usable arrived: said, rather than left waiting.
        qCWarning(lcDownload) << "... " << archivePath << " error writing to file";
        Q_EMIT unitResourceDownloadFinished(DOWNLOAD_FAILED_MESSAGE);
        return;
    }
    Q_EMIT unzipStarted();
    const int resourceId = reply->property("resourceId").toInt();
    const QString resourceName = reply->property("resourceName").toString();
    const int unitId = reply->property("unitId").toInt();
    // Taken from the archive's own path rather than from m_volume, which setVolume() may have
    // changed during the transfer.
    const QDir book = QFileInfo(archivePath).absoluteDir();
    const QString unitFolder = book.filePath(reply->property("unitUuid").toString());
    const QString bookScripts = book.filePath(QStringLiteral("OPS/js"));
    const QString unitScripts = QDir(unitFolder).filePath(QStringLiteral("OPS/js"));
    qCInfo(lcDownload) << "Downloaded" << archivePath << "for unit" << unitId;
    // The folder may already exist from another resource of the unit; mkdir() then returns false,
    // which is no failure here.
    QDir().mkdir(unitFolder);

    // Slots on the progress signal run while the archive unpacks and may delete this object, so
    // members are off limits until the guard has been checked.
    QPointer<UnitsDownloader> self(this);
    ZipManager zip(archivePath);
    connect(&zip, &ZipManager::unzipProgress, this, [this](int value) { Q_EMIT unitResourceProgress(70 + value); });
    qCInfo(lcDownload) << "Start unzipping" << archivePath;
    // Bounded by what the manifest says the resource unpacks to (by the archive's
    // own size when it says nothing): an archive that expands far beyond it fails
    // before it fills the disk, and what it wrote goes.
    qint64 announced = 0;
    // findById() throws a QString when it fails; the size then stays 0 and the archive's own size
    // sets the bound.
    try {
        announced = pgr::UnitResource().findById(resourceId).getFullSize();
    } catch (const QString&) {
    }
    const bool unpacked = zip.unzipBounded(unitFolder, announced);
    // Closed before the removal, because Windows does not delete a file that is open. The archive
    // goes whatever the result, and these steps use only locals, so they come before the check of
    // the guard.
    zip.close();
    QFile::remove(archivePath);
    if (!self)
        return;
    if (!work || !work->current()) {
        // Unpacked into its own user's folder; that user's record stays as it was,
        // and the archive is offered again.
        qCInfo(lcDownload) << "The database closed while" << archivePath << "unpacked: the resource is left as it was";
        return;
    }
    if (!unpacked) {
        qCWarning(lcDownload) << "Unzip Error" << archivePath;
        // A failed unpacking ends with this signal alone; unitResourceDownloadFinished is not sent
        // as well.
        Q_EMIT unitResourceUnzipError();
        return;
    }
    qCDebug(lcDownload) << "Unzip finished ok";
    // The book's shared scripts are copied into the unit's folder for resources other than "base",
    // and only if the unit has no OPS/js yet, so scripts that came with the archive are not
    // overwritten.
    if (resourceName != QLatin1String("base") && QFileInfo(bookScripts).isDir() && !QFileInfo::exists(unitScripts)) {
        qCDebug(lcDownload) << "Copying JS files from" << bookScripts << "to" << unitScripts;
        QDir().mkdir(unitScripts);
        copyRecursively(bookScripts, unitScripts, true);
    }
    try {
        // Read afresh after the unpacking, since the record may have been changed or removed in
        // the meantime.
        pgr::UnitResource record = pgr::UnitResource().findById(resourceId);
        record.setReadyAndUpdateDependencies(true);
        // Ready and no longer updated is the state that lets the next request for this resource
        // finish without a download.
        record.setUpdated(false);
        record.save();
    } catch (const QString&) {
        // A vanished record is only logged: the files are unpacked, and the end is still reported
        // as a success.
        qCWarning(lcDownload) << "The unpacked resource" << resourceId << "is no longer in the catalogue";
    }
    kitabooResourceSaved(unitId, resourceName);
}

// Common end of a fresh download and of one that was not needed.
void UnitsDownloader::kitabooResourceSaved(int unitId, QString resourceName)
{
    qCInfo(lcDownload) << "Saved" << resourceName << "for unit" << unitId;
    Q_EMIT unitResourceDownloadFinished(QString());
}

// Stops only the transfer. Once the reply has finished, the hash is empty and the writer has been
// taken over by saveKitabooResource(), so unpacking carries on.
void UnitsDownloader::cancelKitabooUnitResourceDownload(int unitId, QString resourceName)
{
    const pgr::UnitResource resource = unitsDownloaderResource(unitId, resourceName);
    if (resource.getId() == -1)
        return;
    if (QPointer<QNetworkReply> reply = m_kitabooReplies.value(resource.getId())) {
        // Disconnected first, as abort() would otherwise bring the cancelled reply to
        // saveKitabooResource() and be reported as a failure. This cancel therefore sends no
        // signal.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        m_kitabooReplies.clear();
        m_kitabooWork.reset();
    }
    dropKitabooArchive();
}

void UnitsDownloader::noSuchResource(int unitId, const QString& resourceName)
{
    // The resource object waits for an end: a record gone (a sync removed it) is a
    // failure to say, not a download that never ends.
    qCWarning(lcDownload) << "No archive" << resourceName << "recorded for unit" << unitId << ", nothing downloaded";
    Q_EMIT unitResourceDownloadFinished(DOWNLOAD_FAILED_MESSAGE);
}

// Called through the DbWork when the database closes during a transfer. Nothing is emitted: the
// replies are disconnected before they are aborted, so no end is reported.
void UnitsDownloader::dropKitabooDownload()
{
    qCInfo(lcDownload) << "The database closes: the Kitaboo downloads of" << m_volume.getIsbn() << "go";
    m_kitabooWork.reset();
    // The hash is emptied before the first abort, so the loop runs over a local copy that nothing
    // called meanwhile can alter.
    const QHash<int, QPointer<QNetworkReply>> replies = std::exchange(m_kitabooReplies, {});
    for (const QPointer<QNetworkReply>& reply : replies) {
        if (reply) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    }
    dropKitabooArchive();
}

void UnitsDownloader::dropKitabooArchive()
{
    // The writer deletes its partial file when it goes.
    m_archive.reset();
}
