#include "kitaboo/answerqueue.h"

#include "kitaboo/serverlog.h"

#include <QFile>
#include <QTcpSocket>

namespace {

// The size of one piece read from a file, and how much may wait unsent in the
// socket before the next piece is read. Both are small beside a video and large
// enough that a loopback transfer is not held up by the event loop.
constexpr qint64 kPiece = 256 * 1024;
constexpr qint64 kHighWater = 1024 * 1024;

} // namespace

AnswerQueue::AnswerQueue(QTcpSocket* socket) : QObject(socket), m_socket(socket)
{
    connect(socket, &QTcpSocket::bytesWritten, this, &AnswerQueue::pump);
}

AnswerQueue::~AnswerQueue() = default;

AnswerQueue* AnswerQueue::of(QTcpSocket* socket)
{
    if (auto* queue = socket->findChild<AnswerQueue*>(QString(), Qt::FindDirectChildrenOnly))
        return queue;
    return new AnswerQueue(socket);
}

void AnswerQueue::send(QHttpServerResponder responder, Answer answer)
{
    m_waiting.push_back(Pending{std::move(responder), std::move(answer)});
    if (!m_current)
        startNext();
}

void AnswerQueue::startNext()
{
    while (!m_current && !m_waiting.empty()) {
        m_current.emplace(std::move(m_waiting.front()));
        m_waiting.pop_front();
        Pending& pending = *m_current;
        writeHead(pending.responder, pending.answer);
        const Answer& answer = pending.answer;
        if (answer.headOnly || !answer.file || answer.length <= 0) {
            m_current.reset();
            continue;
        }
        if (!answer.file->seek(answer.offset)) {
            // The head promised a body that cannot come: closing the connection is
            // the only honest end of that answer.
            qCWarning(lcServer) << "cannot seek in" << answer.file->fileName() << answer.file->errorString();
            abandon();
            return;
        }
        m_left = answer.length;
        pump();
    }
}

void AnswerQueue::writeHead(QHttpServerResponder& responder, const Answer& answer)
{
    responder.writeStatusLine(answer.status);
    for (const auto& [name, value] : answer.headers)
        responder.writeHeader(name, value);
    // The blank line that ends the head, then the short body (if any).
    responder.writeBody(answer.headOnly ? QByteArray() : answer.body);
}

void AnswerQueue::pump()
{
    if (!m_current)
        return;
    QFile* file = m_current->answer.file.get();
    while (m_left > 0 && m_socket->bytesToWrite() < kHighWater) {
        m_piece.resize(qMin(kPiece, m_left));
        const qint64 read = file->read(m_piece.data(), m_piece.size());
        if (read <= 0) {
            // The file shrank or failed under us: the length already sent cannot be
            // kept, so the connection ends and the client sees a short answer.
            qCWarning(lcServer) << "cannot read" << file->fileName() << file->errorString();
            abandon();
            return;
        }
        if (m_socket->write(m_piece.constData(), read) != read) {
            // The client has gone: nothing more of this connection is sent.
            abandon();
            return;
        }
        m_left -= read;
    }
    if (m_left == 0)
        finishCurrent();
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
    startNext();
}
