#include "web/connectiongate.h"

#include "foundation/localorigins.h"
#include "loopback/loopbackpeer.h"
#include "loopback/refusallog.h"
#include "web/loopbackgate.h"
#include "web/proxyrequests.h"
#include "web/relayproxy.h"
#include "web/relayresolver.h"
#include "web/relayshares.h"
#include "web/weblog.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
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
// What each direction holds before the relay stops reading the other end.
constexpr qint64 bufferBytes = 256 * 1024;
// How long a closing end may take to send what it was given.
constexpr int closingMs = 30000;

const char* const flagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

// SOCKS5's replies.
constexpr char replyFailure = 0x01; // general failure: the way out (the proxy) failed
constexpr char replyRefused = 0x02; // connection not allowed by ruleset
constexpr char replyUnreachable = 0x04;
constexpr char replyConnectionRefused = 0x05;
constexpr char replyTimedOut = 0x06; // "TTL expired": nothing answered in time
constexpr char replyCommandNotSupported = 0x07;
constexpr char replyAddressNotSupported = 0x08;

struct GateState
{
    std::atomic<quint16> port{0};
    std::atomic<int> refusals{0};
    std::atomic<int> open{0};
    // How long a connection may take to be made, its name's addresses included.
    std::atomic<int> connectMs{30000};
    QMutex mutex;
    ConnectionGate::Resolver resolver;
    bool environmentKept = false;
    bool environmentRestored = false;
    bool hadFlags = false;
    QByteArray flagsBefore;
    QThread* thread = nullptr;
    QObject* relay = nullptr;
    // The last destinations that failed, "host:port" as the engine named them, and why.
    QList<std::pair<QString, LoadFailure>> failures;
};

GateState& gate()
{
    static GateState state;
    return state;
}

// How many of the last failed destinations are kept for the views to tell.
constexpr qsizetype failuresKept = 64;

QString destinationKey(const QString& host, quint16 port)
{
    return host.toLower() + QLatin1Char(':') + QString::number(port);
}

// A connection to `host`:`port` failed for `failure` (nullopt: one was made, and an
// earlier failure no longer says anything).
void noteOutcome(const QString& host, quint16 port, std::optional<LoadFailure> failure)
{
    const QString key = destinationKey(host, port);
    GateState& state = gate();
    const QMutexLocker locked(&state.mutex);
    state.failures.removeIf([&key](const std::pair<QString, LoadFailure>& kept) { return kept.first == key; });
    if (!failure)
        return;
    state.failures.append({key, *failure});
    if (state.failures.size() > failuresKept)
        state.failures.removeFirst();
}

void noteRefusedHere(const QString& host, quint16 port)
{
    noteOutcome(host, port, LoadFailure::ThisComputer);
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
    enum class Stage { Greeting, Request, Resolving, Connecting, ProxyAnswer, Relaying, Closing };

    void readHandshake();
    // Whether the handshake's next part was complete and taken; false while it waits.
    bool takeGreeting();
    bool takeRequest();
    void decideName(const QString& name, const QList<QHostAddress>& addresses);
    // Goes out to the destination the relay judged: to its addresses, or to the proxy
    // the system names for it.
    void goOut();
    void connectNext();
    void connectProxy();
    void newTarget();
    void proxyConnected();
    void readProxyAnswer();
    void proxyFailed(QAbstractSocket::SocketError error);
    void targetConnected();
    // The connection could not be made for `failure`: the engine is told with `code`, and
    // the view, asked later, with the failure.
    void fail(char code, LoadFailure failure, const char* why);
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
    // Whether the relay's own lookup gave the name addresses (the proxy may know names it
    // does not).
    bool m_resolved = false;
    QAbstractSocket::SocketError m_lastError = QAbstractSocket::UnknownSocketError;
    RelayProxy m_proxy;
    // Through an HTTP proxy: a tunnel asked with CONNECT, or the engine's requests
    // written again as the proxy's (plain http, which a proxy may tunnel only to 443).
    bool m_asRequests = false;
    QByteArray m_proxyAnswer;
    std::unique_ptr<ProxyRequestWriter> m_writer;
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
        if (m_stage == Stage::Resolving) {
            // The name's addresses are not known: it goes nowhere, to no proxy either, as
            // it might be one of this computer. (The system's resolver gives up on a silent
            // name server well before, and the name then goes to the proxy.)
            fail(replyUnreachable, LoadFailure::NameNotFound,
                 "the web engine's relay got no address for a name in time");
            return;
        }
        if (m_stage == Stage::Connecting || m_stage == Stage::ProxyAnswer) {
            fail(replyTimedOut,
                 m_stage == Stage::ProxyAnswer || m_proxy.isDirect() ? LoadFailure::NotAnswering
                                                                     : LoadFailure::ProxyRefused,
                 "the web engine's relay gave up a connection that took too long to be made");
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
        refuse(replyFailure, "the web engine's relay refused a connection past its site's share", m_host);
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
        m_resolved = true;
        // A service of the program is reached here, never through a proxy.
        if (namesThisComputer(address.toString()))
            connectNext();
        else
            goOut();
        return true;
    }
    if (isNameOfThisComputer(m_host)) {
        noteRefusedHere(m_host, m_port);
        refuse(replyRefused, "the web engine's relay refused a connection to this computer",
               QStringLiteral("a name of this computer: ") + m_host + QLatin1Char(':') + QString::number(m_port));
        return false;
    }
    m_stage = Stage::Resolving;
    m_deadline.start(gate().connectMs.load());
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
        // A school's network may leave outside names to its proxy alone.
        m_proxy = relayProxyFor(m_host, m_port);
        if (!m_proxy.isDirect()) {
            connectProxy();
            return;
        }
        fail(replyUnreachable, LoadFailure::NameNotFound, "the web engine's relay found no address for a name");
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
    m_resolved = true;
    goOut();
}

