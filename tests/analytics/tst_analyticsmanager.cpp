// The analytics manager: the configuration request and what each reply does to the
// settings, the listener and the cache file "anconf.json", which the next run
// applies (a child process); the version comparison at start-up.

#include "account/apiv5manager.h"
#include "analytics/analyticsdb.h"
#include "analytics/analyticsmanager.h"
#include "analytics/eventlistener.h"
#include "analytics/guifacts.h"
#include "analytics/queueworker.h"
#include "events/ieventlistener.h"
#include "foundation/deviceid.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/version.h"
#include "tests/analytics/queuefixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/standinanalytics.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using analytics::AnalyticsManager;
using analytics::EventListener;
using pgr::test::CannedAnswer;

namespace {

// Overriding appUpdate alone is enough to make a usable listener. It keeps each call as a
// (previous, current) pair, so a test can check both the count of reports and their arguments.
class RecordingListener : public analytics::IEventListener
{
public:
    void appUpdate(const QString& previousVersion, const QString& version) override
    {
        updates.append({previousVersion, version});
    }
    QList<QPair<QString, QString>> updates;
};

// The settings a reply leaves, as one line.
QString settingsLine(AnalyticsManager* manager)
{
    // The order here is the order of every expected text in this test: on or off, life, most
    // events, least events, rows to free, batch size, categories. An empty category list prints as
    // [] and a category with no text leaves a bare separator, as in [Base|].
    return QStringLiteral("%1 %2 %3 %4 %5 %6 [%7]")
        .arg(manager->getEnabled() ? 1 : 0)
        .arg(manager->cacheMaxLife())
        .arg(manager->cacheMaxEvents())
        .arg(manager->cacheMinEvents())
        .arg(manager->cacheFreeUpRows())
        .arg(manager->postMaxEvents())
        .arg(manager->getCategories().join(QLatin1Char('|')));
}

// The child: a new run in the same data root prints the settings it starts with,
// the worker's batch size and how many of the three rows of its queue the start
// left.
int runChild(int argc, char** argv)
{
    // The names and the test mode decide where QStandardPaths points, so they are set before
    // anything asks for a path. The cached configuration is found only if they lead to the folder
    // of the parent run.
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvessa"));
    QCoreApplication::setApplicationName(QStringLiteral("PagoraX"));
    QStandardPaths::setTestModeEnabled(true);
    pgr::test::DatabaseFolder queue;
    const QString queuePath = queue.filePath(QStringLiteral("andb.sqlite"));
    {
        // The inner scope closes this connection before the manager starts. A failure exits with
        // 1, which nextRun() turns into an empty output, so the parent's checks fail.
        pgr::test::QueueFile file(queuePath);
        if (!file.makeQueue() ||
            !file.exec({QStringLiteral("INSERT INTO eventqueue (category,event,payload,created_at) VALUES "
                                       "('Base','StartApp','{}',1765940000),('Base','StopApp','{}',1765940001),"
                                       "('Base','StartApp','{}',1765940002)")}))
            return 1;
    }
    // The queue is named before the first getInstance() of the manager, because the effect of that
    // very start on the three rows is what gets counted below.
    analytics::AnalyticsDb::getInstance()->setDbPath(queuePath);
    // No reply is requested in this process, so a value that differs from the defaults can only
    // come from the cache file read at construction.
    std::printf("SETTINGS %s\n", qPrintable(settingsLine(AnalyticsManager::getInstance())));
    // A second connection on the same file, opened after the start, sees the rows that are left.
    // Its name holds a new UUID, so it cannot clash with the earlier one.
    pgr::test::QueueFile file(queuePath);
    std::printf("BATCH %d ROWS %d\n", analytics::QueueWorker::getInstance()->postMaxEvents(), int(file.rows().size()));
    return 0;
}

// The child of a first start: no "app_state", a cached configuration that sends from
// the first waiting event, online. The manager's construction records the new
// installation, which makes an upload due; it prints CONSTRUCTED once the manager is
// there, and then how the upload went, to the service that start-up names only after
// the construction (the argument).
int runInstallChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvessa"));
    QCoreApplication::setApplicationName(QStringLiteral("PagoraX"));
    QStandardPaths::setTestModeEnabled(true);
    const QDir working = pgr::ResourceManager().getPagoraWorkingDir(false);
    // With an "app_state" present this would not be a first start and no installation would be
    // recorded. The separate exit codes 2 and 3 tell a bad setup from a failed upload.
    if (QFile::exists(working.filePath(QStringLiteral("app_state"))))
        return 2;
    {
        // Written and closed before the manager exists, since construction is when the cache is
        // applied. With cache_min_events at 1, the single installation event already reaches the
        // threshold, and "Analytics" is among the categories let through.
        QFile config(working.filePath(QStringLiteral("anconf.json")));
        if (!config.open(QIODevice::WriteOnly))
            return 3;
        config.write(R"({"analytics": "true", "cache_min_events": 1, "categories": ["Base", "Analytics"]})");
    }
    pgr::test::DatabaseFolder queue;
    analytics::AnalyticsDb::getInstance()->setDbPath(queue.filePath(QStringLiteral("andb.sqlite")));
    // Published ahead of the construction, so that the manager already finds the program online
    // when it records the event.
    analytics::GuiFacts facts;
    facts.online = true;
    analytics::GuiFacts::publish(facts);

