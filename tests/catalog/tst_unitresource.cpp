/*
 * Checks pgr::UnitResource: its defaults, saving and finding, tag parsing, size text, archive
 * paths, and the dependency rows that link one resource to another. Most tests save records
 * through stored() and then read them back with a new finder call, since changes made to rows by a
 * parent do not reach copies already held by the caller. The archive tests also create real files
 * below the temporary user's home, because pinning depends on what is on disk. As each test method
 * and data row gets its own TempUser, row counts are exact numbers.
 */
#include "catalog/unitresource.h"
#include "foundation/dbconfig.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

#include <limits>

using pgr::UnitResource;

namespace {
// Gives -1 when the query yields no row, so a failed query cannot pass for an empty table, which
// gives 0.
int dependencyRows()
{
    QSqlQuery q(pgr::DbConfig::getInstance()->getDb());
    q.exec(QStringLiteral("SELECT count(*) FROM ZUNITRESOURCEDEPENDENCY"));
    return q.next() ? q.value(0).toInt() : -1;
}

// The returned record has already been through save() and so carries the key that addChild() and
// findById() need. All records made here share one ISBN, so only the unit id and the name tell
// them apart.
UnitResource stored(int unitId, const QString& name, bool ready = false)
{
    UnitResource r;
    r.setVolumeIsbn(QStringLiteral("9788800000001"));
    r.setUnitId(unitId);
    r.setName(name);
    r.setReady(ready);
    r.save();
    return r;
}

void touch(const QString& path)
{
    // QFile::open() does not create missing folders, so the parent path has to be made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The file is closed, and the byte flushed, when f goes out of scope, so it is complete once
    // touch() returns.
    f.write("x");
}
} // namespace

class TestUnitResource : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;

