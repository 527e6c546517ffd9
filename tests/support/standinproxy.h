#pragma once

// A school's HTTP proxy, as Debian's squid with its default rules stands: it tunnels
// (CONNECT) to port 443 alone, carries plain http as proxy requests (the whole address
// in the request line), resolves names itself from a table of its own, answers a name it
// does not know or a site it cannot reach with 503 and squid's X-Squid-Error, and logs
// every name and address it was asked for. Its way out is the remote side of the test's
// private network (PrivateNetwork::onRemoteSide), where this side has no route.
//
//     StandInProxy proxy;
//     proxy.names.insert("www.scuola.example", QHostAddress("10.88.0.2"));
//     QVERIFY(proxy.listen(QHostAddress::LocalHost));     // on this computer
//     qputenv("https_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.port()));

#include "tests/support/privatenetwork.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace pgr::test {

class StandInProxy : public QObject
{
public:
    // Listens at `address` (a port chosen by the system); on the private network's
    // remote address when `remote`.
    bool listen(const QHostAddress& address, bool remote = false)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_server.nextPendingConnection())
                serve(client);
        });
        bool listening = false;
        if (!remote)
            return m_server.listen(address, 0);
        PrivateNetwork::onRemoteSide([&] { listening = m_server.listen(address, 0); });
        return listening;
    }
    quint16 port() const { return m_server.serverPort(); }
    // "http://<address>:<port>", for http_proxy and --proxy-server.
    QByteArray url() const
    {
        const QHostAddress address = m_server.serverAddress();
        return "http://" + address.toString().toLatin1() + ':' + QByteArray::number(port());
    }

    // The names it knows (lower case) and the addresses it gives them.
    QHash<QString, QHostAddress> names;
    // The names it refuses to go to (403), as a filtering proxy does.
    QSet<QString> denied;
    // Each request's method and target, in order ("CONNECT host:443", "GET http://host/a").
    QStringList asked;
    // The Proxy-Authorization of each request (empty without one).
    QList<QByteArray> credentials;

    // Whether any request named `host`.
    bool wasAsked(const QString& host) const
    {
        return std::any_of(asked.cbegin(), asked.cend(), [&host](const QString& line) { return line.contains(host); });
    }

private:
    static void answer(QTcpSocket* client, const QByteArray& status, const QByteArray& squidError)
    {
        client->write("HTTP/1.1 " + status + "\r\nX-Squid-Error: " + squidError +
                      " 0\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
    }

    void serve(QTcpSocket* client)
    {
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        auto head = std::make_shared<QByteArray>();
        connect(client, &QTcpSocket::readyRead, client, [this, client, head] {
            if (client->property("upstream").toBool())
                return;
            *head += client->readAll();
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0) {
                if (head->size() > 65536)
                    client->abort();
                return;
            }
            client->setProperty("upstream", true);
            const QList<QByteArray> lines = head->left(end).split('\n');
            const QList<QByteArray> words = lines.first().trimmed().split(' ');
            const QByteArray rest = head->mid(end + 4);
            if (words.size() != 3)
                return answer(client, "400 Bad Request", "ERR_INVALID_REQ");
            asked << QString::fromLatin1(words.at(0) + ' ' + words.at(1));
            QByteArray authorization;
            QByteArray forwarded;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const QByteArray name = line.left(line.indexOf(':')).toLower();
                if (name == "proxy-authorization")
                    authorization = line.mid(line.indexOf(':') + 1).trimmed();
                else if (name != "connection" && name != "proxy-connection" && !line.isEmpty())
                    forwarded += line + "\r\n";
            }
            credentials << authorization;
            const bool tunnel = words.at(0) == "CONNECT";
            QUrl target = tunnel ? QUrl(QStringLiteral("tunnel://") + QString::fromLatin1(words.at(1)))
                                 : QUrl(QString::fromLatin1(words.at(1)));
            if (!target.isValid() || target.host().isEmpty() || target.port() == 0)
                return answer(client, "400 Bad Request", "ERR_INVALID_URL");
            if (tunnel && target.port() != 443)
                return answer(client, "403 Forbidden", "ERR_ACCESS_DENIED");
            if (!tunnel && target.scheme() != QLatin1String("http"))
                return answer(client, "403 Forbidden", "ERR_ACCESS_DENIED");
            const QString host = target.host().toLower();
            if (denied.contains(host))
                return answer(client, "403 Forbidden", "ERR_ACCESS_DENIED");
            QHostAddress address(host);
            if (address.isNull())
                address = names.value(host);
            if (address.isNull())
                return answer(client, "503 Service Unavailable", "ERR_DNS_FAIL");
            auto* upstream = new QTcpSocket(client);
            upstream->setProxy(QNetworkProxy::NoProxy);
            QByteArray first;
            if (!tunnel) {
                const QByteArray path = target.path(QUrl::FullyEncoded).toLatin1() +
                                        (target.hasQuery() ? "?" + target.query(QUrl::FullyEncoded).toLatin1() : "");
                first = words.at(0) + ' ' + (path.isEmpty() ? QByteArray("/") : path) + ' ' + words.at(2) + "\r\n" +
                        forwarded + "Connection: close\r\n\r\n" + rest;
            }
            connect(upstream, &QTcpSocket::connected, client, [client, upstream, tunnel, first] {
                client->setProperty("answered", true);
                if (tunnel)
                    client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                else
                    upstream->write(first);
                upstream->write(client->readAll());
                connect(client, &QTcpSocket::readyRead, upstream,
                        [client, upstream] { upstream->write(client->readAll()); });
                connect(upstream, &QTcpSocket::readyRead, client,
                        [client, upstream] { client->write(upstream->readAll()); });
                connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
                connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
            });
            connect(upstream, &QTcpSocket::errorOccurred, client, [client, upstream] {
                if (upstream->state() != QAbstractSocket::ConnectedState && !client->property("answered").toBool()) {
                    client->setProperty("answered", true);
                    answer(client, "503 Service Unavailable", "ERR_CONNECT_FAIL");
                }
            });
            // Out through the remote side: the socket is made there as it starts connecting.
            PrivateNetwork::onRemoteSide([&] { upstream->connectToHost(address, quint16(target.port(80))); });
        });
    }

    QTcpServer m_server{this};
};

} // namespace pgr::test
