#include "web/connectiongate.h"

#include "foundation/localorigins.h"
#include "loopback/loopbackpeer.h"
#include "loopback/refusallog.h"
#include "web/loopbackgate.h"
#include "web/relayresolver.h"
#include "web/relayshares.h"
#include "web/weblog.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace pgr::web {

namespace {

// The engine holds a few hundred connections at most (its pools' own bounds); past
// this many a page is opening connections for their own sake.
constexpr int maxConnections = 512;
// What the connections to one site may hold of them (RelayShares).
constexpr int sharePerSite = maxConnections / 4;
// Accepted in one turn of the relay's event loop, so that it turns.
constexpr int acceptsPerPass = 32;
// A client that does not finish the handshake in this time holds no place.
constexpr int handshakeMs = 5000;
constexpr int connectMs = 30000;
// What each direction holds before the relay stops reading the other end.
constexpr qint64 bufferBytes = 256 * 1024;
// How long a closing end may take to send what it was given.
constexpr int closingMs = 30000;

const char* const flagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";
// The switches of the engine's own that the relay sets; an earlier value of any of them
// (a parent's relay) goes.
const char* const ownSwitches[] = {"--proxy-server", "--proxy-bypass-list", "--force-webrtc-ip-handling-policy",
                                   "--disable-quic"};

// SOCKS5's replies.
constexpr char replyGeneralFailure = 0x01;
constexpr char replyRefused = 0x02; // connection not allowed by ruleset
constexpr char replyUnreachable = 0x04;
constexpr char replyConnectionRefused = 0x05;
constexpr char replyCommandNotSupported = 0x07;
constexpr char replyAddressNotSupported = 0x08;

struct GateState
{
    std::atomic<quint16> port{0};
    std::atomic<int> refusals{0};
    std::atomic<int> open{0};
    QMutex mutex;
    ConnectionGate::Resolver resolver;
    bool environmentKept = false;
    bool environmentRestored = false;
    bool hadFlags = false;
    QByteArray flagsBefore;
    QThread* thread = nullptr;
    QObject* relay = nullptr;
    // The last destinations of this computer refused, "host:port" as the engine named them.
    QStringList refusedHere;
};

GateState& gate()
{
    static GateState state;
    return state;
}

// How many of the last refused destinations are kept for the views to tell.
constexpr qsizetype refusedKept = 64;

void noteRefusedHere(const QString& host, quint16 port)
{
    GateState& state = gate();
    const QMutexLocker locked(&state.mutex);
    state.refusedHere.append(host.toLower() + QLatin1Char(':') + QString::number(port));
    if (state.refusedHere.size() > refusedKept)
        state.refusedHere.removeFirst();
}

ConnectionGate::Resolver currentResolver()
{
    GateState& state = gate();
    const QMutexLocker locked(&state.mutex);
    return state.resolver;
}

class Relay;

// One client of the relay: its handshake, the connection to where it asked, and the
// bytes both ways once it is made.
class RelayConnection : public QObject, public RelayShares::Holder
{
public:
    RelayConnection(QTcpSocket* client, Relay* relay);
    ~RelayConnection() override;

    void evict() override;

private:
    enum class Stage { Greeting, Request, Resolving, Connecting, Relaying, Closing };

    void readHandshake();
    // Whether the handshake's next part was complete and taken; false while it waits.
    bool takeGreeting();
    bool takeRequest();
    void decideName(const QString& name, const QList<QHostAddress>& addresses);
    void connectNext();
    void targetConnected();
    void reply(char code);
    void refuse(char code, const char* why, const QString& detail);
    void pump(QTcpSocket* from, QTcpSocket* to);
    void endClosed(QTcpSocket* closed, QTcpSocket* other);
    void close();

    Relay* m_relay;
    QTcpSocket* m_client;
    QTcpSocket* m_target = nullptr;
    Stage m_stage = Stage::Greeting;
    QByteArray m_head;
    QString m_host;
    quint16 m_port = 0;
    QList<QHostAddress> m_addresses;
    QTimer m_deadline;
};

// The relay's listener, on its own thread.
class Relay : public QObject
{
public:
    explicit Relay(QObject* parent) : QObject(parent), m_refusals(lcWeb) {}
    ~Relay() override
    {
        // The connections give their places back while the shares are still there.
        const QObjectList held = children();
        for (QObject* child : held) {
            // (A plain cast: the connections have no meta-object of their own.)
            if (auto* connection = dynamic_cast<RelayConnection*>(child))
                delete connection;
        }
    }

