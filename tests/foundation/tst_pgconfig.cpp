/*
 * Checks how settings in the ZCONFIG table are read, written at once, written after a delay and
 * announced by signals. Tests write through PgConfig and then look at the table with rowsOf() and
 * stored(), which run their own SQL, so a value still waiting in memory is not taken for a stored
 * one. Deferred writes need a running event loop, which qWait() or a spy's wait() provides.
 * PgConfig and DbConfig are singletons shared by the tests, so each test begins with its own
 * TempUser and creates its own spies.
 */
#include "foundation/dbconfig.h"
#include "foundation/pgconfig.h"
#include "tests/support/testsupport.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using pgr::PgConfig;

namespace {

// count(*) yields a row even when no key matches, so a missing key gives 0. A result of 1 after
// two writes of one key shows that the second updated the row instead of adding another.
int rowsOf(const QString& key)
{
    QSqlQuery q(pgr::DbConfig::getInstance()->getDb());
    q.prepare(QStringLiteral("SELECT count(*) FROM ZCONFIG WHERE ZKEY=:K"));
    q.bindValue(QStringLiteral(":K"), key);
    q.exec();
    q.next();
    return q.value(0).toInt();
}

QString stored(const QString& key)
{
    QSqlQuery q(pgr::DbConfig::getInstance()->getDb());
    q.prepare(QStringLiteral("SELECT ZVALUE FROM ZCONFIG WHERE ZKEY=:K"));
    q.bindValue(QStringLiteral(":K"), key);
    q.exec();
    return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
}

} // namespace

class TestPgConfig : public QObject
{
    Q_OBJECT
private slots:
    void readsWithAndWithoutDefaults();
    void writeInsertsThenUpdates();
    void sameValueIsNotWrittenAgain();
    void signalsFollowTheKey_data();
    void signalsFollowTheKey();
    void keysAreBoundNotSpliced();
    void deferredBurstWritesOnce();
    void twoBurstsWriteTwice();
    void immediateWriteDropsPendingValue();
    void userSwitchFlushesIntoOldDatabase();
    void adoptionsNotice();
    void freshDatabaseDefaults();
};

void TestPgConfig::readsWithAndWithoutDefaults()
{
    pgr::test::TempUser user;
    auto* config = PgConfig::getInstance();
    // Has to be registered before the call that logs the warning; the test also fails if the
    // warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Database configuration flag not found:.*nothing")));
    QVERIFY_THROWS_EXCEPTION(QString, config->findOne(QStringLiteral("nothing")));
    QCOMPARE(config->findOne(QStringLiteral("nothing"), QStringLiteral("fallback")), QStringLiteral("fallback"));
    QCOMPARE(config->findOne(QStringLiteral("nothing"), 7), 7);

    QVERIFY(config->setConfig(QStringLiteral("word"), QStringLiteral("abc")));
    // The key exists, but "abc" is not a number, so the int default is returned.
    QCOMPARE(config->findOne(QStringLiteral("word"), 5), 5);
    QVERIFY(config->setConfig(QStringLiteral("empty"), QString()));
    // A stored empty value counts as found: the default stands in for a missing row, not for an
    // empty one.
    QCOMPARE(config->findOne(QStringLiteral("empty"), QStringLiteral("dflt")), QString());
    QVERIFY(config->setConfig(QStringLiteral("number"), 42));
    QCOMPARE(config->findOne(QStringLiteral("number"), 0), 42);
    QCOMPARE(config->findOne(QStringLiteral("number")), QStringLiteral("42"));
    QVERIFY(config->findAll().contains(QStringLiteral("number")));
}

void TestPgConfig::writeInsertsThenUpdates()
{
    pgr::test::TempUser user;
    auto* config = PgConfig::getInstance();
    QVERIFY(config->setConfig(QStringLiteral("k"), QStringLiteral("1")));
    QVERIFY(config->setConfig(QStringLiteral("k"), QStringLiteral("2")));
    QCOMPARE(rowsOf(QStringLiteral("k")), 1);
    QCOMPARE(stored(QStringLiteral("k")), QStringLiteral("2"));
}

