// The analytics queue database and its event rows: schema runs, the integrity check
// with its reset and report, the row operations and the dispatch lock.

#include "analytics/analyticsdb.h"
#include "analytics/analyticsmanager.h"
#include "analytics/dbexception.h"
#include "analytics/eventrow.h"
#include "analytics/queueworker.h"
#include "tests/analytics/queuefixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"

#include "tests/foundation/scratchfiles.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QTest>

#include "foundation/namsingleton.h"
#include "foundation/resourcemanager.h"

using analytics::AnalyticsDb;
using analytics::DbException;
using analytics::EventRow;
using pgr::test::QueueFile;

namespace {

// The message of the DbException that `operation` throws, or "<none>".
template <class Operation> QString thrownMessage(Operation operation)
{
    // Only DbException is caught: another exception leaves the function and fails the test. The
    // text for "nothing thrown" cannot be taken for a real message, as those compared in this file
    // begin with the name of the EventRow method.
    try {
        operation();
    } catch (const DbException& error) {
        return error.message();
    }
    return QStringLiteral("<none>");
}

} // namespace

// The store under test is a singleton, and EventRow works on whatever file it points to. Each test
// therefore points it at a file in a folder of its own, acts through the store or EventRow, and
// checks the file separately through QueueFile. The manager is made once, before the tests; the
// health checks use it to switch analytics off.
class TestQueueDb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void schemaRuns_data();
    void schemaRuns();
    void failingStepKeepsEarlierOnes();
    void refusedVersionUpdateUndoesItsStep();
    void newFileThroughTheStore();

    void damagedFileIsSetAside_data();
    void damagedFileIsSetAside();
    void soundFileIsLeftAlone();
    void unmovableFileSwitchesAnalyticsOff();

    void saveInsertsThenUpdates();
    void emptyQueue();
    void lockTakesTheLowestIds();
    void cleanRowsSparesBaseAndAnalytics();
    void lockIdIsBoundAsAValue();
    void locksOfEarlierRunsAreFreed();
    void pathOperations();
    void failingStatementThrows();
    void displayText();

private:
    // Only builds the name inside the folder of the running test; nothing is created.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Waits until the stand-in has received `count` requests in all.
    bool waitForRequests(pgr::test::StandInServer& server, int count);
    // Waits for the one report the stand-in gets, and for its answer.
    bool waitForReport(pgr::test::StandInServer& server);

    // Holds the queue on which the manager is made. It is a plain member, so it exists before
    // initTestCase() and lasts as long as the test object.
    pgr::test::DatabaseFolder m_caseDir;
    // The data root of the whole case: the manager made before the first test finds
    // its working folder there, not in the real home folder.
    std::unique_ptr<pgr::test::TempDataRoot> m_caseRoot;
    // The data root of the running test, made by init() in addition to the one of the case;
    // newFileThroughTheStore() looks for the user's folder in it.
    std::unique_ptr<pgr::test::TempDataRoot> m_root;
    // The folder for the queue files of the running test, deleted by cleanup() once the store has
    // let go of them.
    std::unique_ptr<pgr::test::DatabaseFolder> m_dir;
};

void TestQueueDb::initTestCase()
{
    // The manager (made by the first report) trims the queue in use when it is made:
    // made here, on a queue of its own.
    QVERIFY(m_caseDir.isValid());
    m_caseRoot = std::make_unique<pgr::test::TempDataRoot>();
    AnalyticsDb::getInstance()->setDbPath(m_caseDir.filePath(QStringLiteral("andb.sqlite")));
    // Pointed at a file of its own before its first use, the store made no folder for
    // "anonymous" on the way.
    const QString anonymous = pgr::ResourceManager::userFolderName(QStringLiteral("anonymous"));
    // Must be asked before the manager is made below: the claim is about setDbPath() alone.
    QVERIFY(!QFileInfo::exists(QDir(m_caseRoot->workingDir()).filePath(anonymous)));
    analytics::AnalyticsManager::getInstance();
    // The store leaves the queue of the case, so that the first test does not start with this file
    // still open.
    AnalyticsDb::getInstance()->handOver();
}

