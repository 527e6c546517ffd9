// The queue worker and the upload: trimming, batches under the lock id, the request
// the service gets, and what becomes of the rows on every kind of answer (a child
// process killed in the middle of an upload among them).

#include "account/analyticsbridge.h"
#include "analytics/analyticsdb.h"
#include "analytics/analyticsmanager.h"
#include "analytics/eventrow.h"
#include "analytics/queueworker.h"
#include "foundation/deviceid.h"
#include "foundation/namsingleton.h"
#include "foundation/version.h"
#include "tests/analytics/queuefixture.h"
#include "tests/foundation/scratchfiles.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using analytics::AnalyticsDb;
using analytics::AnalyticsManager;
using analytics::EventRow;
using analytics::QueueWorker;
using pgr::test::CannedAnswer;
using pgr::test::QueueFile;
using pgr::test::StandInServer;

namespace {

// The fingerprint text of these tests (the build's is not theirs to know).
const QByteArray testFingerprint = "0123456789";

// The "n" of each event of a batch request, in order.
QList<int> eventNumbers(const pgr::test::RecordedRequest& request)
{
    // A body without an "events" array gives an empty list, and an event without a numeric "n"
    // counts as 0. A body of {"events":[{"n":1},{"n":3}]} gives 1, 3, so comparing the result
    // checks the content and the order at once.
    QList<int> numbers;
    for (const QJsonValue& event : request.jsonBody().value(QStringLiteral("events")).toArray())
        numbers.append(event.toObject().value(QStringLiteral("n")).toInt());
    return numbers;
}

// The child: saves 20 events into the queue file, posts them and waits for an
// answer that never comes (the test kills it).
int runChild(int argc, char** argv)
{
    // Needs argv[2] (the queue file) and argv[3] (the server's address), in the order
    // childKilledAfterPosting() passes them; main() checks only the "--child" before them.
    QCoreApplication app(argc, argv);
    // The path is set before the manager is first asked for, so that whatever its creation does to
    // the queue is done to this file.
    AnalyticsDb::getInstance()->setDbPath(QString::fromLocal8Bit(argv[2]));
    pgr::test::markInstalled();
    AnalyticsManager* manager = AnalyticsManager::getInstance();
    manager->setServerUrl(QString::fromLocal8Bit(argv[3]));
    QueueWorker* worker = QueueWorker::getInstance();
    for (int n = 1; n <= 20; ++n)
        worker->saveEvent(QStringLiteral("Tools"), QStringLiteral("E%1").arg(n), QStringLiteral("{\"n\":%1}").arg(n));
    std::printf("SENT %d\n", worker->sendEvents() ? 1 : 0);
    // Flushed by hand: output to a pipe is buffered, and a killed process writes out nothing it
    // still holds.
    std::fflush(stdout);
    // The upload is asynchronous and needs the event loop to leave the process. Nothing here quits
    // the loop, so the child stays alive with its rows locked.
    return app.exec();
}

} // namespace

// The store, the manager and the worker are singletons that outlive each test, while the data
// root, the folder and the server are made anew by init(). A test that changes a singleton
// therefore affects the later ones unless init() or the test itself puts it back.
class TestQueueWorker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void cleanQueue_data();
    void cleanQueue();
    void savesShareACommit();
    void failedSaveChecksTheQueue();
    void failedCommitFailsTheWholeGroup();
    void queuedSavesBesideUploads();
    void secondSendIsRefused();
    void requestOfABatch();
    void answers_data();
    void answers();
    void selectedEvents();
    void emptyBodyLeavesTheWorkerIdle();
    void childKilledAfterPosting();
    void signOutWithTheAnswerHeld();
    void undeletableDeliveredRows();
    void legacyQueue_data();
    void legacyQueue();
    void legacyQueueWaitsForTheBatchUnderWay();
    void removedQueueTakesItsCompanions();
    void offlineSendsNothing();

private:
    // Usable only between init() and cleanup(), while m_dir exists.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QString queuePath() const { return path(QStringLiteral("andb.sqlite")); }
    // Waits for the outcome of the upload under way: Delivered or Failed (TimedOut
    // when neither came).
    enum Outcome { TimedOut, Delivered, Failed };
    // Sees only signals emitted after the call, so it must be called before the event loop has had
    // a chance to deliver the answer.
    Outcome waitForOutcome();
    // `count` is the total the server has recorded since it was made, not the number of further
    // requests to wait for.
    bool waitForRequests(StandInServer& server, int count);

    // Holds the queue file the store points at before the first init() gives it one of its own.
    pgr::test::DatabaseFolder m_caseDir;
    // The data root of the whole case: the manager made before the first test finds
    // its working folder there, not in the real home folder.
    std::unique_ptr<pgr::test::TempDataRoot> m_caseRoot;
    std::unique_ptr<pgr::test::TempDataRoot> m_root;
    std::unique_ptr<pgr::test::DatabaseFolder> m_dir;
    std::unique_ptr<StandInServer> m_service;
};

// Runs once, before any init(). The folder, the data root and the path of the store have to be in
// place before getInstance() makes the manager.
void TestQueueWorker::initTestCase()
{
    QVERIFY(m_caseDir.isValid());
    m_caseRoot = std::make_unique<pgr::test::TempDataRoot>();
    AnalyticsDb::getInstance()->setDbPath(m_caseDir.filePath(QStringLiteral("andb.sqlite")));
    AnalyticsManager::getInstance();
    AnalyticsManager::installAccountHandlers();
}