void TestPgConfig::sameValueIsNotWrittenAgain()
{
    // Writing the value already stored changes no row (no commit, no wait for the
    // disk) and still tells the listeners; an empty text is always written.
    pgr::test::TempUser user;
    auto* config = PgConfig::getInstance();
    // SQLite's total_changes() counts the rows inserted, updated or deleted since the connection
    // was opened. It therefore reveals a rewrite that leaves the value the same, which reading the
    // value back could not. The count belongs to one connection, so it must be asked on the one
    // PgConfig writes through.
    auto changes = [] {
        QSqlQuery q(pgr::DbConfig::getInstance()->getDb());
        q.exec(QStringLiteral("SELECT total_changes()"));
        q.next();
        return q.value(0).toInt();
    };
    QVERIFY(config->setConfig(QStringLiteral("page_cache_max_size"), QStringLiteral("3")));
    const int before = changes();
    QSignalSpy changed(config, &PgConfig::configChanged);
    QSignalSpy cache(config, &PgConfig::pageCacheSizeChanged);
    // The int 3 meets the stored text "3" and counts as the same value, so values are compared in
    // their text form.
    QVERIFY(config->setConfig(QStringLiteral("page_cache_max_size"), 3));
    QCOMPARE(changes(), before);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(cache.size(), 1);
    QCOMPARE(cache.first().first().toInt(), 3);

    QVERIFY(config->setConfig(QStringLiteral("page_cache_max_size"), QStringLiteral("1")));
    QCOMPARE(changes(), before + 1);
    QCOMPARE(stored(QStringLiteral("page_cache_max_size")), QStringLiteral("1"));
    QVERIFY(config->setConfig(QStringLiteral("blank"), QString()));
    QVERIFY(config->setConfig(QStringLiteral("blank"), QString()));
    // If before was 10, writing "1" made it 11, and the two blank writes, an insert and then a
    // repeat, make it 13.
    QCOMPARE(changes(), before + 3);
}

// The favorites column is the expected number of favoritesChanged signals. The two list columns
// hold the expected argument of their signal, and an empty list means that the signal must not be
// sent. Volume and page keys both report through lastViewedVolumeChanged.
void TestPgConfig::signalsFollowTheKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("favorites");
    QTest::addColumn<QVariantList>("lastViewed");
    QTest::addColumn<QVariantList>("pageCache");
    QTest::newRow("plain") << "other" << "x" << 0 << QVariantList{} << QVariantList{};
    QTest::newRow("favorites") << "bookshelf_booklist_favorites" << "1,2" << 1 << QVariantList{} << QVariantList{};
    QTest::newRow("volume") << "last_viewed_volume" << "3" << 0 << QVariantList{"3"} << QVariantList{};
    QTest::newRow("page") << "last_viewed_page" << "12" << 0 << QVariantList{"12"} << QVariantList{};
    QTest::newRow("cache") << "page_cache_max_size" << "6" << 0 << QVariantList{} << QVariantList{6};
    // A text that is not a number still sends the signal, with 0 as the size.
    QTest::newRow("cache not a number") << "page_cache_max_size" << "many" << 0 << QVariantList{} << QVariantList{0};
    QTest::newRow("case matters") << "Last_viewed_page" << "1" << 0 << QVariantList{} << QVariantList{};
}

