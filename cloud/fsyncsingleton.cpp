/*
 * Carries queued rows one file at a time: next...() starts a transfer, its answer lands in a
 * handler, and advance...() reports progress and either starts the next file or ends the run.
 * Uploads are answered by signals of the shared transport, downloads by the finished() of their
 * own reply. Both directions share one queue, position and running flag, so a caller lists one
 * direction, calls reset() and then the matching next...(). A transferred row is removed only
 * after its success, and each row is checked again before its transfer, because the queue is a
 * snapshot of the database.
 */
#include "cloud/fsyncsingleton.h"

#include "cloud/apimanager.h"
#include "cloud/cloudanalytics.h"
#include "cloud/cloudlog.h"
#include "foundation/dbwork.h"
#include "foundation/replyfilewriter.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "guards/outsidepicture.h"
#include "userdata/annotation.h"
#include "userdata/recordsql.h"

#include <QDir>
#include <QImage>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>

#include <utility>

using pgr::IntentResource;
using pgr::net::ApiManager;

namespace {

// `path` lies in `folder` (at any depth, at least `depth` segments below it).
QString fsyncInside(const QDir& folder, const QString& path, int depth)
{
    const QString base = folder.absolutePath();
    // relativeFilePath() hands a relative path back unchanged, so without this test such a path
    // would count as lying in the folder.
    if (!QDir::isAbsolutePath(path))
        return {};
    const QString relative = QDir(base).relativeFilePath(path);
    const QString inside = pgr::safeChildPath(base, relative);
    // With depth 2 and the folder /u/maps, "/u/maps/m1/a.png" becomes "m1/a.png", two segments,
    // and passes; "/u/maps/a.png" has only one and gives an empty result.
    if (inside.isEmpty() || relative.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() < depth)
        return {};
    return inside;
}

} // namespace

FSyncSingleton* FSyncSingleton::getInstance(QObject* parent)
{
    static FSyncSingleton* queue = nullptr;
    // `parent` counts only in the call that creates the queue; later calls ignore it.
    if (!queue)
        queue = new FSyncSingleton(parent);
    return queue;
}

FSyncSingleton::FSyncSingleton(QObject* parent) : QObject(parent) {}

FSyncSingleton::~FSyncSingleton()
{
    if (m_download) {
        // Disconnected before abort(), which emits finished() at once and would otherwise enter
        // onDownloadSuccess() while this object is being destroyed.
        m_download->disconnect(this);
        m_download->abort();
        m_download->deleteLater();
    }
}

void FSyncSingleton::listUploads()
{
    m_queue = IntentResource().getFilesToUpload();
}

void FSyncSingleton::listDownloads()
{
    m_queue = IntentResource().getFilesToDownload();
}

void FSyncSingleton::reset()
{
    m_position = 0;
    // The failure flags outlive the end of a run, so that the owner can still ask for the outcome
    // after uploadFinished(); they are cleared here, or when a run is dropped.
    m_uploadFailed = false;
    m_downloadFailed = false;
}

void FSyncSingleton::bindRun()
{
    // Both next...() methods call this for every file, but only the first file of a run gets past
    // this test, so one DbWork spans the whole run.
    if (m_running)
        return;
    // Not a download that keeps the user from the user menu, the sign-out or another
    // sign-in: a run that stalls would keep them for its whole time-out. The run goes
    // with its user's database, and what it had still to bring waits in the user's
    // rows for the next start, sign-in or list of the states.
    m_work = std::make_unique<pgr::DbWork>(pgr::DbWork::Background, [this] { dropRun(); });
}

void FSyncSingleton::dropRun()
{
    qCInfo(lcCloud) << "the database closes: the file run under way goes";
    // Disarms the steps that later() has already scheduled for this run.
    ++m_dropped;
    m_work.reset();
    // Comes before dropRequests(), so that nothing the transport reports while dropping can reach
    // the upload handlers and move the queue on.
    disconnectTransport();
    ApiManager::getInstance()->dropRequests();
    // The member is cleared and the signal disconnected before abort(), whose immediate finished()
    // would otherwise advance the very run that is being dropped.
    if (QNetworkReply* download = std::exchange(m_download, nullptr)) {
        download->disconnect(this);
        download->abort();
        download->deleteLater();
    }
    // A file half written goes with its writer.
    m_writer.reset();
    m_queue.clear();
    m_position = 0;
    m_running = false;
    m_uploadFailed = false;
    m_downloadFailed = false;
}

