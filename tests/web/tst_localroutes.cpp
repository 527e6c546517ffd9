// "This computer" as the kernel delivers it: in a private network of the test's, an
// interface that was set down keeps its address's local route, and the kernel delivers
// a connection to that address to another account's listener on 0.0.0.0. The loopback
// gate and the relay refuse the address in every spelling (the forms the resolver
// takes, mapped into IPv6, a name of the hosts file, a name the resolver gives it), and
// nothing of a book's page or a remote page arrives there.
#include "foundation/globals.h"
#include "tests/support/otherprocess.h"
#include "tests/support/privatenetwork.h"
#include "tests/support/socksclient.h"
#include "tests/support/standinserver.h"
#include "tests/support/webpagecalls.h"
#include "web/connectiongate.h"
#include "web/loopbackgate.h"
#include "web/serverreach.h"
#include "web/webpage.h"
#include "web/webview.h"

#include <QApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using pgr::test::CannedAnswer;
using pgr::test::OtherProcess;
using pgr::test::PrivateNetwork;
using pgr::web::ConnectionGate;

namespace {

constexpr int kWait = 30000;

// The address of the interface that is down, and its spellings for a host.
const char* const kDownAddress = "10.99.0.1";
const QStringList kSpellings{QStringLiteral("10.99.0.1"),
                             QStringLiteral("174260225"),
                             QStringLiteral("0x0a630001"),
                             QStringLiteral("0xa.0x63.0.0x1"),
                             QStringLiteral("012.0143.0.01"),
                             QStringLiteral("10.99.1"),
                             QStringLiteral("10.6488065"),
                             QStringLiteral("10.99.0.1."),
                             QStringLiteral("[::ffff:10.99.0.1]"),
                             QStringLiteral("[::ffff:a63:1]"),
                             QStringLiteral("[0:0:0:0:0:ffff:10.99.0.1]")};
// A name the hosts file gives the address, and one the resolver gives it.
const QString kHostsName = QStringLiteral("down.example");
const QString kResolverName = QStringLiteral("elsewhere.example");

// Another account's listener on 0.0.0.0 (the child of OtherProcess): reports
// "listening <port>", then "arrived <address>" for each connection that reached it at
// another address than 127.0.0.1, and "marker" for one at 127.0.0.1, which the test
// makes itself once the page is done: what came before it came from the page.
void listenOnEveryAddress(int report, const void*)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in any = {};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t size = sizeof any;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || ::listen(fd, 512) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&any), &size) != 0) {
        OtherProcess::report(report, "failed");
        return;
    }
    OtherProcess::report(report, "listening", ntohs(any.sin_port));
    for (;;) {
        const int client = ::accept(fd, nullptr, nullptr);
        if (client < 0)
            continue;
        sockaddr_in local = {};
        socklen_t localSize = sizeof local;
        ::getsockname(client, reinterpret_cast<sockaddr*>(&local), &localSize);
        if (local.sin_addr.s_addr == htonl(INADDR_LOOPBACK))
            OtherProcess::report(report, "marker");
        else
            OtherProcess::report(report, "arrived", ntohl(local.sin_addr.s_addr));
        ::close(client);
    }
}

// The listener of another account, started; its port (0 when it did not start).
quint16 startOtherListener(OtherProcess& other)
{
    if (!other.start(&listenOnEveryAddress, nullptr))
        return 0;
    const QByteArray line = other.nextReport(kWait);
    return line.startsWith("listening ") ? quint16(line.mid(10).toUInt()) : 0;
}

// Whether nothing but the test's own marker arrived at the other listener at `port`
// since the last check: a connection of the test's at 127.0.0.1 comes after all the
// page's. What arrived is in `arrived`.
bool nothingArrived(OtherProcess& other, quint16 port, QByteArrayList* arrived)
{
    QTcpSocket marker;
    marker.connectToHost(QHostAddress::LocalHost, port);
    if (!marker.waitForConnected(kWait))
        return false;
    for (;;) {
        const QByteArray line = other.nextReport(kWait);
        if (line == "marker")
            return arrived->isEmpty();
        if (line.isEmpty())
            return false;
        arrived->append(line);
    }
}

} // namespace

