/*
 * Runs a unit's download from start to end and checks the signals emitted, the sizes added up and
 * the resource state left in storage. The tests add resources to the unit first, then build a
 * manager over it, attach spies and start or cancel. No test waits on an event loop, so they rely
 * on every signal arriving before startDownload() returns. Results are read back through
 * reloaded(), not from the objects the test set up.
 */
#include "sync/downloadhooks.h"
#include "sync/unitresourcesync.h"
#include "sync/unitsyncmanager.h"
#include "tests/support/testsupport.h"
#include "tests/sync/syncfixtures.h"

#include <QSignalSpy>
#include <QTest>

using namespace pgr::test;

// The unit download manager over books of the Local folder, whose archives are
// taken as they are, without a download: the passes, the dependencies, the
// reports and the progress arithmetic.
class TestUnitSyncManager : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that cleanup() can end one temporary user before the next init() creates
    // another.
    std::unique_ptr<TempUser> m_user;
    pgr::Volume m_volume;
    pgr::Unit m_unit;

    static BookSpec localBook()
    {
        BookSpec spec;
        spec.book = QStringLiteral("local");
        return spec;
    }

private Q_SLOTS:
    void init()
    {
        m_user = std::make_unique<TempUser>();
        // A failed check here makes Qt Test skip the test function, so no test runs without an
        // opened user.
        QVERIFY(m_user->opened());
        m_volume = makeVolume(localBook());
        m_unit = makeUnit(m_volume, QStringLiteral("u1"));
    }
    void cleanup()
    {
        // The migrator is installed through a free function and captures a test's local counter by
        // reference. Left in place, it would outlive that counter and reach later tests. Qt Test
        // calls cleanup() after failed tests and after each data row too.
        pgr::setUnitMigrator({});
        m_user.reset();
    }

    void baseThenItsDependant()
    {
        pgr::UnitResource base = makeResource(m_unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip")});
        pgr::UnitResource videos = makeResource(m_unit, {QStringLiteral("videos"), QStringLiteral("u1/v.zip")});
        addDependency(base, videos);
        // The dependant starts out disabled, so its later finish shows that the run picked it up
        // once base was ready.
        QVERIFY(!videos.isEnabled());
        pgr::UnitSyncManager manager(m_unit);
        QStringList order;
        connect(&manager, &pgr::UnitSyncManager::unitResourceSyncFinished, this,
                [&order](int, int, QString name) { order << name; });
        QSignalSpy finished(&manager, &pgr::UnitSyncManager::unitSyncFinished);
        QSignalSpy failed(&manager, &pgr::UnitSyncManager::unitSyncFinishedWithErrors);

        manager.startDownload();

        QCOMPARE(order, (QStringList{QStringLiteral("base"), QStringLiteral("videos")}));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), m_unit.getId());
        QCOMPARE(failed.size(), 0);
        QVERIFY(reloaded(base).isReady());
        QVERIFY(reloaded(videos).isReady());
        QVERIFY(!manager.working());
        // The total covers both resources, including the one that was still disabled when the run
        // began.
        QCOMPARE(manager.unitSize(), qint64(200));
    }

    void failingBaseNeverStartsItsDependant()
    {
        pgr::UnitResource base = makeResource(m_unit, {QStringLiteral("base"), QStringLiteral("../base.zip")});
        pgr::UnitResource videos = makeResource(m_unit, {QStringLiteral("videos"), QStringLiteral("u1/v.zip")});
        addDependency(base, videos);
        pgr::UnitSyncManager manager(m_unit);
        QSignalSpy resourceEnds(&manager, &pgr::UnitSyncManager::unitResourceSyncFinished);
        QSignalSpy finished(&manager, &pgr::UnitSyncManager::unitSyncFinished);
        QSignalSpy failed(&manager, &pgr::UnitSyncManager::unitSyncFinishedWithErrors);

        manager.startDownload();

        // Neither the failed base nor its dependant reports a resource end; the failure shows up
        // only in the unit's closing signal.
        QCOMPARE(resourceEnds.size(), 0);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(1).toString(), QStringLiteral("invalid archive name ../base.zip"));
        QVERIFY(!reloaded(videos).isReady());
    }

    void allReadyFinishesInsideTheStart()
    {
        makeResource(m_unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip"), 100, true});
        pgr::UnitSyncManager manager(m_unit);
        QSignalSpy finished(&manager, &pgr::UnitSyncManager::unitSyncFinished);
        manager.startDownload();
        QCOMPARE(finished.size(), 1);
        // Ready resources add nothing to the size: the one here has 100, yet the total is 0.
        QCOMPARE(manager.unitSize(), qint64(0));
    }

    void onlyUpdatedTakesReadyResourcesWithAnUpdate()
    {
        makeResource(m_unit, {QStringLiteral("missing"), QStringLiteral("u1/m.zip")});
        pgr::UnitResource updated =
            makeResource(m_unit, {QStringLiteral("updated"), QStringLiteral("u1/u.zip"), 300, true});
        // The mark has to be saved, because the manager is handed the unit and not this object.
        updated.setUpdated(true);
        updated.save();
        pgr::UnitSyncManager manager(m_unit, nullptr, true);
        QStringList started;
        connect(&manager, &pgr::UnitSyncManager::unitResourceSyncFinished, this,
                [&started](int, int, QString name) { started << name; });

        manager.startDownload();

        QCOMPARE(started, QStringList{QStringLiteral("updated")});
        // The resource that was never downloaded is left out of both the run and the total, so
        // only the 300 of the updated one counts.
        QCOMPARE(manager.unitSize(), qint64(300));
        QVERIFY(!reloaded(updated).isUpdated());
    }

    void progressIsWeightedBySize_data()
    {
        QTest::addColumn<qint64>("firstSize");
        QTest::addColumn<qint64>("secondSize");
        QTest::addColumn<double>("expected");
        // Finishing the first gives 100 * 1.0 / (100 + 300) = 0.25.
        QTest::newRow("100 done, 300 not started") << qint64(100) << qint64(300) << 0.25;
        // A zero total must give 0.0 and not the result of dividing by zero.
        QTest::newRow("sizes summing to 0") << qint64(0) << qint64(0) << 0.0;
        // 3000000000 is above 2147483647, the signed 32-bit maximum, so narrower sums would
        // overflow; the expected share is 3000000000 / 4000000000 = 0.75.
        QTest::newRow("beyond 32 bits") << qint64(3000000000) << qint64(1000000000) << 0.75;
    }

    void progressIsWeightedBySize()
    {
        QFETCH(qint64, firstSize);
        QFETCH(qint64, secondSize);
        QFETCH(double, expected);
        // Not enabled, so the run takes them without starting them.
        const pgr::UnitResource first =
            makeResource(m_unit, {QStringLiteral("a"), QStringLiteral("u1/a.zip"), firstSize, false, false});
        const pgr::UnitResource second =
            makeResource(m_unit, {QStringLiteral("b"), QStringLiteral("u1/b.zip"), secondSize, false, false});
        pgr::UnitSyncManager manager(m_unit);
        manager.startDownload();
        QCOMPARE(manager.unitSize(), firstSize + secondSize);
        // Attached after the start, so that only the progress emitted by hand below is counted.
        QSignalSpy progress(&manager, &pgr::UnitSyncManager::unitSyncProgress);
        // The manager keeps its downloads as child objects, which lets the test find the first one
        // and report it complete without a transfer.
        for (pgr::UnitResourceSync* download : manager.findChildren<pgr::UnitResourceSync*>()) {
            if (download->resource().getId() == first.getId())
                Q_EMIT download->unitResourceSyncProgress(first.getId(), m_unit.getId(), QStringLiteral("a"), 1.0);
        }
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress.first().at(1).toDouble(), expected);
        Q_UNUSED(second);
    }

    void unitAwaitingMigration_data()
    {
        QTest::addColumn<int>("migrator"); // 0 none, 1 clears the mark, 2 leaves it
        QTest::addColumn<bool>("finishes");
        QTest::newRow("no migration installed") << 0 << false;
        QTest::newRow("migration brings it up to date") << 1 << true;
        QTest::newRow("migration leaves it pending") << 2 << false;
    }

    void unitAwaitingMigration()
    {
        QFETCH(int, migrator);
        QFETCH(bool, finishes);
        m_unit.setV2MigrationPending(true);
        m_unit.save();
        makeResource(m_unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip")});
        int migrations = 0;
        if (migrator != 0) {
            pgr::setUnitMigrator([&migrations, migrator](const pgr::Unit& unit) {
                ++migrations;
                pgr::Unit copy = unit;
                // Migrator 1 stores false and migrator 2 stores true, so the second runs but
                // leaves the unit pending.
                copy.setV2MigrationPending(migrator == 2);
                copy.save();
            });
        }
        pgr::UnitSyncManager manager(m_unit);
        QSignalSpy finished(&manager, &pgr::UnitSyncManager::unitSyncFinished);
        QSignalSpy failed(&manager, &pgr::UnitSyncManager::unitSyncFinishedWithErrors);

        manager.startDownload();

        // One attempt is made per run: a migration that leaves the mark set is not repeated, and
        // the run ends with errors.
        QCOMPARE(migrations, migrator == 0 ? 0 : 1);
        QCOMPARE(finished.size(), finishes ? 1 : 0);
        QCOMPARE(failed.size(), finishes ? 0 : 1);
    }

    void cancelOnAnIdleManagerDoesNothing()
    {
        const pgr::UnitResource base =
            makeResource(m_unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip"), 100, true});
        pgr::UnitSyncManager manager(m_unit);
        QSignalSpy cancelled(&manager, &pgr::UnitSyncManager::unitSyncCancelled);
        // startDownload() was never called, so there is nothing to cancel: no signal is sent and
        // the ready resource stays ready.
        manager.cancelDownload();
        QCOMPARE(cancelled.size(), 0);
        QVERIFY(reloaded(base).isReady());
    }
};

// Runs the tests under a QCoreApplication, without a GUI. The .moc include below is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestUnitSyncManager)
#include "tst_unitsyncmanager.moc"