// Sets the address, the upload timeout, the enabled state and the batch size again even if the
// last test left them alone. Tests do change them (300 ms in answers(), batches of 25 in
// queuedSavesBesideUploads(), disabled in undeletableDeliveredRows()), and a failed check returns
// from a test before any clean-up at its end.
void TestQueueWorker::init()
{
    m_root = std::make_unique<pgr::test::TempDataRoot>();
    m_dir = std::make_unique<pgr::test::DatabaseFolder>();
    QVERIFY(m_dir->isValid());
    // A new server has a new address, so it has to exist before the manager is given the URL
    // below.
    m_service = std::make_unique<StandInServer>();
    pgr::test::installAnalyticsRoutes(*m_service);
    AnalyticsManager* manager = AnalyticsManager::getInstance();
    manager->setServerUrl(m_service->url(QString()).toString());
    manager->setUploadTimeout(60000);
    manager->setEnabled(true);
    QueueWorker::getInstance()->configure(100);
    // The file is new and empty, so the ids of the rows a test adds start at 1; the expected id
    // ranges rely on it.
    AnalyticsDb::getInstance()->setDbPath(queuePath());
}

// Takes down what init() built. The worker has to be idle, since the answer to a batch still under
// way would reach the next test; the store is dealt with while its file still exists, and only
// then do the server, the folder and the data root go.
void TestQueueWorker::cleanup()
{
    QVERIFY(!QueueWorker::getInstance()->isWorking());
    AnalyticsDb::getInstance()->handOver();
    m_service.reset();
    m_dir.reset();
    m_root.reset();
}

// Runs a nested event loop until the manager reports an outcome, then reads from the two spies
// which one it was. A bare QSignalSpy::wait() would watch only one of the signals and sit out its
// whole limit when the other came.
TestQueueWorker::Outcome TestQueueWorker::waitForOutcome()
{
    AnalyticsManager* manager = AnalyticsManager::getInstance();
    QSignalSpy delivered(manager, &AnalyticsManager::analyticsEventsSentSuccessfully);
    QSignalSpy failed(manager, &AnalyticsManager::analyticsEventsSentFailed);
    // Whichever comes; the timer only ends a wait that went wrong.
    QEventLoop loop;
    connect(manager, &AnalyticsManager::analyticsEventsSentSuccessfully, &loop, &QEventLoop::quit);
    connect(manager, &AnalyticsManager::analyticsEventsSentFailed, &loop, &QEventLoop::quit);
    // The loop is the timer's context object, so a timer still pending when this returns dies with
    // it. The 15 s are shorter than the 60 s upload timeout from init(), so a server that stays
    // silent by mistake shows as TimedOut, not as Failed.
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    // The spies decide, not the reason the loop ended; both are empty only when the timer ended
    // it.
    return !delivered.isEmpty() ? Delivered : !failed.isEmpty() ? Failed : TimedOut;
}

// Compares the recorded total before it waits, so requests that came before the call count too:
// with one recorded and `count` 2, it waits for one more. The 15 s apply to each wait, not to the
// whole call.
bool TestQueueWorker::waitForRequests(StandInServer& server, int count)
{
    QSignalSpy received(&server, &StandInServer::requestReceived);
    while (server.requests().size() < count) {
        if (!received.wait(15000))
            return false;
    }
    return true;
}

// The surplus is rows minus maxRows. Up to 10000 it is removed and maxRows rows stay (1500 - 1000
// = 500 removed); from 10001 on, the whole queue is emptied.
void TestQueueWorker::cleanQueue_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("maxRows");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("left");
    QTest::newRow("at the limit") << 1000 << "Tools" << 1000 << 0 << 1000;
    QTest::newRow("500 too many") << 1500 << "Tools" << 1000 << 500 << 1000;
    // Rows of the category "Base" do not count as surplus: all 1500 stay, although the limit is
    // 1000.
    QTest::newRow("only Base rows") << 1500 << "Base" << 1000 << 0 << 1500;
    QTest::newRow("10000 too many: still trimmed") << 11000 << "Tools" << 1000 << 10000 << 1000;
    // One row more than the case above: 11001 - 1000 = 10001. The expected result is the size of
    // the whole queue, 11001, not the surplus.
    QTest::newRow("10001 too many: emptied") << 11001 << "Tools" << 1000 << 11001 << 0;
}

void TestQueueWorker::cleanQueue()
{
    QFETCH(int, rows);
    QFETCH(QString, category);
    QFETCH(int, maxRows);
    QFETCH(int, removed);
    QFETCH(int, left);
    QueueFile queue(queuePath());
    QVERIFY(queue.addRows(rows, category));
    pgr::test::LogCapture log;
    QCOMPARE(QueueWorker::getInstance()->cleanQueue(maxRows), removed);
    // The line is logged with the number removed even when that is 0.
    QVERIFY(log.lines().contains(QStringLiteral("CLEANED: %1 rows.").arg(removed)));
    QCOMPARE(EventRow::count(), left);
    // Ids start at 1, so with 1500 rows and 1000 left the first id is 1500 - 1000 + 1 = 501. An
    // emptied queue is skipped because first() needs a list with something in it.
    if (left > 0 && category == QLatin1String("Tools"))
        QCOMPARE(queue.ids().first(), rows - left + 1); // the oldest went
}