void TestQueueDb::init()
{
    m_root = std::make_unique<pgr::test::TempDataRoot>();
    m_dir = std::make_unique<pgr::test::DatabaseFolder>();
    QVERIFY(m_dir->isValid());
}

void TestQueueDb::cleanup()
{
    // The store lets go of the test's files before they are deleted.
    AnalyticsDb::getInstance()->handOver();
    m_dir.reset();
    m_root.reset();
}

// The count is a total since the server was made, not a number of new requests. It is compared
// before each wait, so requests that have already come in return true at once. The limit of 10
// seconds holds for each wait, not for the whole.
bool TestQueueDb::waitForRequests(pgr::test::StandInServer& server, int count)
{
    QSignalSpy received(&server, &pgr::test::StandInServer::requestReceived);
    while (server.requests().size() < count) {
        if (!received.wait(10000))
            return false;
    }
    return true;
}

// The spy sees only answers that arrive after this call, so a test must call it before running the
// event loop in another way. The answer may already come while the request is being awaited; then
// count() is above 0 and a further wait would run into its time limit.
bool TestQueueDb::waitForReport(pgr::test::StandInServer& server)
{
    // Until its answer is read, so that nothing of it is left for the next test.
    QSignalSpy answered(pgr::NAMSingleton::getInstance()->get(), &QNetworkAccessManager::finished);
    return waitForRequests(server, 1) && (answered.count() > 0 || answered.wait(10000));
}

// The columns give the state of the file before the opening, then whether it opens, its version
// afterwards, the numbers of the steps that ran, and whether the lock column exists. The version
// equals the number of the last step done: 0 makes the table, 1 the index, 2 the lock column.
void TestQueueDb::schemaRuns_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("stepsRun");
    QTest::addColumn<bool>("hasLockColumn");

    // These three statements put a file into the state left by steps 0, 1 and 2, without using the
    // store's own schema code.
    const QString table = QStringLiteral(
        "CREATE TABLE eventqueue (_id INTEGER PRIMARY KEY,category TEXT,event TEXT,payload TEXT,created_at LONG);");
    const QString index = QStringLiteral("CREATE INDEX IDX_EVENT_CATEGORY ON eventqueue ( category )");
    const QString lock = QStringLiteral("ALTER TABLE eventqueue ADD COLUMN locked_for_dispatch TEXT");
    // Adds a version table holding one given number; versioned(1), for example, stands for a file
    // in which steps 0 and 1 are done.
    const auto versioned = [](int version) {
        return QStringList{QStringLiteral("CREATE TABLE migrations (version INTEGER);"),
                           QStringLiteral("INSERT INTO migrations (version) VALUES (%1);").arg(version)};
    };
    QTest::newRow("new file") << QStringList() << true << 2 << QStringList{"0", "1", "2"} << true;
    // A file that has the table but no version counts as version 1, so only step 2 runs. Starting
    // from 0 would fail, since the table already exists. An empty version table is treated in the
    // same way.
    QTest::newRow("no migrations table") << QStringList{table, index} << true << 2 << QStringList{"2"} << true;
    QTest::newRow("empty migrations table")
        << QStringList{table, index, QStringLiteral("CREATE TABLE migrations (version INTEGER);")} << true << 2
        << QStringList{"2"} << true;
    QTest::newRow("version 1") << QStringList{table, index} + versioned(1) << true << 2 << QStringList{"2"} << true;
    QTest::newRow("version 2") << QStringList{table, index, lock} + versioned(2) << true << 2 << QStringList() << true;
    // A version above the highest step is accepted and kept: nothing runs, and the 3 is not
    // lowered to 2.
    QTest::newRow("version 3") << QStringList{table, index, lock} + versioned(3) << true << 3 << QStringList() << true;
    // The version can be neither read nor made: nothing runs.
    QTest::newRow("version unknown")
        << QStringList{table, index, QStringLiteral("CREATE VIEW migrations AS SELECT version FROM nowhere")} << false
        << -2 << QStringList() << false;
}