void FSyncSingleton::later(std::function<void()> step)
{
    // The count is copied when the step is scheduled: a step taken at 3 is skipped if dropRun()
    // has made it 4 meanwhile. Waiting for the event loop also keeps a long row of skipped files
    // from nesting next...() and advance...() calls ever deeper.
    const quint64 dropped = m_dropped;
    QTimer::singleShot(0, this, [this, step = std::move(step), dropped] {
        if (dropped == m_dropped)
            step();
    });
}

void FSyncSingleton::disconnectTransport()
{
    // Undoes the connections made for one upload. If they piled up, a single answer would call the
    // handler several times and move the position past files that were not sent.
    ApiManager* transport = ApiManager::getInstance();
    disconnect(transport, &ApiManager::uploadSuccess, this, &FSyncSingleton::onUploadSuccess);
    disconnect(transport, &ApiManager::uploadError, this, &FSyncSingleton::onUploadError);
}

// ---- Uploads -------------------------------------------------------------------

void FSyncSingleton::nextUpload()
{
    qCDebug(lcCloud) << "nextUpload()" << m_queue.size() << m_position;
    // An empty queue also ends here, without uploadFinished(), so a caller has to look at
    // queueLength() before starting a run.
    if (m_position < 0 || m_position >= m_queue.size()) {
        qCWarning(lcCloud) << "no upload at position" << m_position << "of" << m_queue.size();
        return;
    }
    bindRun();
    // Set after bindRun(), which does nothing once this flag is true.
    m_running = true;
    const IntentResource row = m_queue.at(m_position);
    if (!row.isStillWaiting()) {
        // Taken by a load or a reset since the run read it: not this run's any more.
        qCInfo(lcCloud).noquote() << "the upload of" << row.getPgrid() << "is no longer asked for";
        later([this] { advanceUpload(); });
        return;
    }
    // Connected before the request: the transport answers a file it cannot send
    // without asking the server.
    ApiManager* transport = ApiManager::getInstance();
    connect(transport, &ApiManager::uploadSuccess, this, &FSyncSingleton::onUploadSuccess);
    connect(transport, &ApiManager::uploadError, this, &FSyncSingleton::onUploadError);
    if (row.getType().isEmpty())
        transport->uploadResource(row.getPgrid());
    else
        transport->uploadResource(row.getPgrid(), row.getType());
}

void FSyncSingleton::onUploadSuccess()
{
    // Disconnected before advanceUpload(), which may connect again for the next file.
    disconnectTransport();
    // Still the row just sent, as the position moves only in advanceUpload().
    IntentResource row = m_queue.at(m_position);
    pgr::cloud::reportCloudPutCrop(row.getPgrid() + QStringLiteral(".png"));
    // Removed by its own key, which no later row takes again.
    if (!row.remove())
        qCWarning(lcCloud).noquote() << "the sent file" << row.getPgrid() << "stays in the queue";
    advanceUpload();
}

void FSyncSingleton::onUploadError()
{
    disconnectTransport();
    m_uploadFailed = true;
    qCWarning(lcCloud).noquote() << "Error on uploading resource -> " + m_queue.at(m_position).getPgrid();
    advanceUpload();
}

void FSyncSingleton::advanceUpload()
{
    ++m_position;
    qCDebug(lcCloud) << "uploadId" << m_position << m_queue.size() - 1;
    // With three files the reports are 1 of 3, 2 of 3 and 3 of 3; skipped and failed files count
    // as well.
    Q_EMIT uploadProgressInfo(m_position, m_queue.size());
    if (m_position < m_queue.size()) {
        nextUpload();
        return;
    }
    // The flag and the database binding are released before the signal, so a slot on
    // uploadFinished() finds the queue idle and can start another run directly.
    m_running = false;
    m_work.reset();
    Q_EMIT uploadFinished();
}

