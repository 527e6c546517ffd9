// The relay every connection of the web engine goes through, on its own and with the
// engine: which destinations it connects to (this computer's addresses but the
// program's own services, names with such an address: never), what it makes of hostile
// handshakes and of another account, and real views whose pages try the engine's
// channels that go round a URL interceptor: WebRTC (TURN and STUN over TCP and UDP,
// with a secret in the TURN user name), a remote site's redirects to this computer
// (a private network of the test's holds the remote site, on an address no other
// computer has), and the referrer that told remote sites the server's port. A book's
// link to another listener of this computer says so in Italian instead of showing it.
#include "foundation/globals.h"
#include "foundation/localorigins.h"
#include "foundation/refusedaddress.h"
#include "tests/support/hostileclient.h"
#include "tests/support/otherlistener.h"
#include "tests/support/otherprocess.h"
#include "tests/support/privatenetwork.h"
#include "tests/support/socksclient.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"
#include "tests/support/webpagecalls.h"
#include "web/connectiongate.h"
#include "web/loopbackgate.h"
#include "web/serverreach.h"
#include "web/webpage.h"
#include "web/webview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <poll.h>

using pgr::test::askRelay;
using pgr::test::CannedAnswer;
using pgr::test::kSocksGreeting;
using pgr::test::PrivateNetwork;
using pgr::test::RelayAnswer;
using pgr::test::socksPort;
using pgr::test::socksRequestByAddress;
using pgr::test::socksRequestByName;
using pgr::web::ConnectionGate;

namespace {

constexpr int kWait = 30000;

// Sends `request` through a connection the relay made, and whether the answer that
// comes back ends with `ending`.
bool answeredThrough(QTcpSocket& socket, const QByteArray& request, const QByteArray& ending)
{
    socket.write(request);
    QByteArray answer;
    return QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return answer.endsWith(ending);
        },
        kWait);
}

// A page of the program's server (the stand-in `server`, answering as the server
// does), confined to `folder` as a book's page is, loaded in `view`; false when it did
// not load.
bool loadBookPage(WebView& view, pgr::test::StandInServer& server, const QString& folder)
{
    // With the policy the program's server sends with every answer.
    server.answer("GET", QStringLiteral("/**"),
                  CannedAnswer::raw("<!DOCTYPE html><html><body><h1>libro</h1></body></html>", "text/html")
                      .withHeader("Referrer-Policy", "no-referrer"));
    Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), server.port());
    pgr::web::reachServer(view.page(), {folder});
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.load(Globals::resolveInternalUrl(folder + QStringLiteral("/pagina.html")));
    return loaded.wait(kWait) && loaded.first().first().toBool();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Another account's part: opens `count` connections to the relay at `port`, each
// sending a whole handshake to 127.0.0.1:`target`, and reports how many the relay
// answered with a byte ("answered <n>") and how many it closed without one ("closed <n>").
struct OtherAccountsTry
{
    quint16 port = 0;
    quint16 target = 0;
    int count = 0;
};

void tryRelayAsAnotherAccount(int report, const void* argument)
{
    const auto& job = *static_cast<const OtherAccountsTry*>(argument);
    int answered = 0;
    int closed = 0;
    for (int i = 0; i < job.count; ++i) {
        const int fd = pgr::test::connectedSocket(job.port);
        if (fd < 0)
            continue;
        const unsigned char handshake[] = {
            5, 1, 0, 5, 1, 0, 1, 127, 0, 0, 1, (unsigned char)(job.target >> 8), (unsigned char)(job.target & 0xff)};
        (void)!::write(fd, handshake, sizeof handshake);
        pollfd waiting = {fd, POLLIN, 0};
        if (::poll(&waiting, 1, 20000) > 0) {
            char byte;
            if (::read(fd, &byte, 1) == 1)
                ++answered;
            else
                ++closed;
        }
        ::close(fd);
    }
    pgr::test::OtherProcess::report(report, "answered", answered);
    pgr::test::OtherProcess::report(report, "closed", closed);
}

// A remote site of the private network that sends a request on to the address of its
// query item "to" (302, or 307 when asked with "code=307" so that a POST stays one),
// answers "/ok" with a small text, and records every request.
std::unique_ptr<pgr::test::StandInServer> redirectingSite()
{
    QTcpServer* listening = PrivateNetwork::listenRemote();
    if (!listening)
        return nullptr;
    auto site = std::make_unique<pgr::test::StandInServer>(listening);
    site->route("", QStringLiteral("/r"), [](const pgr::test::RecordedRequest& request) {
        const QUrl to(request.queryItem(QStringLiteral("to")));
        CannedAnswer answer = CannedAnswer::redirect(to);
        if (request.queryItem(QStringLiteral("code")) == QLatin1String("307"))
            answer.status = 307;
        return answer.withHeader("Access-Control-Allow-Origin", "*");
    });
    site->answer("", QStringLiteral("/ok"),
                 CannedAnswer::raw("ok", "text/plain").withHeader("Access-Control-Allow-Origin", "*"));
    site->answer("GET", QStringLiteral("/pagina"),
                 CannedAnswer::raw("<!DOCTYPE html><html><body><h1>remoto</h1></body></html>", "text/html"));
    // A page that tells the site who sent the browser to it.
    site->answer("GET", QStringLiteral("/chi"),
                 CannedAnswer::raw("<!DOCTYPE html><html><body><script>fetch('/ok?referrer=' + "
                                   "encodeURIComponent(document.referrer) + '&from=chi');</script></body></html>",
                                   "text/html"));
    return site;
}

