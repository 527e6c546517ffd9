#include "loopback/answerqueue.h"

#include "loopback/loopbacklog.h"

#include <QFile>
#include <QTcpSocket>

namespace {

// The size of one piece read from a file, and how much may wait unsent in the
// socket before the next piece is read. A small file goes out whole with its head;
// a video takes a few megabytes of memory at most, however large it is.
constexpr qint64 kPiece = 1024 * 1024;
constexpr qint64 kHighWater = 2 * kPiece;

} // namespace

AnswerQueue::AnswerQueue(QTcpSocket* socket) : QObject(socket), m_socket(socket)
{
    // Every answer is handed to the socket whole or in large pieces: nothing is
    // gained by holding back a short last segment until the client acknowledges the
    // one before (which a client may delay).
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        pump();
        checkDrained();
    });
}

AnswerQueue::~AnswerQueue() = default;

AnswerQueue* AnswerQueue::of(QTcpSocket* socket)
{
    if (auto* queue = socket->findChild<AnswerQueue*>(QString(), Qt::FindDirectChildrenOnly))
        return queue;
    return new AnswerQueue(socket);
}

void AnswerQueue::send(Answer answer)
{
    m_waiting.push_back(Pending{std::move(answer)});
    if (!m_current)
        startNext();
    checkDrained();
}

bool AnswerQueue::drained() const
{
    return !m_current && m_waiting.empty() && m_socket->bytesToWrite() == 0;
}

void AnswerQueue::checkDrained()
{
    if (drained() && m_socket->state() == QAbstractSocket::ConnectedState)
        Q_EMIT allSent();
}

QByteArray AnswerQueue::reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return QByteArrayLiteral("OK");
    case 206:
        return QByteArrayLiteral("Partial Content");
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 404:
        return QByteArrayLiteral("Not Found");
    case 405:
        return QByteArrayLiteral("Method Not Allowed");
    case 408:
        return QByteArrayLiteral("Request Timeout");
    case 410:
        return QByteArrayLiteral("Gone");
    case 413:
        return QByteArrayLiteral("Content Too Large");
    case 416:
        return QByteArrayLiteral("Range Not Satisfiable");
    case 431:
        return QByteArrayLiteral("Request Header Fields Too Large");
    case 500:
        return QByteArrayLiteral("Internal Server Error");
    case 503:
        return QByteArrayLiteral("Service Unavailable");
    default:
        return QByteArrayLiteral("Unknown");
    }
}

void AnswerQueue::startNext()
{
    while (!m_current && !m_waiting.empty()) {
        m_current.emplace(std::move(m_waiting.front()));
        m_waiting.pop_front();
        Pending& pending = *m_current;
        writeHead(pending.answer);
        const Answer& answer = pending.answer;
        if (answer.headOnly || !answer.file || answer.length <= 0) {
            m_current.reset();
            continue;
        }
        if (!answer.file->seek(answer.offset)) {
            // The head promised a body that cannot come: closing the connection is
            // the only honest end of that answer.
            qCWarning(lcLoopback) << "cannot seek in" << answer.file->fileName() << answer.file->errorString();
            abandon();
            return;
        }
        m_left = answer.length;
        pump();
    }
    // Heads without a body leave at once too.
    m_socket->flush();
    checkDrained();
}

void AnswerQueue::writeHead(const Answer& answer)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    for (const auto& [name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    // The blank line that ends the head, then the short body (if any).
    head += "\r\n";
    if (!answer.headOnly)
        head += answer.body;
    m_socket->write(head);
}

void AnswerQueue::pump()
{
    if (!m_current)
        return;
    QFile* file = m_current->answer.file.get();
    while (m_left > 0 && m_socket->bytesToWrite() < kHighWater) {
        QByteArray& piece = freePiece(qMin(kPiece, m_left));
        const qint64 read = file->read(piece.data(), piece.size());
        if (read <= 0) {
            // The file shrank or failed under us: the length already sent cannot be
            // kept, so the connection ends and the client sees a short answer.
            qCWarning(lcLoopback) << "cannot read" << file->fileName() << file->errorString();
            abandon();
            return;
        }
        piece.truncate(read);
        if (m_socket->write(piece) != read) {
            // The client has gone: nothing more of this connection is sent.
            abandon();
            return;
        }
        m_left -= read;
    }
    // Out now rather than on the event loop's next pass: the head and a small file
    // leave together, and a large one keeps the connection busy.
    m_socket->flush();
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        // Sending failed and the socket closed itself: the rest cannot follow.
        m_current.reset();
        m_waiting.clear();
        return;
    }
    if (m_left == 0) {
        finishCurrent();
    } else if (m_socket->bytesToWrite() == 0) {
        // The system took every piece at once, so no bytesWritten() will follow:
        // the next pieces go on the event loop's next pass.
        QMetaObject::invokeMethod(this, &AnswerQueue::pump, Qt::QueuedConnection);
    }
}

QByteArray& AnswerQueue::freePiece(qint64 size)
{
    // The socket keeps a written array as it is instead of copying it into its own
    // buffer, and lets it go once sent: an array it no longer shares is filled
    // again, so a video does not take fresh memory for every piece.
    for (QByteArray& piece : m_pieces) {
        if (piece.isDetached() && piece.capacity() >= size) {
            piece.resize(size);
            return piece;
        }
    }
    m_pieces.append(QByteArray(size, Qt::Uninitialized));
    return m_pieces.last();
}

void AnswerQueue::drop()
{
    m_current.reset();
    m_waiting.clear();
    m_pieces = QList<QByteArray>();
    m_left = 0;
}

void AnswerQueue::abandon()
{
    m_current.reset();
    m_waiting.clear();
    m_socket->disconnectFromHost();
}

void AnswerQueue::finishCurrent()
{
    m_current.reset();
    m_pieces.clear();
    startNext();
}
