#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QNetworkReply;
class QFile;

// Streams the body of a network reply to a file while it arrives, so that a big
// download never sits whole in memory. The body goes to a temporary file beside
// the target; only a reply that ended without error, whose every write succeeded
// and which delivered the whole announced Content-Length replaces the target
// (atomically). Anything else deletes the temporary file and leaves an earlier
// target as it was.
class ReplyFileWriter : public QObject
{
    Q_OBJECT

public:
    enum Outcome { Saved, ReplyFailed, WriteFailed, Incomplete };

    // Reads of at most this many bytes (30 MiB) at a time.
    static constexpr qint64 DefaultChunkSize = 31457280;
    // What the network layer may hold before it is written (2 MiB), so that the
    // memory a download takes does not grow with the file.
    static constexpr qint64 ReadBufferSize = 2 * 1024 * 1024;

    explicit ReplyFileWriter(const QString& target, qint64 chunkSize = DefaultChunkSize, QObject* parent = nullptr);
    // An unfinished write is discarded.
    ~ReplyFileWriter() override;

    // Opens the temporary file (creating the target's folder when missing) and
    // appends the reply's body at every readyRead(). False when the temporary file
    // cannot be made; nothing is read from the reply then.
    bool start(QNetworkReply* reply);
    // To be called once the reply has finished: writes what is left and decides.
    Outcome finish();
    // Drops the temporary file; the target stays as it was.
    void discard();

    QString target() const { return m_target; }
    // The temporary file being written; empty when none.
    QString temporaryPath() const;
    qint64 bytesWritten() const { return m_written; }

private:
    void drain();

    QString m_target;
    qint64 m_chunkSize;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_file;
    qint64 m_written = 0;
    bool m_writeFailed = false;
};
