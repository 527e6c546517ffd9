/*
 * Checks pgr::Volume: round trips through the database, values worked out from fields, the queue
 * of postponed saves, and the units and resources a volume owns. A volume gets its key on the
 * first save, and work that hangs on the key, such as adding a unit, saves the volume first.
 * Postponed saves go through a static queue: scheduleSave() adds a copy and performSaves() writes
 * them all, matching rows by ISBN. That queue and Globals::dvdMode belong to the whole process,
 * not to the temporary user, so init() has to reset them by hand.
 */
#include "catalog/bookpaths.h"
#include "catalog/volume.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "tests/support/testsupport.h"

#include <QSqlQuery>
#include <QTest>

using pgr::Volume;

namespace {
// Counts rows with its own statement instead of a Volume finder, so duplicates show up whatever
// the class does. A result of -1 means that the query gave no row, as distinct from a count of 0.
int rowsWithIsbn(const QString& isbn)
{
    QSqlQuery q(pgr::DbConfig::getInstance()->getDb());
    q.prepare(QStringLiteral("SELECT count(*) FROM ZVOLUME WHERE ZISBN=:ISBN"));
    q.bindValue(QStringLiteral(":ISBN"), isbn);
    q.exec();
    return q.next() ? q.value(0).toInt() : -1;
}

// The record is not saved, so its id is -1, and it keeps the default hidden state; tests that need
// it visible must say so.
Volume book(const QString& isbn, const QString& title, int index = 0)
{
    Volume v;
    v.setIsbn(isbn);
    v.setTitle(title);
    v.setIndex(index);
    return v;
}
} // namespace

class TestVolume : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;

