/*
 * Exercises how a Volume picks its edition, keeps its edition rows, records favourite times and
 * stores tool settings, mostly against a real database. A new temporary user is opened before each
 * test function or data row and dropped after it, so rows made by one test do not reach the next.
 * The helpers build a saved volume, then units added to it, then archives tied to a unit by id,
 * and that order matters because each step uses what the previous one stored. Tests then select a
 * level through the volume and compare names, or read rows back by id to tell stored changes from
 * changes in memory.
 */
#include "catalog/plusbook.h"
#include "catalog/volume.h"
#include "foundation/dbconfig.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>

using pgr::PlusBook;
using pgr::Unit;
using pgr::UnitResource;
using pgr::Volume;

namespace {
// Shared by savedVolume() and resourceOf(), so the archives carry the same ISBN as the volume
// under test. It is also the ISBN expected back whenever the base edition is selected.
const QString kIsbn = QStringLiteral("9788800000001");

// Stands in for the cloud state record: only its sync time is read.
struct FakeState
{
    // Filled by aggregate initialisation, as in FakeState{t2}, so the struct must stay without
    // constructors and keep this member first. The finder accepts this local type directly, so it
    // is a template and the getter's name and const must fit its call.
    QDateTime synced;
    QDateTime getSyncedAt() const { return synced; }
};

// The volume is returned after save() because callers need its id, both for edition rows and for
// reading the stored volume back.
Volume savedVolume()
{
    Volume v;
    v.setIsbn(kIsbn);
    v.setIsHidden(false);
    v.save();
    return v;
}

// The text is cut at commas, so "0" gives one tag and "L1,L2" gives two. The unit is returned
// after addUnit() because callers go on to use its id.
Unit unitWith(Volume& v, const QString& tags, const QString& name)
{
    Unit u;
    u.setName(name);
    u.setPlusBook(tags.split(QLatin1Char(',')));
    v.addUnit(u);
    return u;
}

// Ties the archive to a unit by id, so the unit must already have been added. Unlike unitWith(),
// the tag text is handed over uncut.
UnitResource resourceOf(const Unit& u, const QString& name, const QString& tags, bool pin = false)
{
    UnitResource r;
    r.setUnitId(u.getId());
    r.setVolumeIsbn(kIsbn);
    r.setName(name);
    r.setPlusBook(tags);
    r.setPin(pin);
    r.save();
    return r;
}

// Keeps the order of the list. Since QCOMPARE on string lists is sensitive to order, the expected
// lists fix the order of the results as well as their members.
QStringList names(const QList<Unit>& units)
{
    QStringList out;
    for (const Unit& u : units)
        out.append(u.getName());
    return out;
}

QStringList names(const QList<UnitResource>& resources)
{
    QStringList out;
    for (const UnitResource& r : resources)
        out.append(r.getName());
    return out;
}
} // namespace