// The saves run without a return to the event loop, so their shared commit cannot come before
// committed.wait() lets the loop run. Until then the rows are visible only on the connection that
// inserted them.
void TestQueueWorker::savesShareACommit()
{
    QueueWorker* worker = QueueWorker::getInstance();
    QSignalSpy committed(worker, &QueueWorker::savesCommitted);
    for (int n = 1; n <= 3; ++n)
        QVERIFY(worker->saveEvent(QStringLiteral("Tools"), QStringLiteral("E"), QStringLiteral("{\"n\":%1}").arg(n)));
    QueueFile queue(queuePath());
    QCOMPARE(queue.ids(), QList<int>());  // not stored yet for anyone else
    QCOMPARE(worker->countUnlocked(), 3); // but counted on the queue's own connection
    QVERIFY(committed.wait());
    // One signal for three saves: it reports the group, not the single event.
    QCOMPARE(committed.count(), 1);
    QCOMPARE(committed.first().first().toBool(), true);
    QCOMPARE(queue.ids(), pgr::test::idRange(1, 3));
    QCOMPARE(worker->getOldestTimestamp(), EventRow::findById(1).getCreatedAt());
    EventRow::removeAll();
    // An empty queue's oldest time is now.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const qint64 oldest = worker->getOldestTimestamp();
    // Checked between two readings of the clock instead of for equality, as the second may turn
    // between the calls.
    QVERIFY(before <= oldest && oldest <= QDateTime::currentSecsSinceEpoch());
}

void TestQueueWorker::failedSaveChecksTheQueue()
{
    {
        // The inner scope closes this second connection before the store opens the file again.
        QueueFile queue(queuePath());
        QVERIFY(queue.exec({QStringLiteral("DROP TABLE eventqueue")}));
    }
    AnalyticsDb::getInstance()->setDbPath(queuePath()); // its insert is prepared anew
    pgr::test::LogCapture log;
    // A failed insert is reported at once by the return value, unlike a failed commit, which comes
    // later through savesCommitted.
    QVERIFY(!QueueWorker::getInstance()->saveEvent(QStringLiteral("Tools"), QStringLiteral("E"), QStringLiteral("{}")));
    QVERIFY(log.contains(QStringLiteral("Query not went successfully: EventRow::save() - ")));
    // The health check ran: the file itself is sound, so it stays and nothing is reported.
    QVERIFY(!QFile::exists(queuePath() + QStringLiteral(".damaged")));
    // The failed insert must not leave a group open, or a commit would still be due for a save
    // that was already refused.
    QVERIFY(!AnalyticsDb::getInstance()->hasPendingSaves());
}

void TestQueueWorker::failedCommitFailsTheWholeGroup()
{
    // A row whose payload says "refused" breaks a deferred rule: its insert goes
    // through, the commit of its group is refused.
    {
        // SQLite checks a deferred foreign key at COMMIT, not at the INSERT. A payload containing
        // "refused" makes the trigger insert a child row pointing at parent 42; the parent table
        // is empty, so the INSERT succeeds and the COMMIT of the whole transaction fails.
        QueueFile queue(queuePath());
        QVERIFY(queue.exec({QStringLiteral("CREATE TABLE parent (id INTEGER PRIMARY KEY)"),
                            QStringLiteral("CREATE TABLE child (p INTEGER REFERENCES parent(id) "
                                           "DEFERRABLE INITIALLY DEFERRED)"),
                            QStringLiteral("CREATE TRIGGER refuse AFTER INSERT ON eventqueue WHEN NEW.payload "
                                           "LIKE '%refused%' BEGIN INSERT INTO child VALUES (42); END")}));
    }
    QueueWorker* worker = QueueWorker::getInstance();
    const auto refuseOnCommit = [this] {
        AnalyticsDb::getInstance()->setDbPath(queuePath()); // a fresh connection
        QSqlQuery pragma(AnalyticsDb::getInstance()->getDb());
        return pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    };
    const auto save = [worker](const QString& payload) {
        return worker->saveEvent(QStringLiteral("Tools"), QStringLiteral("E"), payload);
    };
    QVERIFY(refuseOnCommit());
    QSignalSpy committed(worker, &QueueWorker::savesCommitted);
    pgr::test::LogCapture log;
    // All three saves return true, because their inserts go through. Only the second breaks the
    // rule, but 1 and 3 share its transaction and are lost with it.
    QVERIFY(save(QStringLiteral("{\"n\":1}")));
    QVERIFY(save(QStringLiteral("{\"n\":2,\"refused\":true}")));
    QVERIFY(save(QStringLiteral("{\"n\":3}")));
    QVERIFY(committed.wait());
    QCOMPARE(committed.count(), 1);
    QCOMPARE(committed.first().first().toBool(), false); // every save of the group failed
    QVERIFY(log.contains(QStringLiteral("QueueWorker::commitSaves() - commit failed")));
    QueueFile queue(queuePath());
    QCOMPARE(queue.ids(), QList<int>()); // and none of them is stored
    QCOMPARE(worker->countUnlocked(), 0);
    QVERIFY(!AnalyticsDb::getInstance()->hasPendingSaves());

    // A send whose batch would share the refused commit sends nothing.
    QVERIFY(refuseOnCommit());
    committed.clear();
    QVERIFY(save(QStringLiteral("{\"n\":4}")));
    QVERIFY(save(QStringLiteral("{\"n\":5,\"refused\":true}")));
    // sendEvents() has to commit the open group before it can lock a batch. No event loop runs
    // between the saves and the checks below, so the one savesCommitted signal counted there comes
    // from inside this call.
    QVERIFY(!worker->sendEvents());
    QVERIFY(!worker->isWorking());
    QCOMPARE(committed.count(), 1);
    QCOMPARE(committed.first().first().toBool(), false);
    QCOMPARE(queue.ids(), QList<int>());
    QCOMPARE(queue.ids(true), QList<int>());
    QCOMPARE(m_service->count("/api/collect"), 0);

    // The next group commits.
    committed.clear();
    // The trigger is still in the file, but this payload does not match it, so the group has
    // nothing that breaks the rule.
    QVERIFY(save(QStringLiteral("{\"n\":6}")));
    QVERIFY(committed.wait());
    QCOMPARE(committed.first().first().toBool(), true);
    QCOMPARE(queue.ids().size(), 1);
}