private Q_SLOTS:
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        // Copies queued by an earlier test would otherwise be written into this test's database.
        Volume::scheduledSave.clear();
        Globals::dvdMode = false;
    }
    void cleanup()
    {
        // A failed check leaves the test method at once, so a method that turns the mode on may
        // never reach its own line turning it off.
        Globals::dvdMode = false;
        m_user.reset();
    }

    void defaults()
    {
        Volume v;
        QCOMPARE(v.getId(), -1);
        // A new volume starts hidden and invalid, so it does not show up among the visible ones
        // until both the caller and a save have changed that.
        QVERIFY(v.getIsHidden());
        QVERIFY(v.getIsInvalid());
        QVERIFY(v.getHasUniquePgrId());
        QVERIFY(!v.getIsFavorite() && !v.getHasTOC() && !v.getCoverUpdated() && !v.getHasEdi());
        QCOMPARE(v.getIndex(), 0);
        QCOMPARE(v.getBookRevision(), 0);
        QCOMPARE(v.getVersion(), 0.0);
        QVERIFY(v.getPageDefaults().isNull());
        // The title starts as empty text while the page defaults start as null; the two states are
        // kept apart.
        QVERIFY(!v.getTitle().isNull() && v.getTitle().isEmpty());
        QVERIFY(!v.isVolumePagoraV2());
    }

    void roundTrip()
    {
        Volume v;
        v.setIsHidden(false);
        v.setIndex(5);
        v.setIsInvalid(false);
        // Any number can be passed, but the value is kept as a flag: 7 comes back as true.
        v.setUnitOrderEnabled(7);
        v.setLastUpdate(1234);
        // Given as text and read back as the number 3.1.
        v.setVersion(QStringLiteral("3.1"));
        v.setCoverUrl(QStringLiteral("http://h/c/cover.png"));
        v.setPlusBook(QStringLiteral("L1"));
        v.setPlusBookIsbn(QStringLiteral("9788800000999"));
        v.setIsbn(QStringLiteral("9788800000001"));
        v.setLinkDefaults(QStringLiteral("ld"));
        v.setPageDefaults(QStringLiteral("pd"));
        v.setSheetDefaults(QStringLiteral("sd"));
        v.setTitle(QStringLiteral("Storia"));
        v.setUnitDefaults(QStringLiteral("ud"));
        v.setAuthor(QStringLiteral("Rossi"));
        v.setCopyright(QStringLiteral("(c)"));
        v.setPublisher(QStringLiteral("Ed"));
        v.setBookTitle(QStringLiteral("Storia 1"));
        // Sets the flag only; the two favourite times are still invalid after loading.
        v.setFavorite(true);
        v.setHasUniquePgrId(false);
        v.setHasTOC(true);
        v.setBook(QStringLiteral("4711"));
        v.setCoverUpdated(true);
        v.setLastPageVisited(QStringLiteral("u:p"));
        v.setBookFormat(QStringLiteral("kitaboo"));
        v.setBookRevision(12);
        v.setPendingMigration(true);
        v.setRelatedIsbns(QStringLiteral("1,2"));
        v.setHasBaseSmall(true);
        v.setHasEdi(true);
        v.setEdiAlertShown(true);
        v.setHasTeacherResources(true);
        v.setIsPreview(true);
        QVERIFY(v.save());
        QVERIFY(v.getId() > 0);

        const Volume b = Volume().findById(v.getId());
        QCOMPARE(b.getIsHidden(), false);
        QCOMPARE(b.getIndex(), 5);
        QCOMPARE(b.getIsInvalid(), false);
        QCOMPARE(b.getUnitOrderEnabled(), true);
        QCOMPARE(b.getLastUpdate(), 1234);
        QCOMPARE(b.getVersion(), 3.1);
        QCOMPARE(b.getCoverUrl(), v.getCoverUrl());
        QCOMPARE(b.getPlusBook(), QStringLiteral("L1"));
        QCOMPARE(b.getPlusBookIsbn(), v.getPlusBookIsbn());
        QCOMPARE(b.getIsbn(), v.getIsbn());
        QCOMPARE(b.getLinkDefaults(), v.getLinkDefaults());
        QCOMPARE(b.getPageDefaults(), v.getPageDefaults());
        QCOMPARE(b.getSheetDefaults(), v.getSheetDefaults());
        QCOMPARE(b.getTitle(), v.getTitle());
        QCOMPARE(b.getUnitDefaults(), v.getUnitDefaults());
        QCOMPARE(b.getAuthor(), v.getAuthor());
        QCOMPARE(b.getCopyright(), v.getCopyright());
        QCOMPARE(b.getPublisher(), v.getPublisher());
        QCOMPARE(b.getBookTitle(), v.getBookTitle());
        QCOMPARE(b.getIsFavorite(), true);
        QCOMPARE(b.getHasUniquePgrId(), false);
        QCOMPARE(b.getHasTOC(), true);
        QCOMPARE(b.getBook(), QStringLiteral("4711"));
        QCOMPARE(b.getCoverUpdated(), true);
        QCOMPARE(b.getLastPageVisited(), v.getLastPageVisited());
        QCOMPARE(b.getBookFormat(), QStringLiteral("kitaboo"));
        QCOMPARE(b.getBookRevision(), 12);
        QCOMPARE(b.getPendingMigration(), true);
        QCOMPARE(b.getRelatedIsbns(), v.getRelatedIsbns());
        QCOMPARE(b.getHasBaseSmall(), true);
        QCOMPARE(b.getHasEdi(), true);
        QCOMPARE(b.getEdiAlertShown(), true);
        QCOMPARE(b.getHasTeacherResources(), true);
        QCOMPARE(b.getIsPreview(), true);
        // A new row has no favourite times.
        QVERIFY(!b.getCreatedFavorite().isValid());
        QVERIFY(!b.getLastUpdatedFavorite().isValid());

        QCOMPARE(Volume().findByBook(QStringLiteral("4711")).size(), 1);
        QVERIFY(Volume().findByIsbn(QStringLiteral("nope")).isEmpty());
        QVERIFY(Volume().hasIsbn(QStringLiteral("9788800000001")));
        QVERIFY(!Volume().hasIsbn(QStringLiteral("nope")));
        // An empty ISBN is never reported as present.
        QVERIFY(!Volume().hasIsbn(QString()));
        QVERIFY_THROWS_EXCEPTION(QString, Volume().findById(999));
    }

    void visibleAndOrder()
    {
        Volume a = book(QStringLiteral("A"), QStringLiteral("a"), 2);
        a.setIsHidden(false);
        Volume b = book(QStringLiteral("B"), QStringLiteral("b"), 1);
        b.setIsHidden(false);
        // Left hidden on purpose: with index 0 it leads findAll(), and it must be missing from
        // findAllVisibles().
        Volume c = book(QStringLiteral("C"), QStringLiteral("c"), 0);
        QVERIFY(a.save() && b.save() && c.save());
        const QList<Volume> all = Volume().findAll();
        QCOMPARE(all.size(), 3);
        // Saved as A, B, C with indexes 2, 1, 0, so C coming first proves sorting by index and not
        // by key.
        QCOMPARE(all.first().getIsbn(), QStringLiteral("C"));
        const QList<Volume> visible = Volume().findAllVisibles();
        QCOMPARE(visible.size(), 2);
        QCOMPARE(visible.at(0).getIsbn(), QStringLiteral("B"));
    }

    void setVersionText()
    {
        Volume v;
        v.setVersion(QStringLiteral("3.1"));
        QCOMPARE(v.getVersion(), 3.1);
        v.setVersion(QStringLiteral("abc"));
        // Text that is not a number is ignored and the former version stays, so a bad value does
        // not reset it to 0.
        QCOMPARE(v.getVersion(), 3.1);
    }

    // Only the pagora format counts, with versions from 2.0 up to but not including 3.0: 2.9 is
    // in, 3.0 is out.
    void pagoraV2_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("version");
        QTest::addColumn<bool>("v2");
        QTest::newRow("2.0") << QStringLiteral("pagora") << 2.0 << true;
        QTest::newRow("2.9") << QStringLiteral("pagora") << 2.9 << true;
        QTest::newRow("3.0") << QStringLiteral("pagora") << 3.0 << false;
        QTest::newRow("kitaboo") << QStringLiteral("kitaboo") << 2.0 << false;
    }
    void pagoraV2()
    {
        QFETCH(QString, format);
        QFETCH(double, version);
        QFETCH(bool, v2);
        Volume v;
        v.setBookFormat(format);
        v.setVersion(version);
        QCOMPARE(v.isVolumePagoraV2(), v2);
    }

    // Everything up to and including the last slash is kept. Without a slash there is no folder
    // part and the result is empty; an address that ends in a slash comes back whole.
    void coverDir_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("dir");
        QTest::newRow("folders") << QStringLiteral("http://h/a/b/c.png") << QStringLiteral("http://h/a/b/");
        QTest::newRow("no slash") << QStringLiteral("cover.png") << QString();
        QTest::newRow("trailing slash") << QStringLiteral("http://h/a/") << QStringLiteral("http://h/a/");
    }
    void coverDir()
    {
        QFETCH(QString, url);
        QFETCH(QString, dir);
        Volume v;
        v.setCoverUrl(url);
        QCOMPARE(v.getCoverDir(), dir);
    }

    void discEditionHidesEdi()
    {
        Volume v = book(QStringLiteral("E"), QStringLiteral("e"));
        v.setHasEdi(true);
        QVERIFY(v.save());
        Globals::dvdMode = true;
        QVERIFY(!v.getHasEdi());
        // The getter hides the flag in this mode, but the map still carries the value held in the
        // record, so the two can differ.
        QCOMPARE(v.toQMap().value(QStringLiteral("hasEdi")).toBool(), true);
        Volume r = v;
        // Reloads while the mode is on. The mode is then switched off before the check, so the
        // false seen at the end is what reload() put into the copy and not the getter hiding it.
        r.reload();
        Globals::dvdMode = false;
        QVERIFY(!r.getHasEdi());
    }

    void mapKeys()
    {
        Volume v = book(QStringLiteral("9788800000001"), QStringLiteral("t"));
        v.setHasEdi(true);
        v.setPlusBook(QStringLiteral("L1"));
        v.setPlusBookIsbn(QStringLiteral("9788800000999"));
        const QVariantMap map = v.toQMap();
        QCOMPARE(map.value(QStringLiteral("hasEdi")).toBool(), true);
        QCOMPARE(map.value(QStringLiteral("ediAlertShown")).toBool(), false);
        // The map gives only whether there is a plus book, not its tag; the ISBN of the plus book
        // goes under currentVariant.
        QCOMPARE(map.value(QStringLiteral("hasPlusBook")).toBool(), true);
        QCOMPARE(map.value(QStringLiteral("currentVariant")).toString(), QStringLiteral("9788800000999"));
        QCOMPARE(map.value(QStringLiteral("isbn")).toString(), QStringLiteral("9788800000001"));
        QVERIFY(!map.contains(QStringLiteral("plusBook")));
        // Pins the exact number of keys, so adding or dropping one in toQMap() means changing this
        // line too.
        QCOMPARE(map.size(), 35);
    }

    void toStringLine()
    {
        Volume v = book(QStringLiteral("I"), QStringLiteral("T"));
        v.setAuthor(QStringLiteral("A"));
        v.setBookTitle(QStringLiteral("B"));
        v.setVersion(3.1);
        QCOMPARE(v.toString(), QStringLiteral("(A) B - T [I] v3.1"));
        v.setPlusBook(QStringLiteral("L"));
        // With a plus book set, its tag follows the ISBN after a slash: [I] becomes [I/L].
        QCOMPARE(v.toString(), QStringLiteral("(A) B - T [I/L] v3.1"));
    }

    void performSavesOneRowPerIsbn()
    {
        Volume existing = book(QStringLiteral("OLD"), QStringLiteral("old"));
        QVERIFY(existing.save());

        Volume fresh = book(QStringLiteral("NEW"), QStringLiteral("first"));
        fresh.scheduleSave();
        // The queue already holds a copy with the title first, so this change reaches the database
        // only through the second scheduleSave().
        fresh.setTitle(QStringLiteral("second"));
        fresh.scheduleSave();
        existing.setTitle(QStringLiteral("old updated"));
        existing.scheduleSave();
        // Two copies of NEW and one of OLD: the queue does not merge entries with the same ISBN.
        QCOMPARE(Volume::scheduledSaveCount(), 3);
        // Both NEW copies lack a key. The first inserts the row, and the second has to find it by
        // ISBN and update it, so one row is left with the title second. OLD has a key and keeps
        // its single row.
        Volume::performSaves();
        QCOMPARE(Volume::scheduledSaveCount(), 0);

        QCOMPARE(rowsWithIsbn(QStringLiteral("NEW")), 1);
        QCOMPARE(rowsWithIsbn(QStringLiteral("OLD")), 1);
        QCOMPARE(Volume().findByIsbn(QStringLiteral("NEW")).first().getTitle(), QStringLiteral("second"));
        QCOMPARE(Volume().findByIsbn(QStringLiteral("OLD")).first().getTitle(), QStringLiteral("old updated"));
        // The batch left no transaction open behind it.
        QVERIFY(pgr::DbConfig::getInstance()->getDb().transaction());
        // Ends the transaction that the check above opened, so that the saves below are not caught
        // inside it.
        QVERIFY(pgr::DbConfig::getInstance()->getDb().commit());

        // The live record the copies came from is still new; saving it updates
        // the row written by the batch instead of adding a second one.
        QCOMPARE(fresh.getId(), -1);
        fresh.setTitle(QStringLiteral("live"));
        QVERIFY(fresh.save());
        QCOMPARE(rowsWithIsbn(QStringLiteral("NEW")), 1);
        // Saving also gave the live record the key of the row it matched, so later saves go
        // straight to that row.
        QCOMPARE(fresh.getId(), Volume().findByIsbn(QStringLiteral("NEW")).first().getId());
        QCOMPARE(Volume().findByIsbn(QStringLiteral("NEW")).first().getTitle(), QStringLiteral("live"));
    }

    void emptyQueueStillRuns()
    {
        // With nothing queued the call must still return normally and leave the count at 0.
        Volume::performSaves();
        QCOMPARE(Volume::scheduledSaveCount(), 0);
    }

    void addUnitSavesVolumeFirst()
    {
        Volume v = book(QStringLiteral("U"), QStringLiteral("u"));
        pgr::Unit unit;
        // Neither record is saved yet. The volume has to be stored first, since the unit needs its
        // key; the caller's unit object is then filled with the volume's id and ISBN.
        QVERIFY(v.addUnit(unit));
        QVERIFY(v.getId() > 0);
        QCOMPARE(unit.getVolumeId(), v.getId());
        QCOMPARE(unit.getVolumeIsbn(), QStringLiteral("U"));
        QCOMPARE(v.getUnits().size(), 1);
    }

    void addVolumeResourceUpdatesFirstMatch()
    {
        Volume v = book(QStringLiteral("G"), QStringLiteral("g"));
        QVERIFY(v.addVolumeResource(QStringLiteral("glossary"), QStringLiteral("it"), QStringLiteral("Glossario"),
                                    QStringLiteral("g1.zip")));
        // Same type and language as the first call, but another title and archive. The existing
        // resource is updated with both, so the title plays no part in the match.
        QVERIFY(v.addVolumeResource(QStringLiteral("glossary"), QStringLiteral("it"), QStringLiteral("Glossario 2"),
                                    QStringLiteral("g2.zip")));
        const auto list = v.getVolumeResources(QStringLiteral("glossary"));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().getTitle(), QStringLiteral("Glossario 2"));
        QCOMPARE(list.first().getArchiveFileName(), QStringLiteral("g2.zip"));
        QCOMPARE(list.first().getVolumeIsbn(), QStringLiteral("G"));
        // Asked without a type, the list still has one entry, so the second call did not leave a
        // row under some other type.
        QCOMPARE(v.getVolumeResources().size(), 1);
    }

    void reloadKeepsFavoriteTimes()
    {
        Volume v = book(QStringLiteral("R"), QStringLiteral("r"));
        QVERIFY(v.save());
        const QDateTime t(QDate(2024, 5, 5), QTime(5, 5), Qt::UTC);
        v.setCreatedFavorite(t);
        v.setTitle(QStringLiteral("changed"));
        // The unsaved title is lost and r comes back from the row, while the favourite time set in
        // memory survives.
        v.reload();
        QCOMPARE(v.getTitle(), QStringLiteral("r"));
        QCOMPARE(v.getCreatedFavorite(), t);
        Volume fresh;
        fresh.setTitle(QStringLiteral("x"));
        // A volume without a key has no row to load, so its fields stay as they are.
        fresh.reload();
        QCOMPARE(fresh.getTitle(), QStringLiteral("x"));
    }

    void directoryStaysBelowUserFolder()
    {
        Volume v = book(QStringLiteral("../../etc"), QStringLiteral("x"));
        // No folder at all, and above all not the working folder ("."): files are never
        // looked for by relative names.
        QVERIFY(v.getDirectory().path().isEmpty());
        // Callers can ask isMissingFolder() to recognise a refused folder. The check on "." below
        // shows that a real relative folder is not mistaken for one.
        QVERIFY(pgr::isMissingFolder(v.getDirectory()));
        QVERIFY(!v.getDirectory().exists());
        QVERIFY(!pgr::isMissingFolder(QDir(QStringLiteral("."))));
        // The folder is worked out from the current ISBN at each call, so the same object gives a
        // proper path once the ISBN is a plain name.
        v.setIsbn(QStringLiteral("9788800000001"));
        QCOMPARE(v.getDirectory().absolutePath(), QDir(m_user->home()).absoluteFilePath(QStringLiteral("9788800000001")));
    }
};

// The GUI-less main creates only a core application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestVolume)
#include "tst_volume.moc"