void TestQueueDb::schemaRuns()
{
    QFETCH(QStringList, before);
    QFETCH(bool, opens);
    QFETCH(int, version);
    QFETCH(QStringList, stepsRun);
    QFETCH(bool, hasLockColumn);
    const QString file = path(QStringLiteral("andb.sqlite"));
    // For "new file" nothing is prepared, so the file does not exist yet when the store opens it.
    if (!before.isEmpty()) {
        QueueFile setup(file);
        QVERIFY(setup.exec(before));
    }

    pgr::test::LogCapture log;
    bool opened = false;
    {
        // The connection is made here but its opening is left to openDbAtPath(). The block ends
        // before the checks below, so they read what reached the file and not the state of this
        // connection.
        QueueFile queue(file, false);
        opened = AnalyticsDb::getInstance()->openDbAtPath(queue.db(), file);
    }
    QCOMPARE(opened, opens);
    QStringList steps;
    // The steps are read from the log in the order they ran. The prefix is 20 characters long, so
    // "executing migration 2" leaves "2".
    for (const QString& line : log.lines()) {
        if (line.startsWith(QLatin1String("executing migration ")))
            steps << line.mid(20);
    }
    QCOMPARE(steps, stepsRun);
    // No step to run: no transaction either.
    QCOMPARE(log.contains(QStringLiteral("starting database migration")), !stepsRun.isEmpty());
    QueueFile check(file);
    QCOMPARE(check.version(), version);
    QCOMPARE(check.columns().contains(QStringLiteral("locked_for_dispatch")), hasLockColumn);
}

void TestQueueDb::failingStepKeepsEarlierOnes()
{
    const QString file = path(QStringLiteral("andb.sqlite"));
    QueueFile queue(file);
    const QStringList steps = AnalyticsDb::schemaSteps();
    // The real steps 0 and 1 are followed by a statement that is no SQL, in the place of the lock
    // step. The call as a whole must report failure, although two steps went in.
    QVERIFY(!AnalyticsDb::getInstance()->migrateDb(true, queue.db(), {steps.at(0), steps.at(1), "NOT SQL AT ALL"}));
    // Each step is kept together with its own version: the failure of the third undoes neither of
    // the first two, and the version names the last one that succeeded.
    QCOMPARE(queue.version(), 1);
    // The five columns of step 0; the sixth would come from the lock step, which was replaced
    // here.
    QCOMPARE(queue.columns().size(), 5);
    // The version alone would not prove that step 1 took effect, so the index itself is looked up
    // in SQLite's own table of objects.
    QSqlQuery index(queue.db());
    QVERIFY(index.exec("SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'IDX_EVENT_CATEGORY'"));
    QVERIFY(index.next());
}

void TestQueueDb::refusedVersionUpdateUndoesItsStep()
{
    // A queue at version 1 whose version table refuses the update of the lock step.
    const QString file = path(QStringLiteral("andb.sqlite"));
    {
        QueueFile setup(file);
        // The trigger makes the UPDATE of the version fail after the column has been added.
        // RAISE(ABORT) undoes that one statement and leaves the transaction open, so the column
        // disappears only if the store itself rolls the step back.
        QVERIFY(setup.exec(
            {"CREATE TABLE eventqueue (_id INTEGER PRIMARY KEY,category TEXT,event TEXT,payload TEXT,created_at LONG);",
             "CREATE INDEX IDX_EVENT_CATEGORY ON eventqueue ( category )", "CREATE TABLE migrations (version INTEGER);",
             "INSERT INTO migrations (version) VALUES (1);",
             "CREATE TRIGGER refuse BEFORE UPDATE ON migrations BEGIN SELECT RAISE(ABORT, 'refused'); END;"}));
    }
    {
        QueueFile queue(file, false);
        QVERIFY(!AnalyticsDb::getInstance()->openDbAtPath(queue.db(), file));
    }
    {
        // Neither the step nor its version went in.
        QueueFile check(file);
        QCOMPARE(check.version(), 1);
        QVERIFY(!check.columns().contains(QStringLiteral("locked_for_dispatch")));
        // With the trigger gone, nothing stands in the way of the version update at the next
        // opening.
        QVERIFY(check.exec({"DROP TRIGGER refuse"}));
    }
    {
        // The next open runs the step again, cleanly.
        QueueFile queue(file, false);
        // This would fail if the column had stayed behind: SQLite refuses to add a column with a
        // name that the table already has.
        QVERIFY(AnalyticsDb::getInstance()->openDbAtPath(queue.db(), file));
    }
    QueueFile check(file);
    QCOMPARE(check.version(), 2);
    QVERIFY(check.columns().contains(QStringLiteral("locked_for_dispatch")));
}

