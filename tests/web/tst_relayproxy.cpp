// The web engine's relay on a school's network: its way out through the proxy the system
// or the engine's switch names, by the page's name (a tunnel to 443, plain http as the
// proxy's own requests), with no direct route and outside names known to the proxy
// alone; the addresses of this computer refused before the proxy is asked, also with the
// proxy on this computer; and the program's Italian page of what failed (the engine's
// switches: web.engineswitches). The engine reads its switches once a
// process: every row with views runs in a child process of the test's, in the test's
// private network, while the parent holds the proxy, the sites and the other listener.
#include "account/loginwebview.h"
#include "foundation/globals.h"
#include "foundation/loadfailure.h"
#include "foundation/refusedaddress.h"
#include "tests/support/otherlistener.h"
#include "tests/support/privatenetwork.h"
#include "tests/support/standinproxy.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"
#include "tests/support/webpagecalls.h"
#include "tests/web/relaychild.h"
#include "web/connectiongate.h"
#include "web/loopbackgate.h"
#include "web/proxyrequests.h"
#include "web/relayproxy.h"
#include "web/serverreach.h"
#include "web/webpage.h"
#include "web/webview.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>

#include <cstdio>

using pgr::test::browseTo;
using pgr::test::CannedAnswer;
using pgr::test::check;
using pgr::test::PrivateNetwork;
using pgr::test::runChild;
using pgr::web::ConnectionGate;
using pgr::web::RelayProxy;

namespace {

constexpr int kWait = 30000;
// The remote side's address that this side has no route to: only the proxy reaches it.
const char* const kFar = "10.88.0.2";

// A site that speaks TLS at kFar:443 on the remote side, with a certificate of its own
// made for the run, answering every request with a small page titled "Sicuro".
class TlsSite : public QObject
{
public:
    bool start(const QString& folder)
    {
        const QString key = folder + QStringLiteral("/sito.key");
        const QString certificate = folder + QStringLiteral("/sito.pem");
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=www.scuola.example"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate});
        if (!openssl.waitForFinished(kWait) || openssl.exitCode() != 0)
            return false;
        QFile keyFile(key), certificateFile(certificate);
        if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
            return false;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        configuration.setLocalCertificate(QSslCertificate(certificateFile.readAll()));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection())) {
                ++connections;
                connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QSslSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray page = "<!DOCTYPE html><html><head><title>Sicuro</title></head>"
                                            "<body><h1>sicuro</h1></body></html>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
                    socket->disconnectFromHost();
                });
            }
        });
        bool listening = false;
        PrivateNetwork::onRemoteSide(
            [&] { listening = m_server.listen(QHostAddress(QString::fromLatin1(kFar)), 443); });
        return listening;
    }
    int connections = 0;

private:
    QSslServer m_server;
};

// A plain site on the remote side at kFar:`port` (0: a port of the system's choice).
std::unique_ptr<pgr::test::StandInServer> farSite(quint16 port)
{
    auto* listening = new QTcpServer;
    bool listens = false;
    PrivateNetwork::onRemoteSide([&] { listens = listening->listen(QHostAddress(QString::fromLatin1(kFar)), port); });
    if (!listens) {
        delete listening;
        return nullptr;
    }
    auto site = std::make_unique<pgr::test::StandInServer>(listening);
    site->answer("GET", QStringLiteral("/pagina"),
                 CannedAnswer::raw("<!DOCTYPE html><html><head><title>Remoto</title></head><body>remoto</body></html>",
                                   "text/html"));
    site->answer("", QStringLiteral("/ok"),
                 CannedAnswer::raw("ok", "text/plain").withHeader("Access-Control-Allow-Origin", "*"));
    return site;
}

} // namespace

