// The web engine's switches in QTWEBENGINE_CHROMIUM_FLAGS that would choose its path:
// every spelling of them is taken into the relay (a proxy becomes its way out) or
// refused, and in each row, in a child process of its own (the engine reads the
// variable once a process), a hostile book's page that a remote site redirects to this
// computer, and the in-app browser's page sent there, reach nothing here.
#include "foundation/globals.h"
#include "foundation/refusedaddress.h"
#include "tests/support/otherlistener.h"
#include "tests/support/privatenetwork.h"
#include "tests/support/standinserver.h"
#include "tests/support/webpagecalls.h"
#include "tests/web/relaychild.h"
#include "web/connectiongate.h"
#include "web/loopbackgate.h"
#include "web/relayproxy.h"
#include "web/serverreach.h"
#include "web/webpage.h"
#include "web/webview.h"

#include <QApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>

using pgr::test::browseTo;
using pgr::test::CannedAnswer;
using pgr::test::check;
using pgr::test::PrivateNetwork;
using pgr::test::runChild;
using pgr::web::ConnectionGate;
using pgr::web::RelayProxy;

namespace {
constexpr int kWait = pgr::test::kRelayWait;
} // namespace

// The first test hands switch strings straight to siftEngineSwitches and compares what comes back,
// so it needs no web view. The second starts a child process for each row, and there switches() at
// the end of the file drives real pages, while the listeners in this parent process count what
// arrives. Splitting the work this way lets every row start the engine with its own flags.
class TestEngineSwitches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode moves the standard paths to separate test folders, so a run does not touch the
        // user's own settings and data.
        QStandardPaths::setTestModeEnabled(true);
        if (!PrivateNetwork::entered())
            qWarning() << "no private network (not root): the rows with views are skipped";
    }

    // The engine's switches in its variable: each spelling of a switch that chooses the
    // engine's path is taken into the relay (a proxy) or refused; others stay.
    void engineSwitches_data()
    {
        QTest::addColumn<QByteArray>("flags");
        // What is left for the engine, compared byte for byte; spaces left over by a removed
        // switch would fail the row.
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QString>("proxy"); // "kind host:port" of the way out for https, "" for none
        // A count of entries, not a yes or no. A proxy that is taken over is not a refusal, so
        // those rows hold 0 here.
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
        // Names match whatever their case, and each switch counts by itself: two in the variable,
        // two refused.
        QTest::newRow("upper case") << QByteArray("--NO-PROXY-SERVER --Proxy-Pac-Url=x") << QByteArray() << "" << 2;
        QTest::newRow("host rules") << QByteArray("--host-resolver-rules=MAP*127.0.0.1 --host-rules=MAP*x")
                                    << QByteArray() << "" << 2;
        QTest::newRow("QUIC") << QByteArray("--enable-quic --origin-to-force-quic-on=x:443") << QByteArray() << "" << 2;
        // Chromium stops reading switches at a bare "--" and takes what follows as plain
        // arguments. Left in place, it would turn any switches added after it into words without
        // effect.
        QTest::newRow("a bare -- before the relay's")
            << QByteArray("--disable-gpu --") << QByteArray("--disable-gpu") << "" << 1;
        // A tab parts two words just as a space does; read as one word, the second switch would
        // pass along with the first.
        QTest::newRow("tabs") << QByteArray("--disable-gpu\t--no-proxy-server") << QByteArray("--disable-gpu") << ""
                              << 1;
        QTest::newRow("--proxy-server") << QByteArray("--proxy-server=http://proxy.scuola.example:3128") << QByteArray()
                                        << "http proxy.scuola.example:3128" << 0;
        QTest::newRow("--proxy-server without a scheme")
            << QByteArray("--proxy-server=10.0.0.1:8080") << QByteArray() << "http 10.0.0.1:8080" << 0;
        QTest::newRow("--proxy-server twice: the last one")
            << QByteArray("--proxy-server=a.example:1 --proxy-server=b.example:2") << QByteArray() << "http b.example:2"
            << 0;
        // The list names a proxy for each scheme and the https entry is the one used: a.example:1
        // is dropped without being counted as refused, and b.example:2 becomes the way out.
        QTest::newRow("--proxy-server by scheme") << QByteArray("--proxy-server=http=a.example:1;https=b.example:2")
                                                  << QByteArray() << "http b.example:2" << 0;
        QTest::newRow("--proxy-server, SOCKS5")
            << QByteArray("--proxy-server=socks5://s.example:1080") << QByteArray() << "socks5 s.example:1080" << 0;
        // An explicit direct way is still a proxy value, with an empty host and port 0, hence
        // "direct :0". It differs from "", which means that no value was set at all.
        QTest::newRow("--proxy-server, direct")
            << QByteArray("--proxy-server=direct://") << QByteArray() << "direct :0" << 0;
        QTest::newRow("--proxy-server, SOCKS4")
            << QByteArray("--proxy-server=socks4://s.example:1080") << QByteArray() << "" << 1;
        // The whole list is refused; its first entry is not picked out as the way out.
        QTest::newRow("--proxy-server, a list of fallbacks")
            << QByteArray("--proxy-server=a.example:1;b.example:2") << QByteArray() << "" << 1;
        // The engine takes the word after it for an argument of its own, which chooses nothing.
        QTest::newRow("--proxy-server and a space")
            << QByteArray("--proxy-server http://a.example:1") << QByteArray("http://a.example:1") << "" << 1;
        // With one dash the switch is refused, whereas the same switch with two dashes is taken
        // over as the way out.
        QTest::newRow("-proxy-server, one dash")
            << QByteArray("-proxy-server=http://a.example:1") << QByteArray() << "" << 1;
        // Switches that the relay itself set in a parent process are dropped silently: four go in,
        // none is kept, none is refused and no way out is set. The row with --proxy-bypass-list=*
        // counts 1, so here the refusal depends on the value and not just on the name.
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
        // The row's text doubles as the expectation: an empty one demands that no way out was set,
        // which also keeps the block below from being skipped unnoticed.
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

    // The engine's switches that would take it past the relay, in its variable: a book's
    // page that a remote site redirects to this computer, and the in-app browser's page
    // sent there, reach nothing here in each row.
    void switchesThatGoRoundTheRelay_data()
    {
        QTest::addColumn<QString>("flags");
        // A proxy script that answers DIRECT for every address. It contains spaces, which would
        // split the switch into several words, so it travels as base64 in a data: address and
        // needs no server either.
        const QByteArray direct = "function FindProxyForURL(url, host) { return 'DIRECT'; }";
        QTest::newRow("--proxy-pac-url") << QStringLiteral("--proxy-pac-url=data:application/x-ns-proxy-autoconfig;"
                                                           "base64,") +
                                                QString::fromLatin1(direct.toBase64());
        QTest::newRow("--proxy-auto-detect") << "--proxy-auto-detect";
        QTest::newRow("--no-proxy-server") << "--no-proxy-server";
        QTest::newRow("-no-proxy-server") << "-no-proxy-server";
        QTest::newRow("--proxy-server=direct://") << "--proxy-server=direct://";
        QTest::newRow("--proxy-bypass-list") << "--proxy-bypass-list=*";
        // An ordinary switch that has no say in the path: the outcome must be the same when
        // nothing had to be refused.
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
        // The page names its own target in "to". With code=307 the browser must repeat the method
        // and body at the new address, so a POST stays a POST after the redirect.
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
        // Guards against an empty success: zero connections below mean something only if the pages
        // really asked the remote site. The book's script sends seven requests through /r (three
        // for each of two addresses, plus the POST) and the browser's page one more, so four is a
        // loose lower bound.
        QVERIFY(site.count(QStringLiteral("/r")) >= 4);
        QCOMPARE(here.connections, 0);
        QCOMPARE(here6.connections, 0);
    }
};