void TestQueueDb::newFileThroughTheStore()
{
    // A user's queue: "andb.sqlite" of the user's folder, made at the first use.
    AnalyticsDb* store = AnalyticsDb::getInstance();
    // Unlike setDbPath(), this takes a user name and works out the folder below the data root
    // itself. The folder does not exist yet in the root made by init().
    store->pointDbToUser(QStringLiteral("anonymous"));
    const QString expected = QDir(m_root->workingDir()).filePath(QStringLiteral("YW5vbnltb3Vz/andb.sqlite"));
    QCOMPARE(store->getDbPath(), expected);
    QVERIFY(QFile::exists(expected));
    QCOMPARE(EventRow::count(), 0);
    // The store lets go of the file before it is inspected from outside.
    store->handOver();
    QueueFile queue(expected);
    QCOMPARE(queue.version(), 2);
    // The order counts in this comparison: the lock column comes last because ALTER TABLE appends
    // it to those of the first step.
    QCOMPARE(queue.columns(),
             (QStringList{"_id", "category", "event", "payload", "created_at", "locked_for_dispatch"}));
}

void TestQueueDb::damagedFileIsSetAside_data()
{
    // An empty value means that no journal is written. The other row gives its length, 17,
    // explicitly: the text begins with a zero byte, and without a length it would end right there
    // and be empty.
    QTest::addColumn<QByteArray>("journal");
    QTest::newRow("garbage only") << QByteArray();
    // A journal SQLite leaves alone (it starts with a zero byte): it goes with its file.
    QTest::newRow("garbage and a leftover journal") << QByteArray("\0leftover journal", 17);
}

void TestQueueDb::damagedFileIsSetAside()
{
    QFETCH(QByteArray, journal);
    pgr::test::StandInServer server;
    pgr::test::ReportService reports(server);
    const QString file = path(QStringLiteral("andb.sqlite"));
    // 4096 bytes of "x" do not form an SQLite file, so the integrity check cannot even be run;
    // that is the message expected in the report.
    const QByteArray garbage(4096, 'x');
    QVERIFY(pgr::test::writeBytes(file, garbage));
    if (!journal.isEmpty())
        QVERIFY(pgr::test::writeBytes(file + "-journal", journal));
    // A copy from an earlier incident is already in place. Moving the file must replace it: the
    // comparison below expects the new garbage there and not this text.
    QVERIFY(pgr::test::writeBytes(file + ".damaged", "an older damaged copy"));

    AnalyticsDb* store = AnalyticsDb::getInstance();
    store->setDbPath(file);
    store->healthCheck();
    // The errors have been handed to the report and are cleared, so a later check would not report
    // them a second time.
    QCOMPARE(store->getDbErrors(), QStringList());

    // Set aside with its journal (one damaged copy kept: the latest).
    QCOMPARE(pgr::test::readBytes(file + ".damaged"), garbage);
    if (!journal.isEmpty())
        QCOMPARE(pgr::test::readBytes(file + ".damaged-journal"), journal);
    QVERIFY(!QFile::exists(file + "-journal"));
    // A new queue takes events.
    EventRow row(QStringLiteral("Base"), QStringLiteral("StartApp"), QStringLiteral("{}"));
    // Saving through the store proves that the file in use is a working queue again, with its
    // table, and not merely that the old one was moved.
    QVERIFY(row.save());
    QCOMPARE(EventRow::count(), 1);

    // The report is sent in the background and arrives only while the event loop runs, so it has
    // to be awaited before the request is examined.
    QVERIFY(waitForReport(server));
    QCOMPARE(server.requests().size(), 1);
    const pgr::test::RecordedRequest report = server.requests().first();
    QCOMPARE(report.method, QByteArray("PUT"));
    QVERIFY2(report.path.startsWith("/api/v5//report/"), qPrintable(report.path));
    const QJsonObject body = report.jsonBody();
    QCOMPARE(body.value("message").toString(), QStringLiteral("ALARM! DB ISSUES FOUND"));
    QCOMPARE(body.value("traceback_tail").toString(), QStringLiteral("Couldn't run integrity_check"));
    QCOMPARE(report.header("User-Agent"), QByteArray("PagoraX"));
    QVERIFY(!report.hasHeader("Authorization"));
    // Kept in a variable because begin() and end() must belong to the same list; two calls of
    // keys() would give two lists. As sets, the keys compare without regard to order.
    const QStringList keys = body.keys();
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()), (QSet<QString>{"message", "timestamp", "account", "account_myo",
                                                                     "version", "home_dir", "di", "traceback_tail"}));
}

