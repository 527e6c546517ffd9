/*
 * Round-trip tests for two small database records, VolumeResource and PlusBook. Each test works
 * against a temporary user opened just before it and dropped just after, so rows from one test are
 * not there for the next. The tests fill a record, save it, then look it up through a fresh object
 * and compare the fields. They also pin the rules around saving: a repeated save keeps the id, the
 * updated flag depends on the saved state, and archive paths stay inside the book folder.
 */
#include "catalog/plusbook.h"
#include "catalog/volumeresource.h"
#include "foundation/dbconfig.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QSqlQuery>
#include <QTest>

using pgr::PlusBook;
using pgr::VolumeResource;

// Qt Test runs the private slots as tests, with init and cleanup around each one and around each
// data row. A slot ending in _data supplies the rows for the slot of the same name.
class TestSmallRecords : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;

private Q_SLOTS:
    void init()
    {
        // A failed check here makes Qt Test skip the test function, so no test runs without an
        // opened user.
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
    }
    void cleanup() { m_user.reset(); }

    void volumeResourceRoundTrip()
    {
        VolumeResource r;
        QCOMPARE(r.getTableName(), QStringLiteral("ZVOLUMERESOURCE"));
        r.setVolumeId(4);
        r.setVolumeIsbn(QStringLiteral("9788800000001"));
        r.setType(QStringLiteral("glossary"));
        // The apostrophe checks that quoting holds both when the value is written and when it
        // serves as a search key below.
        r.setName(QStringLiteral("it'en"));
        r.setTitle(QStringLiteral("Glossario"));
        r.setLastUpdate(QDateTime(QDate(2024, 2, 2), QTime(2, 2), Qt::UTC));
        r.setArchiveFileName(QStringLiteral("glossary.zip"));
        r.setReady(true);
        r.setUpdated(true);
        QVERIFY(r.save());
        const int id = r.getId();
        QVERIFY(id > 0);
        // Saving again must update the same row: the id stays the same, and the lookups below
        // still find one record.
        QVERIFY(r.save());
        QCOMPARE(r.getId(), id);

        const auto found = VolumeResource().findByVolumeIdTypeName(4, QStringLiteral("glossary"), QStringLiteral("it'en"));
        QCOMPARE(found.size(), 1);
        const VolumeResource& b = found.first();
        QCOMPARE(b.getVolumeId(), 4);
        QCOMPARE(b.getVolumeIsbn(), r.getVolumeIsbn());
        QCOMPARE(b.getType(), r.getType());
        QCOMPARE(b.getName(), r.getName());
        QCOMPARE(b.getTitle(), r.getTitle());
        QCOMPARE(b.getLastUpdate(), r.getLastUpdate());
        QCOMPARE(b.getArchiveFileName(), r.getArchiveFileName());
        QVERIFY(b.isReady());
        QVERIFY(b.isUpdated());
        QVERIFY(VolumeResource().findByVolumeIdTypeName(4, QStringLiteral("glossary"), QStringLiteral("x")).isEmpty());
        QCOMPARE(VolumeResource().findByVolumeIdType(4, QStringLiteral("glossary")).size(), 1);
        QCOMPARE(VolumeResource().findByVolumeId(4).size(), 1);

        // Once its row is gone, refresh has nothing to load and must leave the fields in memory
        // alone, so the title set after the removal survives.
        VolumeResource gone = b;
        QVERIFY(gone.remove());
        gone.setTitle(QStringLiteral("kept"));
        gone.refresh();
        QCOMPARE(gone.getTitle(), QStringLiteral("kept"));
    }

    void volumeResourceUpdatedFlag_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("hasTime");
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("updated");
        // The only row where the flag is expected: the record is saved, ready, had a time, and the
        // new time is one second later. Each row below breaks one of these conditions.
        QTest::newRow("later") << true << true << true << 1 << true;
        QTest::newRow("equal") << true << true << true << 0 << false;
        QTest::newRow("unsaved") << false << true << true << 1 << false;
        QTest::newRow("not ready") << true << false << true << 1 << false;
        QTest::newRow("no time") << true << true << false << 1 << false;
    }
    void volumeResourceUpdatedFlag()
    {
        QFETCH(bool, saved);
        QFETCH(bool, ready);
        QFETCH(bool, hasTime);
        QFETCH(int, delta);
        QFETCH(bool, updated);
        const QDateTime t(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        VolumeResource r;
        r.setReady(ready);
        // The first time has to be set before the save, so that the second one, delta seconds
        // later, is judged against a stored value.
        if (hasTime)
            r.setLastUpdate(t);
        if (saved)
            QVERIFY(r.save());
        r.setLastUpdate(t.addSecs(delta));
        QCOMPARE(r.isUpdated(), updated);
    }

    void volumeResourcePath()
    {
        VolumeResource r;
        r.setVolumeIsbn(QStringLiteral("9788800000001"));
        const QString book = QDir(m_user->home()).absoluteFilePath(QStringLiteral("9788800000001"));
        // With no file name the path is the book folder with a trailing slash.
        QCOMPARE(r.getArchiveAbsolutePath().filePath(), book + QLatin1Char('/'));
        r.setArchiveFileName(QStringLiteral("g.zip"));
        QCOMPARE(r.getArchiveAbsolutePath().filePath(), book + QStringLiteral("/g.zip"));
        // A name that climbs out of the book folder must give an empty path, not a resolved one.
        r.setArchiveFileName(QStringLiteral("../../g.zip"));
        QVERIFY(r.getArchiveAbsolutePath().filePath().isEmpty());
    }

    void plusBookRoundTrip()
    {
        PlusBook p;
        QCOMPARE(p.getId(), -1);
        QCOMPARE(p.getVolumeId(), -1);
        QCOMPARE(p.getUnitBehavior(), QStringLiteral("hidden"));
        QCOMPARE(p.getPageBehavior(), QStringLiteral("hidden"));
        QCOMPARE(p.getLinkBehavior(), QStringLiteral("hidden"));
        QCOMPARE(p.getSheetBehavior(), QStringLiteral("hidden"));
        p.setVolumeId(2);
        p.setLevel(QStringLiteral("Plus"));
        p.setIsbn(QStringLiteral("978"));
        p.setUnitBehavior(QStringLiteral("u"));
        p.setPageBehavior(QStringLiteral("p"));
        p.setLinkBehavior(QStringLiteral("l"));
        p.setSheetBehavior(QStringLiteral("s"));
        QVERIFY(p.save());
        const int id = p.getId();
        QVERIFY(p.save());
        QCOMPARE(p.getId(), id);
        const auto rows = PlusBook().findByVolumeIdLevel(2, QStringLiteral("Plus"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().getIsbn(), QStringLiteral("978"));
        QCOMPARE(rows.first().getUnitBehavior(), QStringLiteral("u"));
        QCOMPARE(rows.first().getPageBehavior(), QStringLiteral("p"));
        QCOMPARE(rows.first().getLinkBehavior(), QStringLiteral("l"));
        QCOMPARE(rows.first().getSheetBehavior(), QStringLiteral("s"));
        // The level is matched with case, so "plus" does not find the row saved as "Plus".
        QVERIFY(PlusBook().findByVolumeIdLevel(2, QStringLiteral("plus")).isEmpty());
        QCOMPARE(PlusBook().findByVolumeIdIsbn(2, QStringLiteral("978")).size(), 1);

        QSqlQuery q(pgr::DbConfig::getInstance()->getDb());
        // Writes NULL straight into the table, which the setters above do not do. Such columns
        // must read back as empty strings, not as the "hidden" default of a new record.
        QVERIFY(q.exec(QStringLiteral("UPDATE ZPLUSBOOK SET ZUNIT=NULL, ZPAGE=NULL, ZLINK=NULL, ZSHEET=NULL")));
        const PlusBook nulls = PlusBook().findByVolumeId(2).first();
        QVERIFY(nulls.getUnitBehavior().isEmpty());
        QVERIFY(nulls.getLinkBehavior().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSmallRecords)
#include "tst_smallrecords.moc"
