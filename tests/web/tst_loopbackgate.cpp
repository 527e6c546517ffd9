// The web engine's gate before the program's loopback server: which addresses a
// page may reach (a table of the names and literals of this computer, the hosts file's
// names, the server's port, the run's key), what a page's reach makes of each request,
// and real views whose pages ask every variant while other listeners wait at the
// server's port and elsewhere on the addresses of this computer.
#include "foundation/globals.h"
#include "foundation/localorigins.h"
#include "tests/support/otherlistener.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"
#include "tests/support/webpagecalls.h"
#include "web/loopbackgate.h"
#include "web/serverreach.h"
#include "web/webview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>

using pgr::test::CannedAnswer;
using pgr::web::LoopbackGate;
using pgr::web::ServerReach;

namespace {

const QUrl kServer(QStringLiteral("http://127.0.0.1:4000"));

// What the tests give the gate as the hosts file's names (a test cannot edit
// /etc/hosts): names of this computer on either family, and names of others.
QList<QHostAddress> testHosts(const QString& name)
{
    static const QMultiHash<QString, QHostAddress> names{
        {QStringLiteral("alias-locale"), QHostAddress(QStringLiteral("127.0.0.1"))},
        {QStringLiteral("ip6-localhost"), QHostAddress(QStringLiteral("::1"))},
        {QStringLiteral("ip6-loopback"), QHostAddress(QStringLiteral("::1"))},
        {QStringLiteral("vicino"), QHostAddress(QStringLiteral("127.0.1.1"))},
        {QStringLiteral("stampante"), QHostAddress(QStringLiteral("192.0.2.7"))},
        {QStringLiteral("mista"), QHostAddress(QStringLiteral("192.0.2.8"))},
        {QStringLiteral("mista"), QHostAddress(QStringLiteral("::1"))},
    };
    return names.values(name);
}

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

class TestLoopbackGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        pgr::web::setHostsLookup(testHosts);
    }
    void cleanupTestCase() { pgr::web::setHostsLookup({}); }

    void allows_data()
    {
        QTest::addColumn<QString>("url"); // KEY the run's key, HOSTNAME the computer's own name
        QTest::addColumn<bool>("allowed");       // for any page
        QTest::addColumn<bool>("servedAllowed"); // for a page or worker the server sent
        QTest::newRow("the server") << "http://127.0.0.1:4000/a/page.html" << true << true;
        QTest::newRow("the server, a query") << "http://127.0.0.1:4000/a/page.html?v=2#x" << true << true;
        QTest::newRow("localhost") << "http://localhost:4000/a/page.html" << false << false;
        QTest::newRow("upper-case localhost") << "http://LocalHost:4000/a" << false << false;
        QTest::newRow("localhost with a trailing dot") << "http://localhost.:4000/a" << false << false;
        QTest::newRow("localhost with two trailing dots") << "http://localhost..:4000/a" << false << false;
        QTest::newRow("a name below localhost") << "http://app.localhost:4000/a" << false << false;
        QTest::newRow("localhost at another port") << "http://localhost:4001/a" << false << false;
        QTest::newRow("localhost, https") << "https://localhost/a" << false << false;
        QTest::newRow("the computer's own name") << "http://HOSTNAME:4000/a" << false << false;
        QTest::newRow("the computer's own name, another port") << "http://HOSTNAME:4001/a" << false << false;
        QTest::newRow("IPv6 loopback") << "http://[::1]:4000/a" << false << false;
        QTest::newRow("IPv6 loopback, long form") << "http://[0:0:0:0:0:0:0:1]:4000/a" << false << false;
        QTest::newRow("IPv4 loopback mapped into IPv6") << "http://[::ffff:127.0.0.1]:4000/a" << false << false;
        QTest::newRow("IPv4 loopback mapped, hex") << "http://[::ffff:7f00:1]:4000/a" << false << false;
        QTest::newRow("another loopback address") << "http://127.0.0.2:4000/a" << false << false;
        QTest::newRow("a loopback address far off") << "http://127.255.255.254:4000/a" << false << false;
        QTest::newRow("hexadecimal loopback") << "http://0x7f000002:4000/a" << false << false;
        QTest::newRow("octal loopback") << "http://0177.0.0.2:4000/a" << false << false;
        QTest::newRow("decimal loopback") << "http://2130706434:4000/a" << false << false;
        QTest::newRow("short loopback") << "http://127.2:4000/a" << false << false;
        QTest::newRow("unspecified IPv4") << "http://0.0.0.0:4000/a" << false << false;
        QTest::newRow("unspecified IPv6") << "http://[::]:4000/a" << false << false;
        QTest::newRow("https at the server's address") << "https://127.0.0.1:4000/a" << false << false;
        QTest::newRow("a web socket at the server's address") << "ws://127.0.0.1:4000/a" << false << false;
        QTest::newRow("a web socket through localhost") << "ws://localhost:4000/a" << false << false;
        // At the server's port nothing but the server's own address: any name may lead
        // to another listener there.
        QTest::newRow("an outside address at the server's port") << "http://example.org:4000/a" << false << false;
        QTest::newRow("an outside literal at the server's port") << "http://192.0.2.1:4000/a" << false << false;
        // Names of the hosts file, decided by the address they name.
        QTest::newRow("a hosts file's name of this computer at the server's port")
            << "http://alias-locale:4000/a" << false << false;
        QTest::newRow("ip6-localhost at the server's port") << "http://ip6-localhost:4000/a" << false << false;
        QTest::newRow("ip6-loopback at the server's port, upper case")
            << "http://IP6-Loopback.:4000/a" << false << false;
        QTest::newRow("ip6-localhost at another port") << "ws://ip6-localhost:4001/a" << false << false;
        QTest::newRow("the host name's address of the hosts file") << "http://vicino:4001/a" << false << false;
        QTest::newRow("a name with this computer among its addresses") << "http://mista:4001/a" << false << false;
        QTest::newRow("a hosts file's name of another computer") << "http://stampante:4001/a" << true << true;
        QTest::newRow("a hosts file's name of another computer at the server's port")
            << "http://stampante:4000/a" << false << false;
        // The key stands in no address of the program's: given anywhere, it is refused.
        QTest::newRow("the key to another port") << "http://127.0.0.1:4001/KEY/a" << false << false;
        QTest::newRow("the key as a query elsewhere") << "https://example.org/p?k=KEY" << false << false;
        QTest::newRow("the key in a fragment elsewhere") << "https://example.org/p#KEY" << false << false;
        QTest::newRow("the key in upper case elsewhere") << "https://example.org/KEY_UPPER/p" << false << false;
        QTest::newRow("the key percent-encoded elsewhere") << "https://example.org/KEY_ENCODED/p" << false << false;
        // Of this computer a page reaches the program's own services alone (a sign-in's
        // redirect listener, the tests' stand-ins: here 127.0.0.1:4002), by the literal
        // origin each listens at; a page of the server not even those. Any other
        // listener of this computer may be another account's.
        QTest::newRow("another listener on the loopback address") << "http://127.0.0.1:4001/a" << false << false;
        QTest::newRow("another listener on IPv6 loopback") << "http://[::1]:4001/a" << false << false;
        QTest::newRow("a web socket to another listener") << "ws://127.0.0.1:4001/a" << false << false;
        QTest::newRow("a secure web socket on IPv6 loopback") << "wss://[::1]:4001/a" << false << false;
        QTest::newRow("another loopback address, another port") << "http://127.0.0.2:4001/a" << false << false;
        QTest::newRow("unspecified IPv4, another port") << "https://0.0.0.0:4001/a" << false << false;
        QTest::newRow("unspecified IPv6, another port") << "http://[::]:4001/a" << false << false;
        QTest::newRow("IPv4 loopback mapped, another port") << "http://[::ffff:127.0.0.1]:4001/a" << false << false;
        QTest::newRow("a far loopback address, another port") << "http://127.254.0.1:4001/a" << false << false;
        QTest::newRow("a service of the program") << "http://127.0.0.1:4002/a" << true << false;
        QTest::newRow("a service of the program, in decimal") << "http://2130706433:4002/a" << true << false;
        QTest::newRow("a service of the program, shortened") << "http://127.1:4002/a" << true << false;
        QTest::newRow("a service of the program, by https") << "https://127.0.0.1:4002/a" << false << false;
        QTest::newRow("a service of the program, by a web socket") << "ws://127.0.0.1:4002/a" << false << false;
        QTest::newRow("a service of the program, mapped into IPv6")
            << "http://[::ffff:127.0.0.1]:4002/a" << false << false;
        QTest::newRow("a service of the program, IPv6") << "http://[::1]:4002/a" << false << false;
        QTest::newRow("a service of the program, another loopback address")
            << "http://127.0.0.2:4002/a" << false << false;
        QTest::newRow("a service of the program, by localhost") << "http://localhost:4002/a" << false << false;
        QTest::newRow("a service of the program, by LOCALHOST.") << "http://LOCALHOST.:4002/a" << false << false;
        // What the gate leaves to others: outside addresses, other schemes.
        QTest::newRow("an outside address") << "https://example.org/a" << true << true;
        QTest::newRow("an outside host with an underscore") << "https://a_b.example.org/a" << true << true;
        QTest::newRow("an outside host of another script") << "https://m\u00fcnchen.example/a" << true << true;
        QTest::newRow("a local file") << "file:///etc/hostname" << true << false;
        QTest::newRow("the user's database") << "FILE:///home/u/pagora.sqlite" << true << false;
        QTest::newRow("the program's resources") << "qrc:/qtwebchannel/qwebchannel.js" << true << true;
        QTest::newRow("data") << "data:text/plain,x" << true << true;
    }
    void allows()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QFETCH(bool, servedAllowed);
        const QString key = Globals::internalServerKey();
        QString encoded;
        for (const QChar c : key)
            encoded += QLatin1Char('%') + QString::number(c.unicode(), 16);
        url.replace(QStringLiteral("KEY_UPPER"), key.toUpper());
        url.replace(QStringLiteral("KEY_ENCODED"), encoded);
        url.replace(QStringLiteral("KEY"), key);
        url.replace(QStringLiteral("HOSTNAME"), QHostInfo::localHostName());
        const QUrl service(QStringLiteral("http://127.0.0.1:4002"));
        pgr::LocalOrigins::add(service);
        auto serviceGoes = qScopeGuard([&service] { pgr::LocalOrigins::remove(service); });
        QString why;
        QCOMPARE(LoopbackGate::allows(QUrl(url), kServer, &why), allowed);
        QCOMPARE(why.isEmpty(), allowed);
        why.clear();
        QCOMPARE(LoopbackGate::allows(QUrl(url), kServer, true, &why), servedAllowed);
        QCOMPARE(why.isEmpty(), servedAllowed);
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
        // A gate without origins of its own lets its pages reach the program's services
        // here, and no other listener.
        QVERIFY(!LoopbackGate().allowsHere(QUrl(QStringLiteral("http://127.0.0.1:3435/"))));
        const QUrl service(QStringLiteral("http://127.0.0.1:3435"));
        pgr::LocalOrigins::add(service);
        QVERIFY(LoopbackGate().allowsHere(QUrl(QStringLiteral("http://127.0.0.1:3435/"))));
        pgr::LocalOrigins::remove(service);
    }

    // While a gate with origins of its own lives, the engine's connections may reach
    // them (its listener counts among the program's services); after it, no more.
    void aGatesOriginsAreTheProgramsWhileItLives()
    {
        const QUrl listener(QStringLiteral("http://127.0.0.1:3434/"));
        QVERIFY(!pgr::LocalOrigins::contains(listener));
        {
            LoopbackGate gate;
            gate.reachThisComputerOnlyAt({listener, QUrl(QStringLiteral("https://accounts.example.org/"))});
            QVERIFY(pgr::LocalOrigins::contains(listener));
            QVERIFY(pgr::LocalOrigins::listens(QHostAddress::LocalHost, 3434));
            QVERIFY(!pgr::LocalOrigins::listens(QHostAddress::LocalHostIPv6, 3434));
            // Others' views do not reach it by their requests all the same: their gate
            // has the program's services, which a sign-in's listener is, but a page of
            // the server has none.
            QVERIFY(!LoopbackGate::allows(listener, kServer, true, nullptr));
        }
        QVERIFY(!pgr::LocalOrigins::contains(listener));
        QVERIFY(!pgr::LocalOrigins::listens(QHostAddress::LocalHost, 3434));
    }

    // Before the server listens (or when it failed to) no port is the server's: the
    // loopback address is reached where the program's services listen alone, and
    // names of this computer and the key stay refused all the same.
    void withoutAServer()
    {
        const QUrl none(QStringLiteral("http://127.0.0.1:0"));
        QVERIFY(!LoopbackGate::allows(QUrl(QStringLiteral("http://127.0.0.1:4000/a")), none));
        pgr::LocalOrigins::add(QUrl(QStringLiteral("http://127.0.0.1:4000")));
        QVERIFY(LoopbackGate::allows(QUrl(QStringLiteral("http://127.0.0.1:4000/a")), none));
        pgr::LocalOrigins::remove(QUrl(QStringLiteral("http://127.0.0.1:4000")));
        QVERIFY(!LoopbackGate::allows(QUrl(QStringLiteral("http://localhost:4000/a")), none));
        QVERIFY(!LoopbackGate::allows(
            QUrl(QStringLiteral("http://127.0.0.1:4000/") + Globals::internalServerKey() + QStringLiteral("/a")),
            none));
    }

    // The hosts file as the gate reads it: its comments, several names a line, either
    // family, any case and trailing dots; read again once it changes.
    void theHostsFile()
    {
        QTemporaryDir folder;
        const QString hosts = folder.filePath(QStringLiteral("hosts"));
        QVERIFY(writeText(hosts, "# the computer's names\n"
                                 "127.0.0.1\tlocalhost\n"
                                 "::1     localhost ip6-localhost ip6-loopback   # both\n"
                                 "192.0.2.7 Stampante.Scuola. stampante\n"
                                 "fe80::1%lo link-locale\n"
                                 "not-an-address nome\n"
                                 "127.0.1.1\n"));
        using pgr::web::hostsFileAddresses;
        QCOMPARE(hostsFileAddresses(QStringLiteral("ip6-localhost"), hosts),
                 QList<QHostAddress>{QHostAddress::LocalHostIPv6});
        QCOMPARE(hostsFileAddresses(QStringLiteral("IP6-LOOPBACK."), hosts),
                 QList<QHostAddress>{QHostAddress::LocalHostIPv6});
        QCOMPARE(hostsFileAddresses(QStringLiteral("stampante.scuola"), hosts),
                 QList<QHostAddress>{QHostAddress(QStringLiteral("192.0.2.7"))});
        QCOMPARE(hostsFileAddresses(QStringLiteral("link-locale"), hosts),
                 QList<QHostAddress>{QHostAddress(QStringLiteral("fe80::1"))});
        QCOMPARE(hostsFileAddresses(QStringLiteral("localhost"), hosts).size(), 2);
        QVERIFY(hostsFileAddresses(QStringLiteral("nome"), hosts).isEmpty());
        QVERIFY(hostsFileAddresses(QStringLiteral("both"), hosts).isEmpty());
        QVERIFY(hostsFileAddresses(QStringLiteral("ip6-localhost"), folder.filePath(QStringLiteral("none"))).isEmpty());
        // Changed: a name added, one gone.
        QVERIFY(writeText(hosts, "127.0.0.1 localhost nuovo-nome-locale\n"));
        QCOMPARE(hostsFileAddresses(QStringLiteral("nuovo-nome-locale"), hosts),
                 QList<QHostAddress>{QHostAddress::LocalHost});
        QVERIFY(hostsFileAddresses(QStringLiteral("ip6-localhost"), hosts).isEmpty());
    }

    // What a page's reach makes of each request: the key for the files of its own book
    // and of the web apps, asked by the page itself; nothing of another book, of the
    // user's folder or of another listener of this computer.
    void aBooksReach_data()
    {
        QTest::addColumn<QString>(
            "url"); // BOOK the page's book folder, OTHER another's, HOME the user's, APPS the web apps'
        QTest::addColumn<QString>("initiator"); // SERVER the server's origin
        QTest::addColumn<QString>("firstParty");
        QTest::addColumn<int>("confined"); // what becomes of it in a confined page
        QTest::addColumn<int>("whole");    // in a page that reaches the whole server
        const int refuse = int(ServerReach::Decision::Refuse);
        const int pass = int(ServerReach::Decision::Pass);
        const int key = int(ServerReach::Decision::PassWithKey);
        const QString page = QStringLiteral("SERVER/BOOK/OPS/page.html");
        QTest::newRow("a file of its book") << "SERVER/BOOK/OPS/fig.png"
                                            << "SERVER" << page << key << key;
        QTest::newRow("its book, as the program loads it") << "SERVER/BOOK/OPS/page.html"
                                                           << "" << page << key << key;
        QTest::newRow("its book, a missing file") << "SERVER/BOOK/OPS/none.png"
                                                  << "SERVER" << page << key << key;
        QTest::newRow("its book, a query") << "SERVER/BOOK/OPS/fig.png?v=2"
                                           << "SERVER" << page << key << key;
        QTest::newRow("a web app's file") << "SERVER/APPS/kitaboo/index.html"
                                          << "SERVER" << page << key << key;
        QTest::newRow("another book") << "SERVER/OTHER/volume.xml"
                                      << "SERVER" << page << refuse << key;
        QTest::newRow("the user's database") << "SERVER/HOME/pagora.sqlite"
                                             << "SERVER" << page << refuse << key;
        QTest::newRow("the user's maps") << "SERVER/HOME/maps/m1/map.json"
                                         << "SERVER" << page << refuse << key;
        QTest::newRow("dot-dot from its book") << "SERVER/BOOK/../OTHER/volume.xml"
                                               << "SERVER" << page << refuse << key;
        QTest::newRow("encoded dot-dot from its book") << "SERVER/BOOK/%2e%2e/OTHER/volume.xml"
                                                       << "SERVER" << page << refuse << key;
        QTest::newRow("an encoded separator") << "SERVER/BOOK/..%2fOTHER/volume.xml"
                                              << "SERVER" << page << refuse << key;
        QTest::newRow("a link in its book to another book") << "SERVER/BOOK/altro/volume.xml"
                                                            << "SERVER" << page << refuse << key;
        QTest::newRow("a name that starts as its book's") << "SERVER/BOOK-bis/volume.xml"
                                                          << "SERVER" << page << refuse << key;
        QTest::newRow("its book, asked by a remote site in the page") << "SERVER/BOOK/OPS/fig.png"
                                                                      << "https://example.org"
                                                                      << "https://example.org/" << pass << pass;
        QTest::newRow("its book, from an opaque frame of a remote site") << "SERVER/BOOK/OPS/fig.png"
                                                                         << ""
                                                                         << "https://example.org/" << pass << pass;
        QTest::newRow("its book, from an opaque frame of its page") << "SERVER/BOOK/OPS/fig.png"
                                                                    << "" << page << key << key;
        QTest::newRow("another listener on 127.0.0.1") << "http://127.0.0.1:4001/a"
                                                       << "SERVER" << page << refuse << pass;
        QTest::newRow("another listener on ::1") << "http://[::1]:4001/a"
                                                 << "SERVER" << page << refuse << pass;
        QTest::newRow("a web socket to another listener") << "ws://127.0.0.1:4001/"
                                                          << "SERVER" << page << refuse << pass;
        QTest::newRow("another listener, from an opaque frame") << "http://127.0.0.1:4001/a"
                                                                << "" << page << refuse << pass;
        QTest::newRow("another listener by a hosts file's name") << "http://ip6-localhost:4001/a"
                                                                 << "SERVER" << page << refuse << pass;
        QTest::newRow("the server's port by https") << "https://127.0.0.1:4000/a"
                                                    << "SERVER" << page << refuse << pass;
        QTest::newRow("a local file") << "file:///etc/hostname"
                                      << "SERVER" << page << refuse << pass;
        QTest::newRow("a remote font") << "https://example.org/font.woff"
                                       << "SERVER" << page << pass << pass;
        QTest::newRow("data") << "data:text/plain,x"
                              << "SERVER" << page << pass << pass;
    }
    void aBooksReach()
    {
        QFETCH(QString, url);
        QFETCH(QString, initiator);
        QFETCH(QString, firstParty);
        QFETCH(int, confined);
        QFETCH(int, whole);
        QTemporaryDir root;
        const QString home = QFileInfo(root.path()).canonicalFilePath() + QStringLiteral("/utente");
        for (const char* folder : {"libro/OPS", "libro-bis", "altro", "maps/m1", "webapps/kitaboo"})
            QVERIFY(QDir().mkpath(home + QLatin1Char('/') + QLatin1String(folder)));
        QVERIFY(writeText(home + QStringLiteral("/libro/OPS/fig.png"), "png"));
        QVERIFY(writeText(home + QStringLiteral("/altro/volume.xml"), "<volume/>"));
        QVERIFY(QFile::link(home + QStringLiteral("/altro"), home + QStringLiteral("/libro/altro")));
        const auto expand = [&](QString text) {
            text.replace(QStringLiteral("SERVER"), kServer.toString());
            text.replace(QStringLiteral("BOOK-bis"), home + QStringLiteral("/libro-bis"));
            text.replace(QStringLiteral("BOOK"), home + QStringLiteral("/libro"));
            text.replace(QStringLiteral("OTHER"), home + QStringLiteral("/altro"));
            text.replace(QStringLiteral("APPS"), home + QStringLiteral("/webapps"));
            text.replace(QStringLiteral("HOME"), home);
            return QUrl(text);
        };
        ServerReach reach(nullptr);
        reach.setFolders(
            {home + QStringLiteral("/libro"), home + QStringLiteral("/webapps"), home + QStringLiteral("/missing")});
        QCOMPARE(reach.folders().size(), 2);
        QString why;
        QCOMPARE(int(reach.decide(expand(url), expand(initiator), expand(firstParty), kServer, &why)), confined);
        QCOMPARE(why.isEmpty(), confined != int(ServerReach::Decision::Refuse));
        reach.setWholeServer();
        QCOMPARE(int(reach.decide(expand(url), expand(initiator), expand(firstParty), kServer)), whole);
        // A reach of no folder that exists leaves the page nothing of the server.
        reach.setFolders({home + QStringLiteral("/missing")});
        QVERIFY(reach.confined());
        if (expand(url).host() == kServer.host() && expand(url).port() == kServer.port())
            QCOMPARE(int(reach.decide(expand(url), expand(initiator), expand(firstParty), kServer)),
                     int(ServerReach::Decision::Refuse));
    }

    // A web view of the program, its page served by the server by the one address: what
    // its scripts ask of this computer by any other name or address, at the server's
    // port or another, and the key sent anywhere, reaches nobody; the server gets the
    // page's own requests with the key in their header, never in their address.
    void aPageReachesOnlyTheServer()
    {
        pgr::test::StandInServer server;
        QVERIFY(server.isListening());
        server.answer("GET", QStringLiteral("/**"),
                      CannedAnswer::raw("<html><body><h1>pagina</h1></body></html>", "text/html"));
        Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), server.port());

        // Others at the server's port on every other address they may take, and another
        // service of the loopback address.
        pgr::test::OtherListener ipv6, otherLoopback, elsewhere, elsewhereIpv6;
        const bool hasIpv6 = ipv6.listen(QHostAddress::LocalHostIPv6, server.port());
        QVERIFY(otherLoopback.listen(QHostAddress(QStringLiteral("127.0.0.2")), server.port()));
        QVERIFY(elsewhere.listen(QHostAddress::LocalHost, 0));
        const bool hasIpv6Elsewhere = elsewhereIpv6.listen(QHostAddress::LocalHostIPv6, 0);

        WebView view;
        view.resize(400, 300);
        pgr::web::reachWholeServer(view.page());
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.load(Globals::resolveInternalUrl(QStringLiteral("/libro/pagina.html")));
        QVERIFY(loaded.wait(30000));
        QVERIFY(loaded.first().first().toBool());
        QCOMPARE(pgr::test::runScript(view.page(), QStringLiteral("document.querySelector('h1').textContent")),
                 QVariant(QStringLiteral("pagina")));
        const QString key = Globals::internalServerKey();
        QCOMPARE(server.last(QStringLiteral("/libro/pagina.html")).header(Globals::internalServerKeyHeader()),
                 key.toLatin1());
        QVERIFY(!view.url().toString().contains(key));

        const QString port = QString::number(server.port());
        QStringList refused{
            QStringLiteral("http://localhost:%1/libro/pagina.html").arg(port),
            QStringLiteral("http://LOCALHOST.:%1/libro/pagina.html").arg(port),
            QStringLiteral("http://app.localhost:%1/libro/pagina.html").arg(port),
            QStringLiteral("http://[::1]:%1/libro/pagina.html").arg(port),
            QStringLiteral("http://[::ffff:127.0.0.2]:%1/libro/pagina.html").arg(port),
            QStringLiteral("http://127.0.0.2:%1/libro/pagina.html").arg(port),
            QStringLiteral("http://0x7f000002:%1/libro/pagina.html").arg(port),
            QStringLiteral("http://0.0.0.0:%1/libro/pagina.html").arg(port),
            QStringLiteral("ws://localhost:%1/").arg(port),
            QStringLiteral("http://127.0.0.1:%1/libro/pagina.html").arg(elsewhere.port()),
            QStringLiteral("ws://127.0.0.1:%1/").arg(elsewhere.port()),
            QStringLiteral("http://127.0.0.1:%1/%2/libro/pagina.html").arg(elsewhere.port()).arg(key),
        };
        if (hasIpv6Elsewhere)
            refused << QStringLiteral("http://[::1]:%1/libro/pagina.html").arg(elsewhereIpv6.port());
        // Every name the computer's own hosts file gives one of its addresses, at the
        // server's port: the server's own address alone is the server.
        QFile hosts(QStringLiteral("/etc/hosts"));
        if (hosts.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : hosts.readAll().split('\n')) {
                const QList<QByteArray> fields = line.left(line.indexOf('#')).simplified().split(' ');
                for (qsizetype i = 1; i < fields.size() && refused.size() < 40; ++i) {
                    if (pgr::web::namesThisComputer(QString::fromLatin1(fields.at(i))))
                        refused << QStringLiteral("http://%1:%2/libro/pagina.html")
                                       .arg(QString::fromLatin1(fields.at(i)), port);
                }
            }
        }
        const QString control = Globals::resolveInternalUrl(QStringLiteral("/libro/altra.html")).toString();
        pgr::web::setHostsLookup({}); // the computer's own hosts file, as the engine resolves
        auto ownHostsBack = qScopeGuard([] { pgr::web::setHostsLookup(testHosts); });
        pgr::test::runScript(view.page(), pgr::test::addressProbeScript(refused, control));
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::runScript(view.page(), QStringLiteral("window.probe")).isNull(), 30000);
        ownHostsBack.dismiss();
        pgr::web::setHostsLookup(testHosts);
        QCOMPARE(pgr::test::runScript(view.page(), QStringLiteral("window.probe")).toString(),
                 pgr::test::allRejected(refused.size()));
        // Nothing reached another listener; the server saw its own address alone.
        QCOMPARE(elsewhere.connections, 0);
        QCOMPARE(elsewhereIpv6.connections, 0);
        QCOMPARE(otherLoopback.connections, 0);
        if (hasIpv6)
            QCOMPARE(ipv6.connections, 0);
        else
            qWarning() << "no IPv6 loopback here: that family was not tried";
        for (const pgr::test::RecordedRequest& request : server.requests())
            QCOMPARE(request.header("Host"), QByteArray("127.0.0.1:") + port.toLatin1());
        QCOMPARE(server.count("GET", QStringLiteral("/libro/altra.html")), 1);
    }

    // A page of another origin of the program's (a stand-in of a service, as the
    // sign-in's pages are) reaches the program's other services on the loopback
    // address, and no other listener of this computer by any spelling of its address,
    // nor the server's port by another name; it gets no key from the server.
    void aPageOfAnotherOriginReachesTheProgramsServicesAlone()
    {
        pgr::test::StandInServer server;
        QVERIFY(server.isListening());
        Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), server.port());
        pgr::test::StandInServer service;
        service.answer("GET", QStringLiteral("/**"),
                       CannedAnswer::raw("<html><body><h1>servizio</h1></body></html>", "text/html"));
        pgr::test::StandInServer another;
        another.answer("GET", QStringLiteral("/altro"), CannedAnswer::raw("ok", "text/plain"));
        pgr::test::OtherListener other, otherIpv6, otherLoopback;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        const bool hasIpv6 = otherIpv6.listen(QHostAddress::LocalHostIPv6, 0);
        QVERIFY(otherLoopback.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));

        WebView view;
        view.resize(400, 300);
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.load(service.url(QStringLiteral("/pagina")));
        QVERIFY(loaded.wait(30000));
        QVERIFY(loaded.first().first().toBool());
        const QString port = QString::number(other.port());
        QStringList refused{QStringLiteral("http://localhost:%1/a").arg(server.port()),
                            QStringLiteral("http://[::1]:%1/a").arg(server.port()),
                            QStringLiteral("http://127.0.0.1:%1/a").arg(port),
                            QStringLiteral("http://[::ffff:127.0.0.1]:%1/a").arg(port),
                            QStringLiteral("http://[::ffff:7f00:1]:%1/a").arg(port),
                            QStringLiteral("http://2130706433:%1/a").arg(port),
                            QStringLiteral("http://0x7f000001:%1/a").arg(port),
                            QStringLiteral("http://0177.0.0.1:%1/a").arg(port),
                            QStringLiteral("http://127.1:%1/a").arg(port),
                            QStringLiteral("http://0.0.0.0:%1/a").arg(port),
                            QStringLiteral("http://LOCALHOST.:%1/a").arg(port),
                            QStringLiteral("http://%1:%2/a").arg(QHostInfo::localHostName(), port),
                            QStringLiteral("ws://127.0.0.1:%1/a").arg(port),
                            QStringLiteral("http://127.0.0.2:%1/a").arg(otherLoopback.port()),
                            QStringLiteral("http://[::ffff:127.0.0.2]:%1/a").arg(otherLoopback.port())};
        if (hasIpv6) {
            refused << QStringLiteral("http://[::1]:%1/a").arg(otherIpv6.port())
                    << QStringLiteral("http://[0:0:0:0:0:0:0:1]:%1/a").arg(otherIpv6.port())
                    << QStringLiteral("http://[::]:%1/a").arg(otherIpv6.port());
        }
        pgr::test::runScript(view.page(),
                             pgr::test::addressProbeScript(refused, another.url(QStringLiteral("/altro")).toString()));
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::runScript(view.page(), QStringLiteral("window.probe")).isNull(), 30000);
        QCOMPARE(pgr::test::runScript(view.page(), QStringLiteral("window.probe")).toString(),
                 pgr::test::allRejected(refused.size()));
        QCOMPARE(another.count("GET", QStringLiteral("/altro")), 1);
        QVERIFY(!another.last(QStringLiteral("/altro")).hasHeader(Globals::internalServerKeyHeader()));
        QCOMPARE(other.connections, 0);
        QCOMPARE(otherIpv6.connections, 0);
        QCOMPARE(otherLoopback.connections, 0);
        for (const pgr::test::RecordedRequest& request : service.requests())
            QVERIFY(!request.hasHeader(Globals::internalServerKeyHeader()));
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
