// The main window's loopback server: started with the window, published through
// Globals, and serving the books of the working folder to the program's own URLs
// only: not to another local process, and never the user's own files.

#include "foundation/globals.h"
#include "kitaboo/pagorahttpserver.h"
#include "shell/mainwindow.h"
#include "tests/shell/shellfixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/statusline.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The status of a GET of `url` as the program's web views ask it.
int statusOf(const QUrl& url, QByteArray* body = nullptr, bool withKey = true)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    // As the web engine's gate asks for the program's own pages.
    if (withKey)
        request.setRawHeader(Globals::internalServerKeyHeader(), Globals::internalServerKey().toLatin1());
    QNetworkReply* reply = network.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(20000))
        return -1;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (body)
        *body = reply->readAll();
    delete reply;
    return status;
}

// The status line's code of a request written by hand, as any process of the
// computer may write one: the file's path, the right host, nothing the program's
// views are told.
int rawStatusOf(quint16 port, const QString& path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return -1;
    socket.write("GET " + QUrl::toPercentEncoding(path, "/") +
                 " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
    return pgr::test::answeredStatus(socket);
}

} // namespace

class TestLocalServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;
    QString m_book;

private Q_SLOTS:
    void initTestCase()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        pgr::test::setupShellGlobals();
        // A book of the user's database, in the user's folder.
        QVERIFY(pgr::test::installSampleBook());
        m_book = m_user->home() + QStringLiteral("/9788800000017");
        QVERIFY(QFileInfo::exists(m_book + QStringLiteral("/volume.xml")));
    }

    void cleanup() { PagoraHttpServer::setStartListening({}); }

    void servesTheSampleBook()
    {
        const QString& book = m_book;
        pgr::test::LogCapture log;
        MainWindow window;

        const QUrl published = Globals::getInstance()->serverAddress();
        QCOMPARE(published.scheme(), QStringLiteral("http"));
        // The address the server listens on, never a name that may resolve to ::1.
        QCOMPARE(published.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(published.port() > 0);
        QVERIFY(log.contains(QStringLiteral("Server is listening at port http://127.0.0.1:%1").arg(published.port())));

        const QString volume = book + QStringLiteral("/volume.xml");
        QFile file(volume);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QNetworkAccessManager network;
        QNetworkRequest request(Globals::resolveInternalUrl(volume));
        request.setRawHeader(Globals::internalServerKeyHeader(), Globals::internalServerKey().toLatin1());
        QNetworkReply* reply = network.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(20000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/xml"));
        QCOMPARE(reply->readAll(), file.readAll());
        delete reply;
    }

    // Every answer of the server, a file's and a refusal's, tells the engine to send
    // no referrer from what it served: a remote site learns nothing of the server's
    // address and port from a book's page.
    void theAnswersAskForNoReferrer()
    {
        MainWindow window;
        QNetworkAccessManager network;
        for (const bool withKey : {true, false}) {
            QNetworkRequest request(Globals::resolveInternalUrl(m_book + QStringLiteral("/volume.xml")));
            if (withKey)
                request.setRawHeader(Globals::internalServerKeyHeader(), Globals::internalServerKey().toLatin1());
            QNetworkReply* reply = network.get(request);
            QSignalSpy finished(reply, &QNetworkReply::finished);
            QVERIFY(finished.wait(20000));
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), withKey ? 200 : 500);
            QCOMPARE(reply->rawHeader("Referrer-Policy"), QByteArray("no-referrer"));
            delete reply;
        }
    }

    // On a computer shared by several accounts any of them may connect to the port:
    // only the program's own URLs are answered, and they reach the books and the web
    // apps, never the user's records and files.
    void onlyTheProgramsViewsReadTheBooks()
    {
        const QString& book = m_book;
        const QString page = m_user->home() + QStringLiteral("/9788800000017/OPS/page1.xhtml");
        writeFile(page, "<html><body>p. 1</body></html>");
        const QString home = m_user->home();
        const QStringList own{home + QStringLiteral("/tmp/state_downloaded.json"),
                              home + QStringLiteral("/clips/clip.png"), home + QStringLiteral("/maps/m1/map.json"),
                              home + QStringLiteral("/boards/b1.png"), home + QStringLiteral("/notes.txt")};
        for (const QString& file : own)
            writeFile(file, "private");
        QVERIFY(QFile::setPermissions(home + QStringLiteral("/notes.txt"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        pgr::test::LogCapture log;
        MainWindow window;
        const quint16 port = quint16(Globals::getInstance()->serverAddress().port());
        QVERIFY(port > 0);

        // As the pages ask.
        QByteArray body;
        QCOMPARE(statusOf(Globals::resolveInternalUrl(page), &body), 200);
        QCOMPARE(body, QByteArray("<html><body>p. 1</body></html>"));
        QCOMPARE(statusOf(Globals::resolveInternalUrl(book + QStringLiteral("/volume.xml"))), 200);

        // As another process asks: the file's path alone.
        QCOMPARE(rawStatusOf(port, page), 500);
        QVERIFY(log.contains(QStringLiteral("refused a request without the key of this run")));
        QCOMPARE(statusOf(Globals::resolveInternalUrl(page), nullptr, false), 500);

        // The user's own files, even through the program's own address.
        for (const QString& file : own)
            QVERIFY2(statusOf(Globals::resolveInternalUrl(file)) == 500, qPrintable(file));
        // A page of a book climbing up to them.
        const QString climbing = home + QStringLiteral("/9788800000017/../tmp/state_downloaded.json");
        QCOMPARE(statusOf(Globals::resolveInternalUrl(climbing)), 500);
    }

    void failedStart()
    {
        PagoraHttpServer::setStartListening([](QTcpServer&) { return false; });
        pgr::test::LogCapture log;
        MainWindow window;
        QVERIFY(log.contains(QStringLiteral("Can't run internal http server at port 0")));
        QCOMPARE(Globals::getInstance()->serverAddress(), QUrl(QStringLiteral("http://127.0.0.1:0")));
    }

    // Another account may listen at the server's port on the other loopback address
    // (and on any other address of the computer): the address the main window gives
    // the views names the server's own, so they reach it and nobody else, whichever
    // family the server listens on.
    void theViewsReachTheServerAlone_data()
    {
        QTest::addColumn<bool>("ipv6"); // the server on ::1, the others on 127.0.0.1
        QTest::newRow("server on 127.0.0.1") << false;
        QTest::newRow("server on ::1") << true;
    }
    void theViewsReachTheServerAlone()
    {
        QFETCH(bool, ipv6);
        if (ipv6)
            PagoraHttpServer::setStartListening(
                [](QTcpServer& listener) { return listener.listen(QHostAddress::LocalHostIPv6, 0); });
        const QString page = m_user->home() + QStringLiteral("/9788800000017/OPS/page1.xhtml");
        writeFile(page, "<html><body>p. 1</body></html>");
        MainWindow window;
        const QUrl published = Globals::getInstance()->serverAddress();
        if (published.port() <= 0 && ipv6)
            QSKIP("no IPv6 loopback address here");
        QCOMPARE(published.host(), ipv6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1"));
        const quint16 port = quint16(published.port());

        QList<std::shared_ptr<QTcpServer>> others;
        int connections = 0;
        const QList<QHostAddress> addresses{QHostAddress(ipv6 ? QHostAddress::LocalHost : QHostAddress::LocalHostIPv6),
                                            QHostAddress(QStringLiteral("127.0.0.2"))};
        for (const QHostAddress& address : addresses) {
            auto other = std::make_shared<QTcpServer>();
            if (!other->listen(address, port)) {
                qWarning() << "cannot listen on" << address << port;
                continue;
            }
            connect(other.get(), &QTcpServer::newConnection, this, [&connections] { ++connections; });
            others << other;
        }
        QVERIFY(!others.isEmpty());
        for (int i = 0; i < 5; ++i) {
            QByteArray body;
            QCOMPARE(statusOf(Globals::resolveInternalUrl(page), &body), 200);
            QCOMPARE(body, QByteArray("<html><body>p. 1</body></html>"));
        }
        QCOMPARE(connections, 0);
    }
};

QTEST_MAIN(TestLocalServer)
#include "tst_localserver.moc"