    // The first call constructs the manager. If construction waited on its own upload, the next
    // line would not be printed.
    AnalyticsManager* manager = AnalyticsManager::getInstance();
    std::printf("CONSTRUCTED\n");
    // Standard output is a pipe here and would be held in a buffer. The flush lets the parent see
    // this line even when it has to kill a child that hangs later.
    std::fflush(stdout);
    // main() has checked that argv[2] exists. The address is set only now on purpose: an upload
    // sent during construction could not have reached this service.
    manager->setServerUrl(QString::fromLocal8Bit(argv[2]));
    // Connected after the construction, which is early enough only because the upload waits for
    // the event loop started below.
    QObject::connect(manager, &AnalyticsManager::analyticsEventsSentSuccessfully, &app, [] {
        std::printf("DELIVERED\n");
        QCoreApplication::quit();
    });
    // A failed upload also ends with exit code 0, so the parent has to tell the outcome from the
    // printed line and not from the code.
    QObject::connect(manager, &AnalyticsManager::analyticsEventsSentFailed, &app, [] {
        std::printf("FAILED\n");
        QCoreApplication::quit();
    });
    // Ends a run in which neither signal comes, again with code 0 but without DELIVERED. It is
    // shorter than the parent's wait of 60 seconds, so the child normally ends by itself.
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace

class TestAnalyticsManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void configRequest();
    void replies_data();
    void replies();
    void nextRunApplies();
    void listenerAndVersion();
    void firstStartWithAnUploadDue();

private:
    // Valid only once initTestCase() has made the data root.
    QString configFile() const { return QDir(m_root->workingDir()).filePath(QStringLiteral("anconf.json")); }

    // Made in initTestCase() and kept as long as the test object, since every slot works in the
    // folders below it.
    std::unique_ptr<pgr::test::TempDataRoot> m_root;
    pgr::test::DatabaseFolder m_queueDir;
    std::unique_ptr<ApiV5Manager> m_api;
    pgr::test::StandInServer m_service;
};

// Everything the manager may read when it is constructed (data root, last user, API client, queue
// path) is put in place before the first getInstance(). Moving that call up would make it start
// from other folders or without a client.
void TestAnalyticsManager::initTestCase()
{
    m_root = std::make_unique<pgr::test::TempDataRoot>();
    QVERIFY(QDir().mkpath(m_root->workingDir()));
    // The last user, as the account client wrote it: a name with the query's own signs.
    QFile state(QDir(m_root->workingDir()).filePath(QStringLiteral("app_state")));
    // The line break at the end is part of the setup: configRequest() expects the user id without
    // it. Closing the file puts the text on disk before the manager can read it.
    QVERIFY(state.open(QIODevice::WriteOnly));
    state.write("a+b&c@x\n");
    state.close();
    // This client only has to exist. The configuration requests go to m_service, through the
    // address given to setServerUrl() below.
    m_api = std::make_unique<ApiV5Manager>(QUrl(QStringLiteral("http://127.0.0.1:9/")), nullptr);
    Globals::apiManager = m_api.get();
    analytics::AnalyticsDb::getInstance()->setDbPath(m_queueDir.filePath(QStringLiteral("andb.sqlite")));
    pgr::test::installAnalyticsRoutes(m_service);
    AnalyticsManager::getInstance()->setServerUrl(m_service.url(QString()).toString());
    // The defaults, with the listener configured from them.
    QCOMPARE(settingsLine(AnalyticsManager::getInstance()), QStringLiteral("0 172800 1000 100 100 100 [Base|Analytics]"));
    QCOMPARE(EventListener::getInstance()->categories(), QStringList({"Base", "Analytics"}));
}

