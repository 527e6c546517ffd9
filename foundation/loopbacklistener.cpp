#include "foundation/loopbacklistener.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <sys/resource.h>

namespace {

// How soon the listener takes connections again after the system had no descriptor
// left for one (it stops taking them then).
constexpr int kResumeAcceptingMs = 200;
constexpr int kListenBacklog = 1024;

// The connections open at once: the limit, within a quarter of the descriptors the
// process may open, so that the rest of the program always has the others.
int connectionCap(int limit)
{
    rlimit descriptors = {};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_cur == RLIM_INFINITY)
        return limit;
    return std::max(1, std::min<int>(limit, int(std::min<rlim_t>(descriptors.rlim_cur / 4, 1 << 20))));
}

} // namespace

LoopbackListener::LoopbackListener(QMessageLogger::CategoryFunction category, LoopbackConnection::Answerer answerer,
                                   QObject* parent)
    : QObject(parent), m_answerer(std::move(answerer)), m_refusals(category)
{
    setLimits(m_limits);
}

LoopbackListener::~LoopbackListener()
{
    // The connections go while this listener's members (the log of refusals) still
    // exist, and tell it nothing more as they go.
    for (LoopbackConnection* connection : std::as_const(m_connections))
        disconnect(connection, nullptr, this, nullptr);
    qDeleteAll(m_connections);
}

void LoopbackListener::setLimits(const LoopbackLimits& limits)
{
    m_limits = limits;
    m_refusals.setBudget(limits.refusalsInFull, limits.refusalPeriodMs);
}

bool LoopbackListener::isListening() const
{
    return m_server && m_server->isListening();
}

bool LoopbackListener::listen(const StartListening& start)
{
    if (isListening())
        return true;
    auto* server = new QTcpServer(this);
    // Room in the system's queue of connections not taken yet, so that the program's
    // own clients still get in while another process opens connections as fast as it
    // can (a full queue makes a newcomer wait a second or more).
    server->setListenBacklogSize(kListenBacklog);
    server->setMaxPendingConnections(kListenBacklog);
    if (!start(*server)) {
        m_error = server->errorString();
        delete server;
        return false;
    }
    m_error.clear();
    connect(server, &QTcpServer::acceptError, this, &LoopbackListener::acceptFailed);
    connect(server, &QTcpServer::newConnection, this, &LoopbackListener::acceptConnections);
    m_server = server;
    return true;
}

void LoopbackListener::acceptConnections()
{
    // Every connection waiting is taken at once, so that the program's own clients
    // never queue behind another account's in the system's backlog: where there is no
    // room, the one idle longest gives way.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        if (int(m_connections.size()) >= connectionCap(m_limits.connections) && !makeRoom()) {
            m_refusals.note(QtInfoMsg, "refused a connection: every connection is busy");
            socket->abort();
            delete socket;
            continue;
        }
        auto* connection = new LoopbackConnection(socket, m_limits, m_answerer, &m_refusals, this);
        m_connections.insert(connection);
        connect(connection, &LoopbackConnection::finished, this,
                [this](LoopbackConnection* done) { m_connections.remove(done); });
    }
}

bool LoopbackListener::makeRoom()
{
    // A connection that sent nothing of its head gives way before one that began it.
    LoopbackConnection* oldest = nullptr;
    for (LoopbackConnection* connection : std::as_const(m_connections)) {
        if (!connection->waitsForHead())
            continue;
        if (!oldest || std::pair(connection->headStarted(), connection->waitingSince()) <
                           std::pair(oldest->headStarted(), oldest->waitingSince()))
            oldest = connection;
    }
    if (!oldest)
        return false;
    m_refusals.note(QtDebugMsg, "closed the connection idle longest to make room for a new one");
    oldest->abort();
    return true;
}

void LoopbackListener::acceptFailed(QAbstractSocket::SocketError error)
{
    // Out of descriptors the listener stops taking connections; the program may have
    // some again soon (a file closes, a connection ends).
    if (error == QAbstractSocket::SocketResourceError && m_server) {
        QTimer::singleShot(kResumeAcceptingMs, m_server.data(), [server = m_server] {
            if (server)
                server->resumeAccepting();
        });
    }
}