class TestRelayProxy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        if (!PrivateNetwork::entered())
            qWarning() << "no private network (not root): the rows with views are skipped";
        // The sites' address, on the remote side alone: this side has no route to it.
        bool farAddress = false;
        PrivateNetwork::onRemoteSide([&] { farAddress = std::system("ip addr add 10.88.0.2/32 dev lo") == 0; });
        QVERIFY(!PrivateNetwork::entered() || farAddress);
    }

    // The engine's plain http requests written again for a proxy: every request of a
    // kept-alive stream gets the whole address, bodies pass by their length or chunks,
    // and what is no request (a TLS handshake, a head past its bound, a smuggler's
    // lengths) stops the stream. Fed whole and a byte at a time.
    void requestsForTheProxy_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out"); // empty: refused
        const QByteArray get = "GET /a?b=c HTTP/1.1\r\nHost: www.scuola.example\r\n\r\n";
        QTest::newRow("a GET") << "www.scuola.example" << 80 << get
                               << QByteArray("GET http://www.scuola.example/a?b=c HTTP/1.1\r\n"
                                             "Host: www.scuola.example\r\n\r\n");
        QTest::newRow("another port, a trailing dot")
            << "www.scuola.example." << 8080 << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n")
            << QByteArray("GET http://www.scuola.example:8080/ HTTP/1.1\r\nHost: x\r\n\r\n");
        QTest::newRow("an IPv6 literal") << "2001:db8::1" << 80 << QByteArray("GET / HTTP/1.0\r\n\r\n")
                                         << QByteArray("GET http://[2001:db8::1]/ HTTP/1.0\r\n\r\n");
        QTest::newRow("a POST, then a GET on the same connection")
            << "h.example" << 80
            << QByteArray("POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nGET /GET /q HTTP/1.1\r\n\r\n")
            << QByteArray("POST http://h.example/p HTTP/1.1\r\nContent-Length: 5\r\n\r\nGET /"
                          "GET http://h.example/q HTTP/1.1\r\n\r\n");
        QTest::newRow("chunks, a trailer, then a GET")
            << "h.example" << 80
            << QByteArray("POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "4\r\nGET \r\n0\r\nX: y\r\n\r\nGET /q HTTP/1.1\r\n\r\n")
            << QByteArray("POST http://h.example/p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "4\r\nGET \r\n0\r\nX: y\r\n\r\nGET http://h.example/q HTTP/1.1\r\n\r\n");
        QTest::newRow("the page's own proxy headers go")
            << "h.example" << 80
            << QByteArray("GET / HTTP/1.1\r\nProxy-Authorization: Basic eA==\r\n"
                          "Proxy-Connection: keep-alive\r\nAccept: */*\r\n\r\n")
            << QByteArray("GET http://h.example/ HTTP/1.1\r\nAccept: */*\r\n\r\n");
        QTest::newRow("a TLS handshake") << "h.example" << 80 << QByteArray("\x16\x03\x01\x02\x00\x01", 6)
                                         << QByteArray();
        QTest::newRow("an absolute address already")
            << "h.example" << 80 << QByteArray("GET http://elsewhere.example/ HTTP/1.1\r\n\r\n") << QByteArray();
        QTest::newRow("a space in the path")
            << "h.example" << 80 << QByteArray("GET /a b HTTP/1.1\r\n\r\n") << QByteArray();
        QTest::newRow("a length and chunks")
            << "h.example" << 80
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
            << QByteArray();
        QTest::newRow("two lengths") << "h.example" << 80
                                     << QByteArray("POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n")
                                     << QByteArray();
        QTest::newRow("a negative length")
            << "h.example" << 80 << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << QByteArray();
        QTest::newRow("a bare LF") << "h.example" << 80 << QByteArray("GET / HTTP/1.1\nHost: x\r\n\r\n")
                                   << QByteArray();
        QTest::newRow("a folded header") << "h.example" << 80 << QByteArray("GET / HTTP/1.1\r\n X: y\r\n\r\n")
                                         << QByteArray();
        QTest::newRow("another version") << "h.example" << 80 << QByteArray("GET / HTTP/2.0\r\n\r\n") << QByteArray();
        QTest::newRow("a head past its bound")
            << "h.example" << 80
            << QByteArray("GET / HTTP/1.1\r\nX: ") + QByteArray(pgr::web::ProxyRequestWriter::maxHeadBytes, 'a')
            << QByteArray();
        QTest::newRow("a chunk size past its bound")
            << "h.example" << 80
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n")
            << QByteArray();
    }
    void requestsForTheProxy()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        for (const bool byteByByte : {false, true}) {
            pgr::web::ProxyRequestWriter writer(host, quint16(port));
            QByteArray written;
            bool ok = true;
            if (byteByByte) {
                for (const char c : std::as_const(in))
                    ok = ok && writer.feed(QByteArray(1, c), &written);
            } else {
                ok = writer.feed(in, &written);
            }
            if (out.isEmpty()) {
                QVERIFY2(!ok, written.constData());
                QVERIFY(!writer.feed("GET / HTTP/1.1\r\n\r\n", &written));
            } else {
                QVERIFY(ok);
                QCOMPARE(written, out);
            }
        }
        // The proxy's credentials go in every head.
        pgr::web::ProxyRequestWriter withCredentials(QStringLiteral("h.example"), 80, "Basic dTpw");
        QByteArray written;
        QVERIFY(withCredentials.feed("GET / HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n", &written));
        QCOMPARE(written.count("Proxy-Authorization: Basic dTpw\r\n"), 2);
    }

    // The system's proxy, as Qt's configuration reads the environment.
    void theSystemsProxy()
    {
        const auto restore = qScopeGuard([] {
            for (const char* variable : {"http_proxy", "https_proxy", "no_proxy"})
                qunsetenv(variable);
        });
        qputenv("http_proxy", "http://u:p@proxy.scuola.example:3128");
        qputenv("https_proxy", "http://secure.scuola.example:3129");
        qputenv("no_proxy", "interno.example");
        const RelayProxy plain = pgr::web::relayProxyFor(QStringLiteral("www.example"), 80);
        QCOMPARE(plain.kind, RelayProxy::Kind::Http);
        QCOMPARE(plain.host, QStringLiteral("proxy.scuola.example"));
        QCOMPARE(plain.port, quint16(3128));
        QCOMPARE(plain.user, QStringLiteral("u"));
        const RelayProxy secure = pgr::web::relayProxyFor(QStringLiteral("www.example"), 443);
        QCOMPARE(secure.host, QStringLiteral("secure.scuola.example"));
        QVERIFY(pgr::web::relayProxyFor(QStringLiteral("interno.example"), 443).isDirect());
    }

    // Behind the school's proxy, with no direct route and outside names the proxy alone
    // knows: the in-app browser's https and http pages, a book page's remote resource and
    // the sign-in window load through it, by name; this computer's names and addresses
    // are refused before the proxy is asked; a name nobody knows, a site that does not
    // answer and a proxy that refuses each show the program's Italian page. The proxy
    // given by the environment, on this computer and on another, and by the engine's switch.
    void throughTheSchoolsProxy_data()
    {
        QTest::addColumn<QString>("given"); // "environment" or "switch"
        QTest::addColumn<bool>("remoteProxy");
        // Each row's views take most of a minute: ctest runs them side by side, one row a
        // test, picked by PGR_SCHOOL_PROXY_ROW (all of them when it is not set).
        const QByteArray only = qgetenv("PGR_SCHOOL_PROXY_ROW");
        const auto row = [&only](int number, const char* name) -> QTestData* {
            if (!only.isEmpty() && only.toInt() != number)
                return nullptr;
            return &QTest::newRow(name);
        };
        if (QTestData* data = row(0, "the environment, the proxy on this computer"))
            *data << QStringLiteral("environment") << false;
        if (QTestData* data = row(1, "the environment, the proxy on another computer"))
            *data << QStringLiteral("environment") << true;
        if (QTestData* data = row(2, "--proxy-server, the proxy on this computer"))
            *data << QStringLiteral("switch") << false;
    }
    void throughTheSchoolsProxy()
    {
        QFETCH(QString, given);
        QFETCH(bool, remoteProxy);
        if (!PrivateNetwork::entered())
            QSKIP("no private network here (not root)");
        QTemporaryDir folder;
        TlsSite secure;
        if (!secure.start(folder.path()))
            QSKIP("no TLS site here (openssl)");
        const std::unique_ptr<pgr::test::StandInServer> plain = farSite(80);
        const std::unique_ptr<pgr::test::StandInServer> other = farSite(0);
        QVERIFY(plain && other);
        pgr::test::StandInProxy proxy;
        for (const char* name : {"www.scuola.example", "vicino.example", "accounts.google.com"})
            proxy.names.insert(QString::fromLatin1(name), QHostAddress(QString::fromLatin1(kFar)));
        // A site that does not answer: nothing there.
        proxy.names.insert(QStringLiteral("muto.example"), QHostAddress(QStringLiteral("10.88.0.3")));
        proxy.denied.insert(QStringLiteral("vietato.example"));
        // The proxy knows these too, and would go there: the relay must not ask it.
        proxy.names.insert(QStringLiteral("rebound.example"), QHostAddress::LocalHost);
        QVERIFY(proxy.listen(remoteProxy ? PrivateNetwork::remoteAddress() : QHostAddress(QHostAddress::LocalHost),
                             remoteProxy));
        pgr::test::OtherListener here, here6;
        QVERIFY(here.listen(QHostAddress::LocalHost, 0));
        here6.listen(QHostAddress::LocalHostIPv6, here.port());

        QMap<QString, QString> environment{{QStringLiteral("PGR_OTHER_PORT"), QString::number(here.port())},
                                           {QStringLiteral("PGR_SITE_PORT"), QString::number(other->port())}};
        const QString url = QString::fromLatin1(proxy.url());
        if (given == QLatin1String("switch")) {
            environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                               QStringLiteral("--disable-gpu --proxy-server=") + url);
        } else {
            environment.insert(QStringLiteral("http_proxy"), url);
            environment.insert(QStringLiteral("https_proxy"), url);
        }
        QVERIFY(runChild({QStringLiteral("road")}, environment));

        // By name, as the page asked: a tunnel to 443, the proxy's own requests for http
        // (on 80 at once, elsewhere once the proxy would not tunnel there).
        const QStringList& asked = proxy.asked;
        QVERIFY2(asked.contains(QStringLiteral("CONNECT www.scuola.example:443")), qPrintable(asked.join('\n')));
        QVERIFY2(asked.contains(QStringLiteral("GET http://www.scuola.example/pagina")), qPrintable(asked.join('\n')));
        QVERIFY2(asked.contains(QStringLiteral("GET http://vicino.example:%1/pagina").arg(other->port())),
                 qPrintable(asked.join('\n')));
        QVERIFY2(asked.contains(QStringLiteral("GET http://www.scuola.example:%1/ok").arg(other->port())),
                 qPrintable(asked.join('\n')));
        QVERIFY2(asked.contains(QStringLiteral("CONNECT accounts.google.com:443")), qPrintable(asked.join('\n')));
        for (const QString& line : asked)
            QVERIFY2(!line.contains(QLatin1String(kFar)), qPrintable(line));
        QVERIFY(secure.connections >= 2);
        QCOMPARE(plain->count(QStringLiteral("/pagina")), 1);
        QCOMPARE(other->count(QStringLiteral("/pagina")), 1);
        QVERIFY(other->count(QStringLiteral("/ok")) >= 1);
        // This computer: refused before the proxy was asked.
        for (const char* local : {"rebound.example", "localhost", "127.", "2130706433", "0x7f", "[::", "::1"})
            QVERIFY2(!proxy.wasAsked(QString::fromLatin1(local)), local);
        QCOMPARE(here.connections, 0);
        QCOMPARE(here6.connections, 0);
    }

    // What the relay answers the engine's request, through the proxy and without one:
    // a connection made, or the SOCKS reply that says what failed, and the failure the
    // views are told.
    void socksReplies_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port"); // 0: the remote site's
        QTest::addColumn<bool>("proxied");
        QTest::addColumn<int>("reply");
        QTest::addColumn<int>("failure"); // -1: none
        const int none = -1;
        const int notFound = int(pgr::LoadFailure::NameNotFound);
        const int silent = int(pgr::LoadFailure::NotAnswering);
        const int proxy = int(pgr::LoadFailure::ProxyRefused);
        QTest::newRow("a tunnel by name") << "www.scuola.example" << 443 << true << 0 << none;
        QTest::newRow("http by name, elsewhere than 443") << "www.scuola.example" << 0 << true << 0 << none;
        QTest::newRow("a name nobody knows") << "nessuno.example" << 443 << true << 4 << notFound;
        QTest::newRow("a site that does not answer") << "muto.example" << 443 << true << 4 << silent;
        QTest::newRow("a name the proxy refuses") << "vietato.example" << 443 << true << 1 << proxy;
        QTest::newRow("no proxy: a name nobody knows") << "nessuno.example" << 443 << false << 4 << notFound;
        QTest::newRow("no proxy: a port nobody listens at") << "10.77.0.2" << 1 << false << 5 << silent;
        QTest::newRow("no proxy: no route") << kFar << 443 << false << 4 << silent;
    }
    void socksReplies()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, proxied);
        QFETCH(int, reply);
        QFETCH(int, failure);
        if (!PrivateNetwork::entered())
            QSKIP("no private network here (not root)");
        const std::unique_ptr<pgr::test::StandInServer> site = farSite(0);
        const std::unique_ptr<pgr::test::StandInServer> secure = farSite(443);
        QVERIFY(site && secure);
        pgr::test::StandInProxy stand;
        stand.names.insert(QStringLiteral("www.scuola.example"), QHostAddress(QString::fromLatin1(kFar)));
        stand.names.insert(QStringLiteral("muto.example"), QHostAddress(QStringLiteral("10.88.0.3")));
        stand.denied.insert(QStringLiteral("vietato.example"));
        QVERIFY(stand.listen(QHostAddress::LocalHost));
        const auto restore = qScopeGuard([] {
            qunsetenv("http_proxy");
            qunsetenv("https_proxy");
            ConnectionGate::setResolver({});
        });
        if (proxied) {
            qputenv("http_proxy", stand.url());
            qputenv("https_proxy", stand.url());
        }
        ConnectionGate::setResolver([](const QString&) { return QList<QHostAddress>(); });
        const quint16 to = port == 0 ? site->port() : quint16(port);
        const QByteArray name = host.toLatin1();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, ConnectionGate::port());
        QVERIFY(socket.waitForConnected(kWait));
        socket.write(QByteArray("\x05\x01\x00\x05\x01\x00\x03", 7) + char(name.size()) + name + char(to >> 8) +
                     char(to & 0xff));
        QByteArray answer;
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer += socket.readAll();
                return answer.size() >= 4;
            },
            kWait));
        QCOMPARE(int(answer.at(3)), reply);
        QUrl url;
        url.setScheme(to == 443 ? QStringLiteral("https") : QStringLiteral("http"));
        url.setHost(host);
        url.setPort(to);
        const std::optional<pgr::LoadFailure> seen = ConnectionGate::failureOf(url);
        QCOMPARE(seen ? int(*seen) : -1, failure);
        if (reply == 0 && to != 443) {
            // Plain http through the proxy, by the whole address.
            socket.write("GET /ok HTTP/1.1\r\nHost: www.scuola.example\r\n\r\n");
            QVERIFY(QTest::qWaitFor(
                [&] {
                    answer += socket.readAll();
                    return answer.endsWith("ok");
                },
                kWait));
            QVERIFY(stand.asked.contains(QStringLiteral("GET http://www.scuola.example:%1/ok").arg(to)));
        }
    }

    // A proxy that is not there: the program's Italian page says so.
    void aProxyThatIsNotThere()
    {
        if (!PrivateNetwork::entered())
            QSKIP("no private network here (not root)");
        quint16 closed = 0;
        {
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
            closed = gone.serverPort();
        }
        const QString url = QStringLiteral("http://127.0.0.1:%1").arg(closed);
        QVERIFY(runChild({QStringLiteral("deadproxy")},
                         {{QStringLiteral("https_proxy"), url}, {QStringLiteral("http_proxy"), url}}));
    }
};

