// The main window's loopback server: started with the window, published through
// Globals, and serving the books of the working folder to the program's own URLs.

#include "foundation/globals.h"
#include "kitaboo/pagorahttpserver.h"
#include "shell/mainwindow.h"
#include "tests/shell/shellfixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

class TestLocalServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;

private Q_SLOTS:
    void initTestCase()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        pgr::test::setupShellGlobals();
    }

    void cleanup() { PagoraHttpServer::setStartListening({}); }

    void servesTheSampleBook()
    {
        const QString book = pgr::test::placeSampleBookInLocal(m_user->workingDir());
        QVERIFY(!book.isEmpty());
        pgr::test::LogCapture log;
        MainWindow window;

        const QUrl published = Globals::getInstance()->serverAddress();
        QCOMPARE(published.scheme(), QStringLiteral("http"));
        QCOMPARE(published.host(), QStringLiteral("localhost"));
        QVERIFY(published.port() > 0);
        QVERIFY(log.contains(QStringLiteral("Server is listening at port http://localhost:%1").arg(published.port())));

        const QString volume = book + QStringLiteral("/volume.xml");
        QFile file(volume);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(QNetworkRequest(Globals::resolveInternalUrl(volume)));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(20000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/xml"));
        QCOMPARE(reply->readAll(), file.readAll());
        delete reply;
    }

    void failedStart()
    {
        PagoraHttpServer::setStartListening([](QTcpServer&) { return false; });
        pgr::test::LogCapture log;
        MainWindow window;
        QVERIFY(log.contains(QStringLiteral("Can't run internal http server at port 0")));
        QCOMPARE(Globals::getInstance()->serverAddress(), QUrl(QStringLiteral("http://localhost:0")));
    }
};

QTEST_MAIN(TestLocalServer)
#include "tst_localserver.moc"
