// The relay's places and lookups shared among the pages that use it: a page that opens
// hundreds of WebRTC connections over TCP to TURN servers that never answer holds its
// share of the relay and no more, and a page that asks for new names of a name server
// that never answers holds a few of the relay's own lookup threads and none of the
// program's: a view of another profile loads every page meanwhile, and the program's own
// lookups are answered. The TURN servers and the sites are in a private network of the
// test's, the name server and the hosts file the system's resolver reads are its own.
#include "tests/support/privatenetwork.h"
#include "tests/support/standinserver.h"
#include "tests/support/webpagecalls.h"
#include "web/connectiongate.h"
#include "web/loopbackgate.h"
#include "web/webpage.h"
#include "web/webview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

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

// The hosts file and the name server the system's resolver reads in this process: a
// mount namespace of the test's own, where /etc/hosts and /etc/resolv.conf are its
// files. The name server is 127.0.0.1 of the private network, where the test keeps a
// socket that never answers; a name it is asked takes the resolver 30 s. Made as root
// before any thread; false when it cannot be.
bool usePrivateResolver()
{
    QByteArray hosts = "127.0.0.1 localhost\n10.77.0.2 site.test";
    for (int i = 1; i <= 8; ++i)
        hosts += " p" + QByteArray::number(i) + ".site.test";
    hosts += "\n10.77.0.2 program-1.test program-2.test program-3.test\n";
    const QByteArray resolver = "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n";
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const QByteArray folder = QDir::tempPath().toLocal8Bit();
    for (const auto& [target, text] : {std::pair{"/etc/hosts", hosts}, std::pair{"/etc/resolv.conf", resolver}}) {
        QByteArray path = folder + "/pgr-resolver-XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd < 0)
            return false;
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
        ::close(fd);
        // Kept while the test runs (in its temporary folder): the engine watches these
        // files, and one that is gone would be a change of its network.
        if (!written || ::mount(path.constData(), target, nullptr, MS_BIND, nullptr) != 0)
            return false;
    }
    return true;
}

bool privateResolver = false;

// The name a DNS question asks for, in lower case ("" when it is not one).
QString questionName(const QByteArray& message)
{
    QStringList labels;
    qsizetype at = 12;
    while (at < message.size()) {
        const int length = quint8(message.at(at));
        if (length == 0)
            return labels.join(QLatin1Char('.')).toLower();
        if (length > 63 || at + 1 + length > message.size())
            return {};
        labels << QString::fromLatin1(message.mid(at + 1, length));
        at += 1 + length;
    }
    return {};
}

// The answer that `question` asks for a name nobody has (NXDOMAIN), the question in it.
QByteArray notFoundAnswer(const QByteArray& question)
{
    QByteArray answer = question;
    answer[2] = char(quint8(answer.at(2)) | 0x80);          // an answer
    answer[3] = char((quint8(answer.at(3)) & 0x70) | 0x83); // recursion available, no such name
    return answer;
}

