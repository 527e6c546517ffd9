/*
 * Checks pgr::Unit against a database: records are filled through setters, saved, and read back
 * through finders, and folder and config paths are derived from the ISBN, folder name and config
 * name. init() makes a new TempUser before each test method or data row, and cleanup() drops it,
 * so a test must save the rows it needs. Finders are called on a throwaway Unit() and return
 * separate records, so comparing with them checks what was stored rather than what the saved
 * object still holds. The path tests need no saved row, because those values come from the
 * record's fields and the user's home folder.
 */
#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "foundation/dbconfig.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

using pgr::Unit;

class TestUnit : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;

    // The values differ from the ones defaults() expects (3 against -1, order 4 against 0, both
    // flags turned over), so a column lost in saving or loading shows up as a mismatch instead of
    // passing by luck.
    static Unit sample()
    {
        Unit u;
        u.setVolumeId(3);
        u.setVolumeIsbn(QStringLiteral("9788800000001"));
        u.setPlusBook(QStringLiteral("0,L1"));
        u.setArchiveFileName(QStringLiteral("u1.zip"));
        u.setConfigFileName(QStringLiteral("u1/conf.xml"));
        // The blanks and braces are deliberate: the setter strips them, and the tests expect
        // abc-1.
        u.setPgrid(QStringLiteral(" {abc-1} "));
        u.setContentFileName(QStringLiteral("content.pdf"));
        u.setDisplayTitle(QStringLiteral("Unità 1"));
        u.setCaption(QStringLiteral("cap"));
        u.setName(QStringLiteral("U1"));
        u.setThumbnailUrl(QStringLiteral("thumb.png"));
        u.setTitle(QStringLiteral("Titolo"));
        u.setUnitUrl(QStringLiteral("http://x/u1"));
        u.setUpToDate(false);
        u.setV2MigrationPending(true);
        u.setDirName(QStringLiteral("u1"));
        u.setUnitOrder(4);
        u.setChapterGroupTitle(QStringLiteral("Gruppo A"));
        return u;
    }