// Sends the same request twice and examines the second, the first that could carry the cookie set
// by the earlier answer.
void TestAnalyticsManager::configRequest()
{
    AnalyticsManager* manager = AnalyticsManager::getInstance();
    // Requests logged before this point would spoil the exact count of two below.
    m_service.clearLog();
    // The service sets a cookie; the next request carries none all the same.
    m_service.answer("GET", "/api/config",
                     CannedAnswer::json(pgr::test::standinanalytics::config()).withHeader("Set-Cookie", "sid=1; Path=/"));
    QSignalSpy updated(manager, &AnalyticsManager::configUpdated);
    // Each round waits for its own signal before the next request starts, so the cookie has
    // arrived by the time the second one is sent.
    for (int n = 1; n <= 2; ++n) {
        manager->checkConfig();
        QVERIFY(updated.wait());
    }
    const QList<pgr::test::RecordedRequest> requests = m_service.requests("GET", "/api/config");
    QCOMPARE(requests.size(), 2);
    const pgr::test::RecordedRequest& request = requests.last();
    // Checked decoded and encoded. An unescaped "&" would end the value after "a+b", and a bare
    // "+" may be read as a space, so they must travel as %26 and %2B.
    QCOMPARE(request.queryItem(QStringLiteral("userid")), QStringLiteral("a+b&c@x"));
    QCOMPARE(request.queryItem(QStringLiteral("deviceid")), getMachineId());
    QVERIFY(request.query.query(QUrl::FullyEncoded).contains(QStringLiteral("userid=a%2Bb%26c%40x")));
    QCOMPARE(request.header("User-Agent"), getUserAgent().toUtf8());
    QVERIFY(!request.hasHeader("Cookie"));
    m_service.removeRoute("GET", "/api/config");
}