// ---- The child's part: the views, behind the relay of a process of their own. ----

namespace {

// A book's page of the program's server, which fetches `resource`; what it got.
QString bookFetches(const QUrl& resource)
{
    pgr::test::StandInServer server;
    server.answer("GET", QStringLiteral("/**"),
                  CannedAnswer::raw("<!DOCTYPE html><html><body><h1>libro</h1></body></html>", "text/html")
                      .withHeader("Referrer-Policy", "no-referrer"));
    Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), server.port());
    QTemporaryDir folder;
    const QString book = QFileInfo(folder.path()).canonicalFilePath();
    WebView view;
    view.resize(400, 300);
    pgr::web::reachServer(view.page(), {book});
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.load(Globals::resolveInternalUrl(book + QStringLiteral("/pagina.html")));
    if (!loaded.wait(kWait) || !loaded.first().first().toBool())
        return QStringLiteral("the book's page did not load");
    pgr::test::runScript(view.page(),
                         QStringLiteral("window.got = null; fetch('%1').then(function (r) { return r.text(); "
                                        "}).then(function (t) { window.got = t; }, function (e) { "
                                        "window.got = 'failed: ' + e; }); 0")
                             .arg(resource.toString()));
    QVariant got;
    (void)QTest::qWaitFor(
        [&] {
            got = pgr::test::runScript(view.page(), QStringLiteral("window.got"));
            return !got.isNull();
        },
        kWait);
    return got.toString();
}

