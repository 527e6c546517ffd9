/*
 * Checks how the client decides whether it is online and what follows from a change. A network
 * change sends one ping at once; if it fails, a timer repeats it until the site answers or the
 * rechecks run out. Coming back online may start a sync through the SyncBridge handlers, which
 * these tests replace with counters. The last two tests cover what a change of state does to a
 * running resource download.
 */
#include "account/syncbridge.h"
#include "apifixture.h"
#include "foundation/globals.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using pgr::test::CannedAnswer;
using pgr::test::RecordedRequest;

class TestOnline : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<pgr::test::ApiStandIns> m_servers;
    std::unique_ptr<ApiV5Manager> m_api;
    int m_refreshes = 0;
    QList<bool> m_refreshArguments;
    // Counts the pings answered since the last pingUpFrom call, so each script of answers starts
    // again from ping 0.
    int m_pingsAnswered = 0;

    // The ping fails until `upFrom` pings have been answered (0: never fails,
    // -1: always fails).
    void pingUpFrom(int upFrom);
    int pings() const { return m_servers->main.count(QStringLiteral("/ping")); }
    // Finds the recheck timer among the client's direct child timers. An active timer of any other
    // purpose, added as a direct child, would be taken for a running recheck.
    bool recheckRunning() const
    {
        const QList<QTimer*> timers = m_api->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        return std::any_of(timers.cbegin(), timers.cend(), [](QTimer* t) { return t->isActive(); });
    }

private slots:
    void init();
    void cleanup();

    void startsOnline();
    void pingDecides_data();
    void pingDecides();
    void hangingPingEndsOffline();
    void changeWhileOnline();
    void siteDownForGood();
    void backOnlineOnTheThirdTick();
    void discEditionStartsNoSync();
    void syncWithErrorsRearms();
    void goingOfflineCutsResourceDownloads();
    void goingOnlineDoesNot();
};

void TestOnline::init()
{
    m_user = std::make_unique<pgr::test::TempUser>();
    m_servers = std::make_unique<pgr::test::ApiStandIns>();
    m_api = m_servers->client(QStringLiteral("T"));
    // A short interval lets the full run of rechecks finish within the waiting time of
    // siteDownForGood.
    m_api->setRecheckInterval(10);
    m_refreshes = 0;
    m_refreshArguments.clear();
    m_pingsAnswered = 0;
    // The first handler counts sync starts and records their argument; the others do nothing here.
    // The bridge is a shared instance that outlives each test, and the lambda holds this fixture,
    // so cleanup must replace the handlers.
    SyncBridge::instance()->setHandlers({[this](bool overlay) {
                                             ++m_refreshes;
                                             m_refreshArguments.append(overlay);
                                         },
                                         [] {},
                                         {}});
    Globals::dvdMode = false;
}

void TestOnline::cleanup()
{
    SyncBridge::instance()->setHandlers({});
    // Resetting the global here as well keeps disc mode from leaking out of a test that stopped
    // early at a failed check.
    Globals::dvdMode = false;
    m_api.reset();
    m_servers.reset();
    m_user.reset();
}

void TestOnline::pingUpFrom(int upFrom)
{
    m_pingsAnswered = 0;
    m_servers->main.route("GET", QStringLiteral("/ping"), [this, upFrom](const RecordedRequest&) {
        const int index = m_pingsAnswered++;
        // Indexes start at 0, so upFrom 3 fails pings 0, 1 and 2 and answers the fourth. The test
        // for a negative value is needed because each index is greater than -1, which would
        // otherwise mean always up.
        const bool up = upFrom >= 0 && index >= upFrom;
        return up ? CannedAnswer::raw("pong", "text/plain") : CannedAnswer::empty(503);
    });
}

void TestOnline::startsOnline()
{
    QVERIFY(m_api->online());
    QVERIFY(m_api->property("online").toBool());
    QCOMPARE(pings(), 0);
}

void TestOnline::pingDecides_data()
{
    QTest::addColumn<bool>("siteUp");
    QTest::newRow("site answers") << true;
    QTest::newRow("site fails") << false;
}

// The state is read right after the call, so checkOnlineStatus must wait for the ping's outcome
// before it returns. The client starts online, hence a signal only when the ping fails.
void TestOnline::pingDecides()
{
    QFETCH(bool, siteUp);
    pingUpFrom(siteUp ? 0 : -1);
    QSignalSpy changed(m_api.get(), &ApiClient::onlineChanged);
    m_api->checkOnlineStatus();
    QCOMPARE(m_api->online(), siteUp);
    QCOMPARE(changed.count(), siteUp ? 0 : 1);
    QCOMPARE(pings(), 1);
    // The ping is a plain request: no API headers.
    const RecordedRequest ping = m_servers->main.last(QStringLiteral("/ping"));
    QVERIFY(!ping.hasHeader("Authorization"));
    QVERIFY(ping.header("Content-Type").isEmpty());
}

void TestOnline::hangingPingEndsOffline()
{
    m_servers->main.answer("GET", QStringLiteral("/ping"), CannedAnswer::silence());
    // The server never answers, so only this timeout can end the check. The limit of 4000 ms below
    // leaves slow machines ample room above the 300.
    m_api->setPingTimeout(300);
    QElapsedTimer clock;
    clock.start();
    m_api->checkOnlineStatus();
    QVERIFY(!m_api->online());
    QVERIFY(clock.elapsed() < 4000);
    QVERIFY(ApiV5Manager::defaultPingTimeout <= 5000); // a few seconds in the program
}

