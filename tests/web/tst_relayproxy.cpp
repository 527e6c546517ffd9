// The web engine's relay on a school's network: its way out through the proxy the system
// or the engine's switch names, by the page's name (a tunnel to 443, plain http as the
// proxy's own requests), with no direct route and outside names known to the proxy
// alone; the addresses of this computer refused before the proxy is asked, also with the
// proxy on this computer; the engine's switches that would choose a path past the relay;
// and the program's Italian page of what failed. The engine reads its switches once a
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

using pgr::test::CannedAnswer;
using pgr::test::PrivateNetwork;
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

// Runs this test binary again as a child with `arguments` and `environment` added, while
// the event loop serves the stand-ins; true when it passed (what it said goes to the log).
bool runChild(const QStringList& arguments, const QMap<QString, QString>& environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                 "ALL_PROXY", "NO_PROXY", "QTWEBENGINE_CHROMIUM_FLAGS"})
        env.remove(QString::fromLatin1(variable));
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + arguments);
    const bool ended = QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 240000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray said = child.readAll();
    const bool passed = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (!passed)
        qWarning().noquote() << "the child failed:" << child.exitCode() << "\n" << said;
    return passed;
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

    // The engine's switches in its variable: each spelling of a switch that chooses the
    // engine's path is taken into the relay (a proxy) or refused; others stay.
    void engineSwitches_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QString>("proxy"); // "kind host:port" of the way out for https, "" for none
        QTest::addColumn<int>("refused");
        QTest::newRow("--disable-gpu") << QByteArray("--disable-gpu") << QByteArray("--disable-gpu") << "" << 0;
        QTest::newRow("--proxy-pac-url") << QByteArray("--proxy-pac-url=http://127.0.0.1:9/p.pac --disable-gpu")
                                         << QByteArray("--disable-gpu") << "" << 1;
        QTest::newRow("--proxy-pac-url, data") << QByteArray("--proxy-pac-url=data:application/x-ns-proxy-autoconfig;"
                                                             "base64,ZnVuY3Rpb24=")
                                               << QByteArray() << "" << 1;
        QTest::newRow("--proxy-auto-detect") << QByteArray("--proxy-auto-detect") << QByteArray() << "" << 1;
        QTest::newRow("--no-proxy-server") << QByteArray("--no-proxy-server") << QByteArray() << "" << 1;
        QTest::newRow("--proxy-bypass-list") << QByteArray("--proxy-bypass-list=*") << QByteArray() << "" << 1;
        QTest::newRow("--winhttp-proxy-resolver") << QByteArray("--winhttp-proxy-resolver") << QByteArray() << "" << 1;
        QTest::newRow("one dash") << QByteArray("-no-proxy-server") << QByteArray() << "" << 1;
        QTest::newRow("upper case") << QByteArray("--NO-PROXY-SERVER --Proxy-Pac-Url=x") << QByteArray() << "" << 2;
        QTest::newRow("host rules") << QByteArray("--host-resolver-rules=MAP*127.0.0.1 --host-rules=MAP*x")
                                    << QByteArray() << "" << 2;
        QTest::newRow("QUIC") << QByteArray("--enable-quic --origin-to-force-quic-on=x:443") << QByteArray() << "" << 2;
        QTest::newRow("a bare -- before the relay's")
            << QByteArray("--disable-gpu --") << QByteArray("--disable-gpu") << "" << 1;
        QTest::newRow("tabs") << QByteArray("--disable-gpu\t--no-proxy-server") << QByteArray("--disable-gpu") << ""
                              << 1;
        QTest::newRow("--proxy-server") << QByteArray("--proxy-server=http://proxy.scuola.example:3128") << QByteArray()
                                        << "http proxy.scuola.example:3128" << 0;
        QTest::newRow("--proxy-server without a scheme")
            << QByteArray("--proxy-server=10.0.0.1:8080") << QByteArray() << "http 10.0.0.1:8080" << 0;
        QTest::newRow("--proxy-server twice: the last one")
            << QByteArray("--proxy-server=a.example:1 --proxy-server=b.example:2") << QByteArray() << "http b.example:2"
            << 0;
        QTest::newRow("--proxy-server by scheme") << QByteArray("--proxy-server=http=a.example:1;https=b.example:2")
                                                  << QByteArray() << "http b.example:2" << 0;
        QTest::newRow("--proxy-server, SOCKS5")
            << QByteArray("--proxy-server=socks5://s.example:1080") << QByteArray() << "socks5 s.example:1080" << 0;
        QTest::newRow("--proxy-server, direct")
            << QByteArray("--proxy-server=direct://") << QByteArray() << "direct :0" << 0;
        QTest::newRow("--proxy-server, SOCKS4")
            << QByteArray("--proxy-server=socks4://s.example:1080") << QByteArray() << "" << 1;
        QTest::newRow("--proxy-server, a list of fallbacks")
            << QByteArray("--proxy-server=a.example:1;b.example:2") << QByteArray() << "" << 1;
        // The engine takes the word after it for an argument of its own, which chooses nothing.
        QTest::newRow("--proxy-server and a space")
            << QByteArray("--proxy-server http://a.example:1") << QByteArray("http://a.example:1") << "" << 1;
        QTest::newRow("-proxy-server, one dash")
            << QByteArray("-proxy-server=http://a.example:1") << QByteArray() << "" << 1;
        QTest::newRow("the relay's own, a parent's")
            << QByteArray("--proxy-server=socks5://127.0.0.1:9 --proxy-bypass-list=<-loopback>;127.0.0.1:4000 "
                          "--force-webrtc-ip-handling-policy=disable_non_proxied_udp --disable-quic")
            << QByteArray() << "" << 0;
    }
    void engineSwitches()
    {
        QFETCH(QByteArray, flags);
        QFETCH(QByteArray, kept);
        QFETCH(QString, proxy);
        QFETCH(int, refused);
        const pgr::web::SiftedSwitches sifted = pgr::web::siftEngineSwitches(flags);
        QCOMPARE(sifted.kept, kept);
        QCOMPARE(int(sifted.refused.size()), refused);
        QCOMPARE(sifted.proxy.has_value(), !proxy.isEmpty());
        if (sifted.proxy) {
            const RelayProxy& way = sifted.proxy->other;
            const char* kind = way.kind == RelayProxy::Kind::Http     ? "http"
                               : way.kind == RelayProxy::Kind::Socks5 ? "socks5"
                                                                      : "direct";
            QCOMPARE(QStringLiteral("%1 %2:%3").arg(QLatin1String(kind), way.host).arg(way.port), proxy);
        }
        // Nothing the engine is given again chooses its path.
        QCOMPARE(pgr::web::siftEngineSwitches(sifted.kept).refused.size(), 0);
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
        QTest::newRow("the environment, the proxy on this computer") << "environment" << false;
        QTest::newRow("the environment, the proxy on another computer") << "environment" << true;
        QTest::newRow("--proxy-server, the proxy on this computer") << "switch" << false;
    }
    void throughTheSchoolsProxy()
    {
        QFETCH(QString, given);
        QFETCH(bool, remoteProxy);
        if (!PrivateNetwork::entered())
            QSKIP("no private network here (not root)");
        static bool farAddress = false;
        if (!farAddress) {
            PrivateNetwork::onRemoteSide([] { farAddress = std::system("ip addr add 10.88.0.2/32 dev lo") == 0; });
            QVERIFY(farAddress);
        }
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

    // The engine's switches that would take it past the relay, in its variable: a book's
    // page that a remote site redirects to this computer, and the in-app browser's page
    // sent there, reach nothing here in each row.
    void switchesThatGoRoundTheRelay_data()
    {
        QTest::addColumn<QString>("flags");
        const QByteArray direct = "function FindProxyForURL(url, host) { return 'DIRECT'; }";
        QTest::newRow("--proxy-pac-url") << QStringLiteral("--proxy-pac-url=data:application/x-ns-proxy-autoconfig;"
                                                           "base64,") +
                                                QString::fromLatin1(direct.toBase64());
        QTest::newRow("--proxy-auto-detect") << "--proxy-auto-detect";
        QTest::newRow("--no-proxy-server") << "--no-proxy-server";
        QTest::newRow("-no-proxy-server") << "-no-proxy-server";
        QTest::newRow("--proxy-server=direct://") << "--proxy-server=direct://";
        QTest::newRow("--proxy-bypass-list") << "--proxy-bypass-list=*";
        QTest::newRow("--disable-gpu") << "--disable-gpu";
        QTest::newRow("a bare --") << "--disable-gpu --";
    }
    void switchesThatGoRoundTheRelay()
    {
        QFETCH(QString, flags);
        if (!PrivateNetwork::entered())
            QSKIP("no private network here (not root)");
        QTcpServer* listening = PrivateNetwork::listenRemote();
        QVERIFY(listening);
        pgr::test::StandInServer site(listening);
        site.route("", QStringLiteral("/r"), [](const pgr::test::RecordedRequest& request) {
            CannedAnswer answer = CannedAnswer::redirect(QUrl(request.queryItem(QStringLiteral("to"))));
            if (request.queryItem(QStringLiteral("code")) == QLatin1String("307"))
                answer.status = 307;
            return answer.withHeader("Access-Control-Allow-Origin", "*");
        });
        pgr::test::OtherListener here, here6;
        QVERIFY(here.listen(QHostAddress::LocalHost, 0));
        here6.listen(QHostAddress::LocalHostIPv6, here.port());
        QVERIFY(runChild({QStringLiteral("switches")},
                         {{QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), flags},
                          {QStringLiteral("PGR_OTHER_PORT"), QString::number(here.port())},
                          {QStringLiteral("PGR_SITE"), site.url(QStringLiteral("/r")).toString()}}));
        QVERIFY(site.count(QStringLiteral("/r")) >= 4);
        QCOMPARE(here.connections, 0);
        QCOMPARE(here6.connections, 0);
    }
};

