#pragma once

// Another listener of the computer, as another local account may open one: at an
// address and port of its choice (the loopback server's port on the other address
// family, say), it answers every request with "ok" and counts what reached it.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace pgr::test {

class OtherListener : public QObject
{
public:
    bool listen(const QHostAddress& address, quint16 port)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    received += socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n"
                                  "Access-Control-Allow-Origin: *\r\n\r\nok");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server.listen(address, port);
    }
    quint16 port() const { return m_server.serverPort(); }
    QHostAddress address() const { return m_server.serverAddress(); }

    int connections = 0;
    QByteArray received;

private:
    QTcpServer m_server;
};

// A page script that asks every address of `urls` (fetches, web sockets for "ws:"
// addresses), waits until each has failed or been answered, then fetches `control`
// (an address that must answer) and leaves in "window.probe" each request's outcome
// ("fulfilled" or "rejected"), joined with ",". "window.probe" is null until then.
inline QString addressProbeScript(const QStringList& urls, const QString& control)
{
    QString script = QStringLiteral("window.probe = null; Promise.allSettled([");
    for (const QString& url : urls) {
        script += url.startsWith(QLatin1String("ws:"))
                      ? QStringLiteral("new Promise(function(y,n){var s=new WebSocket('%1');s.onopen=y;s.onerror=n;}),")
                            .arg(url)
                      : QStringLiteral("fetch('%1',{mode:'no-cors'}),").arg(url);
    }
    script += QStringLiteral("]).then(function(r){return fetch('%1',{mode:'no-cors'}).then(function(){"
                             "window.probe = r.map(function(x){return x.status}).join(',');});});")
                  .arg(control);
    return script;
}

// The outcome addressProbeScript() leaves when every one of `count` requests failed.
inline QString allRejected(qsizetype count)
{
    return QStringList(count, QStringLiteral("rejected")).join(QLatin1Char(','));
}

} // namespace pgr::test