void road()
{
    const QString other = qEnvironmentVariable("PGR_OTHER_PORT");
    const QString sitePort = qEnvironmentVariable("PGR_SITE_PORT");
    // The computer's resolver knows one outside name, with an address it has no route
    // to, and gives one outside-looking name this computer's address.
    // The site that never answers is given up in 5 s, not the engine's 30.
    ConnectionGate::setConnectWait(5000);
    ConnectionGate::setResolver([](const QString& name) {
        if (name == QLatin1String("vicino.example"))
            return QList<QHostAddress>{QHostAddress(QString::fromLatin1(kFar))};
        if (name == QLatin1String("rebound.example"))
            return QList<QHostAddress>{QHostAddress::LocalHost};
        return QList<QHostAddress>();
    });
    QWebEngineProfile profile;
    pgr::web::guardProfile(&profile);
    // A plain page first: the engine's first TLS handshake of a run, with the site's own
    // certificate to accept, ends in "the network changed" (-21) in this private network.
    browseTo(profile, QStringLiteral("http://vicino.example:%1/pagina").arg(sitePort), QStringLiteral("Remoto"));
    browseTo(profile, QStringLiteral("https://www.scuola.example/"), QStringLiteral("Sicuro"));
    browseTo(profile, QStringLiteral("http://www.scuola.example/pagina"), QStringLiteral("Remoto"));
    const QString fetched = bookFetches(QUrl(QStringLiteral("http://www.scuola.example:%1/ok").arg(sitePort)));
    check(fetched == QLatin1String("ok"), QStringLiteral("the book's remote resource: ") + fetched);

    // The sign-in window's view.
    {
        LoginWebView::setProfileGuard(&pgr::web::guardSignInProfile);
        LoginWebView signIn;
        signIn.resize(600, 400);
        QObject::connect(signIn.viewer()->page(), &QWebEnginePage::certificateError, signIn.viewer()->page(),
                         [](QWebEngineCertificateError error) { error.acceptCertificate(); });
        check(signIn.openDocument(QStringLiteral("https://accounts.google.com/")), QStringLiteral("sign-in opens"));
        (void)QTest::qWaitFor([&] { return signIn.viewer()->title() == QLatin1String("Sicuro"); }, kWait);
        check(signIn.viewer()->title() == QLatin1String("Sicuro"),
              QStringLiteral("the sign-in window: ") + signIn.viewer()->title());
        signIn.openDocument(QStringLiteral("https://nessuno.example/"));
        const QString notFound = pgr::loadFailureTitle(pgr::LoadFailure::NameNotFound);
        (void)QTest::qWaitFor([&] { return signIn.viewer()->title() == notFound; }, kWait);
        check(signIn.viewer()->title() == notFound,
              QStringLiteral("the sign-in window's failure: ") + signIn.viewer()->title());
    }

    // This computer, in the spellings of the other tables, and a name the computer's
    // resolver gives 127.0.0.1.
    const QString refused = pgr::refusedAddressTitle();
    for (const QString& local :
         {QStringLiteral("http://rebound.example:PORT/"), QStringLiteral("https://rebound.example:PORT/"),
          QStringLiteral("http://localhost:PORT/"), QStringLiteral("http://LOCALHOST.:PORT/"),
          QStringLiteral("http://127.0.0.1:PORT/"), QStringLiteral("http://2130706433:PORT/"),
          QStringLiteral("http://0x7f000001:PORT/"), QStringLiteral("http://[::1]:PORT/"),
          QStringLiteral("http://[::ffff:127.0.0.1]:PORT/")})
        browseTo(profile, QString(local).replace(QStringLiteral("PORT"), other), refused);

    // What failed, in the program's words, with the host.
    browseTo(profile, QStringLiteral("https://nessuno.example/"), pgr::loadFailureTitle(pgr::LoadFailure::NameNotFound),
             QStringLiteral("nessuno.example"));
    browseTo(profile, QStringLiteral("https://muto.example/"), pgr::loadFailureTitle(pgr::LoadFailure::NotAnswering),
             QStringLiteral("muto.example"));
    browseTo(profile, QStringLiteral("https://vietato.example/"), pgr::loadFailureTitle(pgr::LoadFailure::ProxyRefused),
             QStringLiteral("vietato.example"));
}

void deadProxy()
{
    ConnectionGate::setResolver([](const QString&) { return QList<QHostAddress>(); });
    QWebEngineProfile profile;
    pgr::web::guardProfile(&profile);
    browseTo(profile, QStringLiteral("https://www.scuola.example/"),
             pgr::loadFailureTitle(pgr::LoadFailure::ProxyRefused), QStringLiteral("www.scuola.example"));
    browseTo(profile, QStringLiteral("http://www.scuola.example/"),
             pgr::loadFailureTitle(pgr::LoadFailure::ProxyRefused), QStringLiteral("www.scuola.example"));
}

} // namespace

int main(int argc, char** argv)
{
    return pgr::test::relayTestMain<TestRelayProxy>(argc, argv, {{"road", road}, {"deadproxy", deadProxy}});
}

#include "tst_relayproxy.moc"