void TestPgConfig::signalsFollowTheKey()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, favorites);
    QFETCH(QVariantList, lastViewed);
    QFETCH(QVariantList, pageCache);
    pgr::test::TempUser user;
    auto* config = PgConfig::getInstance();
    QStringList order;
    QSignalSpy changed(config, &PgConfig::configChanged);
    QSignalSpy fav(config, &PgConfig::favoritesChanged);
    QSignalSpy last(config, &PgConfig::lastViewedVolumeChanged);
    QSignalSpy cache(config, &PgConfig::pageCacheSizeChanged);
    // Separate spies cannot show which of two signals came first, so both lambdas append to one
    // list.
    auto c1 = connect(config, &PgConfig::configChanged, this, [&] { order << "config"; });
    auto c2 = connect(config, &PgConfig::lastViewedVolumeChanged, this, [&] { order << "last"; });
    QVERIFY(config->setConfig(key, value));
    // The lambdas hold a reference to the local list, while config and this test object live on
    // after the function returns.
    disconnect(c1);
    disconnect(c2);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(fav.size(), favorites);
    QCOMPARE(last.size(), lastViewed.size());
    if (!lastViewed.isEmpty()) {
        QCOMPARE(last.first().first().toString(), lastViewed.first().toString());
        // Listeners to the general signal must be told before those of the specific one.
        QCOMPARE(order, (QStringList{"config", "last"}));
    }
    QCOMPARE(cache.size(), pageCache.size());
    if (!pageCache.isEmpty())
        QCOMPARE(cache.first().first().toInt(), pageCache.first().toInt());
}

void TestPgConfig::keysAreBoundNotSpliced()
{
    pgr::test::TempUser user;
    auto* config = PgConfig::getInstance();
    // Pasted between quotes, this key would turn the condition into ZKEY='x' OR '1'='1', which
    // matches every row, and the lookup below would find a row instead of returning "none".
    const QString hostile = QStringLiteral("x' OR '1'='1");
    QVERIFY(config->setConfig(QStringLiteral("a"), QStringLiteral("1")));
    QCOMPARE(config->findOne(hostile, QStringLiteral("none")), QStringLiteral("none"));
    QVERIFY(config->setConfig(hostile, QStringLiteral("v'); DROP TABLE ZCONFIG; --")));
    QCOMPARE(config->findOne(hostile, QString()), QStringLiteral("v'); DROP TABLE ZCONFIG; --"));
    // Shows that the table is still there and that the write under the odd key left other rows
    // alone.
    QCOMPARE(stored(QStringLiteral("a")), QStringLiteral("1"));
}

void TestPgConfig::deferredBurstWritesOnce()
{
    pgr::test::TempUser user;
    auto* config = PgConfig::getInstance();
    QSignalSpy changed(config, &PgConfig::configChanged);
    QSignalSpy last(config, &PgConfig::lastViewedVolumeChanged);
    QElapsedTimer clock;
    clock.start();
    config->setConfigAsync(QStringLiteral("last_viewed_page"), 3);
    QTest::qWait(100);
    const qint64 secondCall = clock.elapsed();
    config->setConfigAsync(QStringLiteral("last_viewed_page"), 4);
    QTest::qWait(100);
    const qint64 lastCall = clock.elapsed();
    config->setConfigAsync(QStringLiteral("last_viewed_page"), 5);
    // A stall this long could let the delay run out between two calls and split the burst into two
    // writes, so the result would say nothing about PgConfig.
    if (secondCall >= 450 || lastCall - secondCall >= 450)
        QSKIP("the machine stalled for most of the delay between two calls; the burst cannot be shown");
    QCOMPARE(stored(QStringLiteral("last_viewed_page")), QStringLiteral("<none>"));
    // Writing last_viewed_page sends this signal, so waiting for it is waiting for the deferred
    // write.
    QVERIFY(last.wait(5000));
    // Measured from the last call: with calls at 0, 100 and 200 ms the write may not come before
    // 650 ms. A delay counted from the first call alone would tend to end too early.
    QVERIFY(clock.elapsed() - lastCall >= 450);
    // Gives a surplus second write time to show up before the signals are counted.
    QTest::qWait(50);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(last.size(), 1);
    QCOMPARE(last.first().first().toString(), QStringLiteral("5"));
    QCOMPARE(stored(QStringLiteral("last_viewed_page")), QStringLiteral("5"));
}