void TestQueueDb::soundFileIsLeftAlone()
{
    pgr::test::StandInServer server;
    pgr::test::ReportService reports(server);
    const QString file = path(QStringLiteral("andb.sqlite"));
    {
        QueueFile queue(file);
        // The queue is made complete beforehand, so that opening it has no schema step to run; a
        // step would change the bytes compared at the end.
        QVERIFY(queue.makeQueue());
        QVERIFY(queue.addRows(3));
    }
    // Read after the block above has closed the file, so that it holds everything that was
    // written.
    const QByteArray before = pgr::test::readBytes(file);
    AnalyticsDb* store = AnalyticsDb::getInstance();
    store->setDbPath(file);
    store->healthCheck();
    QCoreApplication::sendPostedEvents(); // a report would be on its way now
    QCOMPARE(EventRow::count(), 3);
    QVERIFY(!QFile::exists(file + ".damaged"));
    QCOMPARE(store->getDbErrors(), QStringList());

    // A request made after the check arrives alone: no report was sent.
    QNetworkReply* probe = pgr::NAMSingleton::getInstance()->get()->get(QNetworkRequest(server.url("/probe")));
    QVERIFY(waitForReport(server));
    QCOMPARE(server.requests().first().path, QStringLiteral("/probe"));
    probe->deleteLater();
    // Only after the store has let go is the file compared byte for byte: neither the check nor
    // the count may have written to it.
    store->handOver();
    QCOMPARE(pgr::test::readBytes(file), before);
}

void TestQueueDb::unmovableFileSwitchesAnalyticsOff()
{
    pgr::test::StandInServer server;
    pgr::test::ReportService reports(server);
    const QString file = path(QStringLiteral("andb.sqlite"));
    QVERIFY(pgr::test::writeBytes(file, QByteArray(4096, 'x')));
    // The place of the damaged copy is taken by a folder with something in it: the
    // file cannot be set aside (whatever the user's rights).
    QVERIFY(QDir().mkpath(file + ".damaged/inside"));

    analytics::AnalyticsManager* manager = analytics::AnalyticsManager::getInstance();
    // Switched on explicitly, because the manager is shared by all tests; only then does the value
    // false after the check say something about the check.
    manager->setEnabled(true);
    AnalyticsDb* store = AnalyticsDb::getInstance();
    store->setDbPath(file);
    store->healthCheck();
    QVERIFY(!manager->getEnabled());
    QCOMPARE(store->getDbErrors(), QStringList());
    // When the file cannot be moved, it is left as it was: it is neither emptied nor overwritten
    // with a new queue.
    QCOMPARE(pgr::test::readBytes(file), QByteArray(4096, 'x'));

    QVERIFY(waitForReport(server));
    const QJsonObject body = server.requests().first().jsonBody();
    QCOMPARE(body.value("message").toString(), QStringLiteral("ALARM! DB ISSUES FOUND"));
    // The errors are joined with "; " in the order they occurred: first the check that could not
    // run, then the failed reset with its cause.
    QCOMPARE(body.value("traceback_tail").toString(),
             QStringLiteral("Couldn't run integrity_check; db reset operation failed: unable to delete db file; "
                            "Unable to reset analytics db file"));
}