namespace {

// Runs in the child process and takes its input from the environment that the test set. It checks
// the pages' side; the connections are counted in the parent.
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
        // The temporary path may run through a symbolic link. The resolved form is used both for
        // what the page may reach and for the address it loads, so the two agree.
        const QString book = QFileInfo(folder.path()).canonicalFilePath();
        WebView view;
        // Set before the load, so that the page's first request already falls under it.
        pgr::web::reachServer(view.page(), {book});
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.load(Globals::resolveInternalUrl(book + QStringLiteral("/pagina.html")));
        check(loaded.wait(kWait) && loaded.first().first().toBool(), QStringLiteral("the book's page loads"));
        pgr::test::runScript(view.page(), script);
        // window.sent stays null until every job has ended. The 60 seconds leave ample room for
        // the script's own 15 second timers.
        check(QTest::qWaitFor(
                  [&] { return !pgr::test::runScript(view.page(), QStringLiteral("window.sent")).isNull(); }, 60000),
              QStringLiteral("the book's page's requests end"));
    }
    // The in-app browser's half uses a profile of its own, guarded before any page opens in it.
    // The address looks remote and turns to this computer only through the redirect, and the title
    // handed over is that of the refusal page.
    QWebEngineProfile profile;
    pgr::web::guardProfile(&profile);
    browseTo(profile, through(here, false), pgr::refusedAddressTitle());
}

} // namespace

int main(int argc, char** argv)
{
    // The key must equal the name given to runChild above, since that is how the child finds the
    // function to run.
    return pgr::test::relayTestMain<TestEngineSwitches>(argc, argv, {{"switches", switches}});
}

#include "tst_engineswitches.moc"