    RelayShares& shares() { return m_shares; }
    RelayResolver& resolver() { return m_resolver; }

    quint16 listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &Relay::acceptPending);
        if (!m_server.listen(QHostAddress::LocalHost, 0)) {
            qCWarning(lcWeb) << "the web engine's relay does not listen:" << m_server.errorString();
            return 0;
        }
        return m_server.serverPort();
    }

    void refused(const char* why, const QString& detail)
    {
        ++gate().refusals;
        m_refusals.note(QtWarningMsg, why, detail);
    }

private:
    void acceptPending()
    {
        for (int taken = 0; taken < acceptsPerPass; ++taken) {
            QTcpSocket* client = m_server.nextPendingConnection();
            if (!client)
                return;
            // The kernel's word on who holds the other end, as the loopback listeners
            // ask it: the engine's own connections are the user's.
            const LoopbackPeers::Peer peer = m_peers.peerOf(int(client->socketDescriptor()));
            if (!peer.own) {
                refused("the web engine's relay refused a connection of another account",
                        peer.account >= 0 ? QString::number(peer.account) : QString::fromLatin1(peer.why));
                client->abort();
                client->deleteLater();
                continue;
            }
            if (!m_shares.makeRoom()) {
                refused("the web engine's relay refused a connection past its bound", QString::number(maxConnections));
                client->abort();
                client->deleteLater();
                continue;
            }
            new RelayConnection(client, this);
        }
        // The rest in the next turn: the loop serves the connections it holds meanwhile.
        if (m_server.hasPendingConnections())
            QTimer::singleShot(0, this, &Relay::acceptPending);
    }

    QTcpServer m_server{this};
    RefusalLog m_refusals;
    LoopbackPeers m_peers;
    RelayShares m_shares{maxConnections, sharePerSite};
    RelayResolver m_resolver;
};

RelayConnection::RelayConnection(QTcpSocket* client, Relay* relay) : QObject(relay), m_relay(relay), m_client(client)
{
    ++gate().open;
    relay->shares().admit(this);
    client->setParent(this);
    client->setReadBufferSize(bufferBytes);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_stage == Stage::Closing) {
            deleteLater();
            return;
        }
        refuse(replyUnreachable, "the web engine's relay closed a connection that took too long to be made", m_host);
    });
    m_deadline.start(handshakeMs);
    connect(client, &QTcpSocket::readyRead, this, &RelayConnection::readHandshake);
    connect(client, &QTcpSocket::disconnected, this, [this] {
        if (m_stage == Stage::Relaying)
            endClosed(m_client, m_target);
        else if (m_stage != Stage::Closing)
            close();
    });
    readHandshake();
}

RelayConnection::~RelayConnection()
{
    m_relay->shares().leave(this);
    --gate().open;
}

void RelayConnection::evict()
{
    m_stage = Stage::Closing;
    m_deadline.stop();
    m_relay->refused("the web engine's relay let a connection that had sent nothing go for a newcomer", m_host);
    if (m_target)
        m_target->abort();
    m_client->abort();
    deleteLater();
}

void RelayConnection::readHandshake()
{
    if (m_stage != Stage::Greeting && m_stage != Stage::Request)
        return;
    // The longest handshake: a greeting of 255 methods and a request with a name of 255
    // bytes. A client sends nothing else before its answer.
    m_head += m_client->read(2 + 255 + 7 + 255 - m_head.size());
    if (m_stage == Stage::Greeting && !takeGreeting())
        return;
    if (m_stage == Stage::Request)
        takeRequest();
}

bool RelayConnection::takeGreeting()
{
    if (m_head.size() < 2)
        return false;
    if (m_head.at(0) != 0x05) {
        refuse(0, "the web engine's relay refused a client that does not speak SOCKS5", QString());
        return false;
    }
    const int methods = quint8(m_head.at(1));
    if (m_head.size() < 2 + methods)
        return false;
    const bool withoutAuthentication = m_head.mid(2, methods).contains('\0');
    m_head.remove(0, 2 + methods);
    if (!withoutAuthentication) {
        m_client->write("\x05\xff", 2);
        refuse(0, "the web engine's relay refused a client that asks for authentication", QString());
        return false;
    }
    m_client->write("\x05\x00", 2);
    m_stage = Stage::Request;
    return true;
}

