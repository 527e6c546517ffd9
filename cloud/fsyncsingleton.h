#pragma once

#include "userdata/intentresource.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QNetworkReply;
class ReplyFileWriter;
namespace pgr {
class DbWork;
}

// The queue of the user files that travel apart from a cloud state (clip
// pictures, media files of media clips, pictures of concept maps): the rows of
// ZINTENT that ask for an upload or a download, carried one file at a time.
// After each file it reports progress; a file that fails keeps its row for the
// next run and sets the run's failure flag; the last file ends the run with
// uploadFinished(), for downloads too. One run at a time: a new run is started
// only when isRunning() is false, and the owner calls reset() between runs.
//
// Downloads land whole or not at all: byte-for-byte files go through a
// ReplyFileWriter, clip pictures are decoded and written through a QSaveFile,
// and only inside the clips, tmp or maps/<map id> folders of the user.
//
// A run goes with the database of the user it began for: when that closes (a
// sign-out, another user's sign-in) the run stops there without a word, its
// transfer dropped and its queue emptied, so that no answer removes a row of the
// next user (whose rows have the same keys) nor writes into their folder.
class FSyncSingleton : public QObject
{
    Q_OBJECT

public:
    static FSyncSingleton* getInstance(QObject* parent = nullptr);
    ~FSyncSingleton() override;

    // The queue becomes the rows asking for an upload (or a download), by Z_PK.
    void listUploads();
    void listDownloads();
    // Start the transfer of the file at the position (below the queue's length).
    void nextUpload();
    void nextDownload();
    // Position 0, both failure flags clear; the queue stays.
    void reset();

    bool areResourcesUploaded() const { return !m_uploadFailed; }
    bool areResourcesDownloaded() const { return !m_downloadFailed; }
    // A run is in flight (between its first next...() and its uploadFinished()).
    bool isRunning() const { return m_running; }
    int queueLength() const { return m_queue.size(); }

Q_SIGNALS:
    void uploadFinished();
    void uploadProgressInfo(int done, int total);
    void downloadProgressInfo(int done, int total);

private Q_SLOTS:
    void onUploadSuccess();
    void onUploadError();
    void onDownloadSuccess();

private:
    explicit FSyncSingleton(QObject* parent);
    void disconnectTransport();
    void advanceUpload();
    void advanceDownload(bool failed);
    // The run under way is bound to the open database (once per run).
    void bindRun();
    void dropRun();
    // Runs `step` on the next turn of the event loop, unless the run it belongs to
    // has been dropped by then.
    void later(std::function<void()> step);
    // Where the file of `row` goes; empty when nothing is written for it. Sets
    // `image` for a clip picture; `refused` when the destination is not allowed.
    QString downloadTarget(const pgr::IntentResource& row, bool& image, bool& refused) const;
    bool storeImage(QNetworkReply* reply, const QString& target) const;

    QList<pgr::IntentResource> m_queue;
    int m_position = 0;
    bool m_uploadFailed = false;
    bool m_downloadFailed = false;
    bool m_running = false;
    // The download in flight and how its body lands.
    QPointer<QNetworkReply> m_download;
    std::unique_ptr<ReplyFileWriter> m_writer;
    QString m_imageTarget;
    bool m_writeNothing = false;
    std::unique_ptr<pgr::DbWork> m_work;
    // Counts the dropped runs: a step scheduled for one of them does nothing.
    quint64 m_dropped = 0;
};