// The id decides what save() does: -1, the value of a row never stored, leads to an insert that
// sets the id; with an id the existing row is updated.
void TestQueueDb::saveInsertsThenUpdates()
{
    AnalyticsDb::getInstance()->setDbPath(path(QStringLiteral("andb.sqlite")));
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    EventRow row(QStringLiteral("Tools"), QStringLiteral("InkAnnotation"), QStringLiteral("{\"a\":1}"));
    QCOMPARE(row.getId(), -1);
    // The constructor stamps the row with the present time in seconds. The time is bounded from
    // both sides, since a second may pass during the test.
    QVERIFY(before <= row.getCreatedAt() && row.getCreatedAt() <= QDateTime::currentSecsSinceEpoch());
    QVERIFY(row.save());
    QCOMPARE(row.getId(), 1);
    // A value that the clock cannot give by chance: finding 5 in the file shows that the second
    // save() wrote the change, and a single row shows that it did not insert.
    row.setCreated(5);
    QVERIFY(row.save());
    QCOMPARE(row.getId(), 1);
    const QList<EventRow> rows = EventRow::findAll();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().getCreatedAt(), 5);
    // Note what getEvent() returns: the payload, the third argument of the constructor, and not
    // the name "InkAnnotation".
    QCOMPARE(rows.first().getEvent(), QStringLiteral("{\"a\":1}"));
    QVERIFY(EventRow().remove()); // id -1: nothing matches, still true
    QCOMPARE(EventRow::count(), 1);
}

// Counts and lists answer an empty queue with 0 or an empty list, while a request for one
// particular row throws. The text after the dash is that of the SQL error and is empty here,
// because the statement itself succeeded and merely found nothing.
void TestQueueDb::emptyQueue()
{
    AnalyticsDb::getInstance()->setDbPath(path(QStringLiteral("andb.sqlite")));
    QCOMPARE(EventRow::count(), 0);
    QCOMPARE(EventRow::countUnlocked(), 0);
    QVERIFY(EventRow::findAll().isEmpty());
    QVERIFY(EventRow::getLockedEvents(100, QStringLiteral("'lock'"), QString()).isEmpty());
    QCOMPARE(thrownMessage([] { EventRow::getOldestEvent(); }), QStringLiteral("EventRow::getOldestEvent() - "));
    pgr::test::LogCapture log;
    QCOMPARE(thrownMessage([] { EventRow::findById(99); }), QStringLiteral("EventRow::findById() - "));
    QVERIFY(log.contains(QStringLiteral("Events query error on findById (99)")));
    // Nothing locked under a lock id: freeing or deleting its rows changes nothing.
    EventRow::unlockRows(QStringLiteral("'none'"), QString());
    EventRow::removeLockedRows(QStringLiteral("'none'"), QString());
}

void TestQueueDb::lockTakesTheLowestIds()
{
    const QString file = path(QStringLiteral("andb.sqlite"));
    AnalyticsDb::getInstance()->setDbPath(file);
    QueueFile queue(file);
    QVERIFY(queue.addRows(250));
    // The quotation marks belong to the id: it is stored and compared with them, as the later
    // tests with quoted ids do too.
    const QString lock = QStringLiteral("'run'");
    // Of 250 rows the lock takes ids 1 to 100. That leaves 150 unlocked, and the oldest event
    // becomes 101, because getOldestEvent() passes over locked rows.
    QVERIFY(EventRow::massLockForDispatch(100, lock, QString()));
    QCOMPARE(queue.ids(true), pgr::test::idRange(1, 100));
    QCOMPARE(EventRow::countUnlocked(), 150);
    QCOMPARE(EventRow::getOldestEvent().getId(), 101);
    QList<int> fetched;
    for (const EventRow& row : EventRow::getLockedEvents(100, lock, QString()))
        fetched << row.getId();
    QCOMPARE(fetched, pgr::test::idRange(1, 100));
    // A count of 0 locks nothing; the next batch takes the next ids.
    QVERIFY(EventRow::massLockForDispatch(0, QStringLiteral("'other'"), QString()));
    QVERIFY(EventRow::massLockForDispatch(100, QStringLiteral("'other'"), QString()));
    // ids(true) lists locked rows whatever their lock id, so the two batches appear together: 1 to
    // 100 under the first id, 101 to 200 under the second.
    QCOMPARE(queue.ids(true), pgr::test::idRange(1, 200));
}