class TestLocalRoutes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(ConnectionGate::port() != 0);
        if (!PrivateNetwork::entered() || ::geteuid() != 0)
            QSKIP("no private network with an interface set down here (not root)");
        // The fault the gates must know of: the kernel delivers the address of the
        // interface that is down to another account's listener on 0.0.0.0.
        OtherProcess other;
        const quint16 port = startOtherListener(other);
        QVERIFY(port != 0);
        QTcpSocket direct;
        direct.connectToHost(QHostAddress(QString::fromLatin1(kDownAddress)), port);
        QVERIFY(direct.waitForConnected(kWait));
        QCOMPARE(other.nextReport(kWait), QByteArray("arrived ") + QByteArray::number(0x0a630001));
    }
    void init()
    {
        pgr::web::setHostsLookup([](const QString& name) {
            return name == kHostsName ? QList<QHostAddress>{QHostAddress(QString::fromLatin1(kDownAddress))}
                                      : QList<QHostAddress>();
        });
        ConnectionGate::setResolver([](const QString& name) {
            if (name == kResolverName)
                return QList<QHostAddress>{QHostAddress(QString::fromLatin1(kDownAddress))};
            if (name == QLatin1String("mapped.example"))
                return QList<QHostAddress>{QHostAddress(QStringLiteral("::ffff:10.99.0.1"))};
            return QList<QHostAddress>();
        });
    }
    void cleanup()
    {
        ConnectionGate::setResolver({});
        pgr::web::setHostsLookup({});
    }

    // The gate of requests refuses the address in every spelling a page may write; the
    // remote site beside it passes.
    void theUrlGateRefusesIt_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("allowed");
        for (const QString& spelling : kSpellings)
            QTest::newRow(qPrintable(spelling)) << spelling << false;
        QTest::newRow("a name the hosts file gives it") << kHostsName << false;
        QTest::newRow("the same name in capitals, absolute") << QStringLiteral("DOWN.EXAMPLE.") << false;
        QTest::newRow("the remote site beside it") << QStringLiteral("10.77.0.2") << true;
    }
    void theUrlGateRefusesIt()
    {
        QFETCH(QString, host);
        QFETCH(bool, allowed);
        Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), 4000);
        for (const char* scheme : {"http", "https", "ws"}) {
            const QUrl url(QStringLiteral("%1://%2:8080/a").arg(QLatin1String(scheme), host));
            QVERIFY2(url.isValid(), qPrintable(url.toString()));
            QString why;
            QVERIFY2(pgr::web::LoopbackGate::allows(url, &why) == allowed, qPrintable(url.toString()));
            QCOMPARE(why.isEmpty(), allowed);
        }
    }

    // The relay refuses a connection there however it is asked: by its text in each
    // spelling, by address in either form, by a name of the hosts file or one the
    // resolver gives it; nothing arrives at the other account's listener.
    void theRelayRefusesIt_data()
    {
        QTest::addColumn<QByteArray>("request"); // PORT stands for the listener's port
        for (const QString& spelling : kSpellings)
            QTest::newRow(qPrintable(QStringLiteral("by its text ") + spelling)) << ("NAME " + spelling.toLatin1());
        QTest::newRow("by address") << QByteArray("V4 10.99.0.1");
        QTest::newRow("by address, mapped into IPv6") << QByteArray("V6 ::ffff:10.99.0.1");
        QTest::newRow("a name the hosts file gives it") << ("NAME " + kHostsName.toLatin1());
        QTest::newRow("a name the resolver gives it") << ("NAME " + kResolverName.toLatin1());
        QTest::newRow("a name the resolver gives it mapped into IPv6") << QByteArray("NAME mapped.example");
    }
    void theRelayRefusesIt()
    {
        QFETCH(QByteArray, request);
        OtherProcess other;
        const quint16 port = startOtherListener(other);
        QVERIFY(port != 0);
        const QList<QByteArray> words = request.split(' ');
        QString why;
        QByteArray bytes = pgr::test::kSocksGreeting;
        if (words.first() == "NAME") {
            bytes += pgr::test::socksRequestByName(words.at(1), port);
        } else {
            const QHostAddress address(QString::fromLatin1(words.at(1)));
            QVERIFY(!ConnectionGate::allowsDestination(address, port, &why));
            bytes += pgr::test::socksRequestByAddress(address, port);
        }
        const pgr::test::RelayAnswer got = pgr::test::askRelay(bytes, 4, true);
        QVERIFY2(got.bytes.startsWith(pgr::test::kSocksRefused), got.bytes.toHex().constData());
        QVERIFY(got.closed);
        QByteArrayList arrived;
        QVERIFY2(nothingArrived(other, port, &arrived), arrived.join(", ").constData());
    }

    // A book's page and a remote page fetch and show pictures from the address in every
    // spelling and by both names: nothing arrives, while the same requests to the remote
    // site arrive there.
    void pagesReachNothingThere_data()
    {
        QTest::addColumn<bool>("fromBook");
        QTest::newRow("a book's page") << true;
        QTest::newRow("a remote page in the in-app browser") << false;
    }
    void pagesReachNothingThere()
    {
        QFETCH(bool, fromBook);
        OtherProcess other;
        const quint16 port = startOtherListener(other);
        QVERIFY(port != 0);
        QTcpServer* listening = PrivateNetwork::listenRemote();
        QVERIFY(listening);
        pgr::test::StandInServer site(listening);
        site.answer("GET", QStringLiteral("/pagina"),
                    CannedAnswer::raw("<!DOCTYPE html><html><body><h1>remoto</h1></body></html>", "text/html"));
        site.answer("GET", QStringLiteral("/ok"),
                    CannedAnswer::raw("ok", "text/plain").withHeader("Access-Control-Allow-Origin", "*"));
        pgr::test::StandInServer server;
        server.answer("GET", QStringLiteral("/**"),
                      CannedAnswer::raw("<!DOCTYPE html><html><body><h1>libro</h1></body></html>", "text/html")
                          .withHeader("Referrer-Policy", "no-referrer"));
        QTemporaryDir folder;

        QWebEngineProfile profile;
        pgr::web::guardProfile(&profile);
        WebView view;
        view.resize(400, 300);
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        if (fromBook) {
            const QString book = QFileInfo(folder.path()).canonicalFilePath();
            Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), server.port());
            pgr::web::reachServer(view.page(), {book});
            view.load(Globals::resolveInternalUrl(book + QStringLiteral("/pagina.html")));
        } else {
            view.setPage(new WebPage(&profile, &view));
            view.load(site.url(QStringLiteral("/pagina")));
        }
        QVERIFY(loaded.wait(kWait));
        QVERIFY(loaded.last().first().toBool());

        QStringList urls;
        for (const QString& host :
             kSpellings + QStringList{kHostsName, kResolverName, QStringLiteral("mapped.example")})
            urls << QStringLiteral("http://%1:%2/arrived").arg(host).arg(port);
        const QString ok = site.url(QStringLiteral("/ok")).toString();
        pgr::test::runScript(view.page(),
                             QStringLiteral(R"JS((function () {
window.sent = null;
var jobs = [];
[%1].forEach(function (url) {
  jobs.push(fetch(url, {mode: 'no-cors'}).then(function () { return 'reached'; }, function () { return 'refused'; }));
  jobs.push(new Promise(function (y) {
    var i = new Image(); i.onload = function () { y('shown'); }; i.onerror = function () { y('refused'); }; i.src = url + '.png';
  }));
});
jobs.push(fetch('%2').then(function (r) { return r.text(); }, function () { return 'refused'; }));
Promise.all(jobs).then(function (r) { window.sent = r.join(','); });
})(); 0)JS")
                                 .arg(QLatin1Char('\'') + urls.join(QStringLiteral("','")) + QLatin1Char('\''), ok));
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::runScript(view.page(), QStringLiteral("window.sent")).isNull(), 60000);
        const QStringList outcomes =
            pgr::test::runScript(view.page(), QStringLiteral("window.sent")).toString().split(QLatin1Char(','));
        // The remote site answered: the page did make its requests.
        QCOMPARE(outcomes.size(), 2 * urls.size() + 1);
        QCOMPARE(outcomes.last(), QStringLiteral("ok"));
        QByteArrayList arrived;
        QVERIFY2(nothingArrived(other, port, &arrived), arrived.join(", ").constData());
    }
};

int main(int argc, char** argv)
{
    // Before any thread: the test's own network, with an interface that is down.
    if (PrivateNetwork::enter() && !PrivateNetwork::addInterfaceSetDown("10.99.0.1/24"))
        return 5;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestLocalRoutes test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_localroutes.moc"