void TestQueueWorker::queuedSavesBesideUploads()
{
    // Saves reach the worker as the listener posts them, a send behind every 30,
    // while batches of 25 are uploaded: every event arrives once, in order.
    QueueWorker* worker = QueueWorker::getInstance();
    worker->configure(25);
    constexpr int events = 150;
    // Only posts: nothing runs until the event loop does. The sends stand behind events 30, 60,
    // 90, 120 and 150, which makes five, and one that finds a batch under way is refused.
    for (int n = 1; n <= events; ++n) {
        QMetaObject::invokeMethod(
            worker,
            [worker, n] {
                worker->saveEvent(QStringLiteral("Tools"), QStringLiteral("E"), QStringLiteral("{\"n\":%1}").arg(n));
            },
            Qt::QueuedConnection);
        if (n % 30 == 0)
            QMetaObject::invokeMethod(
                worker, [worker] { worker->sendEvents(); }, Qt::QueuedConnection);
    }
    bool posted = false;
    // Events posted to one receiver at the same priority run in the order they were posted, so
    // `posted` turns true only after the saves and sends above have run.
    QMetaObject::invokeMethod(
        worker, [&posted] { posted = true; }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(posted, 15000);
    // What the sends left behind goes in further batches.
    QueueFile queue(queuePath());
    // Polled by the QTRY macro below and not a pure check: whenever the worker is idle, it starts
    // the next batch. It is true only once no batch is under way, no save awaits its commit and
    // the table is empty. The five sends carry at most 5 x 25 = 125 events, so at least one
    // further batch starts here.
    const auto drained = [worker, &queue] {
        if (!worker->isWorking())
            worker->sendEvents();
        return !worker->isWorking() && !AnalyticsDb::getInstance()->hasPendingSaves() && queue.ids().isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(drained(), 15000);
    // The numbers are joined in the order the requests arrived, so a single comparison with 1 to
    // 150 shows a lost, a repeated or a misplaced event.
    QList<int> sent;
    for (const pgr::test::RecordedRequest& request : m_service->requests(QStringLiteral("/api/collect")))
        sent += eventNumbers(request);
    // 150 / 25 = 6 is the least number of requests; there are more when a send finds fewer than 25
    // rows stored.
    QVERIFY(m_service->count("/api/collect") >= events / 25);
    QCOMPARE(sent, pgr::test::idRange(1, events));
    QCOMPARE(queue.ids(), QList<int>());
    worker->configure(100);
}

void TestQueueWorker::secondSendIsRefused()
{
    // With the answer held, the first batch stays under way for as long as the test needs it.
    m_service->answer("POST", "/api/collect", CannedAnswer::held());
    QueueFile queue(queuePath());
    QVERIFY(queue.addRows(5));
    QueueWorker* worker = QueueWorker::getInstance();
    QVERIFY(worker->sendEvents());
    QVERIFY(worker->isWorking());
    QVERIFY(queue.addRows(3));
    QVERIFY(!worker->sendEvents()); // a batch is under way: nothing more is locked
    QCOMPARE(queue.ids(true), pgr::test::idRange(1, 5));
    // The request has to be at the server before releaseHeld(), which can only answer one that is
    // already waiting.
    QVERIFY(waitForRequests(*m_service, 1));
    m_service->releaseHeld(CannedAnswer::json(QJsonObject()));
    QCOMPARE(waitForOutcome(), Delivered);
    // Rows 6 to 8 came after the batch was locked, so its delivery leaves them alone.
    QCOMPARE(queue.ids(), pgr::test::idRange(6, 8));
    QCOMPARE(m_service->count("POST", "/api/collect"), 1);
}

void TestQueueWorker::requestOfABatch()
{
    // The search through the log at the end of this test looks for exactly this text.
    const QByteArray fingerprintText = "Fp-Txt:9Qz";
    QueueWorker::setFingerprintText(fingerprintText);
    QueueFile queue(queuePath());
    // Four payloads: two objects, one text that is not JSON and one valid array. They show what
    // the request makes of each, while the batch still takes in all four rows.
    QVERIFY(queue.exec({QStringLiteral("INSERT INTO eventqueue (category,event,payload,created_at) VALUES "
                                       "('Tools','A','{\"n\":1}',1), ('Tools','B','not json',2), "
                                       "('Tools','C','{\"n\":3}',3), ('Tools','D','[4]',4)")}));
    pgr::test::LogCapture log;
    // The two clock readings enclose the call alone: the header's time is taken while sendEvents()
    // runs, not when the network gets to the request.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(QueueWorker::getInstance()->sendEvents());
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(waitForOutcome(), Delivered);

    const pgr::test::RecordedRequest request = m_service->last("/api/collect");
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.header("User-Agent"), getUserAgent().toUtf8());
    QVERIFY(!request.hasHeader("Cookie"));
    const QJsonObject body = request.jsonBody();
    // QJsonObject::keys() is sorted, so this checks which keys there are, not their order in the
    // body.
    QCOMPARE(body.keys(), (QStringList{"events", "header"}));
    // A row that is not JSON is left out; an array becomes an empty object.
    QCOMPARE(body.value("events").toArray(), (QJsonArray{QJsonObject{{"n", 1}}, QJsonObject{{"n", 3}}, QJsonObject()}));
    const QJsonObject header = body.value("header").toObject();
    QCOMPARE(header.keys(), (QStringList{"device", "fingerprint", "tid", "timestamp", "version"}));
    QCOMPARE(header.value("version"), QJsonValue(2));
    QCOMPARE(header.value("tid"), QJsonValue("Pagora"));
    QCOMPARE(header.value("device").toString(), getMachineId());
    // Milliseconds since 1970 do not fit into 32 bits, hence toInteger() and not toInt().
    const qint64 timestamp = header.value("timestamp").toInteger();
    QVERIFY(timestamp >= before && timestamp <= after);
    // The hash covers the decimal digits of the header's own timestamp with the text straight
    // after them, no separator between; for 1700000000000 the thirteen digits come first. The
    // digest is written as lower-case hex.
    QCOMPARE(header.value("fingerprint").toString(),
             QString::fromLatin1(
                 QCryptographicHash::hash(QByteArray::number(timestamp) + fingerprintText, QCryptographicHash::Sha256)
                     .toHex()));
    QVERIFY(request.body.startsWith("{\"events\":[{\"n\":1}")); // compact
    // Delivered: every row of the batch goes, the unreadable one too.
    QCOMPARE(queue.ids(), QList<int>());
    for (const QString& line : log.lines())
        QVERIFY2(!line.contains(QLatin1String(fingerprintText)), qPrintable(line));
    // The text is static and init() does not set it, so it is put back here for the tests that
    // follow.
    QueueWorker::setFingerprintText(testFingerprint);
}

void TestQueueWorker::answers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("200") << "200" << true;
    QTest::newRow("500") << "500" << false;
    QTest::newRow("silence past the limit") << "silence" << false;
    // A redirect counts as delivery: the rows go, although no request is made to its target.
    QTest::newRow("302, not followed") << "302" << true;
}