// A successful first ping leaves the client online: no recheck timer, no further pings during the
// wait, and no sync, because it was never offline.
void TestOnline::changeWhileOnline()
{
    pingUpFrom(0);
    m_api->notifyNetworkChanged();
    QVERIFY(m_api->online());
    QCOMPARE(pings(), 1);
    QVERIFY(!recheckRunning());
    QTest::qWait(50);
    QCOMPARE(pings(), 1);
    QCOMPARE(m_refreshes, 0);
}

void TestOnline::siteDownForGood()
{
    pingUpFrom(-1);
    // Must be announced before the loop runs out. Qt Test also fails the test if the message never
    // appears, so this checks the log line too.
    QTest::ignoreMessage(QtInfoMsg, "notifyNetworkChanged => exit from loop: time passed away... TIMEOUT!!");
    m_api->notifyNetworkChanged(QNetworkInformation::Reachability::Disconnected);
    QCOMPARE(pings(), 1);
    QVERIFY(recheckRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!recheckRunning(), 10000);
    QCOMPARE(pings(), 1 + ApiV5Manager::maximumRechecks);
    // One ping for the change plus 23 rechecks; the literal pins the value of maximumRechecks.
    QCOMPARE(pings(), 24);
    QVERIFY(!m_api->online());
    QCOMPARE(m_refreshes, 0);
}

void TestOnline::backOnlineOnTheThirdTick()
{
    pingUpFrom(3); // the change's ping and two ticks fail, the third tick succeeds
    m_api->notifyNetworkChanged();
    QVERIFY(!m_api->online());
    QTRY_VERIFY(!recheckRunning());
    QVERIFY(m_api->online());
    // Ping 0 belongs to the change, pings 1 and 2 are the failed ticks and ping 3 succeeds, which
    // makes four.
    QCOMPARE(pings(), 4);
    QCOMPARE(m_refreshes, 1);
    QCOMPARE(m_refreshArguments, QList<bool>{false});

    // Offline and back again: the first return of the run already synced.
    pingUpFrom(1);
    // The change's ping fails and the first tick succeeds, so the client really goes offline and
    // returns, yet the sync count stays at 1.
    m_api->notifyNetworkChanged();
    QTRY_VERIFY(!recheckRunning());
    QVERIFY(m_api->online());
    QCOMPARE(m_refreshes, 1);
}

// Same offline and online path as the tests around it, but with disc mode set the return starts no
// sync.
void TestOnline::discEditionStartsNoSync()
{
    Globals::dvdMode = true;
    pingUpFrom(1);
    m_api->notifyNetworkChanged();
    QTRY_VERIFY(!recheckRunning());
    QVERIFY(m_api->online());
    QCOMPARE(m_refreshes, 0);
}

void TestOnline::syncWithErrorsRearms()
{
    pingUpFrom(1);
    m_api->notifyNetworkChanged();
    QTRY_VERIFY(!recheckRunning());
    QCOMPARE(m_refreshes, 1);

    // A sync that ended with errors lifts the once-per-run limit, so the next return online syncs
    // again and the count reaches 2.
    SyncBridge::instance()->notifySyncFinishedWithErrors();
    pingUpFrom(1);
    m_api->notifyNetworkChanged();
    QTRY_VERIFY(!recheckRunning());
    QCOMPARE(m_refreshes, 2);
}

void TestOnline::goingOfflineCutsResourceDownloads()
{
    m_servers->main.answer("GET", QStringLiteral("/api/v5/books/*/resource/**"), CannedAnswer::silence());
    QNetworkReply* reply = m_api->downloadResource(QStringLiteral("9788800000001"), QStringLiteral("base.zip"));
    QSignalSpy resourceError(m_api.get(), &ApiV5Manager::resourceError);
    QSignalSpy replyError(reply, &QNetworkReply::errorOccurred);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Waiting until the request has reached the silent server makes sure that a transfer in
    // progress is cut, not one still to be sent.
    QTRY_COMPARE(m_servers->main.count(QStringLiteral("/api/v5/books/**")), 1);
    m_api->setOnline(false);
    // Checked without a wait: setOnline(false) has to abort the reply before it returns. Each
    // signal is expected exactly once, with the cancel error passed on by resourceError.
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(replyError.count(), 1);
    QCOMPARE(resourceError.count(), 1);
    QCOMPARE(resourceError.first().first().value<QNetworkReply::NetworkError>(), QNetworkReply::OperationCanceledError);
    delete reply;
}

// Starts the download while offline, so the first change it sees is going online. That change
// leaves the reply running and uses up its watch, so going offline afterwards does not abort it
// either.
void TestOnline::goingOnlineDoesNot()
{
    m_api->setOnline(false);
    m_servers->main.answer("GET", QStringLiteral("/api/v5/books/*/resource/**"), CannedAnswer::silence());
    QNetworkReply* reply = m_api->downloadResource(QStringLiteral("9788800000001"), QStringLiteral("base.zip"));
    QSignalSpy resourceError(m_api.get(), &ApiV5Manager::resourceError);
    QTRY_COMPARE(m_servers->main.count(QStringLiteral("/api/v5/books/**")), 1);
    m_api->setOnline(true);
    QVERIFY(!reply->isFinished());
    // The watch ended with the first change: a later one no longer counts.
    m_api->setOnline(false);
    QVERIFY(!reply->isFinished());
    QCOMPARE(resourceError.count(), 0);
    delete reply;
}

QTEST_GUILESS_MAIN(TestOnline)
#include "tst_online.moc"
