#include "loopback/loopbacklistener.h"

#include "loopback/loopbackacceptor.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Room in the system's queue of connections not taken yet (the system may allow less):
// while another account opens connections as fast as it can, the program's own find
// a place in it instead of being turned away, which makes a client wait a second or
// more before it tries again.
constexpr int kListenBacklog = 4096;
// How often at most the refusals counted go to the log of refusals (which bounds the
// lines they make).
constexpr int kRefusalsLogMs = 250;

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
    m_refusalsLater.setSingleShot(true);
    m_refusalsLater.setInterval(kRefusalsLogMs);
    connect(&m_refusalsLater, &QTimer::timeout, this, &LoopbackListener::logRefusals);
}

LoopbackListener::~LoopbackListener()
{
    // The acceptor's thread stops before the server closes the socket it watches;
    // what it counted goes to the log of refusals, which tells it as it goes.
    if (m_acceptor) {
        m_acceptor->stop();
        logRefusals();
    }
    m_acceptor.reset();
    // The connections go while this listener's members (the log of refusals) still
    // exist, and tell it nothing more as they go.
    for (LoopbackConnection* connection : std::as_const(m_connections))
        disconnect(connection, nullptr, this, nullptr);
    qDeleteAll(m_connections);
}

int LoopbackListener::places() const
{
    return connectionCap(m_limits.connections);
}

void LoopbackListener::setLimits(const LoopbackLimits& limits)
{
    m_limits = limits;
    m_refusals.setBudget(limits.refusalsInFull, limits.refusalPeriodMs);
    if (m_acceptor)
        m_acceptor->setPlaces(places());
}

bool LoopbackListener::isListening() const
{
    return m_server && m_server->isListening();
}

void LoopbackListener::pauseAccepting()
{
    m_paused = true;
    if (m_acceptor)
        m_acceptor->setPaused(true);
}

void LoopbackListener::resumeAccepting()
{
    m_paused = false;
    if (m_acceptor)
        m_acceptor->setPaused(false);
}

qint64 LoopbackListener::refusedConnections() const
{
    return m_acceptor ? m_acceptor->refused() : 0;
}

bool LoopbackListener::listen(const StartListening& start)
{
    if (isListening())
        return true;
    auto* server = new QTcpServer(this);
    server->setListenBacklogSize(kListenBacklog);
    if (!start(*server)) {
        m_error = server->errorString();
        delete server;
        return false;
    }
    m_error.clear();
    // The acceptor takes the connections: the server's own loop would take every one
    // waiting on the event loop's thread, before anything else runs there.
    server->pauseAccepting();
    m_server = server;
    LoopbackAcceptor::Calls calls;
    calls.handed = [this] { takeHanded(); };
    calls.refused = [this] { refusalsCounted(); };
    calls.outOfDescriptors = [this] {
        // The server's own signal tells of it, as when the server accepted.
        if (m_server)
            Q_EMIT m_server->acceptError(QAbstractSocket::SocketResourceError);
    };
    m_acceptor = std::make_unique<LoopbackAcceptor>(int(server->socketDescriptor()), places(), m_paused, this, calls);
    if (!m_acceptor->knowsAccounts())
        qCWarning(m_refusals.category()).noquote()
            << "the system does not tell which account a connection to the loopback port comes from (" +
                   m_acceptor->unknownAccountsReason() + "): every connection is refused";
    return true;
}

void LoopbackListener::takeHanded()
{
    if (!m_acceptor)
        return;
    for (const int descriptor : m_acceptor->takeHanded())
        take(descriptor);
}

void LoopbackListener::take(int descriptor)
{
    auto* socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        m_refusals.note(QtInfoMsg, "refused a connection the program could not take", socket->errorString());
        delete socket;
        ::close(descriptor);
        m_acceptor->released();
        return;
    }
    auto* connection = new LoopbackConnection(socket, m_limits, m_answerer, &m_refusals, this);
    m_connections.insert(connection);
    connect(connection, &LoopbackConnection::finished, this, [this](LoopbackConnection* done) {
        m_connections.remove(done);
        if (m_acceptor)
            m_acceptor->released();
    });
}

void LoopbackListener::refusalsCounted()
{
    if (m_refusalsLater.isActive())
        return;
    logRefusals();
    m_refusalsLater.start();
}

void LoopbackListener::logRefusals()
{
    if (!m_acceptor)
        return;
    for (const LoopbackAcceptor::Refusals& kind : m_acceptor->takeRefusals()) {
        if (kind.count == 0)
            continue;
        const QString detail = kind.account >= 0 && m_refusals.logsInFull(kind.why)
                                   ? QStringLiteral("uid %1").arg(kind.account)
                                   : QString();
        m_refusals.note(QtInfoMsg, kind.why, detail, kind.count);
    }
}