// The ids by category are 1 to 3 "Base", 4 and 5 "Tools", 6 to 8 "Analytics", 9 and 10
// "Navigation". Cleaning one row takes 4. Cleaning ten then takes 5, 9 and 10 and returns 3: the
// result is the number removed, not the number asked for.
void TestQueueDb::cleanRowsSparesBaseAndAnalytics()
{
    const QString file = path(QStringLiteral("andb.sqlite"));
    AnalyticsDb::getInstance()->setDbPath(file);
    QueueFile queue(file);
    QVERIFY(queue.addRows(3, QStringLiteral("Base")));
    // These rows are locked on purpose: cleaning goes by category and age and pays no heed to the
    // lock.
    QVERIFY(queue.addRows(2, QStringLiteral("Tools"), QStringLiteral("'someone'")));
    QVERIFY(queue.addRows(3, QStringLiteral("Analytics")));
    QVERIFY(queue.addRows(2, QStringLiteral("Navigation")));
    QCOMPARE(EventRow::cleanRows(1), 1);
    QCOMPARE(queue.ids(), (QList<int>{1, 2, 3, 5, 6, 7, 8, 9, 10})); // the oldest first, locked or not
    QCOMPARE(EventRow::cleanRows(10), 3);
    QCOMPARE(queue.ids(), (QList<int>{1, 2, 3, 6, 7, 8}));
    QCOMPARE(EventRow::cleanRows(10), 0);
    // Unlike cleanRows(), this spares no category and empties the queue.
    QVERIFY(EventRow::removeAll());
    QCOMPARE(EventRow::count(), 0);
}

void TestQueueDb::lockIdIsBoundAsAValue()
{
    const QString file = path(QStringLiteral("andb.sqlite"));
    AnalyticsDb::getInstance()->setDbPath(file);
    QueueFile queue(file);
    QVERIFY(queue.addRows(3, QStringLiteral("Tools"), QStringLiteral("'other'")));
    QVERIFY(queue.addRows(7));
    // Pasted into a statement, this text would close the string and add a condition that is true
    // for every row. Bound as a value it is merely an unusual id, so each operation below must
    // touch its own rows only.
    const QString hostile = QStringLiteral("x' OR 1=1 --");
    QVERIFY(EventRow::massLockForDispatch(2, hostile, QString()));
    // Rows 1 to 3 already carry another lock; the two lowest free ids, 4 and 5, join them. Index 3
    // in the next line is the row with id 4.
    QCOMPARE(queue.ids(true), pgr::test::idRange(1, 5));
    QCOMPARE(queue.rows().at(3).lock.toString(), hostile);
    EventRow::unlockRows(hostile, QString());
    // Only 4 and 5 are freed. Had the condition in the text taken effect, rows 1 to 3 would have
    // lost their lock as well.
    QCOMPARE(queue.ids(true), pgr::test::idRange(1, 3));
    QVERIFY(EventRow::massLockForDispatch(2, hostile, QString()));
    EventRow::removeLockedRows(hostile, QString());
    QCOMPARE(queue.ids(), (QList<int>{1, 2, 3, 6, 7, 8, 9, 10}));
    QCOMPARE(queue.ids(true), pgr::test::idRange(1, 3));
    EventRow row = EventRow::findById(6);
    // Locks this single row and writes it to the file at once; no save() follows.
    row.lockForDispatch(hostile);
    QCOMPARE(queue.ids(true), (QList<int>{1, 2, 3, 6}));
}

// The queue starts with rows 1 to 5 locked by another run, 6 and 7 by this process, and 8 and 9
// free. Opening it frees the first five, which makes 5 + 2 = 7 unlocked rows.
void TestQueueDb::locksOfEarlierRunsAreFreed()
{
    const QString file = path(QStringLiteral("andb.sqlite"));
    {
        QueueFile queue(file);
        QVERIFY(queue.makeQueue());
        QVERIFY(queue.addRows(5, QStringLiteral("Tools"), QStringLiteral("'an-earlier-run'")));
        QVERIFY(queue.addRows(2, QStringLiteral("Tools"), analytics::QueueWorker::processLockId()));
        QVERIFY(queue.addRows(2));
    }
    // Must be in place before setDbPath(), because the locks are freed, and the message logged,
    // while the file is being opened.
    pgr::test::LogCapture log;
    AnalyticsDb::getInstance()->setDbPath(file);
    QVERIFY(log.contains(QStringLiteral("freed 5 rows locked by an earlier run")));
    QCOMPARE(EventRow::countUnlocked(), 7);
    QueueFile queue(file);
    QCOMPARE(queue.ids(true), (QList<int>{6, 7})); // this run's own stay locked
}

