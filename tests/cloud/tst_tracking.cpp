// Changes made since a state's last sync, and whether a state was updated in
// the last half hour, answered from the database alone.
#include "catalog/volume.h"
#include "cloud/cloudsync.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"
#include "userdata/bookmark.h"
#include "userdata/statemeta.h"

#include <QTest>

using namespace pgr;

namespace {

// Fixed in UTC so that the offsets added below give exact expected times, whatever the clock or
// time zone of the machine.
const QDateTime kSynced(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);

// Without a third argument the row gets an invalid update time. QVERIFY returns from this helper
// alone: after a failed save the calling test runs on, already recorded as failed.
void trackingState(const QString& id, const QDateTime& synced, const QDateTime& updated = QDateTime())
{
    StateMeta row;
    row.setPgrId(id);
    row.setSyncedAt(synced);
    row.setUpdatedAt(updated);
    row.setCurrent(true);
    QVERIFY(row.save());
}

} // namespace

class TestTracking : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;
    CloudSync* service() const { return CloudSync::getInstance(); }

private Q_SLOTS:
    void init() { m_user = std::make_unique<pgr::test::TempUser>(); }
    void cleanup() { m_user.reset(); }

    // The steps share one database and build on each other: each change is later than the one
    // before, since the answer for s1 is the latest of them.
    void changesAfterTheSync()
    {
        trackingState(QStringLiteral("s1"), kSynced);
        QCOMPARE(service()->getLastActionOnState(QStringLiteral("s1")), kSynced);
        // A change at the synced time is none.
        Annotation pen;
        pen.setAnnotationType(QStringLiteral("pen"));
        pen.setPgrId(QStringLiteral("a1"));
        QVERIFY(pen.save(kSynced));
        QCOMPARE(service()->getLastActionOnState(QStringLiteral("s1")), kSynced);
        QVERIFY(pen.save(kSynced.addSecs(30)));
        QCOMPARE(service()->getLastActionOnState(QStringLiteral("s1")), kSynced.addSecs(30));
        // A favourite set later counts.
        Volume book;
        book.setIsbn(QStringLiteral("9788800000001"));
        QVERIFY(book.save());
        book.setFavorite(true);
        // Ninety seconds beat the pen's thirty, so the answer moves from 10:00:30 to 10:01:30. The
        // book's own saves must not count as changes made now, or it would be far later.
        book.updateDateFavorite(true, kSynced.addSecs(90));
        QVERIFY(book.save());
        QCOMPARE(service()->getLastActionOnState(QStringLiteral("s1")), kSynced.addSecs(90));
        // So does a soft delete, at the time it happens.
        Bookmark bookmark;
        bookmark.setPgrId(QStringLiteral("P1"));
        // Saved at the synced time, so that the bookmark itself is no change and only its removal
        // can move the answer.
        QVERIFY(bookmark.save(kSynced));
        // The exact time of the removal is unknown here, hence a lower bound; the spare second
        // allows for a stored time cut to whole seconds.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        QVERIFY(Bookmark().findByPgrId(QStringLiteral("P1")).remove());
        QVERIFY(service()->getLastActionOnState(QStringLiteral("s1")) >= before);
        // A state never synced here has no changes to find.
        trackingState(QStringLiteral("s2"), QDateTime());
        // The changes made above are still in the database, yet without a sync time to measure
        // from the answer is an invalid time.
        QVERIFY(!service()->getLastActionOnState(QStringLiteral("s2")).isValid());
        // The current state's form tells it once the source is installed.
        StateMeta::setLastActionSource(
            [](const QString& pgrid) { return CloudSync::getInstance()->getLastActionOnState(pgrid); });
        QCOMPARE(
            StateMeta().findByPgrId(QStringLiteral("s1")).toQMap().value(QStringLiteral("last_action_at")).toDateTime(),
            service()->getLastActionOnState(QStringLiteral("s1")));
        // The source is set for the whole class, not for one row, so it is taken away again before
        // the next tests.
        StateMeta::setLastActionSource({});
    }

    void recentlyUpdated_data()
    {
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<bool>("recent");
        // The limit of 1800 seconds is itself too old. This row leaves the test about one second
        // to run before its state would reach it.
        QTest::newRow("1799 s") << 1799 << true;
        QTest::newRow("1800 s") << 1800 << false;
        QTest::newRow("a day") << 86400 << false;
        // A negative value means that s1 is not created, which leaves the old state alone.
        QTest::newRow("none") << -1 << false;
    }
    void recentlyUpdated()
    {
        QFETCH(int, secondsAgo);
        QFETCH(bool, recent);
        // Present in each row, so that a state updated long ago neither counts as recent nor hides
        // a recent one.
        trackingState(QStringLiteral("old"), kSynced, kSynced);
        if (secondsAgo >= 0)
            trackingState(QStringLiteral("s1"), kSynced, QDateTime::currentDateTimeUtc().addSecs(-secondsAgo));
        QCOMPARE(service()->userHasARecentlyUpdatedState(), recent);
    }

    void noStatesNoRecentOne() { QVERIFY(!service()->userHasARecentlyUpdatedState()); }
};

QTEST_GUILESS_MAIN(TestTracking)
#include "tst_tracking.moc"