void TestPgConfig::twoBurstsWriteTwice()
{
    pgr::test::TempUser user;
    auto* config = PgConfig::getInstance();
    QSignalSpy last(config, &PgConfig::lastViewedVolumeChanged);
    config->setConfigAsync(QStringLiteral("last_viewed_page"), 1);
    // The first write must be finished before the next call, or both values would merge into one
    // burst.
    QVERIFY(last.wait(5000));
    config->setConfigAsync(QStringLiteral("last_viewed_page"), 2);
    QVERIFY(last.wait(5000));
    QCOMPARE(last.size(), 2);
    QCOMPARE(stored(QStringLiteral("last_viewed_page")), QStringLiteral("2"));
}

void TestPgConfig::immediateWriteDropsPendingValue()
{
    pgr::test::TempUser user;
    auto* config = PgConfig::getInstance();
    config->setConfigAsync(QStringLiteral("last_viewed_page"), 3);
    QVERIFY(config->setConfig(QStringLiteral("last_viewed_page"), 9));
    QVERIFY(!config->hasPendingWrites());
    // Leaves time for the deferred 3, had it survived, to be written over the 9.
    QTest::qWait(700);
    QCOMPARE(stored(QStringLiteral("last_viewed_page")), QStringLiteral("9"));
}

void TestPgConfig::userSwitchFlushesIntoOldDatabase()
{
    pgr::test::TempUser user(QStringLiteral("first"));
    auto* config = PgConfig::getInstance();
    config->setConfigAsync(QStringLiteral("last_viewed_page"), 17);
    QVERIFY(pgr::DbConfig::getInstance()->open(QStringLiteral("second")));
    // No event loop has run since the value was queued, so open() itself must have caused the
    // flush, and done so before the databases were switched.
    QVERIFY(!config->hasPendingWrites());
    // A leftover timer would fire during this wait and put 17 into the second user's database.
    QTest::qWait(700);
    QCOMPARE(stored(QStringLiteral("last_viewed_page")), QStringLiteral("<none>"));
    QVERIFY(pgr::DbConfig::getInstance()->open(QStringLiteral("first")));
    QCOMPARE(stored(QStringLiteral("last_viewed_page")), QStringLiteral("17"));
}

void TestPgConfig::adoptionsNotice()
{
    pgr::test::TempUser user;
    auto* config = PgConfig::getInstance();
    config->updateAdoptionsModalStatus(true);
    QCOMPARE(stored(QStringLiteral("show_adoptions_modal")), QStringLiteral("CONFIG_SHOW"));
    config->updateAdoptionsModalStatus(false);
    QCOMPARE(stored(QStringLiteral("show_adoptions_modal")), QStringLiteral("CONFIG_DONT_SHOW"));
    // The user's own choice outranks the configuration: a later update with true must not replace
    // it, whereas CONFIG_SHOW was replaced above.
    QVERIFY(config->setConfig(QStringLiteral("show_adoptions_modal"), QStringLiteral("USER_DONT_SHOW")));
    config->updateAdoptionsModalStatus(true);
    QCOMPARE(stored(QStringLiteral("show_adoptions_modal")), QStringLiteral("USER_DONT_SHOW"));
}

void TestPgConfig::freshDatabaseDefaults()
{
    pgr::test::TempUser user;
    auto* config = PgConfig::getInstance();
    // The empty default passed here cannot produce "all", so the value must come from a row that a
    // new database already contains. The -1 at the end shows the opposite case, a key with no row.
    QCOMPARE(config->findOne(QStringLiteral("bookshelf_mainFilter"), QString()), QStringLiteral("all"));
    QCOMPARE(config->findOne(QStringLiteral("bookshelf_topics"), QString()), QStringLiteral("Tutte le materie!"));
    QCOMPARE(config->findOne(QStringLiteral("highLevelMigration"), QString()), QStringLiteral("false"));
    QCOMPARE(config->findOne(QStringLiteral("highLevelMigration415"), QString()), QStringLiteral("true"));
    QCOMPARE(config->findOne(QStringLiteral("last_viewed_page"), -1), -1);
}

// Creates a QCoreApplication without any GUI, which is enough for the event loop that the deferred
// writes depend on.
QTEST_GUILESS_MAIN(TestPgConfig)
#include "tst_pgconfig.moc"
