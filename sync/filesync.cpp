#include "sync/filesync.h"

#include "catalog/volume.h"
#include "foundation/bookfoldername.h"
#include "foundation/dbconfig.h"
#include "foundation/replyfilewriter.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "sync/networkstate.h"
#include "sync/syncapi.h"
#include "sync/synclog.h"

#include <QDebug>
#include <QMetaEnum>
#include <QTimer>

namespace pgr {

namespace {
int& fileSyncOfflineTimeout()
{
    static int timeout = 60000;
    return timeout;
}

// The book folder of `isbn` below `userFolder`, or empty for an ISBN that names no
// book's own folder.
QString fileSyncBookFolder(const QString& userFolder, const QString& isbn)
{
    if (!isBookFolderName(isbn)) {
        qCWarning(lcSync) << "refused book folder name" << isbn;
        return {};
    }
    return safeChildPath(userFolder, isbn);
}

// The server refused the download (HTTP 403 or 405): the session may have
// expired, so a new sign-in may let it through.
bool fileSyncRefused(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status == 403 || status == 405 || reply->error() == QNetworkReply::ContentOperationNotPermittedError;
}

QString fileSyncErrorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}
} // namespace

FileSync::FileSync(int id, const QString& isbn, QDir filePath, QObject* parent)
    : FileSync(id, isbn, isbn, filePath, parent)
{
}

FileSync::FileSync(int id, const QString& isbn, const QString& requestIsbn, QDir filePath, QObject* parent)
    : QObject(parent), m_id(id), m_isbn(isbn), m_requestIsbn(requestIsbn), m_filePath(filePath),
      m_offlineTimer(new QTimer(this))
{
    m_offlineTimer->setSingleShot(true);
    connect(m_offlineTimer, &QTimer::timeout, this, &FileSync::manageTimeout);
    m_targetPath = getAbsolutePath();
}