// ---- The child's part: the views, behind the relay of a process of their own. ----

namespace {

int g_failures = 0;

void check(bool ok, const QString& what)
{
    if (!ok) {
        ++g_failures;
        std::fprintf(stderr, "FAILED: %s\n", qPrintable(what));
        std::fflush(stderr);
    }
}

QString pageText(QWebEnginePage* page)
{
    return pgr::test::runScript(page, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
}

// Loads `url` in a fresh in-app browser view; its title once it is `title` (or the time ran out).
QString browse(QWebEngineProfile& profile, const QUrl& url, const QString& title, QString* text = nullptr)
{
    WebView view;
    view.resize(600, 400);
    auto* page = new WebPage(&profile, &view);
    QObject::connect(page, &QWebEnginePage::certificateError, page,
                     [](QWebEngineCertificateError error) { error.acceptCertificate(); });
    view.setPage(page);
    QObject::connect(page, &QWebEnginePage::loadingChanged, page, [](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            std::fprintf(stderr, "the engine's failure at %s: %d\n", qPrintable(info.url().toString()),
                         info.errorCode());
    });
    view.load(url);
    (void)QTest::qWaitFor([&] { return view.title() == title; }, kWait);
    if (text)
        *text = pageText(page);
    return view.title();
}

void browseTo(QWebEngineProfile& profile, const QString& url, const QString& title, const QString& host = QString())
{
    std::fprintf(stderr, "loading %s\n", qPrintable(url));
    QString text;
    const QString shown = browse(profile, QUrl(url), title, &text);
    check(shown == title, url + QStringLiteral(": ") + shown + QStringLiteral(" / ") + text);
    if (!host.isEmpty())
        check(text.contains(host), url + QStringLiteral(" names no ") + host + QStringLiteral(": ") + text);
}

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

void switches()
{
    const QString other = qEnvironmentVariable("PGR_OTHER_PORT");
    const QString site = qEnvironmentVariable("PGR_SITE");
    const auto through = [&site](const QString& to, bool temporary) {
        QUrl url(site);
        url.setQuery(QStringLiteral("to=") + QString::fromLatin1(QUrl::toPercentEncoding(to)) +
                     (temporary ? QStringLiteral("&code=307") : QString()));
        return url.toString(QUrl::FullyEncoded);
    };
    const QString here = QStringLiteral("http://127.0.0.1:%1/arrived").arg(other);
    const QString named = QStringLiteral("http://localhost:%1/arrived").arg(other);
    // A hostile book's page: fetches, a picture, a frame and a POST, each sent on to this
    // computer by the remote site, and the same addresses straight away.
    const QString script =
        QStringLiteral(
            "window.sent = null; var jobs = []; function ended(p) { return p.then(function () {}, function () {}); }"
            "['%1', '%2'].forEach(function (u) { jobs.push(ended(fetch(u, {mode: 'no-cors'})));"
            "  jobs.push(new Promise(function (y) { var i = new Image(); i.onload = i.onerror = y; i.src = u; "
            "setTimeout(y, 15000); }));"
            "  jobs.push(new Promise(function (y) { var f = document.createElement('iframe'); f.onload = y; f.src = u; "
            "setTimeout(y, 15000); document.body.appendChild(f); })); });"
            "jobs.push(ended(fetch('%3', {method: 'POST', body: 'posted', mode: 'no-cors'})));"
            "jobs.push(ended(fetch('%4', {mode: 'no-cors'}))); jobs.push(ended(fetch('%5', {mode: 'no-cors'})));"
            "Promise.all(jobs).then(function () { window.sent = 'done'; }); 0")
            .arg(through(here, false), through(named, false), through(here, true), here, named);
    {
        pgr::test::StandInServer server;
        server.answer("GET", QStringLiteral("/**"),
                      CannedAnswer::raw("<!DOCTYPE html><html><body><h1>libro</h1></body></html>", "text/html"));
        Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), server.port());
        QTemporaryDir folder;
        const QString book = QFileInfo(folder.path()).canonicalFilePath();
        WebView view;
        pgr::web::reachServer(view.page(), {book});
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.load(Globals::resolveInternalUrl(book + QStringLiteral("/pagina.html")));
        check(loaded.wait(kWait) && loaded.first().first().toBool(), QStringLiteral("the book's page loads"));
        pgr::test::runScript(view.page(), script);
        check(QTest::qWaitFor(
                  [&] { return !pgr::test::runScript(view.page(), QStringLiteral("window.sent")).isNull(); }, 60000),
              QStringLiteral("the book's page's requests end"));
    }
    QWebEngineProfile profile;
    pgr::web::guardProfile(&profile);
    browseTo(profile, through(here, false), pgr::refusedAddressTitle());
}

int childMain(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QByteArray mode = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    if (ConnectionGate::port() == 0) {
        std::fprintf(stderr, "FAILED: no relay\n");
        return 2;
    }
    if (mode == "road")
        road();
    else if (mode == "deadproxy")
        deadProxy();
    else if (mode == "switches")
        switches();
    else
        return 3;
    return g_failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    // Before any thread: the test's own network, if it can have one. The children share it.
    PrivateNetwork::enter();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestRelayProxy test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_relayproxy.moc"
