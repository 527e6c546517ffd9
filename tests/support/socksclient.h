#pragma once

// A client of the web engine's relay as the engine speaks to it (SOCKS5 without
// authentication), for tests that ask the relay themselves.
//
//     const RelayAnswer got = askRelay(kSocksGreeting + socksRequestByName("remote.example", 80), 12, false);
//     got.bytes.startsWith(QByteArray("\x05\x00\x05\x00", 4))   // made; got.socket carries the rest

#include "web/connectiongate.h"

#include <QByteArray>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace pgr::test {

// The handshake's greeting of a client without authentication.
inline const QByteArray kSocksGreeting("\x05\x01\x00", 3);
// The relay's answer to a greeting and a request it refuses as not allowed, and to one it made.
inline const QByteArray kSocksRefused("\x05\x00\x05\x02", 4);
inline const QByteArray kSocksMade("\x05\x00\x05\x00", 4);

inline QByteArray socksPort(quint16 port)
{
    return QByteArray(1, char(port >> 8)) + char(port & 0xff);
}

// A request to connect to `host` by its text, as the engine asks for every host.
inline QByteArray socksRequestByName(const QByteArray& host, quint16 port)
{
    return QByteArray("\x05\x01\x00\x03", 4) + char(host.size()) + host + socksPort(port);
}

// A request to connect to `address` in the handshake's own form of an address.
inline QByteArray socksRequestByAddress(const QHostAddress& address, quint16 port)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = address.toIPv4Address();
        const char bytes[] = {char(v4 >> 24), char(v4 >> 16), char(v4 >> 8), char(v4)};
        return QByteArray("\x05\x01\x00\x01", 4) + QByteArray(bytes, 4) + socksPort(port);
    }
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    return QByteArray("\x05\x01\x00\x04", 4) + QByteArray(reinterpret_cast<const char*>(v6.c), 16) + socksPort(port);
}

// What the relay answered `bytes` (a whole handshake) with, and whether it closed the
// connection then (waited for when `closes`). The event loop turns meanwhile. The
// socket stays open for what goes through when the connection was made.
struct RelayAnswer
{
    QByteArray bytes;
    bool closed = false;
    std::unique_ptr<QTcpSocket> socket;
};
inline RelayAnswer askRelay(const QByteArray& bytes, int expected, bool closes, int timeoutMs = 30000)
{
    RelayAnswer answer;
    answer.socket = std::make_unique<QTcpSocket>();
    QTcpSocket& socket = *answer.socket;
    socket.connectToHost(QHostAddress::LocalHost, pgr::web::ConnectionGate::port());
    if (!socket.waitForConnected(timeoutMs))
        return answer;
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    socket.write(bytes);
    (void)QTest::qWaitFor(
        [&] {
            answer.bytes += socket.readAll();
            return answer.bytes.size() >= expected || closed.count() > 0;
        },
        timeoutMs);
    answer.bytes += socket.readAll();
    if (closes && closed.count() == 0)
        closed.wait(timeoutMs);
    answer.closed = closed.count() > 0 || socket.state() == QAbstractSocket::UnconnectedState;
    return answer;
}

} // namespace pgr::test
