// The relay's places and lookups shared among the pages that use it: a page that opens
// hundreds of WebRTC connections over TCP to TURN servers that never answer holds its
// share of the relay and no more, and a view of another profile loads every page
// meanwhile. The TURN servers and the sites are in a private network of the test's.
#include "tests/support/privatenetwork.h"
#include "tests/support/standinserver.h"
#include "tests/support/webpagecalls.h"
#include "web/connectiongate.h"
#include "web/loopbackgate.h"
#include "web/webpage.h"
#include "web/webview.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebEngineProfile>

using pgr::test::CannedAnswer;
using pgr::test::PrivateNetwork;
using pgr::web::ConnectionGate;

namespace {

constexpr int kWait = 30000;

// A page script that opens `count` WebRTC connections over TCP through the relay: each
// of `peers` peer connections has its own TURN servers, named by `pattern` (%1 the
// server's number) at `port`. "window.turn" says "started" once all are made.
QString turnFloodScript(const QString& pattern, quint16 port, int peers, int serversEach)
{
    return QStringLiteral(R"JS((function () {
window.turn = null;
window.peers = [];
var n = 0;
for (var p = 0; p < %3; ++p) {
  var urls = [];
  for (var s = 0; s < %4; ++s)
    urls.push('turn:' + '%1'.replace('%N', String(++n)) + ':%2?transport=tcp');
  try {
    var pc = new RTCPeerConnection({iceServers: [{urls: urls, username: 'u' + p, credential: 'c'}],
                                    iceTransportPolicy: 'relay'});
    pc.createDataChannel('d');
    pc.createOffer().then(function (o) { return this.setLocalDescription(o); }.bind(pc)).catch(function () {});
    window.peers.push(pc);
  } catch (e) {}
}
window.turn = 'started ' + window.peers.length;
})(); 0)JS")
        .arg(pattern)
        .arg(port)
        .arg(peers)
        .arg(serversEach);
}

} // namespace

class TestRelayShares : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(ConnectionGate::port() != 0);
        if (!PrivateNetwork::entered())
            QSKIP("no private network here (not root)");
    }
    void cleanup() { ConnectionGate::setResolver({}); }

    // A page opens 600 WebRTC connections over TCP to TURN servers that accept nothing
    // (one server by many names of its site, or a server of a site of its own for each),
    // within a few seconds; a view of another profile loads 16 pages of another site
    // meanwhile, each by a name of its own so that each needs a connection of its own.
    void aTurnFloodLeavesOtherViewsTheirPlaces_data()
    {
        QTest::addColumn<QString>("servers"); // %N: the server's number
        QTest::newRow("one site's TURN servers") << "t%N.turn.example";
        QTest::newRow("a site of its own for each TURN server") << "turn%N.example";
    }
    void aTurnFloodLeavesOtherViewsTheirPlaces()
    {
        QFETCH(QString, servers);
        // The TURN servers: a listener that accepts no connection, so that its queue fills
        // and the rest wait for an answer that never comes.
        std::unique_ptr<QTcpServer> silent(PrivateNetwork::listenRemote());
        QVERIFY(silent);
        silent->pauseAccepting();
        QTcpServer* listening = PrivateNetwork::listenRemote();
        QVERIFY(listening);
        pgr::test::StandInServer site(listening);
        site.answer("GET", QStringLiteral("/pagina"),
                    CannedAnswer::raw("<!DOCTYPE html><html><head><title>pagina</title></head><body>sito</body></html>",
                                      "text/html"));
        ConnectionGate::setResolver([](const QString& name) {
            if (name.endsWith(QLatin1String(".example")) || name.endsWith(QLatin1String(".site.test")))
                return QList<QHostAddress>{PrivateNetwork::remoteAddress()};
            return QList<QHostAddress>();
        });

        QWebEngineProfile hostileProfile(QStringLiteral("pgr-turn"));
        pgr::web::guardProfile(&hostileProfile);
        WebView hostile;
        hostile.setPage(new WebPage(&hostileProfile, &hostile));
        QSignalSpy hostileLoaded(&hostile, &QWebEngineView::loadFinished);
        hostile.load(site.url(QStringLiteral("/pagina")));
        QVERIFY(hostileLoaded.wait(kWait));
        QVERIFY(hostileLoaded.first().first().toBool());

        const int refusedBefore = ConnectionGate::refusals();
        const int openBefore = ConnectionGate::openConnections();
        pgr::test::runScript(hostile.page(), turnFloodScript(servers, silent->serverPort(), 100, 6));
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::runScript(hostile.page(), QStringLiteral("window.turn")).isNull(), kWait);
        QCOMPARE(pgr::test::runScript(hostile.page(), QStringLiteral("window.turn")).toString(),
                 QStringLiteral("started 100"));
        // Every connection of the page has come to the relay: it holds it, or it refused it.
        const auto reached = [&] {
            return ConnectionGate::openConnections() - openBefore + ConnectionGate::refusals() - refusedBefore;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(reached() >= 560, qPrintable(QString::number(reached())), kWait);

        QWebEngineProfile otherProfile(QStringLiteral("pgr-other"));
        pgr::web::guardProfile(&otherProfile);
        WebView other;
        other.setPage(new WebPage(&otherProfile, &other));
        int loadedPages = 0;
        for (int i = 1; i <= 16; ++i) {
            QSignalSpy loaded(&other, &QWebEngineView::loadFinished);
            QUrl url = site.url(QStringLiteral("/pagina"));
            url.setHost(QStringLiteral("p%1.site.test").arg(i));
            other.load(url);
            QVERIFY(loaded.wait(kWait));
            if (loaded.first().first().toBool() && other.title() == QLatin1String("pagina"))
                ++loadedPages;
        }
        QCOMPARE(loadedPages, 16);
    }
};

int main(int argc, char** argv)
{
    // Before any thread: the test's own network.
    PrivateNetwork::enter();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestRelayShares test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_relayshares.moc"