void RelayConnection::goOut()
{
    m_proxy = relayProxyFor(m_host, m_port);
    if (m_proxy.isDirect())
        connectNext();
    else
        connectProxy();
}

void RelayConnection::connectNext()
{
    if (m_addresses.isEmpty()) {
        if (m_lastError == QAbstractSocket::ConnectionRefusedError)
            fail(replyConnectionRefused, LoadFailure::NotAnswering, "the site refused the web engine's connection");
        else
            fail(replyUnreachable, LoadFailure::NotAnswering, "the web engine's relay could not reach the site");
        return;
    }
    newTarget();
    connect(m_target, &QTcpSocket::connected, this, &RelayConnection::targetConnected);
    connect(m_target, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (m_stage != Stage::Connecting)
            return;
        m_lastError = error;
        QTimer::singleShot(0, this, &RelayConnection::connectNext);
    });
    // The very address that was judged: no name is looked up again.
    m_target->connectToHost(m_addresses.takeFirst(), m_port);
}

// A socket of its own for the next try, to the destination or to the proxy, within the
// time a connection may take to be made. It goes straight where it is pointed: not
// through Qt's idea of the proxy, which would ask for the address where the proxy
// should be asked for the name.
void RelayConnection::newTarget()
{
    m_stage = Stage::Connecting;
    m_deadline.start(gate().connectMs.load());
    delete m_target;
    m_target = new QTcpSocket(this);
    m_target->setReadBufferSize(bufferBytes);
    m_target->setProxy(QNetworkProxy::NoProxy);
}

void RelayConnection::connectProxy()
{
    newTarget();
    connect(m_target, &QTcpSocket::errorOccurred, this, &RelayConnection::proxyFailed);
    if (m_proxy.kind == RelayProxy::Kind::Socks5) {
        // Qt's SOCKS5 client names the host to the proxy.
        QNetworkProxy socks(QNetworkProxy::Socks5Proxy, m_proxy.host, m_proxy.port, m_proxy.user, m_proxy.password);
        m_target->setProxy(socks);
        connect(m_target, &QTcpSocket::connected, this, &RelayConnection::targetConnected);
        m_target->connectToHost(m_host, m_port);
        return;
    }
    connect(m_target, &QTcpSocket::connected, this, &RelayConnection::proxyConnected);
    // The proxy is reached by its name, as the system names it; that it may be on this
    // computer changes nothing of what the destination is judged by.
    m_target->connectToHost(m_proxy.host, m_proxy.port);
}

QByteArray proxyAuthorization(const RelayProxy& proxy)
{
    if (proxy.user.isEmpty())
        return QByteArray();
    return "Basic " + (proxy.user + QLatin1Char(':') + proxy.password).toUtf8().toBase64();
}

