#include "foundation/replyfilewriter.h"

#include "foundation/foundationlog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QRandomGenerator>

#include <cstdio>

ReplyFileWriter::ReplyFileWriter(const QString& target, qint64 chunkSize, QObject* parent)
    : QObject(parent), m_target(QFileInfo(target).absoluteFilePath()), m_chunkSize(chunkSize > 0 ? chunkSize : 1)
{
}

ReplyFileWriter::~ReplyFileWriter()
{
    discard();
}

QString ReplyFileWriter::temporaryPath() const
{
    return m_file ? m_file->fileName() : QString();
}

bool ReplyFileWriter::start(QNetworkReply* reply)
{
    discard();
    if (!reply)
        return false;
    const QFileInfo info(m_target);
    if (!QDir().mkpath(info.absolutePath())) {
        qCWarning(lcFoundation) << "Cannot create the folder of" << m_target;
        return false;
    }
    // Hidden and beside the target, so that the final rename stays on one file
    // system and a listing of the folder never shows a half-written file by name.
    // A named file (not an anonymous one), so that what has arrived can be seen.
    for (int attempt = 0; attempt < 16 && !m_file; ++attempt) {
        const QString name = QStringLiteral("%1/.%2.%3.part")
                                 .arg(info.absolutePath(), info.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        auto file = std::make_unique<QFile>(name);
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            m_file = std::move(file);
        else if (file->exists())
            continue;
        else
            break;
    }
    if (!m_file) {
        qCWarning(lcFoundation) << "Cannot write beside" << m_target;
        return false;
    }
    m_written = 0;
    m_writeFailed = false;
    m_reply = reply;
    // Without a bound the network layer keeps receiving into memory whatever the
    // disk has not taken yet: a big archive would sit there nearly whole.
    if (reply->readBufferSize() == 0)
        reply->setReadBufferSize(ReadBufferSize);
    connect(reply, &QIODevice::readyRead, this, &ReplyFileWriter::drain);
    drain();
    return true;
}

void ReplyFileWriter::drain()
{
    if (!m_reply || !m_file)
        return;
    for (qint64 available = m_reply->bytesAvailable(); available > 0; available = m_reply->bytesAvailable()) {
        const QByteArray piece = m_reply->read(qMin(available, m_chunkSize));
        if (piece.isEmpty())
            break;
        // After a failed write the rest is still read, so that it does not pile up
        // in the reply's buffer, but it is dropped.
        if (m_writeFailed)
            continue;
        if (m_file->write(piece) != piece.size()) {
            qCWarning(lcFoundation) << "Cannot write" << m_file->fileName() << m_file->errorString();
            m_writeFailed = true;
            continue;
        }
        m_written += piece.size();
    }
    // What has arrived is on disk, not in a buffer of ours.
    if (!m_writeFailed && !m_file->flush()) {
        qCWarning(lcFoundation) << "Cannot write" << m_file->fileName() << m_file->errorString();
        m_writeFailed = true;
    }
}

ReplyFileWriter::Outcome ReplyFileWriter::finish()
{
    if (!m_file || !m_reply) {
        discard();
        return WriteFailed;
    }
    drain();
    QNetworkReply* reply = m_reply;
    disconnect(reply, nullptr, this, nullptr);
    if (reply->error() != QNetworkReply::NoError) {
        discard();
        return ReplyFailed;
    }
    if (m_writeFailed) {
        discard();
        return WriteFailed;
    }
    // A body decoded on the fly (compressed transfer) no longer has the announced
    // length, so the check applies to plain bodies only.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && (encoding.isEmpty() || encoding == "identity") && length.toLongLong() != m_written) {
        qCWarning(lcFoundation) << "Body of" << m_target << "cut short:" << m_written << "of" << length.toLongLong()
                                << "bytes";
        discard();
        return Incomplete;
    }
    // What the program keeps in its folders is the user's alone.
    m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                           QFileDevice::WriteUser);
    m_file->close();
    if (m_file->error() != QFileDevice::NoError) {
        qCWarning(lcFoundation) << "Cannot write" << m_file->fileName() << m_file->errorString();
        discard();
        return WriteFailed;
    }
    // rename() replaces the target in one step: readers see the old file or the new one.
    if (std::rename(QFile::encodeName(m_file->fileName()).constData(), QFile::encodeName(m_target).constData()) != 0) {
        qCWarning(lcFoundation) << "Cannot move the download onto" << m_target;
        discard();
        return WriteFailed;
    }
    m_file.reset();
    m_reply = nullptr;
    return Saved;
}

void ReplyFileWriter::discard()
{
    if (m_reply)
        disconnect(m_reply, nullptr, this, nullptr);
    m_reply = nullptr;
    if (m_file) {
        m_file->close();
        m_file->remove();
        m_file.reset();
    }
}