bool RelayConnection::takeRequest()
{
    if (m_head.size() < 5)
        return false;
    if (m_head.at(0) != 0x05) {
        refuse(0, "the web engine's relay refused a client that does not speak SOCKS5", QString());
        return false;
    }
    const char type = m_head.at(3);
    qsizetype length = 0;
    if (type == 0x01)
        length = 4 + 4 + 2;
    else if (type == 0x04)
        length = 4 + 16 + 2;
    else if (type == 0x03)
        length = 4 + 1 + quint8(m_head.at(4)) + 2;
    else {
        refuse(replyAddressNotSupported, "the web engine's relay refused an address of an unknown type", QString());
        return false;
    }
    if (m_head.size() < length)
        return false;
    if (m_head.size() > length) {
        refuse(0, "the web engine's relay refused a client that sent data before its connection was made", QString());
        return false;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(m_head.constData());
    m_port = quint16((bytes[length - 2] << 8) | bytes[length - 1]);
    QHostAddress address;
    if (type == 0x01) {
        address.setAddress(qFromBigEndian<quint32>(bytes + 4));
    } else if (type == 0x04) {
        Q_IPV6ADDR v6;
        std::memcpy(v6.c, bytes + 4, 16);
        address.setAddress(v6);
    } else {
        const QByteArray name = m_head.mid(5, quint8(m_head.at(4)));
        // The engine names every host by its text, literals too; a host's name holds
        // nothing else than these.
        const bool plain = !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   (c != 0 && std::strchr("-._:[]%", c) != nullptr);
        });
        if (!plain) {
            refuse(replyRefused, "the web engine's relay refused a host that is no name", QString());
            return false;
        }
        m_host = QString::fromLatin1(name);
        // A trailing dot makes a name absolute, and a literal no other literal.
        QString literal = m_host;
        while (literal.endsWith(QLatin1Char('.')))
            literal.chop(1);
        address = literalHostAddress(literal);
    }
    if (m_host.isEmpty())
        m_host = address.toString();
    const char command = m_head.at(1);
    m_head.clear();
    if (command != 0x01) {
        refuse(replyCommandNotSupported, "the web engine's relay refused a command other than a connection", m_host);
        return false;
    }
    if (!m_relay->shares().join(this, relayParty(m_host))) {
        refuse(replyGeneralFailure, "the web engine's relay refused a connection past its site's share", m_host);
        return false;
    }
    if (!address.isNull()) {
        QString why;
        if (!ConnectionGate::allowsDestination(address, m_port, &why)) {
            noteRefusedHere(m_host, m_port);
            refuse(replyRefused, "the web engine's relay refused a connection to this computer",
                   why + QStringLiteral(": ") + m_host + QLatin1Char(':') + QString::number(m_port));
            return false;
        }
        m_addresses = {address};
        connectNext();
        return true;
    }
    if (isNameOfThisComputer(m_host)) {
        noteRefusedHere(m_host, m_port);
        refuse(replyRefused, "the web engine's relay refused a connection to this computer",
               QStringLiteral("a name of this computer: ") + m_host + QLatin1Char(':') + QString::number(m_port));
        return false;
    }
    m_stage = Stage::Resolving;
    m_deadline.start(connectMs);
    const QString name = m_host;
    if (const ConnectionGate::Resolver resolver = currentResolver()) {
        decideName(name, resolver(name));
        return true;
    }
    // On the relay's own threads: Qt's lookups are the program's.
    m_relay->resolver().lookUp(name, relayParty(name), this,
                               [this, name](const QList<QHostAddress>& addresses) { decideName(name, addresses); });
    return true;
}

void RelayConnection::decideName(const QString& name, const QList<QHostAddress>& addresses)
{
    if (m_stage != Stage::Resolving)
        return;
    if (addresses.isEmpty()) {
        reply(replyUnreachable);
        close();
        return;
    }
    QString why;
    if (!ConnectionGate::allowsName(name, addresses, m_port, &why)) {
        noteRefusedHere(name, m_port);
        refuse(replyRefused, "the web engine's relay refused a connection to this computer",
               why + QStringLiteral(": ") + name + QLatin1Char(':') + QString::number(m_port));
        return;
    }
    m_addresses = addresses;
    connectNext();
}

void RelayConnection::connectNext()
{
    if (m_addresses.isEmpty()) {
        reply(replyConnectionRefused);
        close();
        return;
    }
    m_stage = Stage::Connecting;
    m_deadline.start(connectMs);
    delete m_target;
    m_target = new QTcpSocket(this);
    m_target->setReadBufferSize(bufferBytes);
    connect(m_target, &QTcpSocket::connected, this, &RelayConnection::targetConnected);
    connect(m_target, &QTcpSocket::errorOccurred, this, [this] {
        if (m_stage == Stage::Connecting)
            QTimer::singleShot(0, this, &RelayConnection::connectNext);
    });
    // The very address that was judged: no name is looked up again.
    m_target->connectToHost(m_addresses.takeFirst(), m_port);
}