void RelayConnection::proxyConnected()
{
    // Plain http goes as the proxy's requests, as the engine sends it to a proxy; the
    // rest through a tunnel to the name.
    if (m_port == 80 || m_asRequests) {
        m_asRequests = true;
        m_writer = std::make_unique<ProxyRequestWriter>(m_host, m_port, proxyAuthorization(m_proxy));
        targetConnected();
        return;
    }
    QString authority = m_host;
    while (authority.endsWith(QLatin1Char('.')))
        authority.chop(1);
    if (QHostAddress(authority).protocol() == QAbstractSocket::IPv6Protocol)
        authority = QLatin1Char('[') + authority + QLatin1Char(']');
    authority += QLatin1Char(':') + QString::number(m_port);
    QByteArray ask = "CONNECT " + authority.toLatin1() + " HTTP/1.1\r\nHost: " + authority.toLatin1() + "\r\n";
    if (const QByteArray credentials = proxyAuthorization(m_proxy); !credentials.isEmpty())
        ask += "Proxy-Authorization: " + credentials + "\r\n";
    ask += "\r\n";
    m_stage = Stage::ProxyAnswer;
    m_proxyAnswer.clear();
    connect(m_target, &QTcpSocket::readyRead, this, &RelayConnection::readProxyAnswer);
    m_target->write(ask);
}

void RelayConnection::readProxyAnswer()
{
    if (m_stage != Stage::ProxyAnswer)
        return;
    // An answer's head; the proxy sends nothing of the destination's before the tunnel's
    // answer ends.
    constexpr qsizetype maxAnswer = 16 * 1024;
    m_proxyAnswer += m_target->read(maxAnswer + 4 - m_proxyAnswer.size());
    const qsizetype end = m_proxyAnswer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_proxyAnswer.size() > maxAnswer)
            fail(replyFailure, LoadFailure::ProxyRefused, "the network's proxy answered the relay with no HTTP");
        return;
    }
    const QList<QByteArray> status = m_proxyAnswer.left(m_proxyAnswer.indexOf("\r\n")).split(' ');
    bool ok = false;
    const int code = status.size() >= 2 && status.first().startsWith("HTTP/1.") ? status.at(1).toInt(&ok) : 0;
    if (!ok) {
        fail(replyFailure, LoadFailure::ProxyRefused, "the network's proxy answered the relay with no HTTP");
        return;
    }
    if (code >= 200 && code < 300) {
        disconnect(m_target, &QTcpSocket::readyRead, this, &RelayConnection::readProxyAnswer);
        const QByteArray early = m_proxyAnswer.mid(end + 4);
        m_proxyAnswer.clear();
        targetConnected();
        if (!early.isEmpty())
            m_client->write(early);
        return;
    }
    qCInfo(lcWeb).noquote() << "the network's proxy answered" << code << "to the relay's tunnel to"
                            << destinationKey(m_host, m_port);
    if (code == 502 || code == 503) {
        // The proxy could not go there. Squid says why (ERR_DNS_FAIL, ERR_CONNECT_FAIL); by
        // another proxy, a name the relay knew no address of either is one nobody knows.
        const QByteArray head = m_proxyAnswer.left(end).toLower();
        const qsizetype said = head.indexOf("\r\nx-squid-error:");
        bool nameNotFound = !m_resolved;
        if (said >= 0) {
            constexpr qsizetype nameLength = sizeof("\r\nx-squid-error:") - 1;
            const qsizetype lineEnd = head.indexOf("\r\n", said + 2);
            const QByteArray error =
                head.mid(said + nameLength, lineEnd < 0 ? -1 : lineEnd - said - nameLength).trimmed();
            nameNotFound = error.startsWith("err_dns_fail");
        }
        fail(replyUnreachable, nameNotFound ? LoadFailure::NameNotFound : LoadFailure::NotAnswering,
             "the network's proxy could not reach the site");
        return;
    }
    if (code == 504) {
        fail(replyTimedOut, LoadFailure::NotAnswering, "the site did not answer the network's proxy");
        return;
    }
    // A proxy that tunnels to a few ports only (443, say) still carries plain http as its
    // own requests: the engine's stream is read as such once it comes.
    if (code != 407 && code >= 400 && code < 500 && m_port != 443 && !m_asRequests) {
        m_asRequests = true;
        m_stage = Stage::Connecting;
        disconnect(m_target, nullptr, this, nullptr);
        m_target->abort();
        m_target->deleteLater();
        m_target = nullptr;
        QTimer::singleShot(0, this, &RelayConnection::connectProxy);
        return;
    }
    fail(replyFailure, LoadFailure::ProxyRefused, "the network's proxy refused the relay's tunnel");
}