FileSync::~FileSync()
{
    stopWatchingNetwork();
    stopWaitingForRelogin();
    if (m_reply) {
        // Nothing of this object may run while the reply goes.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

int FileSync::offlineTimeout()
{
    return fileSyncOfflineTimeout();
}

void FileSync::setOfflineTimeout(int milliseconds)
{
    fileSyncOfflineTimeout() = milliseconds;
}

QString FileSync::getAbsolutePath() const
{
    const QString book = fileSyncBookFolder(DbConfig::getInstance()->getBaseDirectory().absolutePath(), m_isbn);
    if (book.isEmpty())
        return {};
    return safeChildPath(book, m_filePath.path());
}

bool FileSync::isReady() const
{
    const QString path = getAbsolutePath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

void FileSync::startDownload(bool cover)
{
    if (m_running || m_awaitingRelogin)
        return;
    m_cancelRequested = false;
    m_timedOut = false;
    m_generation = DbGeneration();

    const QList<Volume> volumes = Volume().findByIsbn(m_isbn);
    QString requestName;
    QString coverAddress;
    if (cover) {
        coverAddress = volumes.isEmpty() ? QString() : volumes.first().getCoverUrl();
        const QString book = fileSyncBookFolder(ResourceManager().getPagoraCurrentUserHome().absolutePath(), m_isbn);
        m_targetPath = book.isEmpty() || coverAddress.isEmpty() ? QString() : safeChildPath(book, coverAddress);
    } else {
        m_targetPath = getAbsolutePath();
        requestName = QDir::cleanPath(m_filePath.path());
    }

    if (volumes.isEmpty()) {
        fail(QStringLiteral("Isbn not found: %1").arg(m_isbn));
        return;
    }
    if (cover && coverAddress.isEmpty()) {
        qCWarning(lcSync) << "Cover  is Empty" << m_isbn << coverAddress;
        fail(QStringLiteral("Cover is empty"));
        return;
    }
    // A name from the server that would land outside the book folder is never
    // asked for and never written.
    if (m_targetPath.isEmpty()) {
        fail(QStringLiteral("invalid file path ") + (cover ? coverAddress : m_filePath.path()));
        return;
    }

    ApiV5Manager* api = syncApi();
    QNetworkReply* reply = nullptr;
    if (cover) {
        // Covers are addressed by the older API version in the records; the file
        // keeps that name on disk.
        reply = api ? api->downloadCover(QString(coverAddress).replace(QLatin1String("api/v3"), QLatin1String("api/v5")))
                    : nullptr;
        qCDebug(lcSync) << "COVER" << m_targetPath;
    } else {
        m_networkWatch = connect(NetworkState::instance(), &NetworkState::onlineChanged, this,
                                 &FileSync::notifyNetworkChanged);
        reply = api ? api->downloadResource(m_requestIsbn, requestName) : nullptr;
    }
    if (!reply) {
        stopWatchingNetwork();
        fail(QStringLiteral("network error %1").arg(int(QNetworkReply::ProtocolFailure)));
        return;
    }

    m_reply = reply;
    m_running = true;
    m_writer = std::make_unique<ReplyFileWriter>(m_targetPath);
    if (!m_writer->start(reply)) {
        qCWarning(lcSync) << "..." << m_filePath.path() << "error writing to file";
        releaseReply();
        stopWatchingNetwork();
        m_running = false;
        fail(QStringLiteral("could not write to file"));
        return;
    }
    connect(reply, &QNetworkReply::finished, this, &FileSync::doSaveFile);
    connect(reply, &QNetworkReply::downloadProgress, this, &FileSync::doShowProgress);
    connect(reply, &QNetworkReply::errorOccurred, this, &FileSync::doDownloadError);
}

void FileSync::cancelDownload()
{
    if (m_awaitingRelogin) {
        // Nothing runs, but the caller waits for an end: this is it.
        stopWaitingForRelogin();
        qCDebug(lcSync) << "..." << m_filePath.path() << "download cancelled";
        Q_EMIT downloadCancelled(m_id);
        return;
    }
    if (!m_running || !m_reply)
        return;
    qCDebug(lcSync) << "..." << m_filePath.path() << "cancelling download ...";
    m_cancelRequested = true;
    m_reply->abort();
}

void FileSync::doShowProgress(qint64 received, qint64 total)
{
    if (!m_reply || fileSyncRefused(m_reply))
        return;
    Q_EMIT downloadProgress(m_id, total > 0 ? double(received) / double(total) : 0.0);
}

void FileSync::doDownloadError(QNetworkReply::NetworkError error)
{
    // The end is reported once, when the reply finishes.
    if (!m_reply || !fileSyncRefused(m_reply))
        qCInfo(lcSync) << "..." << m_filePath.path() << "network error" << fileSyncErrorName(error);
}

void FileSync::doSaveFile()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    m_running = false;
    stopWatchingNetwork();
    qCDebug(lcSync) << "..." << m_filePath.path() << "download finished, saving ...";

    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::OperationCanceledError) {
        m_writer.reset();
        releaseReply();
        if (m_timedOut) {
            Q_EMIT downloadFinishedWithErrors(m_id, QStringLiteral("FileSync Timeout ") + m_filePath.path());
        } else if (m_cancelRequested) {
            qCDebug(lcSync) << "..." << m_filePath.path() << "download manually cancelled";
            Q_EMIT downloadCancelled(m_id);
        } else {
            // Stopped by someone else (the client going offline): a failure, not the
            // user's cancel.
            Q_EMIT downloadFinishedWithErrors(m_id, QStringLiteral("network error %1").arg(int(error)));
        }
        return;
    }

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (fileSyncRefused(reply) && m_retry) {
        m_retry = false;
        qCDebug(lcSync) << "..." << m_filePath.path() << "download unauthorized (" << status << ") - retry login ... ";
        m_writer.reset();
        releaseReply();
        retryAfterRelogin(status);
        return;
    }
    if (error != QNetworkReply::NoError) {
        m_writer.reset();
        releaseReply();
        qCInfo(lcSync) << "..." << m_filePath.path() << "http status" << status;
        Q_EMIT downloadFinishedWithErrors(m_id, status > 0 ? QStringLiteral("http error %1").arg(status)
                                                           : QStringLiteral("network error %1").arg(int(error)));
        return;
    }

    const ReplyFileWriter::Outcome outcome = m_writer->finish();
    m_writer.reset();
    releaseReply();
    qCDebug(lcSync) << "MARK" << m_filePath.path();
    switch (outcome) {
    case ReplyFileWriter::Saved:
        qCDebug(lcSync) << "..." << m_targetPath << "saved!";
        Q_EMIT downloadFinished(m_id, m_isbn, m_filePath);
        break;
    case ReplyFileWriter::Incomplete:
        Q_EMIT downloadFinishedWithErrors(m_id, QStringLiteral("incomplete download ") + m_filePath.path());
        break;
    case ReplyFileWriter::ReplyFailed:
    case ReplyFileWriter::WriteFailed:
        qCWarning(lcSync) << "..." << m_filePath.path() << "error writing to file";
        Q_EMIT downloadFinishedWithErrors(m_id, QStringLiteral("could not write to file"));
        break;
    }
}

void FileSync::retryAfterRelogin(int status)
{
    ApiV5Manager* api = syncApi();
    if (!api) {
        Q_EMIT downloadFinishedWithErrors(m_id, QStringLiteral("http error %1").arg(status));
        return;
    }
    m_awaitingRelogin = true;
    // Once: later session changes leave this download alone.
    m_reloginWatch = connect(api, &ApiV5Manager::userSessionChanged, this, [this, status] {
        stopWaitingForRelogin();
        // The session that came is another user's (a sign-out, another sign-in):
        // this user's file is not asked for again, nor written into their folder.
        if (!m_generation.current()) {
            qCInfo(lcSync) << "..." << m_filePath.path() << "another user's session came: not retried";
            Q_EMIT downloadFinishedWithErrors(m_id, QStringLiteral("http error %1").arg(status));
            return;
        }
        startDownload(false);
    });
    // The fresh sign-in failed or was refused (an expired session): no session
    // change comes, and the download ends with its refusal instead of waiting
    // (and keeping the user's sign-out back) for good.
    // An expired session has its own box (the main window asks the user to sign in
    // again): the download's error says so, and its callers show no box of their own.
    m_resumeFailedWatch = connect(api, &ApiV5Manager::resumeFailed, this, [this, status](bool expired) {
        stopWaitingForRelogin();
        qCInfo(lcSync) << "..." << m_filePath.path() << "the fresh sign-in failed: not retried";
        Q_EMIT downloadFinishedWithErrors(m_id, expired ? ApiClient::sessionRefusedError(status)
                                                        : QStringLiteral("http error %1").arg(status));
    });
    api->loginUser();
}

void FileSync::stopWaitingForRelogin()
{
    QObject::disconnect(m_reloginWatch);
    QObject::disconnect(m_resumeFailedWatch);
    m_awaitingRelogin = false;
}

void FileSync::notifyNetworkChanged(bool online)
{
    if (online)
        return;
    qCInfo(lcSync) << "Network problems. Network state changed to: offline";
    m_offlineTimer->start(fileSyncOfflineTimeout());
    qCDebug(lcSync) << "Starting timeout timer for:" << m_filePath.path();
}

void FileSync::manageTimeout()
{
    qCDebug(lcSync) << "Timer expired for:" << m_filePath.path();
    if (NetworkState::instance()->isOnline())
        return;
    qCInfo(lcSync) << "Network still offline for:" << m_filePath.path();
    if (!m_running || !m_reply)
        return;
    qCInfo(lcSync) << "Sending error signal for:" << m_filePath.path();
    m_timedOut = true;
    m_reply->abort();
}

void FileSync::fail(const QString& error)
{
    m_running = false;
    Q_EMIT downloadFinishedWithErrors(m_id, error);
}

void FileSync::releaseReply()
{
    if (!m_reply)
        return;
    m_reply->disconnect(this);
    m_reply->deleteLater();
    m_reply = nullptr;
}

void FileSync::stopWatchingNetwork()
{
    QObject::disconnect(m_networkWatch);
    m_offlineTimer->stop();
}

} // namespace pgr
