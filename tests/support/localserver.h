#pragma once

// The program's loopback server in a test of a window that shows one of the web apps:
// the server's address is published for every page of the test while it lives, and
// taken back when it goes. A test program that takes it links the kitaboo library.

#include "foundation/globals.h"
#include "kitaboo/pagorahttpserver.h"
#include "tests/support/statusline.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>

namespace pgr::test {

class LocalServer
{
public:
    LocalServer()
    {
        if (m_server.listen())
            Globals::getInstance()->setInternalServerAddress(m_server.url().adjusted(QUrl::RemovePort).toString(),
                                                             m_server.port());
    }
    ~LocalServer() { Globals::getInstance()->setInternalServerAddress(QString(), 0); }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    bool listening() const { return m_server.port() != 0; }
    PagoraHttpServer& server() { return m_server; }

    // The status the server answers a request for the local file `path` that carries the
    // run's key, as the program's pages ask; -1 without an answer.
    int statusOf(const QString& path)
    {
        const QUrl url = Globals::resolveInternalUrl(path);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(url.host()), quint16(url.port()));
        if (!socket.waitForConnected(10000))
            return -1;
        socket.write("GET " + url.path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\nHost: " +
                     url.authority(QUrl::FullyEncoded).toLatin1() + "\r\n" + Globals::internalServerKeyHeader() + ": " +
                     Globals::internalServerKey().toLatin1() + "\r\nConnection: close\r\n\r\n");
        return answeredStatus(socket);
    }

private:
    PagoraHttpServer m_server;
};

} // namespace pgr::test