void RelayConnection::proxyFailed(QAbstractSocket::SocketError error)
{
    if (m_stage != Stage::Connecting && m_stage != Stage::ProxyAnswer)
        return;
    if (m_proxy.kind == RelayProxy::Kind::Socks5 && m_stage == Stage::Connecting) {
        // Qt's SOCKS5 client tells the proxy's own failures from the destination's.
        if (error == QAbstractSocket::HostNotFoundError && m_resolved)
            error = QAbstractSocket::ConnectionRefusedError;
        if (error == QAbstractSocket::HostNotFoundError) {
            fail(replyUnreachable, LoadFailure::NameNotFound, "the network's proxy knows no address for a name");
            return;
        }
        if (error == QAbstractSocket::ConnectionRefusedError || error == QAbstractSocket::NetworkError ||
            error == QAbstractSocket::SocketTimeoutError) {
            fail(error == QAbstractSocket::ConnectionRefusedError ? replyConnectionRefused : replyUnreachable,
                 LoadFailure::NotAnswering, "the network's proxy could not reach the site");
            return;
        }
    }
    fail(replyFailure, LoadFailure::ProxyRefused, "the web engine's relay could not use the network's proxy");
}

void RelayConnection::fail(char code, LoadFailure failure, const char* why)
{
    noteOutcome(m_host, m_port, failure);
    qCInfo(lcWeb).noquote() << why << destinationKey(m_host, m_port);
    reply(code);
    close();
}

void RelayConnection::targetConnected()
{
    m_stage = Stage::Relaying;
    m_deadline.stop();
    noteOutcome(m_host, m_port, std::nullopt);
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
        if (from == m_client && m_writer) {
            QByteArray rewritten;
            if (!m_writer->feed(chunk, &rewritten)) {
                // No plain HTTP (a TLS handshake to a port the proxy does not tunnel to).
                if (!m_writer->hasRequest())
                    noteOutcome(m_host, m_port, LoadFailure::ProxyRefused);
                m_relay->refused("the web engine's relay sent no request to the proxy that is no plain HTTP request",
                                 destinationKey(m_host, m_port));
                close();
                return;
            }
            to->write(rewritten);
            continue;
        }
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
        // The user's own switches that choose the engine's path: a proxy becomes the
        // relay's way out, the rest would take the engine past the relay.
        const SiftedSwitches sifted = siftEngineSwitches(state.flagsBefore);
        setEngineProxy(sifted.proxy);
        if (sifted.proxy)
            qCInfo(lcWeb) << "the web engine's relay goes out through the proxy of the engine's switch --proxy-server";
        for (const QByteArray& refused : sifted.refused) {
            const qsizetype equals = refused.indexOf('=');
            qCWarning(lcWeb).noquote() << "the web engine's switch is refused, it would take the engine past its relay:"
                                       << QString::fromLatin1(equals < 0 ? refused : refused.left(equals)).left(80);
        }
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
    return siftEngineSwitches(flags).kept;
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

void ConnectionGate::setConnectWait(int ms)
{
    gate().connectMs = ms;
}

void ConnectionGate::setResolver(Resolver resolver)
{
    GateState& state = gate();
    const QMutexLocker locked(&state.mutex);
    state.resolver = std::move(resolver);
}

bool ConnectionGate::refusedLately(const QUrl& url)
{
    return failureOf(url) == LoadFailure::ThisComputer;
}

std::optional<LoadFailure> ConnectionGate::failureOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https") || scheme == QLatin1String("wss");
    // The engine names an IPv6 literal without its brackets.
    const QString named = destinationKey(url.host(), quint16(url.port(secure ? 443 : 80)));
    GateState& state = gate();
    const QMutexLocker locked(&state.mutex);
    for (qsizetype i = state.failures.size() - 1; i >= 0; --i) {
        if (state.failures.at(i).first == named)
            return state.failures.at(i).second;
    }
    return std::nullopt;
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