// Each row is one reply and its outcome. "signal" is "updated", "failed" or empty when neither may
// be sent; "logLine" is a part of the expected log, and an empty one checks nothing.
void TestAnalyticsManager::replies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("logLine");
    // What the cache file holds after a reply that was applied: the reply, each
    // threshold it names with the value in use (empty: the reply as it came).
    QTest::addColumn<QByteArray>("stored");
    // The settings that replies() restores before each row, so a row expecting this line says that
    // its reply changed nothing.
    const QString before = QStringLiteral("0 172800 1000 100 100 100 [Base|Analytics]");
    // Every threshold is replaced, giving 1 3600 500 10 5 50. The unknown key "other" has no
    // effect on the settings but must still be in the cache file.
    QTest::newRow("on, thresholds, categories")
        << 200
        << QByteArray(R"({"analytics":"true","cache_max_life":3600,"cache_max_events":500,"cache_min_events":10,)"
                      R"("cacheFreeUpRows":5,"post_max_events":50,"categories":["Base","Tools"],"other":1})")
        << "1 3600 500 10 5 50 [Base|Tools]" << "updated" << "" << QByteArray();
    // Only the text "true" in lower case turns analytics on; a JSON boolean counts as off. The
    // rest of such a reply is applied all the same, here the single category.
    QTest::newRow("boolean true is off") << 200 << QByteArray(R"({"analytics":true,"categories":["Base"]})")
                                         << "0 172800 1000 100 100 100 [Base]" << "updated" << "" << QByteArray();
    QTest::newRow("True is off") << 200 << QByteArray(R"({"analytics":"True","categories":["Base"]})")
                                 << "0 172800 1000 100 100 100 [Base]" << "updated" << "" << QByteArray();
    // A reply without "categories" empties the list; it does not keep the earlier one. Rows about
    // thresholds therefore name an empty list and expect [].
    QTest::newRow("only analytics: no category") << 200 << QByteArray(R"({"analytics":"true"})")
                                                 << "1 172800 1000 100 100 100 []" << "updated" << "" << QByteArray();
    // Both 3600 as text and 3600.5 are refused, so the file must hold the 172800 still in use and
    // not the value that came.
    const QByteArray lifeKept(R"({"cache_max_life":172800,"categories":[]})");
    QTest::newRow("a text of digits keeps") << 200 << QByteArray(R"({"cache_max_life":"3600","categories":[]})")
                                            << "0 172800 1000 100 100 100 []" << "updated" << "" << lifeKept;
    QTest::newRow("a fraction keeps") << 200 << QByteArray(R"({"cache_max_life":3600.5,"categories":[]})")
                                      << "0 172800 1000 100 100 100 []" << "updated" << "" << lifeKept;
    // The 7 is not dropped but becomes an empty category, hence the separator at the end of
    // [Base|]. The file keeps the 7, because only thresholds are rewritten.
    QTest::newRow("a category that is no text") << 200 << QByteArray(R"({"categories":["Base",7]})")
                                                << "0 172800 1000 100 100 100 [Base|]" << "updated" << ""
                                                << QByteArray();
    // Whole numbers out of range are refused like any other value that is no count.
    const QByteArray outOfRange = QJsonDocument(pgr::test::standinanalytics::configOutOfRange()).toJson();
    // Starts as the same reply, and insert() then replaces the value under each threshold's key.
    // The remaining keys must reach the file unchanged.
    QJsonObject kept = pgr::test::standinanalytics::configOutOfRange();
    kept.insert("cache_max_life", 172800);
    kept.insert("cache_max_events", 1000);
    kept.insert("cache_min_events", 100);
    kept.insert("cacheFreeUpRows", 100);
    kept.insert("post_max_events", 100);
    const QByteArray outOfRangeKept = QJsonDocument(kept).toJson();
    // Refusal is per value: the thresholds stay at their defaults while the switch and the
    // categories of the same reply still apply.
    QTest::newRow("out of range keeps") << 200 << outOfRange << "1 172800 1000 100 100 100 [Base|Analytics]"
                                        << "updated" << "post_max_events -1 out of range 1 to 10000 - kept 100"
                                        << outOfRangeKept;
    // 4294967296 is 2 to the power of 32 and would become 0 if cut to 32 bits. The range has to be
    // checked on the number as it came, which the log prints as 4.29497e+09.
    QTest::newRow("past an int keeps") << 200 << QByteArray(R"({"cache_max_life":4294967296,"categories":[]})")
                                       << "0 172800 1000 100 100 100 []" << "updated"
                                       << "cache_max_life 4.29497e+09 out of range" << lifeKept;
    // 3000000000 is above 2147483647, the largest 32-bit int, and would turn negative if cut down.
    // It must be refused as too large, as the log text shows, and -1 is refused beside it.
    QTest::newRow("negative past an int keeps")
        << 200 << QByteArray(R"({"cacheFreeUpRows":3000000000,"cache_max_events":-1,"categories":[]})")
        << "0 172800 1000 100 100 100 []" << "updated" << "cacheFreeUpRows 3e+09 out of range"
        << QByteArray(R"({"cacheFreeUpRows":100,"cache_max_events":1000,"categories":[]})");
    QTest::newRow("zero keeps") << 200 << QByteArray(R"({"post_max_events":0,"cache_min_events":0,"categories":[]})")
                                << "0 172800 1000 100 100 100 []" << "updated" << "post_max_events 0 out of range"
                                << QByteArray(R"({"post_max_events":100,"cache_min_events":100,"categories":[]})");
    // One above the largest batch allowed; together with the next row, which applies 10000, it
    // fixes the exact bound.
    QTest::newRow("a batch past the bound keeps")
        << 200 << QByteArray(R"({"post_max_events":10001,"categories":[]})") << "0 172800 1000 100 100 100 []"
        << "updated" << "post_max_events 10001 out of range"
        << QByteArray(R"({"post_max_events":100,"categories":[]})");
    // The upper bounds belong to the range, so each value is applied and the file holds the reply
    // as it came. The row after this does the same for the lower bound of 1.
    QTest::newRow("the largest values apply")
        << 200
        << QByteArray(R"({"cache_max_life":31536000,"cache_max_events":1000000,"cache_min_events":1000000,)"
                      R"("cacheFreeUpRows":1000000,"post_max_events":10000,"categories":[]})")
        << "0 31536000 1000000 1000000 1000000 10000 []" << "updated" << "" << QByteArray();
    QTest::newRow("the smallest values apply")
        << 200
        << QByteArray(R"({"cache_max_life":1,"cache_max_events":1,"cache_min_events":1,"cacheFreeUpRows":1,)"
                      R"("post_max_events":1,"categories":[]})")
        << "0 1 1 1 1 1 []" << "updated" << "" << QByteArray();
    // An empty object, an array and no body at all are treated alike: one log line, no signal, and
    // settings and cache file left alone.
    const QString empty = QStringLiteral("ANALYTICS CONFIG RESPONSE IS EMPTY");
    QTest::newRow("{}") << 200 << QByteArray("{}") << before << "" << empty << QByteArray();
    QTest::newRow("[]") << 200 << QByteArray("[]") << before << "" << empty << QByteArray();
    QTest::newRow("empty body") << 200 << QByteArray() << before << "" << empty << QByteArray();
    // An error status reports failure with the body in the log. The body is valid JSON, yet it
    // must not be applied or stored.
    QTest::newRow("server error") << 500 << QByteArray(R"({"error":"down"})") << before << "failed"
                                  << R"(ANALYTICS CONFIG FAILED: {"error":"down"})" << QByteArray();
}