void RelayConnection::targetConnected()
{
    m_stage = Stage::Relaying;
    m_deadline.stop();
    reply(0x00);
    connect(m_client, &QTcpSocket::readyRead, this, [this] { pump(m_client, m_target); });
    connect(m_target, &QTcpSocket::readyRead, this, [this] { pump(m_target, m_client); });
    connect(m_target, &QTcpSocket::bytesWritten, this, [this] { pump(m_client, m_target); });
    connect(m_client, &QTcpSocket::bytesWritten, this, [this] { pump(m_target, m_client); });
    connect(m_target, &QTcpSocket::disconnected, this, [this] {
        if (m_stage == Stage::Relaying)
            endClosed(m_target, m_client);
    });
    pump(m_client, m_target);
}

void RelayConnection::reply(char code)
{
    // The bound address is nobody's business: 0.0.0.0:0.
    const char answer[] = {0x05, code, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
    m_client->write(answer, sizeof answer);
}

void RelayConnection::refuse(char code, const char* why, const QString& detail)
{
    if (code != 0)
        reply(code);
    m_relay->refused(why, detail);
    close();
}

void RelayConnection::pump(QTcpSocket* from, QTcpSocket* to)
{
    while (from->bytesAvailable() > 0 && to->bytesToWrite() < bufferBytes) {
        const QByteArray chunk = from->read(64 * 1024);
        if (chunk.isEmpty())
            break;
        if (from == m_client)
            m_relay->shares().spoke(this);
        to->write(chunk);
    }
}

void RelayConnection::endClosed(QTcpSocket* closed, QTcpSocket* other)
{
    // What the closed end sent last goes on, then the other end closes once it is sent.
    m_stage = Stage::Closing;
    while (closed->bytesAvailable() > 0)
        other->write(closed->readAll());
    m_deadline.start(closingMs);
    if (other->state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
        return;
    }
    connect(other, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    other->disconnectFromHost();
}

void RelayConnection::close()
{
    m_stage = Stage::Closing;
    m_deadline.stop();
    if (m_target)
        m_target->abort();
    // What was written (the refusal's reply) goes first.
    if (m_client->state() == QAbstractSocket::ConnectedState && m_client->bytesToWrite() > 0) {
        connect(m_client, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        m_client->disconnectFromHost();
        m_deadline.start(closingMs);
        return;
    }
    m_client->abort();
    deleteLater();
}

// Writes the engine's switches into its variable while the engine has not read it yet
// (guarded by the state's mutex). Without a relay the engine is pointed at a port of the
// system's, where no other account can listen: it reaches nothing rather than everything.
void writeSwitches(GateState& state, const QUrl& server)
{
    if (!state.environmentKept || state.environmentRestored)
        return;
    QByteArray flags = ConnectionGate::withoutOwnSwitches(qgetenv(flagsVariable)).trimmed();
    flags += QByteArrayLiteral(" ") +
             ConnectionGate::engineSwitches(state.port != 0 ? state.port.load() : quint16(1), server);
    qputenv(flagsVariable, flags.trimmed());
}

void startGate()
{
    ConnectionGate::start();
}

void stopGate()
{
    GateState& state = gate();
    QThread* thread = nullptr;
    QObject* relay = nullptr;
    {
        const QMutexLocker locked(&state.mutex);
        thread = std::exchange(state.thread, nullptr);
        relay = std::exchange(state.relay, nullptr);
    }
    if (!thread)
        return;
    Q_UNUSED(relay); // goes as its thread finishes
    thread->quit();
    thread->wait();
    delete thread;
    state.port = 0;
}

} // namespace

// Made with the application object, before any profile can start the engine.
Q_COREAPP_STARTUP_FUNCTION(startGate)

quint16 ConnectionGate::start()
{
    GateState& state = gate();
    const QMutexLocker locked(&state.mutex);
    if (state.thread)
        return state.port;
    state.thread = new QThread;
    state.thread->setObjectName(QStringLiteral("pgr web relay"));
    // The relay and all it holds (its timers among them) are made on its thread, under
    // an anchor that lives there.
    auto* anchor = new QObject;
    anchor->moveToThread(state.thread);
    QObject::connect(state.thread, &QThread::finished, anchor, &QObject::deleteLater);
    state.relay = anchor;
    state.thread->start();
    quint16 listening = 0;
    QMetaObject::invokeMethod(
        anchor, [anchor, &listening] { listening = (new Relay(anchor))->listen(); }, Qt::BlockingQueuedConnection);
    state.port = listening;
    qAddPostRoutine(stopGate);

    if (!state.environmentKept) {
        state.environmentKept = true;
        state.hadFlags = qEnvironmentVariableIsSet(flagsVariable);
        state.flagsBefore = qgetenv(flagsVariable);
    }
    writeSwitches(state, LocalOrigins::server());
    // A server that starts before the engine is reached without the relay.
    LocalOrigins::setServerWatcher([](const QUrl& server) {
        GateState& state = gate();
        const QMutexLocker locked(&state.mutex);
        writeSwitches(state, server);
    });
    return listening;
}

quint16 ConnectionGate::port()
{
    return gate().port;
}

void ConnectionGate::restoreEnvironment()
{
    GateState& state = gate();
    const QMutexLocker locked(&state.mutex);
    if (!state.environmentKept || state.environmentRestored)
        return;
    state.environmentRestored = true;
    if (state.hadFlags)
        qputenv(flagsVariable, state.flagsBefore);
    else
        qunsetenv(flagsVariable);
}

QByteArray ConnectionGate::engineSwitches(quint16 port, const QUrl& server)
{
    // Every address goes through the relay: "<-loopback>" takes away the engine's own
    // exception for this computer's addresses; the rule after it, which overrides it,
    // gives back the server's one address and port. QUIC (UDP) would pass no proxy.
    QByteArray bypass = QByteArrayLiteral("<-loopback>");
    const QHostAddress address(server.host());
    if (server.port() > 0 && address.protocol() == QAbstractSocket::IPv4Protocol)
        bypass += ';' + address.toString().toLatin1() + ':' + QByteArray::number(server.port());
    return QByteArrayLiteral("--proxy-server=socks5://127.0.0.1:") + QByteArray::number(port) +
           QByteArrayLiteral(" --proxy-bypass-list=") + bypass +
           QByteArrayLiteral(" --force-webrtc-ip-handling-policy=disable_non_proxied_udp --disable-quic");
}

QByteArray ConnectionGate::withoutOwnSwitches(const QByteArray& flags)
{
    QList<QByteArray> kept;
    for (const QByteArray& word : flags.simplified().split(' ')) {
        const bool own = std::any_of(std::begin(ownSwitches), std::end(ownSwitches), [&word](const char* name) {
            const QByteArray switchName(name);
            return word == switchName || word.startsWith(switchName + '=');
        });
        if (!own && !word.isEmpty())
            kept.append(word);
    }
    return kept.join(' ');
}

bool ConnectionGate::allowsDestination(const QHostAddress& address, quint16 port, QString* why)
{
    if (!namesThisComputer(address.toString()) || LocalOrigins::listens(address, port))
        return true;
    if (why)
        *why = QStringLiteral("an address of this computer where no service of the program listens");
    return false;
}

bool ConnectionGate::allowsName(const QString& name, const QList<QHostAddress>& addresses, quint16 port, QString* why)
{
    Q_UNUSED(port);
    // A service of the program is reached by its literal address: a name may lead to
    // either address family, or to another listener after the next lookup.
    const bool local = isNameOfThisComputer(name) ||
                       std::any_of(addresses.cbegin(), addresses.cend(),
                                   [](const QHostAddress& address) { return namesThisComputer(address.toString()); });
    if (!local)
        return true;
    if (why)
        *why = QStringLiteral("a name with an address of this computer");
    return false;
}

void ConnectionGate::setResolver(Resolver resolver)
{
    GateState& state = gate();
    const QMutexLocker locked(&state.mutex);
    state.resolver = std::move(resolver);
}

bool ConnectionGate::refusedLately(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https") || scheme == QLatin1String("wss");
    QString host = url.host().toLower();
    // The engine names an IPv6 literal without its brackets.
    const QString named = host + QLatin1Char(':') + QString::number(url.port(secure ? 443 : 80));
    GateState& state = gate();
    const QMutexLocker locked(&state.mutex);
    return state.refusedHere.contains(named);
}

int ConnectionGate::refusals()
{
    return gate().refusals;
}

int ConnectionGate::openConnections()
{
    return gate().open;
}

} // namespace pgr::web