private Q_SLOTS:
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
    }
    void cleanup() { m_user.reset(); }

    void defaults()
    {
        UnitResource r;
        QCOMPARE(r.getId(), -1);
        QCOMPARE(r.getTableName(), QStringLiteral("ZUNITRESOURCE"));
        QCOMPARE(r.getPlusBook(), QStringList{QStringLiteral("0")});
        QVERIFY(!r.isReady() && !r.isEnabled() && !r.isUpdated() && !r.getPin());
        QCOMPARE(r.getSize(), 0);
        QCOMPARE(r.getFullSize(), 0);
        QVERIFY(r.getLastUpdate().isNull());
        QCOMPARE(r.getUnitId(), -1);
    }

    void roundTrip()
    {
        UnitResource r;
        r.setVolumeIsbn(QStringLiteral("9788800000001"));
        r.setUnitId(7);
        r.setName(QStringLiteral("videos"));
        r.setTitle(QStringLiteral("Video dell'unità"));
        r.setPlusBook(QStringLiteral("0,L1"));
        // Both sizes are above 4294967295, the largest unsigned 32-bit value, so a narrowing to 32
        // bits anywhere on the way to the database and back would change them.
        r.setSize(5'000'000'000LL);
        r.setFullSize(9'000'000'000LL);
        r.setLastUpdate(QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC));
        // A colon separates archive names, so this is two files; pinDownloaded() relies on the
        // same form.
        r.setArchiveFileName(QStringLiteral("a.zip:b.zip"));
        r.setReady(true);
        r.setEnabled(true);
        r.setUpdated(true);
        r.setPin(true);
        r.setDownloadPlusBooks(QStringLiteral("0,1:2"));
        QVERIFY(r.save());
        QVERIFY(r.getId() > 0);

        const UnitResource back = UnitResource().findById(r.getId());
        QCOMPARE(back.getVolumeIsbn(), r.getVolumeIsbn());
        QCOMPARE(back.getUnitId(), 7);
        QCOMPARE(back.getName(), r.getName());
        QCOMPARE(back.getTitle(), r.getTitle());
        QCOMPARE(back.getPlusBook(), (QStringList{QStringLiteral("0"), QStringLiteral("L1")}));
        QCOMPARE(back.getSize(), 5'000'000'000LL);
        QCOMPARE(back.getFullSize(), 9'000'000'000LL);
        QCOMPARE(back.getLastUpdate(), r.getLastUpdate());
        QCOMPARE(back.getArchiveFileName(), r.getArchiveFileName());
        QVERIFY(back.isReady() && back.isEnabled() && back.isUpdated() && back.getPin());
        QCOMPARE(back.getDownloadPlusBooks(), r.getDownloadPlusBooks());

        // A second save updates the same row.
        const int id = r.getId();
        r.setTitle(QStringLiteral("altro"));
        QVERIFY(r.save());
        QCOMPARE(r.getId(), id);
        // Still one row for the unit, which shows that the second save did not insert.
        QCOMPARE(UnitResource().findByUnitId(7).size(), 1);
        // This title is set in memory only. refresh() must drop it and bring back altro, the last
        // value saved.
        r.setTitle(QStringLiteral("changed elsewhere"));
        r.refresh();
        QCOMPARE(r.getTitle(), QStringLiteral("altro"));
    }

    void findByIdMissingThrows()
    {
        bool thrown = false;
        // A plain try block is used because the text of the thrown QString is checked as well as
        // its type.
        try {
            UnitResource().findById(4242);
        } catch (const QString& e) {
            thrown = e == QStringLiteral("Not found");
        }
        QVERIFY(thrown);
    }

    void finders()
    {
        const UnitResource a = stored(1, QStringLiteral("base"));
        const UnitResource b = stored(1, QStringLiteral("videos"));
        stored(2, QStringLiteral("base"));
        QCOMPARE(UnitResource().findByUnitId(1).size(), 2);
        const auto named = UnitResource().findByUnitIdName(1, QStringLiteral("videos"));
        QCOMPARE(named.size(), 1);
        QCOMPARE(named.first().getId(), b.getId());
        // Names match by exact case: base is stored, Base finds nothing.
        QVERIFY(UnitResource().findByUnitIdName(1, QStringLiteral("Base")).isEmpty());
        // The quotes must be compared as part of the name. Pasted into the statement as they are,
        // they would make the condition true and return rows.
        QVERIFY(UnitResource().findByUnitIdName(1, QStringLiteral("x' OR '1'='1")).isEmpty());
        const auto all = UnitResource().findByVolumeIsbn(QStringLiteral("9788800000001"));
        QCOMPARE(all.size(), 3);
        // The first record saved comes first in the result.
        QCOMPARE(all.first().getId(), a.getId());
    }

    // Blank or empty text falls back to the tag 0. Otherwise only the ends of the whole text are
    // trimmed: a blank after a comma stays in its tag, and two commas in a row leave an empty tag.
    void tagsFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("empty") << QString() << QStringList{QStringLiteral("0")};
        QTest::newRow("blank") << QStringLiteral("   ") << QStringList{QStringLiteral("0")};
        QTest::newRow("outer blanks") << QStringLiteral("  1,2  ") << QStringList{QStringLiteral("1"), QStringLiteral("2")};
        QTest::newRow("blank after comma") << QStringLiteral("1, 2") << QStringList{QStringLiteral("1"), QStringLiteral(" 2")};
        QTest::newRow("two commas") << QStringLiteral("1,,2")
                                    << QStringList{QStringLiteral("1"), QString(), QStringLiteral("2")};
    }
    void tagsFromText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, tags);
        UnitResource r;
        r.setPlusBook(text);
        QCOMPARE(r.getPlusBook(), tags);
    }

    void tagsFromEmptyListAndEmptyRow()
    {
        UnitResource r;
        r.setPlusBook(QList<QString>{});
        QCOMPARE(r.getPlusBook(), QStringList{QStringLiteral("0")});
        // Replaces the unsaved record with a stored one, which has a key to load by. It is the
        // only row in the table, so the UPDATE below needs no WHERE.
        r = stored(3, QStringLiteral("base"));
        QSqlQuery q(pgr::DbConfig::getInstance()->getDb());
        QVERIFY(q.exec(QStringLiteral("UPDATE ZUNITRESOURCE SET ZPLUSBOOK=''")));
        // The fallback to 0 belongs to the setters. A row with empty text loads as one empty tag
        // instead.
        QCOMPARE(UnitResource().findById(r.getId()).getPlusBook(), QStringList{QString()});
    }

    // The flag ends up true only when the record is saved, is ready, already had a time, and the
    // new time is strictly later. The first row meets all four conditions, and each of the others
    // breaks exactly one.
    void setLastUpdate_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("hasTime");
        QTest::addColumn<int>("deltaSecs");
        QTest::addColumn<bool>("updated");
        QTest::newRow("later on stored ready") << true << true << true << 60 << true;
        QTest::newRow("equal time") << true << true << true << 0 << false;
        QTest::newRow("earlier time") << true << true << true << -60 << false;
        QTest::newRow("unsaved") << false << true << true << 60 << false;
        QTest::newRow("not ready") << true << false << true << 60 << false;
        QTest::newRow("no time") << true << true << false << 60 << false;
    }
    void setLastUpdate()
    {
        QFETCH(bool, saved);
        QFETCH(bool, ready);
        QFETCH(bool, hasTime);
        QFETCH(int, deltaSecs);
        QFETCH(bool, updated);
        const QDateTime t0(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC);
        UnitResource r;
        r.setReady(ready);
        if (hasTime)
            r.setLastUpdate(t0);
        // Set after the first setLastUpdate(), which would clear it again on a record without a
        // key. Starting from true shows that the second call writes false, rather than just
        // leaving the flag alone.
        r.setUpdated(true);
        // Saving gives the record its key; the unsaved row keeps the id -1.
        if (saved)
            QVERIFY(r.save());
        r.setLastUpdate(t0.addSecs(deltaSecs));
        QCOMPARE(r.isUpdated(), updated);
    }

    void storedUpdatedFlagWins()
    {
        UnitResource r;
        r.setReady(true);
        r.setUpdated(true);
        r.setLastUpdate(QDateTime(QDate(2024, 1, 1), QTime(1, 0), Qt::UTC));
        // The call above cleared the flag because the record is unsaved, so it is set again before
        // the save. Loading must then take the stored value and not work it out anew from the
        // time.
        r.setUpdated(true);
        QVERIFY(r.save());
        QVERIFY(UnitResource().findById(r.getId()).isUpdated());
    }

    // Units go up in steps of 1000, starting at Kb even for zero. Small values keep a decimal
    // (1'500'000 gives 1.5 Mb) while larger ones are rounded to whole numbers (12'300 gives 12
    // Kb).
    void sizeText_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0 Kb");
        QTest::newRow("1.5 Mb") << qint64(1'500'000) << QStringLiteral("1.5 Mb");
        // A two-digit general number format would print 250 as 2.5e+02; the rows marked "no
        // exponent" guard against that.
        QTest::newRow("250 Kb, no exponent") << qint64(250'000) << QStringLiteral("250 Kb");
        QTest::newRow("999 Mb, no exponent") << qint64(999'000'000) << QStringLiteral("999 Mb");
        QTest::newRow("2 Gb") << qint64(2'000'000'000) << QStringLiteral("2 Gb");
        QTest::newRow("beyond 32 bits") << qint64(12'300'000'000LL) << QStringLiteral("12 Gb");
        // Gb is the largest unit, so 1.5 million million bytes become 1500 Gb.
        QTest::newRow("terabytes, no exponent") << qint64(1'500'000'000'000LL) << QStringLiteral("1500 Gb");
        // The unit is chosen by magnitude, and the sign is kept.
        QTest::newRow("negative") << qint64(-5000) << QStringLiteral("-5 Kb");
        QTest::newRow("12.3 Kb") << qint64(12'300) << QStringLiteral("12 Kb");
        // A count no server should send still gives a text, without overflow.
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << QStringLiteral("-9223372037 Gb");
    }
    void sizeText()
    {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        UnitResource r;
        r.setSize(size);
        QCOMPARE(r.getSizeWithUnits(), text);
    }

    void toStringLine()
    {
        UnitResource r;
        r.setName(QStringLiteral("base"));
        r.setSize(1'500'000);
        QCOMPARE(r.toString(), QStringLiteral("base - [1.5 Mb]"));
    }

    // A colon separates groups and a comma separates the levels within one, so "0,1:2" has group 0
    // with levels 0 and 1, and group 1 with level 2. An index past the end, or empty text, gives
    // an empty list and not the default tag 0.
    void downloadTags_data()
    {
        QTest::addColumn<QString>("tags");
        QTest::addColumn<int>("n");
        QTest::addColumn<QStringList>("levels");
        QTest::newRow("first") << QStringLiteral("0,1:2") << 0 << QStringList{QStringLiteral("0"), QStringLiteral("1")};
        QTest::newRow("second") << QStringLiteral("0,1:2") << 1 << QStringList{QStringLiteral("2")};
        QTest::newRow("beyond") << QStringLiteral("0,1:2") << 2 << QStringList{};
        QTest::newRow("empty") << QString() << 0 << QStringList{};
    }
    void downloadTags()
    {
        QFETCH(QString, tags);
        QFETCH(int, n);
        QFETCH(QStringList, levels);
        UnitResource r;
        r.setDownloadPlusBooks(tags);
        QCOMPARE(r.getDownloadPlusBook(n), levels);
    }

    void pinDownloaded()
    {
        UnitResource r;
        r.setVolumeIsbn(QStringLiteral("9788800000001"));
        r.setArchiveFileName(QStringLiteral("a.zip:b.zip"));
        const QList<QFileInfo> paths = r.getDownloadsAbsolutePath();
        // One path for each archive name, in the order in which the names are written.
        QCOMPARE(paths.size(), 2);
        const QString book = m_user->home() + QStringLiteral("/9788800000001");
        QCOMPARE(paths.at(0).absoluteFilePath(), QDir(book).absoluteFilePath(QStringLiteral("a.zip")));

        touch(paths.at(0).absoluteFilePath());
        r.pinDownloaded();
        // Only the first of two archives is on disk, so the pin must stay off; it is set once both
        // exist.
        QVERIFY(!r.getPin());
        touch(paths.at(1).absoluteFilePath());
        r.pinDownloaded();
        QVERIFY(r.getPin());
        QFile::remove(paths.at(0).absoluteFilePath());
        r.pinDownloaded();
        QVERIFY(r.getPin()); // a set pin stays set
    }

    void escapingArchiveRefused()
    {
        // A file outside the book folder exists, but the name must not reach it.
        touch(m_user->home() + QStringLiteral("/x.zip"));
        UnitResource r;
        r.setVolumeIsbn(QStringLiteral("9788800000001"));
        r.setArchiveFileName(QStringLiteral("../x.zip"));
        // The refused name still has its entry in the list, with an empty path, so the list keeps
        // one entry per archive name.
        QVERIFY(r.getDownloadsAbsolutePath().first().filePath().isEmpty());
        QVERIFY(r.getArchiveAbsolutePath().filePath().isEmpty());
        r.pinDownloaded();
        // The file x.zip does exist one level up, so a pin set here would mean that the name had
        // been followed out of the book folder.
        QVERIFY(!r.getPin());

        UnitResource badIsbn;
        // Here the archive name is harmless, but the ISBN would lead above the user's folder, so
        // the ISBN has to be checked as well.
        badIsbn.setVolumeIsbn(QStringLiteral(".."));
        badIsbn.setArchiveFileName(QStringLiteral("x.zip"));
        QVERIFY(badIsbn.getArchiveAbsolutePath().filePath().isEmpty());
    }

    void addChildRules()
    {
        UnitResource parent = stored(1, QStringLiteral("base"), true);
        UnitResource child = stored(1, QStringLiteral("videos"));
        UnitResource otherUnit = stored(2, QStringLiteral("videos"));
        UnitResource unsaved;
        // Same unit as the parent, which leaves the missing key as the only reason to refuse it.
        unsaved.setUnitId(1);

        // Both records are saved but belong to units 1 and 2; a dependency may not cross units.
        QVERIFY(!parent.addChild(otherUnit));
        QVERIFY(!parent.addChild(unsaved));
        QCOMPARE(dependencyRows(), 0);

        QVERIFY(parent.addChild(child));
        // Adding the same child again reports success but leaves a single row, so callers may
        // repeat the call.
        QVERIFY(parent.addChild(child));
        QCOMPARE(dependencyRows(), 1);
        QVERIFY(parent.hasChild(child));
        // The ready parent enabled its dependant's row (not the caller's copy).
        QVERIFY(!child.isEnabled());
        QVERIFY(UnitResource().findById(child.getId()).isEnabled());
        const auto children = parent.findChildren();
        QCOMPARE(children.size(), 1);
        QCOMPARE(children.first().getId(), child.getId());
    }

    void readinessCarriesToChildren()
    {
        UnitResource parent = stored(1, QStringLiteral("base"));
        UnitResource child = stored(1, QStringLiteral("maps"));
        QVERIFY(parent.addChild(child));
        // The parent is not ready yet, so linking the child does not enable it.
        QVERIFY(!UnitResource().findById(child.getId()).isEnabled());
        // No save() follows, yet both rows change: the method stores the parent's own flag and
        // then passes it on to the enabled flag of its children.
        parent.setReadyAndUpdateDependencies(true);
        QVERIFY(UnitResource().findById(parent.getId()).isReady());
        QVERIFY(UnitResource().findById(child.getId()).isEnabled());
        parent.setReadyAndUpdateDependencies(false);
        QVERIFY(!UnitResource().findById(child.getId()).isEnabled());
    }

    void removeDropsDependencies()
    {
        UnitResource a = stored(1, QStringLiteral("base"));
        UnitResource b = stored(1, QStringLiteral("videos"));
        UnitResource c = stored(1, QStringLiteral("maps"));
        QVERIFY(a.addChild(b));
        QVERIFY(b.addChild(c));
        QCOMPARE(dependencyRows(), 2);
        // b is a child of a and the parent of c, so removing it must drop the rows on both sides,
        // leaving 0 of 2.
        QVERIFY(b.remove());
        QCOMPARE(dependencyRows(), 0);
        // The object keeps its old key after the row is gone, so a positive id does not prove that
        // a row exists.
        QCOMPARE(b.getId() > 0, true);
        // a and c remain: removing a resource does not remove its parent or its children.
        QCOMPARE(UnitResource().findByUnitId(1).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestUnitResource)
#include "tst_unitresource.moc"