void TestQueueWorker::answers()
{
    QFETCH(QString, answer);
    QFETCH(bool, delivered);
    const QUrl elsewhere = m_service->url(QStringLiteral("/elsewhere"));
    // The data rows carry only names, because the redirect's target needs the server, and init()
    // makes that after answers_data() has run.
    const QHash<QString, CannedAnswer> answers{{"200", CannedAnswer::json(QJsonObject())},
                                               {"500", CannedAnswer::empty(500)},
                                               {"silence", CannedAnswer::silence()},
                                               {"302", CannedAnswer::redirect(elsewhere)}};
    m_service->answer("POST", "/api/collect", answers.value(answer));
    // With the 60 s of init(), waitForOutcome() would give up after 15 s; with 300 ms the upload
    // itself fails in time.
    if (answer == QLatin1String("silence"))
        AnalyticsManager::getInstance()->setUploadTimeout(300);
    QueueFile queue(queuePath());
    // 250 rows against a batch of 100: the first batch is 1 to 100, and 101 to 250 have to stay
    // whatever the answer is.
    QVERIFY(queue.addRows(250));
    QueueWorker* worker = QueueWorker::getInstance();

    QVERIFY(worker->sendEvents());
    QCOMPARE(waitForOutcome(), delivered ? Delivered : Failed);
    QVERIFY(!worker->isWorking());
    QCOMPARE(m_service->count("/api/collect"), 1);
    QCOMPARE(m_service->count("/elsewhere"), 0);
    QCOMPARE(eventNumbers(m_service->last("/api/collect")), pgr::test::idRange(1, 100));
    QCOMPARE(queue.ids(true), QList<int>()); // nothing stays locked
    // Delivery deletes just the rows of the batch. A failure deletes none and only takes the lock
    // off them, so 1 to 250 are there again.
    QCOMPARE(queue.ids(), delivered ? pgr::test::idRange(101, 250) : pgr::test::idRange(1, 250));

    // The next batch carries the lowest rows left.
    m_service->answer("POST", "/api/collect", CannedAnswer::json(QJsonObject()));
    AnalyticsManager::getInstance()->setUploadTimeout(60000);
    QVERIFY(worker->sendEvents());
    QCOMPARE(waitForOutcome(), Delivered);
    // After a delivery the next hundred follow, 101 to 200; after a failure the same 1 to 100 are
    // sent again.
    QCOMPARE(eventNumbers(m_service->last("/api/collect")),
             delivered ? pgr::test::idRange(101, 200) : pgr::test::idRange(1, 100));
}

