#include "kitaboo/pagorahttpserver.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

class TestHttpServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listensOnLoopback()
    {
        PagoraHttpServer server;
        QCOMPARE(server.port(), 0);
        QVERIFY(server.listen());
        QVERIFY(server.port() != 0);
        QCOMPARE(server.url(), QUrl(QStringLiteral("http://localhost:%1").arg(server.port())));
        // A second call keeps the port.
        const unsigned short port = server.port();
        QVERIFY(server.listen());
        QCOMPARE(server.port(), port);

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
    }

    void servesNothingYet()
    {
        PagoraHttpServer server;
        QVERIFY(server.listen());
        QNetworkAccessManager network;
        QNetworkReply* reply =
            network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/debuglog.txt").arg(server.port()))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        delete reply;
    }
};

QTEST_GUILESS_MAIN(TestHttpServer)
#include "tst_httpserver.moc"
