// The web engine's gate before the program's loopback server: which addresses a
// page may reach (a table of the names and literals of this computer, the server's
// port, the run's key), and a real view whose page asks every variant while other
// listeners wait at the server's port on the other addresses of this computer.
#include "foundation/globals.h"
#include "tests/support/otherlistener.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"
#include "tests/support/webpagecalls.h"
#include "web/loopbackgate.h"
#include "web/webview.h"

#include <QApplication>
#include <QHostInfo>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>

using pgr::test::CannedAnswer;
using pgr::web::LoopbackGate;

namespace {

const QUrl kServer(QStringLiteral("http://127.0.0.1:4000"));

} // namespace

class TestLoopbackGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void allows_data()
    {
        QTest::addColumn<QString>("url"); // KEY the run's key, HOSTNAME the computer's own name
        QTest::addColumn<bool>("allowed");
        QTest::newRow("the server") << "http://127.0.0.1:4000/KEY/a/page.html" << true;
        QTest::newRow("the server, a query") << "http://127.0.0.1:4000/KEY/a/page.html?v=2#x" << true;
        QTest::newRow("the server, no key") << "http://127.0.0.1:4000/a/page.html" << true;
        QTest::newRow("localhost") << "http://localhost:4000/KEY/a/page.html" << false;
        QTest::newRow("localhost, no key") << "http://localhost:4000/a/page.html" << false;
        QTest::newRow("upper-case localhost") << "http://LocalHost:4000/a" << false;
        QTest::newRow("localhost with a trailing dot") << "http://localhost.:4000/a" << false;
        QTest::newRow("localhost with two trailing dots") << "http://localhost..:4000/a" << false;
        QTest::newRow("a name below localhost") << "http://app.localhost:4000/a" << false;
        QTest::newRow("localhost at another port") << "http://localhost:4001/a" << false;
        QTest::newRow("localhost, https") << "https://localhost/a" << false;
        QTest::newRow("the computer's own name") << "http://HOSTNAME:4000/a" << false;
        QTest::newRow("the computer's own name, another port") << "http://HOSTNAME:4001/a" << false;
        QTest::newRow("IPv6 loopback") << "http://[::1]:4000/KEY/a" << false;
        QTest::newRow("IPv6 loopback, long form") << "http://[0:0:0:0:0:0:0:1]:4000/a" << false;
        QTest::newRow("IPv4 loopback mapped into IPv6") << "http://[::ffff:127.0.0.1]:4000/a" << false;
        QTest::newRow("IPv4 loopback mapped, hex") << "http://[::ffff:7f00:1]:4000/a" << false;
        QTest::newRow("another loopback address") << "http://127.0.0.2:4000/a" << false;
        QTest::newRow("a loopback address far off") << "http://127.255.255.254:4000/a" << false;
        QTest::newRow("hexadecimal loopback") << "http://0x7f000002:4000/a" << false;
        QTest::newRow("octal loopback") << "http://0177.0.0.2:4000/a" << false;
        QTest::newRow("decimal loopback") << "http://2130706434:4000/a" << false;
        QTest::newRow("short loopback") << "http://127.2:4000/a" << false;
        QTest::newRow("unspecified IPv4") << "http://0.0.0.0:4000/a" << false;
        QTest::newRow("unspecified IPv6") << "http://[::]:4000/a" << false;
        QTest::newRow("https at the server's address") << "https://127.0.0.1:4000/KEY/a" << false;
        QTest::newRow("a web socket at the server's address") << "ws://127.0.0.1:4000/a" << false;
        QTest::newRow("a web socket through localhost") << "ws://localhost:4000/a" << false;
        QTest::newRow("the key to another port") << "http://127.0.0.1:4001/KEY/a" << false;
        QTest::newRow("the key as a query elsewhere") << "https://example.org/p?k=KEY" << false;
        QTest::newRow("the key in a fragment elsewhere") << "https://example.org/p#KEY" << false;
        QTest::newRow("the key in upper case elsewhere") << "https://example.org/KEY_UPPER/p" << false;
        QTest::newRow("the key percent-encoded elsewhere") << "https://example.org/KEY_ENCODED/p" << false;
        // What the gate leaves to others: other services, outside addresses, other schemes.
        QTest::newRow("another service on the loopback address") << "http://127.0.0.1:4001/a" << true;
        QTest::newRow("another service on IPv6 loopback") << "http://[::1]:4001/a" << true;
        QTest::newRow("an outside address") << "https://example.org/a" << true;
        QTest::newRow("an outside address at the server's port") << "http://example.org:4000/a" << true;
        QTest::newRow("an outside host with an underscore") << "https://a_b.example.org/a" << true;
        QTest::newRow("an outside host of another script") << "https://m\u00fcnchen.example/a" << true;
        QTest::newRow("a local file") << "file:///etc/hostname" << true;
        QTest::newRow("the program's resources") << "qrc:/qtwebchannel/qwebchannel.js" << true;
        QTest::newRow("data") << "data:text/plain,x" << true;
    }
    void allows()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        const QString key = Globals::internalServerKey();
        QString encoded;
        for (const QChar c : key)
            encoded += QLatin1Char('%') + QString::number(c.unicode(), 16);
        url.replace(QStringLiteral("KEY_UPPER"), key.toUpper());
        url.replace(QStringLiteral("KEY_ENCODED"), encoded);
        url.replace(QStringLiteral("KEY"), key);
        url.replace(QStringLiteral("HOSTNAME"), QHostInfo::localHostName());
        QString why;
        QCOMPARE(LoopbackGate::allows(QUrl(url), kServer, &why), allowed);
        QCOMPARE(why.isEmpty(), allowed);
        // The address the server is given is compared whole, without its path.
        QCOMPARE(LoopbackGate::allows(QUrl(url), QUrl(QStringLiteral("http://127.0.0.1:4000/")), nullptr), allowed);
    }

    // A gate that lets its pages reach this computer at a few origins alone (the
    // sign-in view's: its own listener and the provider's stand-in): every other
    // address of this computer is refused, by any name or literal; outside addresses
    // pass as for every view.
    void reachesThisComputerOnlyAtItsOrigins_data()
    {
        QTest::addColumn<QString>("url"); // KEY the run's key, HOSTNAME the computer's own name
        QTest::addColumn<bool>("allowed");
        QTest::newRow("its listener") << "http://127.0.0.1:3434/?state=s&code=c" << true;
        QTest::newRow("the provider") << "http://127.0.0.1:5000/o/oauth2/v2/auth?x=1" << true;
        QTest::newRow("the provider, upper-case scheme") << "HTTP://127.0.0.1:5000/a" << true;
        QTest::newRow("its listener, https") << "https://127.0.0.1:3434/" << false;
        QTest::newRow("another loopback port") << "http://127.0.0.1:3435/" << false;
        QTest::newRow("the program's server") << "http://127.0.0.1:4000/KEY/a" << false;
        QTest::newRow("another service on the loopback address") << "http://127.0.0.1:4001/a" << false;
        QTest::newRow("the default port") << "http://127.0.0.1/a" << false;
        QTest::newRow("its listener's port, IPv6") << "http://[::1]:3434/" << false;
        QTest::newRow("its listener's port, another loopback address") << "http://127.0.0.2:3434/" << false;
        QTest::newRow("its listener's port, mapped into IPv6") << "http://[::ffff:127.0.0.1]:3434/" << false;
        QTest::newRow("its listener, in decimal") << "http://2130706433:3434/" << true;
        QTest::newRow("its listener's port, localhost") << "http://localhost:3434/" << false;
        QTest::newRow("its listener's port, the computer's name") << "http://HOSTNAME:3434/" << false;
        QTest::newRow("unspecified address") << "http://0.0.0.0:3434/" << false;
        QTest::newRow("a web socket at its listener") << "ws://127.0.0.1:3434/" << false;
        QTest::newRow("an outside address") << "https://accounts.example.org/o/oauth2/v2/auth" << true;
        QTest::newRow("an outside address at its port") << "http://example.org:3434/" << true;
        QTest::newRow("the key elsewhere") << "https://example.org/KEY" << false;
        QTest::newRow("data") << "data:text/html,x" << true;
    }
    void reachesThisComputerOnlyAtItsOrigins()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        url.replace(QStringLiteral("KEY"), Globals::internalServerKey());
        url.replace(QStringLiteral("HOSTNAME"), QHostInfo::localHostName());
        const QUrl before = Globals::getInstance()->serverAddress();
        Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), 4000);
        LoopbackGate gate;
        gate.reachThisComputerOnlyAt(
            {QUrl(QStringLiteral("http://127.0.0.1:3434/")), QUrl(QStringLiteral("http://127.0.0.1:5000"))});
        QString why;
        const bool result = gate.allowsHere(QUrl(url), &why);
        Globals::getInstance()->setInternalServerAddress(before.adjusted(QUrl::RemovePort).toString(), before.port(0));
        QCOMPARE(result, allowed);
        QCOMPARE(why.isEmpty(), allowed);
        // A gate without origins of its own lets its pages reach other services here.
        QVERIFY(LoopbackGate().allowsHere(QUrl(QStringLiteral("http://127.0.0.1:3435/"))));
    }

    // Before the server listens (or when it failed to) no port is the server's: names
    // of this computer and the key stay refused all the same.
    void withoutAServer()
    {
        const QUrl none(QStringLiteral("http://127.0.0.1:0"));
        QVERIFY(LoopbackGate::allows(QUrl(QStringLiteral("http://127.0.0.1:4000/a")), none));
        QVERIFY(!LoopbackGate::allows(QUrl(QStringLiteral("http://localhost:4000/a")), none));
        QVERIFY(!LoopbackGate::allows(
            QUrl(QStringLiteral("http://127.0.0.1:4000/") + Globals::internalServerKey() + QStringLiteral("/a")),
            none));
    }

    // A web view of the program, its page served by the server by the one address: what
    // its scripts ask of the server's port by any other name or address of this
    // computer, and the key sent anywhere else, reaches nobody; another service of the
    // loopback address still answers.
    void aPageReachesOnlyTheServer()
    {
        pgr::test::StandInServer server;
        QVERIFY(server.isListening());
        server.answer("GET", QStringLiteral("/**"),
                      CannedAnswer::raw("<html><body><h1>pagina</h1></body></html>", "text/html"));
        Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), server.port());

        // Others at the server's port on every other address they may take.
        pgr::test::OtherListener ipv6, otherLoopback, elsewhere;
        const bool hasIpv6 = ipv6.listen(QHostAddress::LocalHostIPv6, server.port());
        QVERIFY(otherLoopback.listen(QHostAddress(QStringLiteral("127.0.0.2")), server.port()));
        QVERIFY(elsewhere.listen(QHostAddress::LocalHost, 0));

        WebView view;
        view.resize(400, 300);
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.load(Globals::resolveInternalUrl(QStringLiteral("/libro/pagina.html")));
        QVERIFY(loaded.wait(30000));
        QVERIFY(loaded.first().first().toBool());
        QCOMPARE(pgr::test::runScript(view.page(), QStringLiteral("document.querySelector('h1').textContent")),
                 QVariant(QStringLiteral("pagina")));

        const QString key = Globals::internalServerKey();
        const QString port = QString::number(server.port());
        const QStringList refused{
            QStringLiteral("http://localhost:%1/%2/libro/pagina.html").arg(port, key),
            QStringLiteral("http://LOCALHOST.:%1/%2/libro/pagina.html").arg(port, key),
            QStringLiteral("http://app.localhost:%1/%2/libro/pagina.html").arg(port, key),
            QStringLiteral("http://[::1]:%1/%2/libro/pagina.html").arg(port, key),
            QStringLiteral("http://[::ffff:127.0.0.2]:%1/%2/libro/pagina.html").arg(port, key),
            QStringLiteral("http://127.0.0.2:%1/%2/libro/pagina.html").arg(port, key),
            QStringLiteral("http://0x7f000002:%1/%2/libro/pagina.html").arg(port, key),
            QStringLiteral("http://0.0.0.0:%1/%2/libro/pagina.html").arg(port, key),
            QStringLiteral("ws://localhost:%1/%2").arg(port, key),
            // Without the key, as any page may ask.
            QStringLiteral("http://localhost:%1/libro/pagina.html").arg(port),
            QStringLiteral("http://[::1]:%1/libro/pagina.html").arg(port),
            QStringLiteral("http://127.0.0.2:%1/libro/pagina.html").arg(port),
            QStringLiteral("http://0x7f000002:%1/libro/pagina.html").arg(port),
            QStringLiteral("http://[::ffff:127.0.0.2]:%1/libro/pagina.html").arg(port),
            QStringLiteral("http://127.0.0.1:%1/%2/libro/pagina.html").arg(elsewhere.port()).arg(key),
        };
        const QString control = QStringLiteral("http://127.0.0.1:%1/altro").arg(elsewhere.port());
        const QString script = pgr::test::addressProbeScript(refused, control);
        pgr::test::runScript(view.page(), script);
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::runScript(view.page(), QStringLiteral("window.probe")).isNull(), 30000);
        // Every variant failed; the other service answered the control, and nothing else.
        QCOMPARE(pgr::test::runScript(view.page(), QStringLiteral("window.probe")).toString(),
                 pgr::test::allRejected(refused.size()));
        QCOMPARE(elsewhere.connections, 1);
        QVERIFY(elsewhere.received.contains("GET /altro "));
        QVERIFY(!elsewhere.received.contains(key.toLatin1()));
        QCOMPARE(otherLoopback.connections, 0);
        if (hasIpv6)
            QCOMPARE(ipv6.connections, 0);
        else
            qWarning() << "no IPv6 loopback here: that family was not tried";
    }
};

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestLoopbackGate test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loopbackgate.moc"