void TestQueueDb::pathOperations()
{
    AnalyticsDb* store = AnalyticsDb::getInstance();
    const QString file = path(QStringLiteral("andb.sqlite"));
    store->setDbPath(file);
    // An empty path and the path in use both lead to the main connection. Another path gets a
    // connection of its own, which is why the EventRow operations take a path as their last
    // argument.
    QCOMPARE(store->getDbAtPath(QString()).connectionName(), QStringLiteral("analytics"));
    QCOMPARE(store->getDbAtPath(file).connectionName(), QStringLiteral("analytics"));
    const QString other = path(QStringLiteral("other/andb.sqlite"));
    // SQLite creates a missing file but not a missing folder.
    QVERIFY(QDir().mkpath(path(QStringLiteral("other"))));
    {
        // The handle lives only in this block: Qt warns when a connection is removed while a copy
        // of its QSqlDatabase still exists, and the connection is closed further down.
        const QSqlDatabase otherDb = store->getDbAtPath(other);
        QCOMPARE(otherDb.connectionName(), QStringLiteral("temp_analytics"));
        QVERIFY(otherDb.isOpen());
    }
    {
        QueueFile queue(other);
        // Opening a file by its path runs the schema steps on it as well, so a new file can take
        // rows straight away.
        QCOMPARE(queue.version(), 2);
        QVERIFY(queue.addRows(4));
    }
    // Of the four rows in the other file three are locked, fetched and removed, which leaves id 4.
    // The count in between goes to the main file and must remain 0.
    QVERIFY(EventRow::massLockForDispatch(3, QStringLiteral("'l'"), other));
    QCOMPARE(EventRow::getLockedEvents(10, QStringLiteral("'l'"), other).size(), 3);
    QCOMPARE(EventRow::count(), 0); // the file in use is untouched
    EventRow::removeLockedRows(QStringLiteral("'l'"), other);
    store->closeDbAtPath(other);
    QueueFile queue(other);
    QCOMPARE(queue.ids(), QList<int>{4});
}

void TestQueueDb::failingStatementThrows()
{
    const QString file = path(QStringLiteral("andb.sqlite"));
    AnalyticsDb::getInstance()->setDbPath(file);
    {
        QueueFile queue(file);
        // The table is dropped from outside while the store has the file open, so each statement
        // that follows fails in SQLite itself.
        QVERIFY(queue.exec({QStringLiteral("DROP TABLE eventqueue")}));
    }
    const QString message = thrownMessage([] { EventRow::count(); });
    // The message consists of the name of the method and the text of the SQL error, which names
    // the missing table. This differs from emptyQueue(), where nothing comes after the dash.
    QVERIFY2(message.startsWith(QStringLiteral("EventRow::count() - ")) && message.contains("eventqueue"),
             qPrintable(message));
    QVERIFY(thrownMessage([] {
                EventRow(QStringLiteral("Base"), QStringLiteral("x"), QString()).save();
            }).startsWith(QStringLiteral("EventRow::save() - ")));
    QVERIFY(thrownMessage([] {
                EventRow::massLockForDispatch(1, QStringLiteral("'l'"), QString());
            }).startsWith(QStringLiteral("EventRow::massLockForDispatch() - ")));
}

void TestQueueDb::displayText()
{
    EventRow row(QStringLiteral("Base"), QStringLiteral("StartApp"), QString());
    // A fixed time makes the text predictable. The expected text converts it to local time too, so
    // the test does not depend on the time zone of the machine.
    row.setCreated(0);
    QCOMPARE(row.toString(), QStringLiteral("Base\tStartApp\t[") +
                                 QDateTime::fromSecsSinceEpoch(0).toLocalTime().toString(Qt::TextDate) +
                                 QStringLiteral(" - 0]"));
}

QTEST_MAIN(TestQueueDb)
#include "tst_queuedb.moc"
