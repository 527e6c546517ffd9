#include "loopback/loopbackconnection.h"

#include "loopback/refusallog.h"

#include <QTcpSocket>

namespace {

AnswerQueue::Answer refusalAnswer(int status, const QByteArray& body)
{
    AnswerQueue::Answer answer;
    answer.status = status;
    answer.headers = {{QByteArrayLiteral("Content-Length"), QByteArray::number(body.size())},
                      {QByteArrayLiteral("Connection"), QByteArrayLiteral("close")}};
    answer.body = body;
    return answer;
}

} // namespace

LoopbackConnection::LoopbackConnection(QTcpSocket* socket, const LoopbackLimits& limits, Answerer answerer,
                                       RefusalLog* refusals, QObject* parent)
    : QObject(parent), m_socket(socket), m_limits(limits), m_answerer(std::move(answerer)), m_refusals(refusals)
{
    socket->setParent(this);
    // The socket takes no more from the system than one head: what the client sends
    // beyond that waits in the system's buffers, and the client with it.
    socket->setReadBufferSize(m_limits.headBytes);
    m_queue = AnswerQueue::of(socket);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_state == State::WaitingForHead) {
            // A head that has come whole, its reading only not yet reached (a busy
            // pass of the event loop), is answered rather than cut off.
            m_socket->waitForReadyRead(0);
            if (m_state != State::WaitingForHead)
                return;
            m_refusals->note(QtDebugMsg, "closed a connection that sent no whole request in time");
        } else if (m_state == State::Answering)
            m_refusals->note(QtInfoMsg, "closed a connection whose client took no byte of its answer in time");
        abort();
    });
    connect(socket, &QTcpSocket::readyRead, this, &LoopbackConnection::readHead);
    // Every byte the client takes gives the answer more time.
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_state == State::Answering || m_state == State::Closing)
            m_deadline.start(m_limits.stallTimeoutMs);
    });
    // Queued: the next request is read on a later pass of the event loop, so that one
    // connection's requests do not keep the others (and the user interface) waiting.
    connect(m_queue, &AnswerQueue::allSent, this, &LoopbackConnection::answerSent, Qt::QueuedConnection);
    connect(socket, &QTcpSocket::disconnected, this, &LoopbackConnection::finish);
    connect(socket, &QAbstractSocket::errorOccurred, this, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            finish();
    });
    waitForHead();
    // What came with the connection, before readyRead was connected.
    QMetaObject::invokeMethod(this, &LoopbackConnection::readHead, Qt::QueuedConnection);
}

LoopbackConnection::~LoopbackConnection() = default;

void LoopbackConnection::abort()
{
    m_socket->abort();
    finish();
}

void LoopbackConnection::waitForHead()
{
    m_state = State::WaitingForHead;
    m_deadline.start(m_limits.headTimeoutMs);
}

void LoopbackConnection::readHead()
{
    if (m_state != State::WaitingForHead)
        return;
    const qsizetype room = m_limits.headBytes - m_head.size();
    if (room > 0 && m_socket->bytesAvailable() > 0)
        m_head += m_socket->read(room);
    const qsizetype end = requestHeadEnd(m_head, m_scanned);
    m_scanned = m_head.size();
    if (end < 0) {
        if (m_head.size() >= m_limits.headBytes)
            refuse(431, QByteArrayLiteral("request head too large\n"));
        return;
    }
    const HeadParse parsed = parseRequestHead(m_head, m_limits.headBytes);
    switch (parsed.status) {
    case HeadParse::Status::Complete:
        answerHead(parsed.head, parsed.length);
        return;
    case HeadParse::Status::HasBody:
        refuse(413, QByteArrayLiteral("no request body is taken\n"));
        return;
    case HeadParse::Status::TooLarge:
        refuse(431, QByteArrayLiteral("request head too large\n"));
        return;
    case HeadParse::Status::Malformed:
    case HeadParse::Status::Incomplete:
        refuse(400, QByteArrayLiteral("bad request\n"));
        return;
    }
}

void LoopbackConnection::answerHead(const RequestHead& head, qsizetype length)
{
    // What follows the head (a request sent before this one is answered) waits here.
    m_head.remove(0, length);
    m_scanned = 0;
    m_state = State::Answering;
    ++m_requests;
    bool closeAfter = false;
    AnswerQueue::Answer answer = m_answerer(head, &closeAfter);
    answer.headOnly = head.method == "HEAD";
    m_closeAfterAnswer = closeAfter || !head.keepsAlive() || m_requests >= m_limits.requestsPerConnection;
    if (m_closeAfterAnswer)
        answer.headers.append({QByteArrayLiteral("Connection"), QByteArrayLiteral("close")});
    m_deadline.start(m_limits.stallTimeoutMs);
    m_queue->send(std::move(answer));
}

void LoopbackConnection::refuse(int status, const QByteArray& body)
{
    m_refusals->note(QtInfoMsg, "closed a connection past the server's bounds", QString::number(status));
    m_state = State::Closing;
    m_head.clear();
    m_queue->send(refusalAnswer(status, body));
    closeAfterSending();
}

void LoopbackConnection::answerSent()
{
    if (m_state != State::Answering || !m_queue->drained())
        return;
    if (m_closeAfterAnswer) {
        closeAfterSending();
        return;
    }
    waitForHead();
    readHead();
}

void LoopbackConnection::closeAfterSending()
{
    m_state = State::Closing;
    // The refusal goes out first; a client that does not take it within the time an
    // idle connection has is cut off.
    m_deadline.start(m_limits.headTimeoutMs);
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        finish();
}

void LoopbackConnection::finish()
{
    if (m_state == State::Closed)
        return;
    m_state = State::Closed;
    m_deadline.stop();
    // Let go of now, not when the object goes: a file being sent, its pieces, the
    // socket's buffers and descriptor.
    m_queue->drop();
    m_socket->abort();
    m_head = QByteArray();
    Q_EMIT finished(this);
    deleteLater();
}