// ---- Downloads -----------------------------------------------------------------

QString FSyncSingleton::downloadTarget(const IntentResource& row, bool& image, bool& refused) const
{
    image = false;
    refused = false;
    const pgr::ResourceManager folders;
    const QString pgrid = row.getPgrid();
    const QString type = row.getType();
    // An annotation with this id takes precedence: the place then follows from the annotation, and
    // the path in the row's type is not used.
    const QList<pgr::Annotation> annotations = pgr::Annotation().findByPgrId(pgrid);
    qCDebug(lcCloud) << "Annotations found" << annotations.size();
    QString target;
    if (!annotations.isEmpty()) {
        const QString link = annotations.first().getLink();
        if (type == QLatin1String("resources")) {
            // Takes what follows the last dot: "a.b.mp4" gives "mp4". A link without a dot comes
            // back whole and is left to the suffix check.
            const QString suffix = link.section(QLatin1Char('.'), -1);
            if (pgr::records::isSafeId(pgrid) && pgr::records::isSafeSuffix(suffix))
                target = folders.getTmpDir().absoluteFilePath(pgrid + QLatin1Char('.') + suffix);
        } else if (pgr::records::isSafeId(pgrid)) {
            image = true;
            target = folders.getClipDir().absoluteFilePath(pgrid + QStringLiteral(".png"));
        }
    } else if (type.isEmpty()) {
        // Returns with `refused` still false: the file is fetched, its body thrown away and the
        // row removed, so it does not come up again.
        return {};
    } else if (type == QLatin1String("resources")) {
        // A linked file: its annotation links to "<tmp>/<id>.<type>".
        if (pgr::records::isSafeId(pgrid) && pgr::records::isSafeSuffix(row.getMimeType()))
            target = folders.getTmpDir().absoluteFilePath(pgrid + QLatin1Char('.') + row.getMimeType());
    } else {
        // A picture of a concept map: "<maps>/<map id>/...", or the clips or tmp folder.
        target = fsyncInside(folders.getMapsDir(), type, 2);
        // The first segment below the maps folder has to be an acceptable map id, "m1" in
        // "m1/a.png". Clearing the target lets the clips and tmp folders be tried next.
        if (!target.isEmpty() &&
            !pgr::records::isSafeId(
                QDir(folders.getMapsDir()).relativeFilePath(target).section(QLatin1Char('/'), 0, 0)))
            target.clear();
        if (target.isEmpty())
            target = fsyncInside(folders.getClipDir(), type, 1);
        if (target.isEmpty())
            target = fsyncInside(folders.getTmpDir(), type, 1);
    }
    if (target.isEmpty()) {
        refused = true;
        qCWarning(lcCloud).noquote() << "no download of" << pgrid << ": its destination is not allowed:" << type;
    }
    return target;
}

void FSyncSingleton::nextDownload()
{
    qCDebug(lcCloud) << "nextDownload()";
    if (m_position < 0 || m_position >= m_queue.size()) {
        qCWarning(lcCloud) << "no download at position" << m_position << "of" << m_queue.size();
        return;
    }
    bindRun();
    m_running = true;
    const IntentResource row = m_queue.at(m_position);
    if (!row.isStillWaiting()) {
        // Taken by a load or a reset since the run read it: the file belongs to
        // data that is gone, and its place may already hold the new data's.
        qCInfo(lcCloud).noquote() << "the download of" << row.getPgrid() << "is no longer asked for";
        later([this] { advanceDownload(false); });
        return;
    }
    bool image = false;
    bool refused = false;
    QString target;
    try {
        target = downloadTarget(row, image, refused);
    } catch (...) {
        // No current user: nowhere to write.
        refused = true;
    }
    // A refused row makes no request; it ends as a failure and so keeps its row.
    QNetworkReply* reply = refused ? nullptr : ApiManager::getInstance()->downloadResource(row.getPgrid());
    if (!reply) {
        // Answered on the next turn of the event loop, as a reply would be.
        later([this] { advanceDownload(true); });
        return;
    }
    m_download = reply;
    // How the body lands is settled now and kept in members, because the reply finishes in a later
    // call.
    m_writeNothing = target.isEmpty();
    m_imageTarget = image ? target : QString();
    m_writer.reset();
    if (!m_writeNothing && !image) {
        m_writer = std::make_unique<ReplyFileWriter>(target);
        // A writer that cannot start does not stop the transfer; the missing writer makes
        // onDownloadSuccess() count the file as failed.
        if (!m_writer->start(reply))
            m_writer.reset();
    }
    connect(reply, &QNetworkReply::finished, this, &FSyncSingleton::onDownloadSuccess);
}