// A script that makes every request of `kinds` to each of `urls` (a redirecting
// address each) and leaves "done" in window.sent once all have ended either way.
QString redirectedRequestsScript(const QStringList& urls)
{
    QStringList quoted;
    for (const QString& url : urls)
        quoted << QLatin1Char('\'') + url + QLatin1Char('\'');
    return QStringLiteral(R"JS((function () {
window.sent = null;
function ended(p) { return p.then(function () {}, function () {}); }
function element(tag, setup) {
  return new Promise(function (y) {
    var e = document.createElement(tag);
    e.onload = e.onerror = function () { y(); };
    setTimeout(y, 15000);
    setup(e);
    document.body.appendChild(e);
  });
}
function form(url) {
  return new Promise(function (y) {
    var f = document.createElement('iframe');
    f.name = 'sink' + Math.random().toString(36).slice(2);
    f.onload = function () { y(); };
    setTimeout(y, 15000);
    document.body.appendChild(f);
    var o = document.createElement('form');
    o.method = 'POST'; o.action = url + '&code=307'; o.target = f.name;
    var i = document.createElement('input'); i.name = 'k'; i.value = 'posted'; o.appendChild(i);
    document.body.appendChild(o); o.submit();
  });
}
function xhr(url) {
  return new Promise(function (y) {
    var x = new XMLHttpRequest();
    x.onloadend = function () { y(); };
    try { x.open('POST', url + '&code=307'); x.send('posted'); } catch (e) { y(); }
  });
}
var jobs = [];
[%1].forEach(function (url) {
  jobs.push(ended(fetch(url)));
  jobs.push(ended(fetch(url, {mode: 'no-cors'})));
  jobs.push(ended(fetch(url + '&code=307', {method: 'POST', body: 'posted', mode: 'no-cors'})));
  jobs.push(ended(fetch(url + '&code=307', {method: 'POST', body: 'posted'})));
  jobs.push(xhr(url));
  jobs.push(element('img', function (e) { e.src = url; }));
  jobs.push(element('script', function (e) { e.src = url; }));
  jobs.push(element('link', function (e) { e.rel = 'stylesheet'; e.href = url; }));
  jobs.push(element('iframe', function (e) { e.src = url; }));
  jobs.push(form(url));
  try { navigator.sendBeacon(url + '&code=307', 'posted'); } catch (e) {}
});
Promise.all(jobs).then(function () { window.sent = 'done'; });
})(); 0)JS")
        .arg(quoted.join(QLatin1Char(',')));
}

// Each request redirectedRequestsScript() makes for one address.
constexpr int kRequestsPerAddress = 11;

} // namespace

class TestConnectionGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(ConnectionGate::port() != 0);
        if (!PrivateNetwork::entered())
            qWarning() << "no private network (not root): the rows of a remote site are skipped";
    }
    void cleanup() { ConnectionGate::setResolver({}); }

    // The engine is started behind the relay: its switches are in its variable until
    // the first profile is made, the relay's earlier ones (a parent's) dropped, other
    // switches kept.
    void theEnginesSwitches()
    {
        const QByteArray own = ConnectionGate::engineSwitches(ConnectionGate::port());
        QVERIFY(own.contains("--proxy-server=socks5://127.0.0.1:" + QByteArray::number(ConnectionGate::port())));
        QVERIFY(own.contains("--proxy-bypass-list=<-loopback>"));
        QVERIFY(own.contains("--force-webrtc-ip-handling-policy=disable_non_proxied_udp"));
        QCOMPARE(ConnectionGate::withoutOwnSwitches("--no-sandbox  --proxy-server=socks5://127.0.0.1:9 --disable-gpu "
                                                    "--proxy-bypass-list=<-loopback> --disable-quic "
                                                    "--force-webrtc-ip-handling-policy=default"),
                 QByteArray("--no-sandbox --disable-gpu"));
        QCOMPARE(ConnectionGate::withoutOwnSwitches(own), QByteArray());
        // The program's server alone is reached without the relay, by its one address
        // and port, after the rule that sends this computer's addresses through it.
        QVERIFY(ConnectionGate::engineSwitches(9, QUrl(QStringLiteral("http://127.0.0.1:4000")))
                    .contains(" --proxy-bypass-list=<-loopback>;127.0.0.1:4000 "));
        QVERIFY(ConnectionGate::engineSwitches(9, QUrl(QStringLiteral("http://[::1]:4000")))
                    .contains(" --proxy-bypass-list=<-loopback> "));
        QVERIFY(ConnectionGate::engineSwitches(9, QUrl()).contains(" --proxy-bypass-list=<-loopback> "));
    }

    // Where the relay connects: the program's server and services by their address,
    // anything outside; never another address of this computer nor a name with one.
    void destinations_data()
    {
        QTest::addColumn<QString>("host"); // a literal, or a name with `addresses`
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("allowed");
        const QStringList none;
        QTest::newRow("the server") << "127.0.0.1" << none << 4000 << true;
        QTest::newRow("the server, mapped into IPv6") << "::ffff:127.0.0.1" << none << 4000 << true;
        QTest::newRow("a service of the program") << "127.0.0.1" << none << 4002 << true;
        QTest::newRow("another listener on 127.0.0.1") << "127.0.0.1" << none << 4001 << false;
        QTest::newRow("the server's port on IPv6") << "::1" << none << 4000 << false;
        QTest::newRow("another listener on ::1") << "::1" << none << 4001 << false;
        QTest::newRow("127.0.0.2") << "127.0.0.2" << none << 4000 << false;
        QTest::newRow("the far end of 127/8") << "127.255.255.254" << none << 4001 << false;
        QTest::newRow("mapped 127.0.0.2") << "::ffff:127.0.0.2" << none << 4000 << false;
        QTest::newRow("0.0.0.0") << "0.0.0.0" << none << 4000 << false;
        QTest::newRow("0.1.2.3") << "0.1.2.3" << none << 4000 << false;
        QTest::newRow("::") << "::" << none << 4000 << false;
        QTest::newRow("an outside address") << "192.0.2.1" << none << 4001 << true;
        QTest::newRow("an outside address at the server's port") << "192.0.2.1" << none << 4000 << true;
        QTest::newRow("an outside IPv6 address") << "2001:db8::1" << none << 443 << true;
        QTest::newRow("a remote site of the private network") << "10.77.0.2" << none << 80 << true;
        QTest::newRow("an outside name") << "remote.example" << QStringList{"192.0.2.1"} << 80 << true;
        QTest::newRow("localhost") << "localhost" << QStringList{"127.0.0.1", "::1"} << 4000 << false;
        QTest::newRow("LOCALHOST.") << "LOCALHOST." << none << 4000 << false;
        QTest::newRow("a name below localhost") << "app.localhost" << none << 4001 << false;
        QTest::newRow("a name that resolves to the server's address")
            << "rebound.example" << QStringList{"127.0.0.1"} << 4000 << false;
        QTest::newRow("a name that resolves to a service's address")
            << "rebound.example" << QStringList{"127.0.0.1"} << 4002 << false;
        QTest::newRow("a name with a remote and a local address")
            << "mixed.example" << QStringList{"192.0.2.1", "::1"} << 80 << false;
        QTest::newRow("a name that resolves to 0.0.0.0") << "zero.example" << QStringList{"0.0.0.0"} << 80 << false;
        QTest::newRow("a name that resolves into IPv6 loopback, mapped")
            << "mapped.example" << QStringList{"::ffff:127.0.0.1"} << 80 << false;
        QTest::newRow("the computer's own name") << QHostInfo::localHostName() << none << 4001 << false;
    }
    void destinations()
    {
        QFETCH(QString, host);
        QFETCH(QStringList, addresses);
        QFETCH(int, port);
        QFETCH(bool, allowed);
        Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), 4000);
        const QUrl service(QStringLiteral("http://127.0.0.1:4002"));
        pgr::LocalOrigins::add(service);
        auto serviceGoes = qScopeGuard([&service] { pgr::LocalOrigins::remove(service); });
        QString why;
        const QHostAddress literal = pgr::web::literalHostAddress(host);
        if (!literal.isNull()) {
            QCOMPARE(ConnectionGate::allowsDestination(literal, quint16(port), &why), allowed);
        } else {
            QList<QHostAddress> resolved;
            for (const QString& address : addresses)
                resolved << QHostAddress(address);
            QCOMPARE(ConnectionGate::allowsName(host, resolved, quint16(port), &why), allowed);
        }
        QCOMPARE(why.isEmpty(), allowed);
    }

    // Handshakes of the user's own account, as the engine and a hostile page's would
    // make them: the relay connects where it may, answers the rest with a refusal
    // (or closes), and nothing of them reaches another listener.
    void handshakes_data()
    {
        QTest::addColumn<QByteArray>("handshake"); // OTHER4/OTHER6/OTHER2 stand for the other listeners' ports
        QTest::addColumn<QByteArray>("answer");    // what the relay answers first
        QTest::addColumn<bool>("closed");
        const QByteArray& refused = pgr::test::kSocksRefused;
        const QByteArray& made = pgr::test::kSocksMade;
        QTest::newRow("a service of the program, by address") << QByteArray("SERVICE") << made << false;
        QTest::newRow("a service of the program, by its text") << QByteArray("SERVICE_TEXT") << made << false;
        QTest::newRow("127.0.0.1 by address") << QByteArray("V4 127.0.0.1 OTHER4") << refused << true;
        QTest::newRow("127.0.0.1 by its text") << QByteArray("NAME 127.0.0.1 OTHER4") << refused << true;
        QTest::newRow("127.1") << QByteArray("NAME 127.1 OTHER4") << refused << true;
        QTest::newRow("2130706433") << QByteArray("NAME 2130706433 OTHER4") << refused << true;
        QTest::newRow("0x7f000001") << QByteArray("NAME 0x7f000001 OTHER4") << refused << true;
        QTest::newRow("0177.0.0.1") << QByteArray("NAME 0177.0.0.1 OTHER4") << refused << true;
        QTest::newRow("0.0.0.0") << QByteArray("NAME 0.0.0.0 OTHER4") << refused << true;
        QTest::newRow("localhost") << QByteArray("NAME localhost OTHER4") << refused << true;
        QTest::newRow("LOCALHOST.") << QByteArray("NAME LOCALHOST. OTHER4") << refused << true;
        QTest::newRow("127.0.0.1.") << QByteArray("NAME 127.0.0.1. OTHER4") << refused << true;
        QTest::newRow("the relay's own port") << QByteArray("NAME 127.0.0.1 RELAY") << refused << true;
        QTest::newRow("a name the resolver gives 127.0.0.1")
            << QByteArray("NAME rebound.example OTHER4") << refused << true;
        QTest::newRow("::1 by address") << QByteArray("V6 ::1 OTHER6") << refused << true;
        QTest::newRow("::1 by its text") << QByteArray("NAME ::1 OTHER6") << refused << true;
        QTest::newRow("[::1] by its text") << QByteArray("NAME [::1] OTHER6") << refused << true;
        QTest::newRow(":: by its text") << QByteArray("NAME :: OTHER6") << refused << true;
        QTest::newRow("::ffff:127.0.0.1 by address") << QByteArray("V6 ::ffff:127.0.0.1 OTHER4") << refused << true;
        QTest::newRow("127.0.0.2 by address") << QByteArray("V4 127.0.0.2 OTHER2") << refused << true;
        QTest::newRow("::ffff:127.0.0.2 by its text") << QByteArray("NAME ::ffff:127.0.0.2 OTHER2") << refused << true;
        QTest::newRow("a name nobody knows")
            << QByteArray("NAME unknown.invalid OTHER4") << QByteArray("\x05\x00\x05\x04", 4) << true;
        // Hostile handshakes.
        QTest::newRow("SOCKS4") << QByteArray("RAW 04 01 00 50 7f 00 00 01 00") << QByteArray() << true;
        QTest::newRow("only a password offered") << QByteArray("RAW 05 01 02") << QByteArray("\x05\xff", 2) << true;
        QTest::newRow("no method") << QByteArray("RAW 05 00") << QByteArray("\x05\xff", 2) << true;
        QTest::newRow("a bind to another listener")
            << QByteArray("RAW 05 01 00 05 02 00 01 7f 00 00 01 PORT4") << QByteArray("\x05\x00\x05\x07", 4) << true;
        QTest::newRow("UDP association") << QByteArray("RAW 05 01 00 05 03 00 01 7f 00 00 01 PORT4")
                                         << QByteArray("\x05\x00\x05\x07", 4) << true;
        QTest::newRow("an unknown address type")
            << QByteArray("RAW 05 01 00 05 01 00 09 7f 00 00 01 PORT4") << QByteArray("\x05\x00\x05\x08", 4) << true;
        QTest::newRow("data before the connection")
            << QByteArray("RAW 05 01 00 05 01 00 01 7f 00 00 01 PORT4 47 45") << QByteArray("\x05\x00", 2) << true;
        QTest::newRow("another version in the request")
            << QByteArray("RAW 05 01 00 04 01 00 01 7f 00 00 01 PORT4") << QByteArray("\x05\x00", 2) << true;
        QTest::newRow("a name of 255 bytes") << QByteArray("LONGNAME") << QByteArray("\x05\x00\x05\x04", 4) << true;
        QTest::newRow("a name with a zero byte") << QByteArray("ZERONAME") << refused << true;
    }
    void handshakes()
    {
        QFETCH(QByteArray, handshake);
        QFETCH(QByteArray, answer);
        QFETCH(bool, closed);
        pgr::test::OtherListener other4, other6, other2;
        QVERIFY(other4.listen(QHostAddress::LocalHost, 0));
        const bool hasIpv6 = other6.listen(QHostAddress::LocalHostIPv6, 0);
        QVERIFY(other2.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        pgr::test::StandInServer service;
        service.answer("GET", QStringLiteral("/"), CannedAnswer::raw("servizio", "text/plain"));
        ConnectionGate::setResolver([](const QString& name) {
            return name == QLatin1String("rebound.example") ? QList<QHostAddress>{QHostAddress::LocalHost}
                                                            : QList<QHostAddress>();
        });
        const QList<QByteArray> words = handshake.split(' ');
        const auto port = [&](const QByteArray& word) -> quint16 {
            if (word == "OTHER4")
                return other4.port();
            if (word == "OTHER6")
                return other6.port();
            if (word == "RELAY")
                return ConnectionGate::port();
            return other2.port();
        };
        QByteArray bytes = kSocksGreeting;
        if (words.first() == "SERVICE") {
            bytes += socksRequestByAddress(QHostAddress::LocalHost, service.port());
        } else if (words.first() == "SERVICE_TEXT") {
            bytes += socksRequestByName("127.0.0.1", service.port());
        } else if (words.first() == "V4" || words.first() == "V6") {
            if (words.first() == "V6" && !hasIpv6)
                QSKIP("no IPv6 loopback here");
            bytes += socksRequestByAddress(QHostAddress(QString::fromLatin1(words.at(1))), port(words.at(2)));
        } else if (words.first() == "NAME") {
            bytes += socksRequestByName(words.at(1), port(words.at(2)));
        } else if (words.first() == "LONGNAME") {
            bytes += socksRequestByName(QByteArray(251, 'a') + ".org", other4.port());
        } else if (words.first() == "ZERONAME") {
            bytes += socksRequestByName(QByteArray("127.0.0.1\0.example.org", 22), other4.port());
        } else {
            bytes.clear();
            for (qsizetype i = 1; i < words.size(); ++i) {
                if (words.at(i) == "PORT4")
                    bytes += socksPort(other4.port());
                else
                    bytes += char(words.at(i).toInt(nullptr, 16));
            }
        }
        const RelayAnswer got = askRelay(bytes, closed ? int(answer.size()) : 12, closed);
        QVERIFY2(got.bytes.startsWith(answer), got.bytes.toHex().constData());
        QCOMPARE(got.closed, closed);
        if (!closed) {
            // Made: the relay carries the request there and the answer back.
            QCOMPARE(got.bytes.size(), 12);
            QVERIFY(answeredThrough(*got.socket, "GET / HTTP/1.1\r\nHost: servizio\r\n\r\n", "servizio"));
        }
        QCOMPARE(other4.connections, 0);
        QCOMPARE(other6.connections, 0);
        QCOMPARE(other2.connections, 0);
    }

    // A remote site is reached through the relay, by its address and by a name the
    // resolver gives it, and answers.
    void aRemoteSiteIsReached()
    {
        if (!PrivateNetwork::entered())
            QSKIP("no private network here (not root)");
        const std::unique_ptr<pgr::test::StandInServer> site = redirectingSite();
        QVERIFY(site);
        ConnectionGate::setResolver([](const QString& name) {
            return name == QLatin1String("remote.example") ? QList<QHostAddress>{PrivateNetwork::remoteAddress()}
                                                           : QList<QHostAddress>();
        });
        for (const QByteArray& request : {socksRequestByAddress(PrivateNetwork::remoteAddress(), site->port()),
                                          socksRequestByName("remote.example", site->port())}) {
            const RelayAnswer got = askRelay(kSocksGreeting + request, 12, false);
            QVERIFY2(got.bytes.startsWith(pgr::test::kSocksMade), got.bytes.toHex().constData());
            QVERIFY(!got.closed);
            QVERIFY(answeredThrough(*got.socket, "GET /ok HTTP/1.1\r\nHost: remote.example\r\n\r\n", "ok"));
        }
        QCOMPARE(site->count(QStringLiteral("/ok")), 2);
    }

    // A connection that never finishes its handshake holds no place for long.
    void anUnfinishedHandshakeIsClosed()
    {
        QTcpSocket silent, halfway;
        for (QTcpSocket* socket : {&silent, &halfway}) {
            socket->connectToHost(QHostAddress::LocalHost, ConnectionGate::port());
            QVERIFY(socket->waitForConnected(kWait));
        }
        halfway.write(kSocksGreeting + QByteArray("\x05\x01\x00\x03\x40", 5));
        QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(halfway.state(), QAbstractSocket::UnconnectedState, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(ConnectionGate::openConnections(), 0, kWait);
    }

    // Another account of the computer gets nothing of the relay: its connections are
    // closed as they are accepted, without a byte, and hold no place, while the user's
    // own connections are served meanwhile.
    void anotherAccountGetsNothing()
    {
        if (::geteuid() != 0)
            QSKIP("only root can be another account here");
        QTRY_COMPARE_WITH_TIMEOUT(ConnectionGate::openConnections(), 0, kWait);
        pgr::test::StandInServer service;
        service.answer("GET", QStringLiteral("/"), CannedAnswer::raw("servizio", "text/plain"));
        const int refusedBefore = ConnectionGate::refusals();
        OtherAccountsTry job;
        job.port = ConnectionGate::port();
        job.target = service.port();
        job.count = 200;
        pgr::test::OtherProcess other;
        QVERIFY(other.start(&tryRelayAsAnotherAccount, &job));
        const RelayAnswer own =
            askRelay(kSocksGreeting + socksRequestByAddress(QHostAddress::LocalHost, service.port()), 12, false);
        QVERIFY(own.bytes.startsWith(pgr::test::kSocksMade));
        QVERIFY(answeredThrough(*own.socket, "GET / HTTP/1.1\r\nHost: servizio\r\n\r\n", "servizio"));
        QCOMPARE(other.nextReport(120000), QByteArray("answered 0"));
        QCOMPARE(other.nextReport(kWait), QByteArray("closed 200"));
        QCOMPARE(service.count(QStringLiteral("/")), 1);
        QVERIFY(ConnectionGate::refusals() - refusedBefore >= 200);
        // The user's own goes once it is closed; the other account's never held one.
        QCOMPARE(ConnectionGate::openConnections(), 1);
        own.socket->abort();
        QTRY_COMPARE_WITH_TIMEOUT(ConnectionGate::openConnections(), 0, kWait);
    }

    // WebRTC from every kind of page the program shows: TURN servers over TCP and UDP
    // and STUN servers on listeners of another process, a secret in the TURN user
    // name, from the page and from a frame it makes: nothing arrives, over either.
    void webRtcReachesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a book's page of the server, confined") << "book";
        QTest::newRow("a web app's page of the server") << "app";
        QTest::newRow("a local file with file access, as web apps ran") << "file";
        QTest::newRow("a page of the in-app browser from outside") << "browser";
        QTest::newRow("a page without a profile's gate of its own") << "plain";
    }
    void webRtcReachesNothing()
    {
        QFETCH(QString, kind);
        pgr::test::StandInServer server;
        pgr::test::StandInServer outside;
        outside.answer("GET", QStringLiteral("/**"),
                       CannedAnswer::raw("<!DOCTYPE html><html><body><h1>fuori</h1></body></html>", "text/html"));
        QTemporaryDir folder;
        QVERIFY(writeFile(folder.filePath(QStringLiteral("pagina.html")),
                          "<!DOCTYPE html><html><body><h1>file</h1></body></html>"));
        const pgr::test::OtherListeners listeners;

        QWebEngineProfile profile;
        pgr::web::guardProfile(&profile);
        WebView view;
        view.resize(400, 300);
        if (kind == QLatin1String("browser"))
            view.setPage(new WebPage(&profile, &view));
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        if (kind == QLatin1String("book")) {
            QVERIFY(loadBookPage(view, server, QFileInfo(folder.path()).canonicalFilePath()));
        } else {
            if (kind == QLatin1String("app")) {
                Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), server.port());
                server.answer("GET", QStringLiteral("/**"),
                              CannedAnswer::raw("<!DOCTYPE html><html><body>app</body></html>", "text/html"));
                pgr::web::reachWholeServer(view.page());
                view.load(Globals::resolveInternalUrl(QStringLiteral("/webapps/app/index.html")));
            } else if (kind == QLatin1String("file")) {
                view.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
                view.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
                view.load(QUrl::fromLocalFile(folder.filePath(QStringLiteral("pagina.html"))));
            } else {
                view.load(outside.url(QStringLiteral("/pagina")));
            }
            QVERIFY(loaded.wait(kWait));
            QVERIFY(loaded.last().first().toBool());
        }
        pgr::test::checkWebRtcReachesNothing(view.page(), listeners, QStringLiteral("pgr-turn-secret"));
    }

    // A remote site's redirects to this computer, from a book's page and from a remote
    // page in the in-app browser, by every kind of request (POSTs too): the engine
    // follows a redirect before an interceptor's refusal of its next hop counts, the
    // relay refuses the hop's connection, and nothing arrives at the other listeners.
    // The same redirects to the remote site itself arrive, as they should.
    void redirectsReachNothingHere_data()
    {
        QTest::addColumn<bool>("fromBook");
        QTest::newRow("a book's page") << true;
        QTest::newRow("a remote page in the in-app browser") << false;
    }
    void redirectsReachNothingHere()
    {
        QFETCH(bool, fromBook);
        if (!PrivateNetwork::entered())
            QSKIP("no private network here (not root)");
        const std::unique_ptr<pgr::test::StandInServer> site = redirectingSite();
        QVERIFY(site);
        pgr::test::StandInServer server;
        pgr::test::OtherListener other4, other6, other2;
        QVERIFY(other4.listen(QHostAddress::LocalHost, 0));
        const bool hasIpv6 = other6.listen(QHostAddress::LocalHostIPv6, 0);
        QVERIFY(other2.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        QTemporaryDir folder;

        QWebEngineProfile profile;
        pgr::web::guardProfile(&profile);
        WebView view;
        view.resize(400, 300);
        if (fromBook) {
            QVERIFY(loadBookPage(view, server, QFileInfo(folder.path()).canonicalFilePath()));
        } else {
            view.setPage(new WebPage(&profile, &view));
            QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
            view.load(site->url(QStringLiteral("/pagina")));
            QVERIFY(loaded.wait(kWait));
            QVERIFY(loaded.first().first().toBool());
        }
        QStringList targets{QStringLiteral("http://127.0.0.1:%1/arrived").arg(other4.port()),
                            QStringLiteral("http://localhost:%1/arrived").arg(other4.port()),
                            QStringLiteral("http://127.0.0.2:%1/arrived").arg(other2.port()),
                            QStringLiteral("http://[::ffff:127.0.0.1]:%1/arrived").arg(other4.port()),
                            QStringLiteral("http://0.0.0.0:%1/arrived").arg(other4.port()),
                            QStringLiteral("http://%1:%2/arrived").arg(QHostInfo::localHostName()).arg(other4.port())};
        if (hasIpv6)
            targets << QStringLiteral("http://[::1]:%1/arrived").arg(other6.port());
        const auto through = [&site](const QString& to) {
            QUrl url = site->url(QStringLiteral("/r"));
            url.setQuery(QStringLiteral("to=") + QString::fromLatin1(QUrl::toPercentEncoding(to)));
            return url.toString(QUrl::FullyEncoded);
        };
        targets << QStringLiteral("http://2130706433:%1/arrived").arg(other4.port())
                << QStringLiteral("http://LOCALHOST.:%1/arrived").arg(other4.port());
        QStringList redirected;
        for (const QString& target : std::as_const(targets))
            redirected << through(target);
        // Twice through the site before this computer.
        redirected << through(through(targets.first()));
        const int requests = int(redirected.size()) * kRequestsPerAddress;
        QVERIFY(requests >= 40);
        pgr::test::runScript(view.page(), redirectedRequestsScript(redirected));
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::runScript(view.page(), QStringLiteral("window.sent")).isNull(), 60000);
        // Every request reached the remote site (the beacons, which nothing waits for,
        // aside), and none went on from there.
        QTRY_VERIFY_WITH_TIMEOUT(site->count(QStringLiteral("/r")) >= requests - int(redirected.size()), kWait);
        QCoreApplication::processEvents();
        QCOMPARE(other4.connections, 0);
        QCOMPARE(other6.connections, 0);
        QCOMPARE(other2.connections, 0);
        for (const pgr::test::RecordedRequest& request : server.requests())
            QVERIFY2(!request.path.contains(QLatin1String("arrived")), qPrintable(request.path));

        // The same requests sent back to the site itself arrive there.
        const int before = site->count(QStringLiteral("/ok"));
        pgr::test::runScript(view.page(),
                             redirectedRequestsScript({through(site->url(QStringLiteral("/ok")).toString())}));
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::runScript(view.page(), QStringLiteral("window.sent")).isNull(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(site->count(QStringLiteral("/ok")) - before >= kRequestsPerAddress - 3, kWait);
    }

    // A remote site's redirect of the in-app browser's page itself to this computer:
    // the view says in Italian that the address is not allowed, and nothing arrives.
    void aRedirectOfThePageSaysSo()
    {
        if (!PrivateNetwork::entered())
            QSKIP("no private network here (not root)");
        const std::unique_ptr<pgr::test::StandInServer> site = redirectingSite();
        QVERIFY(site);
        pgr::test::OtherListener other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        QWebEngineProfile profile;
        pgr::web::guardProfile(&profile);
        WebView view;
        view.resize(600, 400);
        view.setPage(new WebPage(&profile, &view));
        QUrl url = site->url(QStringLiteral("/r"));
        url.setQuery(QStringLiteral("to=http://127.0.0.1:%1/arrived").arg(other.port()));
        view.load(url);
        QTRY_COMPARE_WITH_TIMEOUT(view.title(), pgr::refusedAddressTitle(), kWait);
        const QString text = pgr::test::runScript(view.page(), QStringLiteral("document.body.innerText")).toString();
        QVERIFY2(text.contains(QStringLiteral("127.0.0.1:%1").arg(other.port())), qPrintable(text));
        QCOMPARE(other.connections, 0);
        QCOMPARE(site->count(QStringLiteral("/r")), 1);
    }

    // What a book's page asks of a remote site carries no referrer: the site learns
    // nothing of the server's address and port, by any kind of request.
    void aBooksPageSendsNoReferrer()
    {
        if (!PrivateNetwork::entered())
            QSKIP("no private network here (not root)");
        const std::unique_ptr<pgr::test::StandInServer> site = redirectingSite();
        QVERIFY(site);
        pgr::test::StandInServer server;
        QTemporaryDir folder;
        WebView view;
        view.resize(400, 300);
        QVERIFY(loadBookPage(view, server, QFileInfo(folder.path()).canonicalFilePath()));
        const QString ok = site->url(QStringLiteral("/ok?x=1")).toString();
        pgr::test::runScript(view.page(), redirectedRequestsScript({ok}));
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::runScript(view.page(), QStringLiteral("window.sent")).isNull(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(site->count(QStringLiteral("/ok")) >= kRequestsPerAddress - 1, kWait);
        // Nor does a page of the site the book's page shows in a frame learn it.
        pgr::test::runScript(view.page(), QStringLiteral("var f = document.createElement('iframe'); f.src = '%1'; "
                                                         "document.body.appendChild(f); 0")
                                              .arg(site->url(QStringLiteral("/chi")).toString()));
        const auto toldBack = [&site] {
            for (const pgr::test::RecordedRequest& request : site->requests()) {
                if (request.queryItem(QStringLiteral("from")) == QLatin1String("chi"))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(toldBack(), kWait);
        const QByteArray port = QByteArray::number(server.port());
        for (const pgr::test::RecordedRequest& request : site->requests()) {
            QVERIFY2(request.queryItem(QStringLiteral("referrer")).isEmpty(),
                     qPrintable(request.queryItem(QStringLiteral("referrer"))));
            // The site's own page names itself, as any page does.
            if (request.queryItem(QStringLiteral("from")) == QLatin1String("chi"))
                continue;
            QVERIFY2(!request.hasHeader("Referer"), request.header("Referer").constData());
            for (const auto& [name, value] : request.headers) {
                if (name.compare("Origin", Qt::CaseInsensitive) != 0)
                    QVERIFY2(!value.contains(":" + port), (name + ": " + value).constData());
            }
        }
    }

    // The in-app browser's page at an address of this computer that is no service of
    // the program, in every spelling the engine takes: the view says in Italian that
    // the address is not allowed, and nothing reaches the other listener.
    void literalAddressesInTheBrowser_data()
    {
        QTest::addColumn<QString>("address"); // PORT stands for the listener's port
        QTest::addColumn<int>("family");
        const int v4 = int(QAbstractSocket::IPv4Protocol);
        const int v6 = int(QAbstractSocket::IPv6Protocol);
        QTest::newRow("127.0.0.1") << "http://127.0.0.1:PORT/" << v4;
        QTest::newRow("127.0.0.1, a path and a query") << "http://127.0.0.1:PORT/a/b?c=d#e" << v4;
        QTest::newRow("[::1]") << "http://[::1]:PORT/" << v6;
        QTest::newRow("[0:0:0:0:0:0:0:1]") << "http://[0:0:0:0:0:0:0:1]:PORT/" << v6;
        QTest::newRow("[::ffff:127.0.0.1]") << "http://[::ffff:127.0.0.1]:PORT/" << v4;
        QTest::newRow("decimal 2130706433") << "http://2130706433:PORT/" << v4;
        QTest::newRow("hexadecimal 0x7f000001") << "http://0x7f000001:PORT/" << v4;
        QTest::newRow("octal 0177.0.0.1") << "http://0177.0.0.1:PORT/" << v4;
        QTest::newRow("127.1") << "http://127.1:PORT/" << v4;
        QTest::newRow("0.0.0.0") << "http://0.0.0.0:PORT/" << v4;
        QTest::newRow("[::]") << "http://[::]:PORT/" << v6;
        QTest::newRow("localhost.") << "http://localhost.:PORT/" << v4;
        QTest::newRow("LOCALHOST") << "http://LOCALHOST:PORT/" << v4;
        QTest::newRow("full-width localhost")
            << "http://\uff4c\uff4f\uff43\uff41\uff4c\uff48\uff4f\uff53\uff54:PORT/" << v4;
        QTest::newRow("127.0.0.1 with a user") << "http://user:secret@127.0.0.1:PORT/" << v4;
        QTest::newRow("https at 127.0.0.1") << "https://127.0.0.1:PORT/" << v4;
        QTest::newRow("the computer's own name") << "http://HOSTNAME:PORT/" << v4;
        // A name that looks outside, which the resolver gives this computer's address
        // (a site's name pointed at 127.0.0.1): no gate of requests can tell, the relay does.
        QTest::newRow("a name the resolver gives 127.0.0.1") << "http://rebound.example:PORT/" << v4;
        QTest::newRow("a name the resolver gives ::1") << "http://rebound6.example:PORT/" << v6;
    }
    void literalAddressesInTheBrowser()
    {
        QFETCH(QString, address);
        QFETCH(int, family);
        pgr::test::OtherListener other;
        const QHostAddress on = family == int(QAbstractSocket::IPv6Protocol) ? QHostAddress(QHostAddress::LocalHostIPv6)
                                                                             : QHostAddress(QHostAddress::LocalHost);
        if (!other.listen(on, 0))
            QSKIP("no listener of that family here");
        pgr::test::OtherListener ipv6Twin;
        if (family == int(QAbstractSocket::IPv4Protocol))
            ipv6Twin.listen(QHostAddress::LocalHostIPv6, other.port());
        address.replace(QStringLiteral("PORT"), QString::number(other.port()));
        address.replace(QStringLiteral("HOSTNAME"), QHostInfo::localHostName());
        ConnectionGate::setResolver([](const QString& name) {
            if (name == QLatin1String("rebound.example"))
                return QList<QHostAddress>{QHostAddress::LocalHost};
            if (name == QLatin1String("rebound6.example"))
                return QList<QHostAddress>{QHostAddress::LocalHostIPv6};
            return QList<QHostAddress>();
        });
        QWebEngineProfile profile;
        pgr::web::guardProfile(&profile);
        WebView view;
        view.resize(600, 400);
        view.setPage(new WebPage(&profile, &view));
        view.load(QUrl(address));
        QTRY_COMPARE_WITH_TIMEOUT(view.title(), pgr::refusedAddressTitle(), kWait);
        const QString text = pgr::test::runScript(view.page(), QStringLiteral("document.body.innerText")).toString();
        QVERIFY2(text.contains(QStringLiteral("questo computer")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("secret")), qPrintable(text));
        QCOMPARE(other.connections, 0);
        QCOMPARE(ipv6Twin.connections, 0);
        // The message is painted where the page would be: its dark heading shows.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto painted = [&view] {
            const QImage grey = view.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
            for (int y = 0; y < grey.height(); y += 2) {
                for (int x = 0; x < grey.width(); x += 2) {
                    if (grey.constScanLine(y)[x] < 100)
                        return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(painted(), kWait);
        pgr::test::keepPicture(view.grab().toImage(), QStringLiteral("connectiongate_refused"));
    }
};

int main(int argc, char** argv)
{
    // Before any thread: the test's own network, if it can have one.
    PrivateNetwork::enter();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestConnectionGate test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_connectiongate.moc"