// Resets the settings and the file, serves one reply, and then compares settings, signals, log,
// followers and cache file with the row.
void TestAnalyticsManager::replies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, settings);
    QFETCH(QString, signal);
    QFETCH(QString, logLine);
    QFETCH(QByteArray, stored);
    // An empty column means that the reply itself is what the file should hold. It matters only
    // for rows that expect "updated".
    if (stored.isEmpty())
        stored = body;
    AnalyticsManager* manager = AnalyticsManager::getInstance();
    // Every case starts from the defaults and a cache file of an earlier reply.
    manager->updateConfig(QJsonObject{{"analytics", "false"},
                                      {"cache_max_life", 172800},
                                      {"cache_max_events", 1000},
                                      {"cache_min_events", 100},
                                      {"cacheFreeUpRows", 100},
                                      {"post_max_events", 100},
                                      {"categories", QJsonArray{"Base", "Analytics"}}});
    // A mark that no reply in the table contains. Finding it byte for byte afterwards shows that
    // the file was not written. It is put there after updateConfig(), so nothing that call does to
    // the file can matter.
    const QByteArray earlier = "{\"earlier\": true}";
    {
        QFile file(configFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    m_service.answer("GET", "/api/config", CannedAnswer::raw(body, "application/json", status));
    QSignalSpy updated(manager, &AnalyticsManager::configUpdated);
    QSignalSpy failed(manager, &AnalyticsManager::configFailed);
    // Some rows expect neither signal of the manager, so the end of the request is taken from its
    // network manager, which findChild() reaches as a child object.
    QSignalSpy finished(manager->findChild<QNetworkAccessManager*>(), &QNetworkAccessManager::finished);
    pgr::test::LogCapture log;
    manager->checkConfig();
    QVERIFY(finished.wait());
    // Lets work that is still queued run before the results are read, including a signal that
    // should not have come.
    QCoreApplication::processEvents();
    QCOMPARE(settingsLine(manager), settings);
    // Both counts are checked in every row, so a reply that sends both signals, or one twice,
    // fails as well.
    QCOMPARE(updated.count(), signal == QLatin1String("updated") ? 1 : 0);
    QCOMPARE(failed.count(), signal == QLatin1String("failed") ? 1 : 0);
    if (!logLine.isEmpty())
        QVERIFY2(log.contains(logLine), qPrintable(log.lines().join('\n')));
    // The listener and the worker follow the settings a reply applied.
    if (signal == QLatin1String("updated")) {
        QCOMPARE(EventListener::getInstance()->enabled(), manager->getEnabled());
        QCOMPARE(EventListener::getInstance()->categories(), manager->getCategories());
        QCOMPARE(analytics::QueueWorker::getInstance()->postMaxEvents(), manager->postMaxEvents());
    }
    QFile file(configFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    if (signal == QLatin1String("updated")) {
        // The first comparison is by content and gives a readable failure on a wrong value; the
        // second also fixes the indented form of the text on disk.
        QCOMPARE(QJsonDocument::fromJson(written), QJsonDocument::fromJson(stored));
        QCOMPARE(written, QJsonDocument::fromJson(stored).toJson(QJsonDocument::Indented));
    } else {
        QCOMPARE(written, earlier);
    }
    m_service.removeRoute("GET", "/api/config");
}

// Stores replies through the manager in this process, or writes the cache file by hand, and reads
// from a child's output what a new start makes of it. The manager here cannot show that, since it
// is constructed only once.
void TestAnalyticsManager::nextRunApplies()
{
    AnalyticsManager* manager = AnalyticsManager::getInstance();
    m_service.answer("GET", "/api/config",
                     CannedAnswer::json(QJsonObject{{"analytics", "true"},
                                                    {"cache_max_life", 3600},
                                                    {"categories", QJsonArray{"Base", "Tools"}}}));
    QSignalSpy updated(manager, &AnalyticsManager::configUpdated);
    manager->checkConfig();
    QVERIFY(updated.wait());
    m_service.removeRoute("GET", "/api/config");

    // What a new run prints; empty when it did not end well.
    const auto nextRun = [] {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        // A timeout, a crash and a non-zero code all give an empty text, which fails every
        // contains() check below.
        if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return QString();
        return QString::fromUtf8(child.readAllStandardOutput());
    };
    const QString output = nextRun();
    // 3600 and the categories come from the stored reply. The thresholds it does not name show the
    // defaults in the new run.
    QVERIFY2(output.contains(QStringLiteral("SETTINGS 1 3600 1000 100 100 100 [Base|Tools]")), qPrintable(output));

    // A value the next reply refuses is kept, and so is it at the next run: the file
    // holds what was kept, not what came.
    for (const int minEvents : {4, -1}) {
        m_service.answer("GET", "/api/config",
                         CannedAnswer::json(QJsonObject{{"analytics", "true"},
                                                        {"cache_min_events", minEvents},
                                                        {"post_max_events", minEvents == 4 ? 40 : 0},
                                                        {"categories", QJsonArray{"Base"}}}));
        manager->checkConfig();
        QVERIFY(updated.wait());
        m_service.removeRoute("GET", "/api/config");
    }
    QCOMPARE(manager->cacheMinEvents(), 4);
    const QString refused = nextRun();
    // 4 and 40 were written in place of -1 and 0. The life is back at 172800, not 3600, because
    // the file holds only the latest reply and that one does not name it.
    QVERIFY2(refused.contains(QStringLiteral("SETTINGS 1 172800 1000 4 100 40 [Base]")), qPrintable(refused));
    QVERIFY2(refused.contains(QStringLiteral("BATCH 40 ROWS 3")), qPrintable(refused));

    // A broken cache file leaves the defaults.
    {
        QFile file(configFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Cut off in the middle of a value, so it does not parse as JSON and not even the switch
        // is taken from it.
        file.write("{\"analytics\": \"tr");
    }
    QVERIFY(nextRun().contains(QStringLiteral("SETTINGS 0 172800 1000 100 100 100 [Base|Analytics]")));

    // A kept reply out of range (an earlier version stored it as it came) changes
    // nothing at the start: the queue keeps its rows, the batch its size.
    {
        QFile file(configFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written directly, because a reply taken through the manager would have its refused
        // values replaced before they reached the file.
        file.write(QJsonDocument(pgr::test::standinanalytics::configOutOfRange()).toJson());
    }
    const QString kept = nextRun();
    QVERIFY2(kept.contains(QStringLiteral("SETTINGS 1 172800 1000 100 100 100 [Base|Analytics]")), qPrintable(kept));
    // A start that took the thresholds as they stand could delete waiting rows or give the worker
    // a useless batch size; 100 and 3 show that neither happened.
    QVERIFY2(kept.contains(QStringLiteral("BATCH 100 ROWS 3")), qPrintable(kept));
}

// Checks that the manager hands out one shared listener that it owns, and then uses a recording
// one to see which versions count as an update.
void TestAnalyticsManager::listenerAndVersion()
{
    AnalyticsManager* manager = AnalyticsManager::getInstance();
    QCOMPARE(manager->getListener(), manager->getListener());
    QCOMPARE(manager->getListener()->parent(), manager);
    QCOMPARE(manager->getListener(), EventListener::getInstance());

    auto* listener = new RecordingListener;
    manager->setListener(listener);
    // The shared listener is the manager's again afterwards, alive and configured.
    const auto shared = qScopeGuard([manager] {
        manager->setListener(nullptr);
        QCOMPARE(manager->getListener(), EventListener::getInstance());
        QCOMPARE(EventListener::getInstance()->enabled(), manager->getEnabled());
    });
    QCOMPARE(manager->getListener(), listener);
    // The same version as the running one reports nothing. A different one, and also an empty one,
    // adds an entry with the running version second.
    manager->checkPagoraVersion(getPackageVersion());
    QVERIFY(listener->updates.isEmpty());
    manager->checkPagoraVersion(QStringLiteral("4.23.100"));
    QCOMPARE(listener->updates.size(), 1);
    QCOMPARE(listener->updates.first(), qMakePair(QStringLiteral("4.23.100"), getPackageVersion()));
    manager->checkPagoraVersion(QString());
    QCOMPARE(listener->updates.size(), 2);
    QCOMPARE(listener->updates.last(), qMakePair(QString(), getPackageVersion()));
}

// The new-installation event of a first start is due for upload at once: the
// manager's construction returns (it never waits on itself), and the batch goes out
// once the event loop turns, to the service named after the construction.
void TestAnalyticsManager::firstStartWithAnUploadDue()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    pgr::test::StandInServer service;
    pgr::test::installAnalyticsRoutes(service);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An empty home folder keeps an "app_state" from another run out of the child's way; finding
    // one, the child would exit with 2.
    environment.insert(QStringLiteral("HOME"), home.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    // The service lives in this process and needs its event loop. The spy's wait() keeps the loop
    // turning, while QProcess::waitForFinished() would block it and the child's upload would get
    // no answer.
    QSignalSpy finished(&child, &QProcess::finished);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child-install"), service.url(QString()).toString()});
    // The stand-in answers while this waits.
    const bool ended = finished.wait(60000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(ended && child.exitCode() == 0, qPrintable(output + QString::fromUtf8(child.readAllStandardError())));
    // The two lines must follow each other directly, so a FAILED between them would not pass.
    QVERIFY2(output.contains(QStringLiteral("CONSTRUCTED\nDELIVERED\n")), qPrintable(output));
    const QList<pgr::test::RecordedRequest> batches = service.requests("POST", "/api/collect");
    // Exactly one batch with one event: the installation is neither sent twice nor joined by other
    // events.
    QCOMPARE(batches.size(), 1);
    const QJsonArray events = batches.first().jsonBody().value(QStringLiteral("events")).toArray();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().toObject().value(QStringLiteral("event")).toString(), QStringLiteral("NewInstall"));
}

// The child modes are chosen before an application object is made, because each child makes its
// own and a process may have only one.
int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    // Needs the service address as a second argument, hence the check for more than two.
    if (argc > 2 && qstrcmp(argv[1], "--child-install") == 0)
        return runInstallChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestAnalyticsManager test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_analyticsmanager.moc"