class TestVolumeEditions : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. When the check fails, the
    // test function is skipped, so none runs without an open database.
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
    }
    void cleanup() { m_user.reset(); }

    // With no level, or level "0", the answer is the volume's own ISBN even though an edition ISBN
    // "E" is set. With level "L" it is the edition's ISBN, and an empty one stays empty instead of
    // falling back to the volume's.
    void levelIsbn_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("editionIsbn");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QString() << QStringLiteral("E") << kIsbn;
        QTest::newRow("base") << QStringLiteral("0") << QStringLiteral("E") << kIsbn;
        QTest::newRow("level") << QStringLiteral("L") << QStringLiteral("E") << QStringLiteral("E");
        QTest::newRow("level without isbn") << QStringLiteral("L") << QString() << QString();
    }
    void levelIsbn()
    {
        QFETCH(QString, level);
        QFETCH(QString, editionIsbn);
        QFETCH(QString, expected);
        // This volume is not saved: the result has to come from the three fields set here.
        Volume v;
        v.setIsbn(kIsbn);
        v.setPlusBook(level);
        v.setPlusBookIsbn(editionIsbn);
        QCOMPARE(v.plusBookLevelIsbn(), expected);
    }

    // Which units belong to the selected edition.
    void plusBookUnits_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QStringList>("expected");
        // Units: "base" tagged 0, "both" tagged L1 and L2, "other" tagged L2 only,
        // "untagged" with one empty tag, "pinned" tagged L2 with a pinned base archive.
        QTest::newRow("level L1") << QStringLiteral("L1") << QStringList{QStringLiteral("base"), QStringLiteral("both")};
        // "pinned" is tagged L2 only, so its pinned archive is what brings it into the base
        // edition; "other" has the same tag but no pinned archive and stays out. Level L1 does not
        // take "pinned" in, while "base" is in all three rows.
        QTest::newRow("no level") << QString() << QStringList{QStringLiteral("base"), QStringLiteral("pinned")};
        QTest::newRow("base level") << QStringLiteral("0") << QStringList{QStringLiteral("base"), QStringLiteral("pinned")};
    }
    void plusBookUnits()
    {
        QFETCH(QString, level);
        QFETCH(QStringList, expected);
        Volume v = savedVolume();
        unitWith(v, QStringLiteral("0"), QStringLiteral("base"));
        unitWith(v, QStringLiteral("L1,L2"), QStringLiteral("both"));
        unitWith(v, QStringLiteral("L2"), QStringLiteral("other"));
        // The tag "x" is a placeholder. The UPDATE below finds the row by id and puts the empty
        // text straight into the column, without going through setPlusBook().
        const Unit untagged = unitWith(v, QStringLiteral("x"), QStringLiteral("untagged"));
        // A stored empty tag text reads back as one empty tag: neither base nor level.
        QSqlQuery q(pgr::DbConfig::getInstance()->getDb());
        QVERIFY(q.exec(QStringLiteral("UPDATE ZUNIT SET ZPLUSBOOK='' WHERE Z_PK=%1").arg(untagged.getId())));
        const Unit pinned = unitWith(v, QStringLiteral("L2"), QStringLiteral("pinned"));
        // The archive has the same tag as its unit, so the pin is the only thing that can move
        // this unit into the base edition.
        resourceOf(pinned, QStringLiteral("base"), QStringLiteral("L2"), true);
        v.setPlusBook(level);
        // The level was set in memory and not saved, so the selection must follow this object and
        // not the stored row.
        QCOMPARE(names(v.getPlusBookUnits()), expected);
    }

    void plusBookUnitResources_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QStringList>("expected");
        // For archives an empty level and level "0" differ: empty filters nothing, while "0" drops
        // rL. For units the two give the same list.
        QTest::newRow("no level: all") << QString()
                                       << QStringList{QStringLiteral("r0"), QStringLiteral("rL"),
                                                      QStringLiteral("rPinned")};
        QTest::newRow("base level") << QStringLiteral("0") << QStringList{QStringLiteral("r0"), QStringLiteral("rPinned")};
        QTest::newRow("level L") << QStringLiteral("L") << QStringList{QStringLiteral("rL"), QStringLiteral("rPinned")};
    }
    void plusBookUnitResources()
    {
        QFETCH(QString, level);
        QFETCH(QStringList, expected);
        Volume v = savedVolume();
        const Unit u = unitWith(v, QStringLiteral("0"), QStringLiteral("u"));
        resourceOf(u, QStringLiteral("r0"), QStringLiteral("0"));
        resourceOf(u, QStringLiteral("rL"), QStringLiteral("L"));
        // The tag X matches none of the levels tried, so with a level selected this archive can
        // appear only through its pin.
        resourceOf(u, QStringLiteral("rPinned"), QStringLiteral("X"), true);
        v.setPlusBook(level);
        QCOMPARE(names(v.getPlusBookUnitResources(u)), expected);
        // The volume has a single unit, so asking for the whole volume must give the same list as
        // asking for that unit.
        QCOMPARE(names(v.getPlusBookUnitResources()), expected);
    }

    // Brings the stored rows in line with a map of level to ISBN. L1 exists and has its ISBN
    // changed from C to A, L2 is new and inserted, L3 is absent from the map and removed, and the
    // "-1" entry makes no level.
    void addPlusBookLevels()
    {
        Volume v = savedVolume();
        PlusBook l1;
        l1.setVolumeId(v.getId());
        l1.setLevel(QStringLiteral("L1"));
        l1.setIsbn(QStringLiteral("C"));
        QVERIFY(l1.save());
        PlusBook l3;
        l3.setVolumeId(v.getId());
        l3.setLevel(QStringLiteral("L3"));
        QVERIFY(l3.save());

        v.addPlusBookLevels({{QStringLiteral("L1"), QStringLiteral("A")},
                             {QStringLiteral("L2"), QStringLiteral("B")},
                             {QStringLiteral("-1"), QStringLiteral("Z")}});
        QCOMPARE(v.getPlusbookLevels(), (QList<QString>{QStringLiteral("L1"), QStringLiteral("L2")}));
        const auto rows = PlusBook().findByVolumeId(v.getId());
        // The unchanged id shows that L1 was updated in place and not deleted and inserted again.
        QCOMPARE(rows.first().getId(), l1.getId());
        QCOMPARE(rows.first().getIsbn(), QStringLiteral("A"));
        QCOMPARE(rows.at(1).getIsbn(), QStringLiteral("B"));
    }

    // "UNKNOWN" is not among the ISBNs in the map, so the selection is dropped. The test does not
    // save afterwards, so the second check shows that the method stores the cleared value itself.
    void addPlusBookLevelsClearsUnknownEditionIsbn()
    {
        Volume v = savedVolume();
        v.setPlusBookIsbn(QStringLiteral("UNKNOWN"));
        QVERIFY(v.save());
        v.addPlusBookLevels({{QStringLiteral("L1"), QStringLiteral("A")}});
        QVERIFY(v.getPlusBookIsbn().isEmpty());
        QVERIFY(Volume().findById(v.getId()).getPlusBookIsbn().isEmpty());
    }

    // The ISBN is looked up among the map's values and the matching key becomes the level: "B"
    // selects L2. With no match the level stays empty.
    void tryMatch()
    {
        Volume v = savedVolume();
        const QMap<QString, QString> levels{{QStringLiteral("L1"), QStringLiteral("A")},
                                            {QStringLiteral("L2"), QStringLiteral("B")}};
        v.tryMatchPlusbook(levels, QStringLiteral("nope"));
        QVERIFY(v.plusBookLevel().isEmpty());
        v.tryMatchPlusbook(levels, QStringLiteral("B"));
        QCOMPARE(v.plusBookLevel(), QStringLiteral("L2"));
        QCOMPARE(v.getPlusBookIsbn(), QStringLiteral("B"));
    }

    // Walks one volume from base to L, to L again, and back to base, choosing by ISBN each time.
    // The steps build on each other: the archive files are created only before the last switch,
    // because their presence decides what gets pinned.
    void configLevelBaseToLevelAndBack()
    {
        Volume v = savedVolume();
        // Level "0" is given the volume's own ISBN here, so choosing that ISBN sets the level to
        // "0" instead of leaving it empty.
        v.addPlusBookLevels({{QStringLiteral("0"), kIsbn}, {QStringLiteral("L"), QStringLiteral("E")}});
        v.configPlusBookLevelIsbn(kIsbn);
        QCOMPARE(v.plusBookLevel(), QStringLiteral("0"));

        const Unit u = unitWith(v, QStringLiteral("0"), QStringLiteral("u"));
        UnitResource forL = resourceOf(u, QStringLiteral("forL"), QStringLiteral("0"));
        forL.setDownloadPlusBooks(QStringLiteral("0:L"));
        forL.setArchiveFileName(QStringLiteral("a.zip:b.zip"));
        QVERIFY(forL.save());
        UnitResource notForL = resourceOf(u, QStringLiteral("notForL"), QStringLiteral("L2"));
        // Neither entry here is L, although the text contains that letter. A plain substring
        // search would wrongly mark this archive as updated.
        notForL.setDownloadPlusBooks(QStringLiteral("0,L2"));
        QVERIFY(notForL.save());

        // 0 -> L marks updated exactly the archives downloaded for L.
        v.configPlusBookLevelIsbn(QStringLiteral("E"));
        QCOMPARE(v.plusBookLevel(), QStringLiteral("L"));
        QCOMPARE(Volume().findById(v.getId()).plusBookLevel(), QStringLiteral("L"));
        QVERIFY(UnitResource().findById(forL.getId()).isUpdated());
        QVERIFY(!UnitResource().findById(notForL.getId()).isUpdated());

        // The ISBN of the level already selected changes nothing.
        v.setTitle(QStringLiteral("unsaved"));
        v.configPlusBookLevelIsbn(QStringLiteral("E"));
        QVERIFY(Volume().findById(v.getId()).getTitle().isEmpty());

        // L -> 0 pins the base archives whose files are all on disk.
        const QString book = QDir(m_user->home()).absoluteFilePath(kIsbn);
        QDir().mkpath(book);
        for (const QString& name : {QStringLiteral("a.zip"), QStringLiteral("b.zip")}) {
            QFile f(book + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        v.configPlusBookLevelIsbn(kIsbn);
        QCOMPARE(v.plusBookLevel(), QStringLiteral("0"));
        QVERIFY(UnitResource().findById(forL.getId()).getPin());
        QVERIFY(!UnitResource().findById(notForL.getId()).getPin());
    }

    // No edition row has this ISBN, yet it is kept on the volume while the level stays empty.
    // Compare addPlusBookLevels(), which drops an ISBN its map does not know.
    void configLevelWithoutLevelUsesLookup()
    {
        Volume v = savedVolume();
        v.configPlusBookLevelIsbn(QStringLiteral("NOROW"));
        QCOMPARE(v.getPlusBookIsbn(), QStringLiteral("NOROW"));
        QVERIFY(v.plusBookLevel().isEmpty());
    }

    // Clearing removes the edition rows and retags units and archives to "0", so they count as
    // base content. The volume's own level becomes empty and not "0", and its edition ISBN is
    // emptied too.
    void clearLevels()
    {
        Volume v = savedVolume();
        v.addPlusBookLevels({{QStringLiteral("L"), QStringLiteral("E")}});
        v.configPlusBookLevelIsbn(QStringLiteral("E"));
        const Unit u = unitWith(v, QStringLiteral("L"), QStringLiteral("u"));
        resourceOf(u, QStringLiteral("r"), QStringLiteral("L"));
        v.clearPlusBookLevels();
        QVERIFY(PlusBook().findByVolumeId(v.getId()).isEmpty());
        QCOMPARE(Unit().findById(u.getId()).getPlusBook(), QStringList{QStringLiteral("0")});
        QCOMPARE(UnitResource().findByUnitId(u.getId()).first().getPlusBook(), QStringList{QStringLiteral("0")});
        const Volume stored = Volume().findById(v.getId());
        QVERIFY(stored.plusBookLevel().isEmpty());
        QVERIFY(stored.getPlusBookIsbn().isEmpty());
    }

    // The first favourite time stays at t1 through later changes, while the last update moves from
    // t1 to t2 and then ten seconds further when the mark is taken off.
    void favourites()
    {
        Volume v = savedVolume();
        const QDateTime t1(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
        const QDateTime t2 = t1.addDays(3);
        v.setFavorite(true);
        v.updateDateFavorite(true, t1);
        // savedVolume() has already inserted the row, so this save is an update, which does write
        // the favourite times.
        QVERIFY(v.save());
        v.updateDateFavorite(true, t2);
        QCOMPARE(v.getCreatedFavorite(), t1);
        QCOMPARE(v.getLastUpdatedFavorite(), t2);
        v.setFavorite(false);
        v.updateDateFavorite(false, t2.addSecs(10));
        QCOMPARE(v.getCreatedFavorite(), t1);
        QVERIFY(v.save());

        const Volume stored = Volume().findById(v.getId());
        QCOMPARE(stored.getCreatedFavorite(), t1);
        QCOMPARE(stored.getLastUpdatedFavorite(), t2.addSecs(10));
        // The mark is off, so the volume is no favourite any more, but its times still count as
        // activity, which lets a removal be noticed by a sync.
        QVERIFY(Volume().findFavorite().isEmpty());
        QCOMPARE(Volume().findActivityOnFavorite().size(), 1);

        // The last change is at t2 plus ten seconds: later than a sync at t2, earlier than one a
        // day after.
        QCOMPARE(Volume().findFavoriteChangedAfterSync(FakeState{t2}).size(), 1);
        QCOMPARE(Volume().findFavoriteChangedAfterSync(FakeState{t2.addDays(1)}).size(), 0);

        QVERIFY(Volume().removeFavorites());
        QVERIFY(Volume().findActivityOnFavorite().isEmpty());
        QSqlQuery q(pgr::DbConfig::getInstance()->getDb());
        // Asked in SQL to tell NULL from an empty text. The count of 1 also shows that the volume
        // itself survives.
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM ZVOLUME WHERE ZCREATEDFAVORITE IS NULL AND "
                                      "ZLASTUPDATEFAVORITE IS NULL")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    // Favourite times and sync times given in local time of a zone east of UTC are
    // compared as instants: a change one minute after the sync is found, one a minute
    // before it is not.
    void favouriteChangesComparedAsInstants()
    {
        const QByteArray oldTz = qgetenv("TZ");
        // In this notation the sign is reversed: CET-1 lies one hour east of UTC. The summer time
        // rules run from March to October, so the January dates below are at plus one hour.
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        // A failed check returns from the function early, so the guard restores the variable on
        // that path too. A null value means it was not set before, which differs from set but
        // empty.
        const auto restore = qScopeGuard([&oldTz] {
            if (oldTz.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", oldTz);
        });
        const QDateTime synced(QDate(2024, 1, 10), QTime(12, 0), Qt::LocalTime);
        // Makes sure the zone took effect; with an offset of zero, local and UTC times would agree
        // and the test would prove nothing.
        QCOMPARE(synced.offsetFromUtc(), 3600);

        Volume after = savedVolume();
        after.setFavorite(true);
        // The sync is at 12:00 local, 11:00 UTC, and this change at 11:01 UTC. Comparing the UTC
        // clock time with the local one would put 11:01 before 12:00 and miss it.
        after.updateDateFavorite(true, synced.addSecs(60));
        QVERIFY(after.save());
        Volume before;
        before.setIsbn(QStringLiteral("9788800000002"));
        before.setFavorite(true);
        before.updateDateFavorite(true, synced.addSecs(-60));
        QVERIFY(before.save()); // the insert leaves the favourite times out
        QVERIFY(before.save());

        const QList<Volume> changed = Volume().findFavoriteChangedAfterSync(FakeState{synced});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().getIsbn(), kIsbn);
        // The same instant written in UTC must give the same answer.
        QCOMPARE(Volume().findFavoriteChangedAfterSync(FakeState{synced.toUTC()}).size(), 1);
        QCOMPARE(Volume().findById(after.getId()).getLastUpdatedFavorite(), synced.addSecs(60));
    }

    // The volume is not saved by the test, so an id above zero shows that addToolConfig() stored
    // it, which has to happen before the tool row can refer to it.
    void toolSettings()
    {
        Volume v;
        v.setIsbn(kIsbn);
        QVERIFY(v.addToolConfig(QStringLiteral("pen"), {QStringLiteral("cc0000")}));
        QVERIFY(v.getId() > 0);
        const auto tools = v.getToolConfigs();
        QCOMPARE(tools.size(), 1);
        QCOMPARE(tools.first().getVolumeId(), v.getId());
        QCOMPARE(tools.first().getColors(), QList<QString>{QStringLiteral("cc0000")});
    }
};

QTEST_MAIN(TestVolumeEditions)
#include "tst_volumeeditions.moc"
