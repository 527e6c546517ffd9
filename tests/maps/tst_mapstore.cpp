// The data side of concept maps, without a window or a web engine: what the editor's
// native model reads, storing documents, whether closing must store, template
// clean-up and the import of map archives.
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "maps/mapcontroller.h"
#include "maps/mapconverter.h"
#include "maps/mapstore.h"
#include "tests/foundation/scratchfiles.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"
#include "userdata/map.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {

// The smallest document used here: an object with a "mapProps" object holding the title and an
// empty "nodes" array. The tests that store or import it expect the record's title to equal this
// "mapName".
QString mapDocument(const QString& title)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"mapProps", QJsonObject{{"mapName", title}}}, {"nodes", QJsonArray{}}}).toJson());
}

// Falls back to a default-constructed map when the id has no record, because QList::first() must
// not be called on an empty list. A missing record then shows up as a failed comparison in the
// test.
pgr::Map record(const QString& mapId)
{
    const QList<pgr::Map> records = pgr::Map().findByPgrId(mapId);
    return records.isEmpty() ? pgr::Map() : records.first();
}

// Builds a map's state directly, bypassing MapStore. The marker goes into the sheet id field:
// "TEMPORARY", "SETTITLE" or empty in these tests. An empty template name makes an ordinary map.
// The result is that of save(), so callers wrap the call in QVERIFY.
bool storeRecord(const QString& mapId, const QString& title, const QString& templateName, const QString& marker)
{
    pgr::Map map;
    map.setPgrId(mapId);
    map.setTitle(title);
    map.setTemplateName(templateName);
    map.setSheetPgrId(marker);
    return map.save();
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so every case
// works on its own temporary user. The checks on the total number of records rely on this: they
// count only what the same test stored.
class TestMapStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;

    // Usable only between init() and cleanup(), as m_user is null outside them.
    QString path(const QString& name) const { return QDir(m_user->path()).filePath(name); }

private Q_SLOTS:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
    }
    void cleanup() { m_user.reset(); }

    // The native model reads a map's document and the address of its pictures; an id
    // that is no plain id reads nothing.
    void nativeModel()
    {
        pgr::MapController controller;
        const QDir maps = pgr::ResourceManager().getMapsDir();
        QVERIFY(maps.mkpath(QStringLiteral("m1")));
        // The "è" takes two bytes in UTF-8: decoding the file as Latin-1 would give two characters
        // and fail the comparison below.
        QVERIFY(pgr::test::writeBytes(maps.filePath(QStringLiteral("m1/map.json")), "{\"a\":\"è\"}"));
        QCOMPARE(controller.findMap(QStringLiteral("m1")), QStringLiteral("{\"a\":\"è\"}"));
        QCOMPARE(controller.findMap(QStringLiteral("m2")), QString());
        QVERIFY(pgr::test::writeBytes(maps.filePath(QStringLiteral("../secret.json")), "secret"));
        // Each id would lead out of a map's own folder if joined to the maps folder: "../x" and
        // ".." climb, "/etc" is absolute and QDir::filePath() returns it unchanged, and an empty
        // id leaves the maps folder itself.
        for (const QString& id : {QStringLiteral("../x"), QStringLiteral(".."), QStringLiteral("/etc"), QString()}) {
            QCOMPARE(controller.findMap(id), QString());
            QCOMPARE(controller.findAssetBaseUrl(id), QString());
        }
        // The editor's page comes from the program's server and reads the pictures there.
        Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), 4000);
        // The server address lives in a process-wide singleton. The guard clears it even when a
        // failing check returns early, so the tests that follow don't inherit port 4000.
        auto noServer = qScopeGuard([] { Globals::getInstance()->setInternalServerAddress(QString(), 0); });
        const QString url = controller.findAssetBaseUrl(QStringLiteral("m1"));
        QCOMPARE(QUrl(url).path(QUrl::FullyDecoded), maps.absoluteFilePath(QStringLiteral("m1")));
        QVERIFY(url.startsWith(QStringLiteral("http://127.0.0.1:4000/")));
        QVERIFY(!url.endsWith(QLatin1Char('/')));
        // Parsing and encoding the address again gives the same text, so it is already
        // percent-encoded. A raw space, for example, would come back as "%20" and differ.
        QCOMPARE(QString::fromLatin1(QUrl(url).toEncoded()), url);
        QCOMPARE(pgr::MapController::fileLoad(path(QStringLiteral("manca.json"))), QString());
    }

    // Stores refused whole: an id that names no folder, a document that is no object.
    void storesRefused_data()
    {
        QTest::addColumn<QString>("mapId");
        QTest::addColumn<QString>("json");
        // The document is valid here, so only the id can cause the refusal. The two rows below
        // turn this round: a plain id with a bad document.
        QTest::newRow("climbing id") << "../x" << mapDocument("A");
        // Valid JSON, but its top level is an array and not an object.
        QTest::newRow("array") << "m1"
                               << "[]";
        QTest::newRow("broken") << "m1"
                                << "{\"mapProps\":";
    }
    void storesRefused()
    {
        QFETCH(QString, mapId);
        QFETCH(QString, json);
        const pgr::MapStore::StoreResult result = pgr::MapStore::store(mapId, json, QStringLiteral("978"));
        QVERIFY(!result.stored);
        QVERIFY(!result.announceCreation);
        // A refused store leaves no trace: no record, no document under "m1" and nothing at "../x"
        // beside the maps folder.
        QVERIFY(pgr::Map().findAll().isEmpty());
        QVERIFY(!QFileInfo::exists(pgr::ResourceManager().getMapsDir().filePath(QStringLiteral("m1/map.json"))));
        QVERIFY(!QFileInfo::exists(pgr::ResourceManager().getMapsDir().filePath(QStringLiteral("../x"))));
    }

    // A record with a volume keeps it; a template map stored once more reports its creation.
    void storesKeepTheVolume()
    {
        QVERIFY(
            storeRecord(QStringLiteral("m1"), QStringLiteral("A"), QStringLiteral("tmpl"), QStringLiteral("SETTITLE")));
        pgr::Map map = record(QStringLiteral("m1"));
        // The volume is set before storing with "978", so the check below tells the two apart:
        // "111" must survive, while the title does change from "A" to "B".
        map.setVolumeIsbn(QStringLiteral("111"));
        QVERIFY(map.save());
        const pgr::MapStore::StoreResult result =
            pgr::MapStore::store(QStringLiteral("m1"), mapDocument(QStringLiteral("B")), QStringLiteral("978"));
        QVERIFY(result.stored);
        QVERIFY(result.announceCreation);
        QCOMPARE(record(QStringLiteral("m1")).getVolumeIsbn(), QStringLiteral("111"));
        QCOMPARE(record(QStringLiteral("m1")).getTitle(), QStringLiteral("B"));
        // Storing clears the "SETTITLE" marker, which is why the second store below has no
        // creation to announce.
        QCOMPARE(record(QStringLiteral("m1")).getSheetPgrId(), QString());
        QVERIFY(
            !pgr::MapStore::store(QStringLiteral("m1"), mapDocument(QStringLiteral("C")), QString()).announceCreation);
    }

    // The number is the lowest one free among the titles of the same template, and it stops at 99:
    // with "T (1)" to "T (99)" all taken, the answer is "T (99)" again, so a title can repeat.
    // Another template name starts from 1.
    void numberedTitles()
    {
        QCOMPARE(pgr::MapStore::numberedTitle(QStringLiteral("tmpl"), QStringLiteral("T")), QStringLiteral("T (1)"));
        for (int n = 1; n <= 99; ++n)
            QVERIFY(storeRecord(QStringLiteral("m%1").arg(n), QStringLiteral("T (%1)").arg(n), "tmpl", QString()));
        QCOMPARE(pgr::MapStore::numberedTitle(QStringLiteral("tmpl"), QStringLiteral("T")), QStringLiteral("T (99)"));
        QCOMPARE(pgr::MapStore::numberedTitle(QStringLiteral("other"), QStringLiteral("T")), QStringLiteral("T (1)"));
        // Titles of removed maps are free again.
        pgr::Map second = record(QStringLiteral("m2"));
        // "m2" held "T (2)", so 2 becomes the lowest free number.
        QVERIFY(second.remove());
        QCOMPARE(pgr::MapStore::numberedTitle(QStringLiteral("tmpl"), QStringLiteral("T")), QStringLiteral("T (2)"));
    }

    // Whether closing must store, by the record's state.
    void needsStore_data()
    {
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("needed");
        // Without a template name the map must be stored even if nothing changed.
        QTest::newRow("ordinary map") << ""
                                      << "" << false << true;
        QTest::newRow("template, never changed") << "tmpl"
                                                 << "" << false << false;
        // The "TEMPORARY" marker decides here, although the record was saved again later than its
        // creation.
        QTest::newRow("template, temporary, changed") << "tmpl"
                                                      << "TEMPORARY" << true << false;
        QTest::newRow("template, changed") << "tmpl"
                                           << "SETTITLE" << true << true;
        // The marker is empty as in the never changed row, so only the later save time makes the
        // difference.
        QTest::newRow("template, stored after a change") << "tmpl"
                                                         << "" << true << true;
    }
    void needsStore()
    {
        QFETCH(QString, templateName);
        QFETCH(QString, marker);
        QFETCH(bool, changed);
        QFETCH(bool, needed);
        // Checked before any record exists: an empty id and an id without a record both have to be
        // stored.
        QVERIFY(pgr::MapStore::needsStore(QString()));
        QVERIFY(pgr::MapStore::needsStore(QStringLiteral("none")));
        QVERIFY(storeRecord(QStringLiteral("m1"), QStringLiteral("A"), templateName, marker));
        if (changed) {
            pgr::Map map = record(QStringLiteral("m1"));
            // Passing a time five seconds after the creation makes the record count as changed
            // without any waiting.
            QVERIFY(map.save(map.getCreationTime().addSecs(5)));
        }
        QCOMPARE(pgr::MapStore::needsStore(QStringLiteral("m1")), needed);
    }

    // Only an untouched template loses its record, and its folder stays.
    void templateCleanUp()
    {
        const QDir maps = pgr::ResourceManager().getMapsDir();
        QVERIFY(maps.mkpath(QStringLiteral("t1")));
        QVERIFY(storeRecord(QStringLiteral("t1"), QStringLiteral("T"), QStringLiteral("tmpl"),
                            QStringLiteral("TEMPORARY")));
        QVERIFY(
            storeRecord(QStringLiteral("t2"), QStringLiteral("T"), QStringLiteral("tmpl"), QStringLiteral("SETTITLE")));
        // Carries the "TEMPORARY" marker but no template name, to show that the marker alone
        // doesn't get a record dropped.
        QVERIFY(storeRecord(QStringLiteral("p1"), QStringLiteral("P"), QString(), QStringLiteral("TEMPORARY")));
        QVERIFY(pgr::MapStore::dropUntouchedTemplate(QStringLiteral("t1")));
        QVERIFY(!pgr::MapStore::dropUntouchedTemplate(QStringLiteral("t2")));
        QVERIFY(!pgr::MapStore::dropUntouchedTemplate(QStringLiteral("p1")));
        QVERIFY(!pgr::MapStore::dropUntouchedTemplate(QString()));
        QVERIFY(pgr::Map().findByPgrId(QStringLiteral("t1")).isEmpty());
        // Of the three records only "t1" is gone; "t2" and "p1" remain.
        QCOMPARE(pgr::Map().findAll().size(), 2);
        QVERIFY(maps.exists(QStringLiteral("t1")));
        // A change marks a template map; an ordinary one keeps its empty marker.
        QVERIFY(storeRecord(QStringLiteral("t3"), QStringLiteral("T"), QStringLiteral("tmpl"),
                            QStringLiteral("TEMPORARY")));
        QVERIFY(pgr::MapStore::markChanged(QStringLiteral("t3")));
        QCOMPARE(record(QStringLiteral("t3")).getSheetPgrId(), QStringLiteral("SETTITLE"));
        QVERIFY(pgr::MapStore::markChanged(QStringLiteral("p1")));
        QVERIFY(storeRecord(QStringLiteral("o1"), QStringLiteral("O"), QString(), QString()));
        QVERIFY(pgr::MapStore::markChanged(QStringLiteral("o1")));
        QCOMPARE(record(QStringLiteral("o1")).getSheetPgrId(), QString());
        // An unknown id reports failure here, whereas needsStore() answers true for one.
        QVERIFY(!pgr::MapStore::markChanged(QStringLiteral("none")));
    }

    // Imports: the document's title and the template marker; "Mappa Senza Nome"
    // without a title; nothing from a zip that is no map.
    void imports()
    {
        QTemporaryDir folder;
        QVERIFY(pgr::test::writeBytes(folder.filePath("map.json"), mapDocument(QStringLiteral("Acqua")).toUtf8()));
        // Packs the folder into an archive in the user's folder. The same source folder serves the
        // second archive, once its map.json is overwritten.
        QVERIFY(MapConverter().exportSME(folder.path(), path(QStringLiteral("a.sme"))));
        const QString id = pgr::MapStore::importArchive(path(QStringLiteral("a.sme")), QStringLiteral("978"), "tmpl");
        QVERIFY(pgr::Map::isValidPgrId(id));
        const pgr::Map imported = record(id);
        QCOMPARE(imported.getTitle(), QStringLiteral("Acqua"));
        QCOMPARE(imported.getSheetPgrId(), QStringLiteral("TEMPORARY"));
        QCOMPARE(imported.getTemplateName(), QStringLiteral("tmpl"));
        QCOMPARE(imported.getVolumeIsbn(), QStringLiteral("978"));
        // Equal times and the "TEMPORARY" marker describe an untouched template, so closing it
        // right after the import has nothing to store.
        QCOMPARE(imported.getCreationTime(), imported.getUpdateTime());
        QVERIFY(!pgr::MapStore::needsStore(id));

        QVERIFY(pgr::test::writeBytes(folder.filePath("map.json"), "{\"nodes\":[]}"));
        QVERIFY(MapConverter().exportSME(folder.path(), path(QStringLiteral("b.sme"))));
        const QString untitled = pgr::MapStore::importArchive(path(QStringLiteral("b.sme")), QString(), QString());
        QCOMPARE(record(untitled).getTitle(), QStringLiteral("Mappa Senza Nome"));
        // Imported without a template name, so it gets no marker.
        QCOMPARE(record(untitled).getSheetPgrId(), QString());

        {
            // A well-formed zip whose only entry isn't map.json. The entry is closed before the
            // archive, and the block ends before the import opens the file again.
            QuaZip zip(path(QStringLiteral("c.sme")));
            QVERIFY(zip.open(QuaZip::mdCreate));
            QuaZipFile file(&zip);
            QVERIFY(file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("leggimi.txt"))));
            file.write("ciao");
            file.close();
            zip.close();
        }
        // Created before the two failing imports, so that their messages are caught.
        pgr::test::LogCapture log;
        QCOMPARE(pgr::MapStore::importArchive(path(QStringLiteral("c.sme")), QStringLiteral("978"), "tmpl"), QString());
        QCOMPARE(pgr::MapStore::importArchive(path(QStringLiteral("manca.sme")), QString(), QString()), QString());
        QVERIFY(log.contains(QStringLiteral("can't open map")));
        // Only the two successful imports left records; the failed ones added none.
        QCOMPARE(pgr::Map().findAll().size(), 2);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included below.
QTEST_MAIN(TestMapStore)
#include "tst_mapstore.moc"