void TestQueueWorker::selectedEvents()
{
    QueueFile queue(queuePath());
    QVERIFY(queue.addRows(5));
    QueueWorker* worker = QueueWorker::getInstance();
    // The events go out in the order of the ids given, not in that of the table, and an id that is
    // not there (99) is passed over.
    worker->sendSelectedEvents({4, 99, 2});
    QCOMPARE(waitForOutcome(), Delivered);
    QCOMPARE(eventNumbers(m_service->last("/api/collect")), (QList<int>{4, 2}));
    QCOMPARE(queue.ids(), (QList<int>{1, 3, 5}));
    // None of them there: no request, the worker idle again.
    worker->sendSelectedEvents({98, 99});
    QVERIFY(!worker->isWorking());
    QCOMPARE(m_service->count("/api/collect"), 1);
}

void TestQueueWorker::emptyBodyLeavesTheWorkerIdle()
{
    QueueWorker* worker = QueueWorker::getInstance();
    // Set by hand, as it would be during a batch. An upload with nothing to send brings no answer
    // that could clear it later, so sendEventQueue() has to do it before it returns; otherwise
    // further sends would be refused.
    worker->setWorkingStatus(true);
    AnalyticsManager::getInstance()->sendEventQueue(QString());
    QVERIFY(!worker->isWorking());
    QVERIFY(!worker->sendEventsIfNotEmpty()); // an empty batch: no request either
    QCOMPARE(m_service->requests().size(), 0);
}

void TestQueueWorker::childKilledAfterPosting()
{
    m_service->answer("POST", "/api/collect", CannedAnswer::held());
    // A file this run has never opened: the child's run comes first.
    const QString file = path(QStringLiteral("child/andb.sqlite"));
    // SQLite creates a missing file but not a missing folder.
    QVERIFY(QDir().mkpath(path(QStringLiteral("child"))));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The spy exists before the child starts, so its request cannot come unnoticed.
    QSignalSpy received(m_service.get(), &StandInServer::requestReceived);
    // The test program starts itself; main() sees "--child" and goes to runChild() instead of the
    // tests.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), file, m_service->url(QString()).toString()});
    QVERIFY(child.waitForStarted());
    // Longer than the other waits, because it includes the start of a whole process.
    QVERIFY(received.wait(30000));
    QCOMPARE(eventNumbers(m_service->last("/api/collect")), pgr::test::idRange(1, 20));
    child.kill(); // SIGKILL: no chance to free its rows
    QVERIFY(child.waitForFinished());
    // CrashExit shows that the kill ended the child; a normal exit might have freed the rows and
    // proved nothing.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QueueFile queue(file);
    QCOMPARE(queue.ids(true), pgr::test::idRange(1, 20)); // locked under the child's lock id

    // The next run: the child's rows are free again when it opens the file, and go out.
    pgr::test::LogCapture log;
    // The rows are freed inside this call, as the log is checked right after it. Without that, a
    // lock left by a dead process would keep them from being sent again.
    AnalyticsDb::getInstance()->setDbPath(file);
    QVERIFY(log.contains(QStringLiteral("freed 20 rows locked by an earlier run")));
    QVERIFY(QueueWorker::getInstance()->sendEvents());
    // Two in total: the child's request and the one just sent.
    QVERIFY(waitForRequests(*m_service, 2));
    QCOMPARE(eventNumbers(m_service->last("/api/collect")), pgr::test::idRange(1, 20));
    m_service->releaseHeld(CannedAnswer::json(QJsonObject())); // the child's connection is gone
    QCOMPARE(waitForOutcome(), Delivered);
    QCOMPARE(queue.ids(), QList<int>());
    // Acknowledged: no later request carries them.
    QVERIFY(!QueueWorker::getInstance()->sendEvents());
    QCOMPARE(m_service->count("/api/collect"), 2);
}