private Q_SLOTS:
    void init()
    {
        // A failed check in init() makes Qt Test skip the test method, so no test runs on a
        // database that did not open.
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
    }
    // Resetting here matters because the assignment in init() builds the new TempUser before it
    // destroys the old one; without it two would be alive at once.
    void cleanup() { m_user.reset(); }

    void defaults()
    {
        Unit u;
        QCOMPARE(u.getId(), -1);
        QCOMPARE(u.getVolumeId(), -1);
        // An untagged unit holds the single tag 0, not an empty list.
        QCOMPARE(u.getPlusBook(), QStringList{QStringLiteral("0")});
        QVERIFY(u.isUpToDate());
        QVERIFY(!u.isV2MigrationPending());
        QCOMPARE(u.getUnitOrder(), 0);
    }

    void roundTrip()
    {
        Unit u = sample();
        // Checked before save(), so the cleaning happens in the setter and not on the way to the
        // database.
        QCOMPARE(u.getPgrid(), QStringLiteral("abc-1"));
        QVERIFY(u.save());
        const Unit b = Unit().findById(u.getId());
        QCOMPARE(b.getVolumeId(), 3);
        QCOMPARE(b.getVolumeIsbn(), u.getVolumeIsbn());
        QCOMPARE(b.getPlusBook(), u.getPlusBook());
        QCOMPARE(b.getArchiveFileName(), u.getArchiveFileName());
        QCOMPARE(b.getConfigFileName(), u.getConfigFileName());
        QCOMPARE(b.getPgrid(), QStringLiteral("abc-1"));
        QCOMPARE(b.getContentFileName(), u.getContentFileName());
        QCOMPARE(b.getDisplayTitle(), u.getDisplayTitle());
        QCOMPARE(b.getCaption(), u.getCaption());
        QCOMPARE(b.getName(), u.getName());
        QCOMPARE(b.getThumbnailUrl(), u.getThumbnailUrl());
        QCOMPARE(b.getTitle(), u.getTitle());
        QCOMPARE(b.getUnitUrl(), u.getUnitUrl());
        QCOMPARE(b.isUpToDate(), false);
        QCOMPARE(b.isV2MigrationPending(), true);
        QCOMPARE(b.getDirName(), u.getDirName());
        QCOMPARE(b.getUnitOrder(), 4);
        QCOMPARE(b.getChapterGroupTitle(), u.getChapterGroupTitle());
        // The text is built from the name, the display title and the pgrid; the separate title,
        // Titolo, does not appear in it.
        QCOMPARE(b.toString(), QStringLiteral("U1 - Unità 1[abc-1]"));
    }

    void pgridFinders_data()
    {
        QTest::addColumn<QString>("pgrid");
        QTest::addColumn<QString>("isbn");
        QTest::newRow("plain") << QStringLiteral("abc-1") << QStringLiteral("9788800000001");
        // Same key and ISBN as the plain row, but with blanks, a tab and braces around them. The
        // finders must clean their arguments the way the setter cleaned the stored value, or this
        // row finds nothing.
        QTest::newRow("braces and blanks") << QStringLiteral("  {abc-1}\t") << QStringLiteral(" 9788800000001 ");
    }
    void pgridFinders()
    {
        QFETCH(QString, pgrid);
        QFETCH(QString, isbn);
        Unit u = sample();
        QVERIFY(u.save());
        QCOMPARE(Unit().findByPgrIdAndVolumeISBN(pgrid, isbn).getId(), u.getId());
        QCOMPARE(Unit().findByPgrId(pgrid).getId(), u.getId());
        QCOMPARE(Unit().findListByPgrId(pgrid).size(), 1);
    }

    void missingRowsThrowOrAreEmpty()
    {
        // A list finder reports no match as an empty list, while the finders that return one
        // record throw a QString, so their callers need a catch.
        QVERIFY(Unit().findListByPgrId(QStringLiteral("nope")).isEmpty());
        QVERIFY_THROWS_EXCEPTION(QString, Unit().findById(99));
        QVERIFY_THROWS_EXCEPTION(QString, Unit().findByPgrIdAndVolumeISBN(QStringLiteral("x"), QStringLiteral("y")));
        QVERIFY_THROWS_EXCEPTION(QString, Unit().findByNameAndVolumeISBN(QStringLiteral("x"), QStringLiteral("y")));
    }

    void emptyPgridTakesKey()
    {
        Unit u;
        u.setVolumeIsbn(QStringLiteral("9788800000001"));
        QVERIFY(u.save());
        // The key is known only after the insert, so save() has to fill the pgrid afterwards, both
        // in the object (this line) and in the row (the next one).
        QCOMPARE(u.getPgrid(), QString::number(u.getId()));
        QCOMPARE(Unit().findById(u.getId()).getPgrid(), QString::number(u.getId()));
    }

    void tagsStorage()
    {
        Unit fresh;
        QVERIFY(fresh.save());
        // Reads the column directly, so the stored text is checked without Unit's own parsing in
        // between.
        QSqlQuery q(pgr::DbConfig::getInstance()->getDb());
        q.exec(QStringLiteral("SELECT ZPLUSBOOK FROM ZUNIT WHERE Z_PK=%1").arg(fresh.getId()));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("0"));

        Unit u;
        // Only the outer blanks go. The gap between the commas stays as an empty tag, giving three
        // entries: 1, empty, 2.
        u.setPlusBook(QStringLiteral(" 1,,2 "));
        QVERIFY(u.save());
        QCOMPARE(Unit().findById(u.getId()).getPlusBook(), (QStringList{QStringLiteral("1"), QString(), QStringLiteral("2")}));
        QVERIFY(q.exec(QStringLiteral("UPDATE ZUNIT SET ZPLUSBOOK='' WHERE Z_PK=%1").arg(u.getId())));
        // Empty text in the row loads as one empty tag; it is not turned into the default tag 0.
        QCOMPARE(Unit().findById(u.getId()).getPlusBook(), QStringList{QString()});
    }

    void orderByVolume()
    {
        // Orders 2, 1, 2 must come back as the second, first and third saved: sorted by unit
        // order, with the tie between the two 2s settled by the order of saving.
        const int orders[] = {2, 1, 2};
        QList<int> ids;
        for (int order : orders) {
            Unit u;
            u.setVolumeId(9);
            u.setUnitOrder(order);
            QVERIFY(u.save());
            ids.append(u.getId());
        }
        const QList<Unit> units = Unit().findByVolumeId(9);
        QCOMPARE(units.size(), 3);
        QCOMPARE(units.at(0).getId(), ids.at(1));
        QCOMPARE(units.at(1).getId(), ids.at(0));
        QCOMPARE(units.at(2).getId(), ids.at(2));
    }

    void paths()
    {
        Unit u;
        u.setVolumeIsbn(QStringLiteral("9788800000001"));
        u.setDirName(QStringLiteral("u1"));
        const QString book = QDir(m_user->home()).absoluteFilePath(QStringLiteral("9788800000001"));
        // With no config file name set, the path falls back to config.xml inside the unit's
        // folder.
        QCOMPARE(u.getConfigAbsolutePath().absoluteFilePath(), book + QStringLiteral("/u1/config.xml"));
        QCOMPARE(u.getAssetsBaseDir().absolutePath(), book + QStringLiteral("/u1"));
        u.setConfigFileName(QStringLiteral("other/cfg.xml"));
        // A config name that is set counts from the book folder, not from the unit's folder, so u1
        // is absent from this path.
        QCOMPARE(u.getConfigAbsolutePath().absoluteFilePath(), book + QStringLiteral("/other/cfg.xml"));
        // Names from the server never lead out of the book folder.
        u.setConfigFileName(QStringLiteral("../../evil.xml"));
        QVERIFY(u.getConfigAbsolutePath().filePath().isEmpty());
    }

    // A unit whose folder would not be inside the user's folder has no folder at all:
    // not the working folder, nothing to list, read or delete.
    void refusedFolders_data()
    {
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<QString>("dir");
        QTest::newRow("empty ISBN") << QString() << QStringLiteral("u1");
        QTest::newRow("ISBN ../x") << QStringLiteral("../x") << QStringLiteral("u1");
        // A dot with no folder name would resolve to the user's folder itself, which is not a book
        // folder.
        QTest::newRow("ISBN .") << QStringLiteral(".") << QString();
        // From the book folder, ../x lands beside it, still under the user's home, so being below
        // the home is not enough to be accepted.
        QTest::newRow("folder ../x") << QStringLiteral("9788800000001") << QStringLiteral("../x");
        QTest::newRow("folder ../../..") << QStringLiteral("9788800000001") << QStringLiteral("../../..");
    }
    void refusedFolders()
    {
        QFETCH(QString, isbn);
        QFETCH(QString, dir);
        // Must come before getAssetsBaseDir(). Qt Test fails the test if no matching warning
        // arrives, so this also proves that the refusal is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refused")));
        Unit u;
        u.setVolumeIsbn(isbn);
        u.setDirName(dir);
        const QDir folder = u.getAssetsBaseDir();
        QVERIFY2(folder.path().isEmpty(), qPrintable(folder.path()));
        QVERIFY(folder.absolutePath().isEmpty());
        QVERIFY(!folder.exists());
        QVERIFY(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    void readiness()
    {
        Unit u;
        QVERIFY(u.save());
        // A unit without resources counts as ready. The object u is not changed below, so the
        // later answers must come from the stored resource rows.
        QVERIFY(u.isReady());
        pgr::UnitResource base;
        base.setUnitId(u.getId());
        base.setName(QStringLiteral("base"));
        QVERIFY(base.save());
        QVERIFY(!u.isReady());
        base.setReady(true);
        QVERIFY(base.save());
        QVERIFY(u.isReady());
    }

    void reloadKeepsGroupTitle()
    {
        Unit a = sample();
        QVERIFY(a.save());
        Unit b = Unit().findById(a.getId());
        b.setTitle(QStringLiteral("nuovo"));
        b.setChapterGroupTitle(QStringLiteral("altro gruppo"));
        QVERIFY(b.save());
        a.setChapterGroupTitle(QStringLiteral("in memoria"));
        // Reload takes the new title from the row but keeps the group title held in memory,
        // although the row now says altro gruppo.
        a.reload();
        QCOMPARE(a.getTitle(), QStringLiteral("nuovo"));
        QCOMPARE(a.getChapterGroupTitle(), QStringLiteral("in memoria"));
        Unit fresh;
        fresh.setTitle(QStringLiteral("t"));
        // A unit that was never saved has no row to read, so reload() leaves its fields alone.
        fresh.reload();
        QCOMPARE(fresh.getTitle(), QStringLiteral("t"));
    }
};

QTEST_GUILESS_MAIN(TestUnit)
#include "tst_unit.moc"