bool FSyncSingleton::storeImage(QNetworkReply* reply, const QString& target) const
{
    const QByteArray body = reply->readAll();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // A reply that names no length cannot be checked this way and is judged by the decoding alone.
    if (length.isValid() && length.toLongLong() != body.size()) {
        qCWarning(lcCloud).noquote() << "the picture" << target << "came cut short";
        return false;
    }
    const QImage picture = pgr::decodeOutsidePicture(body);
    if (picture.isNull()) {
        qCWarning(lcCloud).noquote() << "the picture" << target << "is not an image";
        return false;
    }
    qCDebug(lcCloud) << "IMAGE_FORMAT " << picture.format();
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    // The picture is encoded anew as PNG, whatever format came in. The target is replaced only by
    // commit(), so a failed open or save leaves an earlier file as it was.
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
        qCWarning(lcCloud).noquote() << "the picture" << target << "could not be written";
        return false;
    }
    return true;
}

void FSyncSingleton::onDownloadSuccess()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    // Ignores a finished() from a reply that is not the current download.
    if (!reply || reply != m_download)
        return;
    disconnect(reply, &QNetworkReply::finished, this, &FSyncSingleton::onDownloadSuccess);
    m_download = nullptr;
    // Deleted later, since this slot runs inside the reply's own signal.
    reply->deleteLater();
    IntentResource row = m_queue.at(m_position);
    const QString pgrid = row.getPgrid();
    if (!row.isStillWaiting()) {
        // Taken while the file came down (a load or a reset since the run read
        // it): nothing of it is written, and its failure is nobody's.
        qCInfo(lcCloud).noquote() << "the received file" << pgrid << "is no longer asked for";
        if (m_writer)
            m_writer->discard();
        m_writer.reset();
        advanceDownload(false);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcCloud) << "NETWORK_REPLY_ERROR";
        qCWarning(lcCloud).noquote() << "Error on downloading resource -> " + pgrid;
        if (m_writer)
            m_writer->discard();
        m_writer.reset();
        advanceDownload(true);
        return;
    }
    qCDebug(lcCloud) << "NetworkNoErrorOK";
    bool stored = true;
    if (m_writeNothing) {
        reply->readAll();
    } else if (!m_imageTarget.isEmpty()) {
        stored = storeImage(reply, m_imageTarget);
    } else {
        qCDebug(lcCloud) << "SAVING_MAP";
        stored = m_writer && m_writer->finish() == ReplyFileWriter::Saved;
        if (!stored)
            qCWarning(lcCloud).noquote() << "the file of" << pgrid << "could not be written whole";
    }
    m_writer.reset();
    if (!stored) {
        advanceDownload(true);
        return;
    }
    // Removed only once the file is stored: if the program stops before this, the file is fetched
    // again rather than lost.
    if (!row.remove())
        qCWarning(lcCloud).noquote() << "the received file" << pgrid << "stays in the queue";
    advanceDownload(false);
}

void FSyncSingleton::advanceDownload(bool failed)
{
    // One failure marks the whole run; later successes do not clear it.
    if (failed)
        m_downloadFailed = true;
    ++m_position;
    qCDebug(lcCloud) << "uploadId" << m_position << m_queue.size() - 1;
    Q_EMIT downloadProgressInfo(m_position, m_queue.size());
    if (m_position < m_queue.size()) {
        nextDownload();
        return;
    }
    m_running = false;
    m_work.reset();
    Q_EMIT uploadFinished();
}