void TestQueueWorker::signOutWithTheAnswerHeld()
{
    m_service->answer("POST", "/api/collect", CannedAnswer::held());
    AnalyticsDb* store = AnalyticsDb::getInstance();
    store->pointDbToUser(QStringLiteral("mario"));
    const QString marioQueue = store->getDbPath();
    store->pointDbToUser(QStringLiteral("anonymous"));
    const QString anonymousQueue = store->getDbPath();
    QVERIFY(marioQueue != anonymousQueue);
    {
        // These rows have the ids 1 and 2, which mario's queue uses too. If the late answer
        // deleted by id in whichever file is open, they would vanish and the last checks would
        // fail.
        QueueFile anonymous(anonymousQueue);
        QVERIFY(anonymous.addRows(2));
    }
    store->pointDbToUser(QStringLiteral("mario"));
    QueueFile mario(marioQueue);
    QVERIFY(mario.addRows(5));

    // Sign-out: what is pending leaves, then the queue moves to "anonymous".
    AnalyticsBridge::sendEvents();
    AnalyticsBridge::pointDbToUser(QStringLiteral("anonymous"));
    QCOMPARE(store->getDbPath(), marioQueue); // both queued, nothing done yet
    // This wait runs the event loop, which carries out the two posted calls before the request can
    // reach the server.
    QVERIFY(waitForRequests(*m_service, 1));
    QCOMPARE(store->getDbPath(), anonymousQueue); // the two ran in order, before the request arrived
    QCOMPARE(eventNumbers(m_service->last("/api/collect")), pgr::test::idRange(1, 5));

    // The late answer deletes in the former user's file only.
    m_service->releaseHeld(CannedAnswer::json(QJsonObject()));
    QCOMPARE(waitForOutcome(), Delivered);
    QCOMPARE(mario.ids(), QList<int>());
    QueueFile anonymous(anonymousQueue);
    QCOMPARE(anonymous.ids(), pgr::test::idRange(1, 2));
    QCOMPARE(anonymous.ids(true), QList<int>());
}

void TestQueueWorker::undeletableDeliveredRows()
{
    // A second server for the error report, so that its requests do not mix with the uploads at
    // m_service.
    pgr::test::StandInServer api;
    pgr::test::ReportService reports(api);
    QueueFile queue(queuePath());
    QVERIFY(queue.addRows(3));
    // RAISE(ABORT) makes a DELETE on the table fail, while the update that locks rows still works;
    // the upload goes out normally and only the removal afterwards fails.
    QVERIFY(queue.exec({QStringLiteral(
        "CREATE TRIGGER keep BEFORE DELETE ON eventqueue BEGIN SELECT RAISE(ABORT, 'rows are kept'); END")}));
    AnalyticsManager* manager = AnalyticsManager::getInstance();
    QVERIFY(manager->getEnabled());
    QVERIFY(QueueWorker::getInstance()->sendEvents());
    // The service did accept the batch, so the outcome is Delivered even though the rows cannot be
    // removed.
    QCOMPARE(waitForOutcome(), Delivered);
    // If it stayed enabled, the rows that cannot be deleted would be sent again and again.
    QVERIFY(!manager->getEnabled());
    QVERIFY(waitForRequests(api, 1));
    QSignalSpy answered(pgr::NAMSingleton::getInstance()->get(), &QNetworkAccessManager::finished);
    QVERIFY(answered.count() > 0 || answered.wait());
    QCOMPARE(api.requests().size(), 1);
    const QJsonObject report = api.requests().first().jsonBody();
    QCOMPARE(report.value("message").toString(),
             QStringLiteral("ANALYTICS BLOCKED: I couldn't remove an event row from the local database so I stopped "
                            "generating and sending analytics."));
    // The tail begins with the method that failed and carries the message SQLite gave, here the
    // trigger's own text.
    QVERIFY(report.value("traceback_tail").toString().startsWith("EventRow::removeLockedRows() - "));
    QVERIFY(report.value("traceback_tail").toString().contains("rows are kept"));
    QCOMPARE(queue.ids(), pgr::test::idRange(1, 3));
    // The trigger goes first, as it would stop removeAll() too.
    QVERIFY(queue.exec({QStringLiteral("DROP TRIGGER keep")}));
    EventRow::removeAll();
}

void TestQueueWorker::legacyQueue_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<bool>("deleted");
    // One batch of 100 is sent out of 150 rows. Once it is delivered the whole file is deleted,
    // and rows 101 to 150 go with it unsent.
    QTest::newRow("delivered: the whole file goes") << 150 << 200 << true << true;
    QTest::newRow("nothing to send: deleted at once") << 0 << 200 << false << true;
    QTest::newRow("failed: kept for the next start") << 150 << 500 << true << false;
}

void TestQueueWorker::legacyQueue()
{
    QFETCH(int, rows);
    QFETCH(int, status);
    QFETCH(bool, requested);
    QFETCH(bool, deleted);
    m_service->answer("POST", "/api/collect", CannedAnswer::json(QJsonObject(), status));
    // The same file name as the user's queue but in another folder: this one lies in the working
    // folder of the data root, the user's in m_dir.
    const QString legacy = QDir(m_root->workingDir()).filePath(QStringLiteral("andb.sqlite"));
    QVERIFY(QDir().mkpath(m_root->workingDir()));
    {
        // The scope ends the test's own connection before the manager opens and perhaps deletes
        // the file.
        QueueFile queue(legacy);
        QVERIFY(queue.makeQueue());
        QVERIFY(queue.addRows(rows));
    }
    QVERIFY(AnalyticsManager::externalAnalyticsDBExists());
    AnalyticsManager* manager = AnalyticsManager::getInstance();
    pgr::test::LogCapture log;
    manager->deleteExternalAnalyticsDB();
    QVERIFY(QFile::exists(legacy)); // the work is queued to the manager's thread
    // Delivers only what is posted to the manager. The answer from the network is not handled
    // here, so waitForOutcome() below cannot miss its signal.
    QCoreApplication::sendPostedEvents(manager);
    if (requested)
        QCOMPARE(waitForOutcome(), status == 200 ? Delivered : Failed);
    QCOMPARE(log.contains(QStringLiteral("deleteExternalAnalyticsDB db deletion outcome: true")), deleted);
    QCOMPARE(QFile::exists(legacy), !deleted);
    QCOMPARE(m_service->count("/api/collect"), requested ? 1 : 0);
    if (requested)
        QCOMPARE(eventNumbers(m_service->last("/api/collect")), pgr::test::idRange(1, 100));
    // After a failure the file has to be as it was, with 150 rows and none locked, or the next
    // start could not send them.
    if (!deleted) {
        QueueFile queue(legacy);
        QCOMPARE(queue.ids(true), QList<int>());
        QCOMPARE(queue.ids().size(), rows);
        QVERIFY(manager->removeDbAtPath(legacy));
    }
    QCOMPARE(EventRow::count(), 0); // the user's own queue is untouched
}

