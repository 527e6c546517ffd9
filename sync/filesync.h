#pragma once

#include "foundation/dbwork.h"

#include <QDir>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QTimer;
class ReplyFileWriter;

namespace pgr {

// One file of a book fetched from the publisher's API into the book folder: a
// book resource named by its path below the book folder (an archive, a chapter
// cover, an asset), or the book's cover. Each download ends with exactly one of
// downloadFinished, downloadFinishedWithErrors or downloadCancelled, all carrying
// the caller's job id. A download the server refuses (HTTP 403 or 405) signs the
// last user in again and is tried once more (unless another user's database is
// open by then, or that sign-in fails: it then ends with the refusal); one whose
// network has been gone for offlineTimeout() is given up.
class FileSync : public QObject
{
    Q_OBJECT

public:
    FileSync(int id, const QString& isbn, QDir filePath, QObject* parent = nullptr);
    // `requestIsbn` names the book asked of the server (an edition level's ISBN);
    // the file still lands in the folder of `isbn`.
    FileSync(int id, const QString& isbn, const QString& requestIsbn, QDir filePath, QObject* parent = nullptr);
    ~FileSync() override;

    // The file's absolute path below the book folder; empty when the ISBN or the
    // path would leave the user's folder.
    QString getAbsolutePath() const;
    bool isReady() const;
    int getId() const { return m_id; }
    void setRetry(bool retry) { m_retry = retry; }
    // A request is in flight.
    bool isRunning() const { return m_running; }
    // Refused once, waiting for the new session to try again.
    bool isAwaitingRelogin() const { return m_awaitingRelogin; }

    // How long the network may stay away before a download is given up (60 000 ms).
    static int offlineTimeout();
    static void setOfflineTimeout(int milliseconds);

Q_SIGNALS:
    void downloadProgress(int id, double fraction);
    void downloadCancelled(int id);
    void downloadFinished(int id, QString isbn, QDir filePath);
    void downloadFinishedWithErrors(int id, QString error);

public Q_SLOTS:
    void startDownload(bool cover = false);
    void cancelDownload();

private Q_SLOTS:
    void doSaveFile();
    void doShowProgress(qint64 received, qint64 total);
    void doDownloadError(QNetworkReply::NetworkError error);
    void manageTimeout();
    void notifyNetworkChanged(bool online);

private:
    void fail(const QString& error);
    void releaseReply();
    void retryAfterRelogin(int status);
    void stopWaitingForRelogin();
    void stopWatchingNetwork();

    int m_id;
    QString m_isbn;
    QString m_requestIsbn;
    QDir m_filePath;
    bool m_running = false;
    bool m_retry = true;
    bool m_awaitingRelogin = false;
    bool m_cancelRequested = false;
    bool m_timedOut = false;
    QString m_targetPath;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<ReplyFileWriter> m_writer;
    QTimer* m_offlineTimer;
    QMetaObject::Connection m_networkWatch;
    QMetaObject::Connection m_reloginWatch;
    QMetaObject::Connection m_resumeFailedWatch;
    // The database the download started on: its user's folder holds the target.
    DbGeneration m_generation;
};

} // namespace pgr