// Loads `count` pages of `site` in `view`, each by a name of its own (p1.site.test, ...),
// so that each needs a connection and a lookup of its own; the loads that failed, with
// the engine's word on why.
QStringList loadEach(WebView& view, const pgr::test::StandInServer& site, int count)
{
    QStringList failed;
    QString error;
    const QMetaObject::Connection watching =
        QObject::connect(view.page(), &QWebEnginePage::loadingChanged, [&error](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                error = info.errorString();
        });
    for (int i = 1; i <= count; ++i) {
        error.clear();
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        QUrl url = site.url(QStringLiteral("/pagina"));
        url.setHost(QStringLiteral("p%1.site.test").arg(i));
        view.load(url);
        if (!loaded.wait(kWait))
            failed << url.host() + QStringLiteral(": not loaded in time");
        else if (!loaded.first().first().toBool())
            failed << url.host() + QStringLiteral(": ") + error;
        else if (!QTest::qWaitFor([&view] { return view.title() == QLatin1String("pagina"); }, kWait))
            failed << url.host() + QStringLiteral(": shows ") + view.title();
    }
    QObject::disconnect(watching);
    return failed;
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
        const QStringList failed = loadEach(other, site, 16);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QStringLiteral("; "))));
    }

    // A page asks for a hundred new names a second (web sockets and fetches, each to a
    // name of its own) of a name server that never answers: the program's own lookups of
    // names of the hosts file are answered long before the name server's time is up (a
    // lookup of Qt's waits for one of Qt's threads, which the relay left alone), and a
    // view of another profile loads its pages by names of the hosts file meanwhile.
    void namesThatNeverResolveStallNothingElse()
    {
        if (!privateResolver)
            QSKIP("no resolver of the test's own here (not root)");
        // The hostile page's own name server: it never answers for the names of its site
        // (slow.example), and says at once that it knows no other, as a name server does
        // of a name nobody has: the names the engine may still ask for the test before
        // (its TURN servers, each a site of its own) hold none of the relay's threads.
        QUdpSocket silentNameServer;
        QVERIFY(silentNameServer.bind(QHostAddress::LocalHost, 53));
        int questions = 0;
        connect(&silentNameServer, &QUdpSocket::readyRead, this, [&] {
            while (silentNameServer.hasPendingDatagrams()) {
                const QNetworkDatagram question = silentNameServer.receiveDatagram();
                const QByteArray asked = question.data();
                if (questionName(asked).endsWith(QLatin1String(".slow.example"))) {
                    ++questions;
                    continue;
                }
                if (asked.size() > 12)
                    silentNameServer.writeDatagram(question.makeReply(notFoundAnswer(asked)));
            }
        });
        QTcpServer* listening = PrivateNetwork::listenRemote();
        QVERIFY(listening);
        pgr::test::StandInServer site(listening);
        site.answer("GET", QStringLiteral("/pagina"),
                    CannedAnswer::raw("<!DOCTYPE html><html><head><title>pagina</title></head><body>sito</body></html>",
                                      "text/html"));

        QWebEngineProfile hostileProfile(QStringLiteral("pgr-names"));
        pgr::web::guardProfile(&hostileProfile);
        WebView hostile;
        hostile.setPage(new WebPage(&hostileProfile, &hostile));
        QSignalSpy hostileLoaded(&hostile, &QWebEngineView::loadFinished);
        hostile.load(site.url(QStringLiteral("/pagina")));
        QVERIFY(hostileLoaded.wait(kWait));
        QVERIFY(hostileLoaded.first().first().toBool());
        pgr::test::runScript(hostile.page(), QStringLiteral(R"JS((function () {
var n = 0;
window.asked = 0;
// A view that is not shown has its timers slowed down: each turn asks a batch.
function ask() {
  for (var b = 0; b < 50; ++b) {
    window.asked = n += 1;
    try { new WebSocket('ws://w' + n + '.slow.example:%1/'); } catch (e) {}
    fetch('http://f' + n + '.slow.example:%1/', {mode: 'no-cors'}).catch(function () {});
  }
}
ask();
window.asking = setInterval(ask, 500);
})(); 0)JS")
                                                 .arg(site.port()));
        // The page has asked for more names than Qt has threads for lookups, and the name
        // server has been asked.
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::runScript(hostile.page(), QStringLiteral("window.asked")).toInt() >= 100 &&
                                     questions >= 8,
                                 kWait);

        for (const char* name : {"program-1.test", "program-2.test", "program-3.test"}) {
            QElapsedTimer took;
            took.start();
            QList<QHostAddress> answered;
            bool done = false;
            QHostInfo::lookupHost(QString::fromLatin1(name), this, [&](const QHostInfo& info) {
                answered = info.addresses();
                done = true;
            });
            // Far less than the name server's 30 s, which a lookup waiting for a thread
            // that waits for it would take.
            QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
            QCOMPARE(answered, QList<QHostAddress>{PrivateNetwork::remoteAddress()});
            qInfo("the program's lookup of %s took %lld ms", name, took.elapsed());
        }

        QWebEngineProfile otherProfile(QStringLiteral("pgr-other-names"));
        pgr::web::guardProfile(&otherProfile);
        WebView other;
        other.setPage(new WebPage(&otherProfile, &other));
        const QStringList failed = loadEach(other, site, 8);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QStringLiteral("; "))));
        pgr::test::runScript(hostile.page(), QStringLiteral("clearInterval(window.asking); 0"));
    }
};

int main(int argc, char** argv)
{
    // Before any thread: the test's own network.
    if (PrivateNetwork::enter())
        privateResolver = usePrivateResolver();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestRelayShares test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_relayshares.moc"