void TestQueueWorker::legacyQueueWaitsForTheBatchUnderWay()
{
    // A sign-in's upload of the user's queue is under way, its answer held.
    m_service->answer("POST", "/api/collect", CannedAnswer::held());
    {
        // Three rows here and five in the legacy file, so the numbers in a request tell which
        // queue it came from.
        QueueFile queue(queuePath());
        QVERIFY(queue.addRows(3));
    }
    QVERIFY(QueueWorker::getInstance()->sendEvents());
    QVERIFY(waitForRequests(*m_service, 1));
    const QString legacy = QDir(m_root->workingDir()).filePath(QStringLiteral("andb.sqlite"));
    QVERIFY(QDir().mkpath(m_root->workingDir()));
    {
        QueueFile queue(legacy);
        QVERIFY(queue.makeQueue());
        QVERIFY(queue.addRows(5));
    }
    AnalyticsManager* manager = AnalyticsManager::getInstance();
    pgr::test::LogCapture log;
    manager->deleteExternalAnalyticsDB();
    // The manager tries now and finds the worker busy. Deleting the file at this point would lose
    // five events that were never sent.
    QCoreApplication::sendPostedEvents(manager);
    // The busy worker sent nothing of it, and its events are kept.
    QVERIFY(QFile::exists(legacy));
    QCOMPARE(m_service->count("/api/collect"), 1);

    // Once the user's batch is answered, the legacy one follows and its file goes.
    m_service->answer("POST", "/api/collect", CannedAnswer::json(QJsonObject()));
    // Two separate answers: the line above sets what later requests get, this one finishes the
    // request that is still held.
    m_service->releaseHeld(CannedAnswer::json(QJsonObject()));
    // The first outcome belongs to the user's batch, the second to the legacy one. Each call has
    // spies of its own, so the first signal is not counted twice.
    QCOMPARE(waitForOutcome(), Delivered);
    QCOMPARE(waitForOutcome(), Delivered);
    QCOMPARE(m_service->count("/api/collect"), 2);
    QCOMPARE(eventNumbers(m_service->last("/api/collect")), pgr::test::idRange(1, 5));
    QVERIFY(log.contains(QStringLiteral("deleteExternalAnalyticsDB db deletion outcome: true")));
    QVERIFY(!QFile::exists(legacy));
    QCOMPARE(EventRow::count(), 0);
}

void TestQueueWorker::removedQueueTakesItsCompanions()
{
    const QString file = path(QStringLiteral("old.sqlite"));
    // The three suffixes are those SQLite gives its rollback journal, its write-ahead log and the
    // shared-memory file of that log. Left behind, they could be taken for part of a new database
    // of the same name.
    const QStringList names{file, file + "-journal", file + "-wal", file + "-shm"};
    for (const QString& name : names)
        QVERIFY(pgr::test::writeBytes(name, "x"));
    QVERIFY(AnalyticsManager::getInstance()->removeDbAtPath(file));
    for (const QString& name : names)
        QVERIFY2(!QFile::exists(name), qPrintable(name));
}

void TestQueueWorker::offlineSendsNothing()
{
    QueueFile queue(queuePath());
    QVERIFY(queue.addRows(3));
    pgr::NAMSingleton::getInstance()->setOfflineMode(true);
    // The network singleton is shared by the whole run. The guard puts it back online even when a
    // failed check returns early.
    const auto online = qScopeGuard([] { pgr::NAMSingleton::getInstance()->setOfflineMode(false); });
    // True only means that a batch was locked and handed on. That there is no network shows later,
    // as the Failed outcome that unlocks the rows.
    QVERIFY(QueueWorker::getInstance()->sendEvents());
    QCOMPARE(waitForOutcome(), Failed);
    QCOMPARE(m_service->requests().size(), 0);
    // The rows stay, free for the next batch.
    QCOMPARE(queue.ids(), pgr::test::idRange(1, 3));
    QCOMPARE(queue.ids(true), QList<int>());
    EventRow::removeAll();
}

int main(int argc, char** argv)
{
    // Decided before the application object is made, because runChild() makes its own and a
    // process may have only one.
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    QueueWorker::setFingerprintText(testFingerprint);
    // Declared after the application object and so destroyed before it, together with the server
    // and folders it may still hold.
    TestQueueWorker test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_queueworker.moc"
