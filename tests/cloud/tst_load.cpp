// Loading a state: the document rebuilds the records, the maps' folders and
// "map.json", then the files come down; the older layout; and loads that must
// change nothing (a bad body, a failing statement, a full disk).
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "cloud/cloudsync.h"
#include "cloud/statecopy.h"
#include "foundation/dbconfig.h"
#include "foundation/userstrings.h"
#include "tests/cloud/cloudfixture.h"
#include "tests/support/fulldisk.h"
#include "tests/support/userdataseed.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"
#include "userdata/bookmark.h"
#include "userdata/intentresource.h"
#include "userdata/legend.h"
#include "userdata/map.h"
#include "userdata/scormmanager.h"
#include "userdata/sheetanswer.h"
#include "userdata/toggle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QTest>

using namespace pgr;
using pgr::test::CannedAnswer;
using pgr::test::CloudSignals;
using pgr::test::StandInServer;

namespace {

// kB1 is the book that loadSave() names throughout: in its units, clips, map, legend, board and
// favourites. kB2 is the second catalogued book, used where a test needs two books that share a
// unit, a unit name or a sheet.
const QString kB1 = QStringLiteral("9788800000001");
const QString kB2 = QStringLiteral("9788800000002");
// "last_sync" of the loaded state: 2023-11-14T22:13:20Z.
const qint64 kLastSync = 1700000000;

// A pen stroke as the document carries it. Colour, line width and points are texts, and the type
// is "ink", which loadRebuildsEverything() expects to find stored as "pen". The points are "x,y"
// pairs. loadOnAFullDisk() replaces them with 150 longer ones to make big records.
QJsonObject loadPen(const QString& id)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("annotation_type"), QStringLiteral("ink")},
                       {QStringLiteral("ref"), QStringLiteral("P1")},
                       {QStringLiteral("color"), QStringLiteral("255,0,0,1")},
                       {QStringLiteral("dashed"), false},
                       {QStringLiteral("is_between_two_pages"), false},
                       {QStringLiteral("line_width"), QStringLiteral("3")},
                       {QStringLiteral("points"),
                        QJsonArray{QStringLiteral("10,20"), QStringLiteral("30,40"), QStringLiteral("50,20")}}};
}

// The content of a map with a single node. The node's id does double duty: the server gives the
// picture under that id, while the image's "name" is the file name it gets in the map's folder.
// With "n1" and "pic.png" in map "m1", resource "n1" ends up as "m1/pic.png".
QJsonObject loadMapContent(const QString& name, const QString& nodeId, const QString& image)
{
    return QJsonObject{
        {QStringLiteral("mapProps"), QJsonObject{{QStringLiteral("mapName"), name}}},
        {QStringLiteral("nodes"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), nodeId},
                                {QStringLiteral("image"), QJsonObject{{QStringLiteral("name"), image}}}}}}};
}

// A state of every kind of record.
QJsonObject loadSave()
{
    // The legend and the board lie inside the book, not beside it. The board's "background_grid"
    // is the document's own wording; the load is expected to store it as "bg_grid".
    const QJsonObject book{
        {QStringLiteral("isbn"), kB1},
        {QStringLiteral("legends"), QJsonArray{QJsonObject{{QStringLiteral("pgrid"), QStringLiteral("L1")},
                                                           {QStringLiteral("text"), QStringLiteral("Definizioni")},
                                                           {QStringLiteral("color"), QStringLiteral("yellow")},
                                                           {QStringLiteral("isbn"), kB1},
                                                           {QStringLiteral("id"), QStringLiteral("2")}}}},
        {QStringLiteral("dashboards"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("board1")},
                                {QStringLiteral("bookref"), kB1},
                                {QStringLiteral("background"), QStringLiteral("background_grid")}}}}};
    // "U1:board" carries a suffix that the load must strip, so these records belong to unit "U1",
    // which catalogue() creates. The clipping "clipA" is named here by id and type alone; its size
    // and picture type come from the entry of the same id in "crops", and the two must end as one
    // row.
    const QJsonObject unit1{
        {QStringLiteral("book"), kB1},
        {QStringLiteral("pgrid"), QStringLiteral("U1:board")},
        {QStringLiteral("bookmarks"), QJsonArray{QStringLiteral("P1")}},
        {QStringLiteral("annotations"),
         QJsonArray{loadPen(QStringLiteral("pen1")),
                    QJsonObject{{QStringLiteral("id"), QStringLiteral("clipA")},
                                {QStringLiteral("annotation_type"), QStringLiteral("clipping")}}}},
        {QStringLiteral("toggles"),
         QJsonArray{
             QJsonObject{{QStringLiteral("toggle_id"), QStringLiteral("t1")}, {QStringLiteral("state"), true}},
             QJsonObject{{QStringLiteral("toggle_id"), QStringLiteral("t2")}, {QStringLiteral("state"), false}}}},
        {QStringLiteral("exercises_state"),
         QJsonArray{
             QJsonObject{{QStringLiteral("sheet_id"), QStringLiteral("S1")},
                         {QStringLiteral("status"), QStringLiteral("normal")},
                         {QStringLiteral("exercises"),
                          QJsonArray{QJsonObject{{QStringLiteral("exercise_id"), QStringLiteral("E1")},
                                                 {QStringLiteral("exercise_type"), QStringLiteral("scorm")},
                                                 {QStringLiteral("exercise_items"), QStringLiteral("{\"a\":1}")}}}}}}}};
    // "U5:P2" has a colon too but does not end in ":board", so it must be kept whole as the unit
    // of "pen2". No such unit is catalogued: the pen is stored all the same, the toggle is not.
    const QJsonObject unit2{
        {QStringLiteral("book"), kB1},
        {QStringLiteral("pgrid"), QStringLiteral("U5:P2")},
        {QStringLiteral("annotations"), QJsonArray{loadPen(QStringLiteral("pen2"))}},
        // The unit of this toggle is not in the catalogue.
        {QStringLiteral("toggles"), QJsonArray{QJsonObject{{QStringLiteral("toggle_id"), QStringLiteral("t3")},
                                                           {QStringLiteral("state"), true}}}}};
    // The size given here, 640 x 480, differs from the 64 x 48 picture that
    // loadRebuildsEverything() serves, so a check can tell whether a value came from the document
    // or from the file.
    const QJsonObject clip{
        {QStringLiteral("id"), QStringLiteral("clipA")},
        {QStringLiteral("ref"), kB1},
        {QStringLiteral("mime_type"), QStringLiteral("image/png")},
        {QStringLiteral("meta"), QJsonObject{{QStringLiteral("width"), 640}, {QStringLiteral("height"), 480}}}};
    // The "file" is a path of the computer that saved the state. Its suffix is the part expected
    // to survive: "/home/altro/tmp/vid1.mp4" with the id "vid1" becomes "vid1.mp4" in this user's
    // tmp folder.
    const QJsonObject video{
        {QStringLiteral("id"), QStringLiteral("vid1")},
        {QStringLiteral("ref"), kB1},
        {QStringLiteral("mime_type"), QStringLiteral("video/mpeg")},
        {QStringLiteral("meta"), QJsonObject{{QStringLiteral("file"), QStringLiteral("/home/altro/tmp/vid1.mp4")},
                                             {QStringLiteral("title"), QStringLiteral("Esperimento")},
                                             {QStringLiteral("width"), 320},
                                             {QStringLiteral("height"), 180}}}};
    // The map has no title of its own: the row's title must come from "mapName" inside the
    // content. "created_at" is years before the sync time, so the check on the row's creation time
    // shows that the sync time is taken instead.
    const QJsonObject map{{QStringLiteral("id"), QStringLiteral("m1")},
                          {QStringLiteral("isbn"), kB1},
                          {QStringLiteral("ref"), QStringLiteral("mappa")},
                          {QStringLiteral("created_at"), QStringLiteral("2020-01-01T00:00:00Z")},
                          {QStringLiteral("content"), loadMapContent(QStringLiteral("La cellula"), QStringLiteral("n1"),
                                                                     QStringLiteral("pic.png"))}};
    // "updated_at" is 22:13:00, twenty seconds before kLastSync at 22:13:20. The small gap keeps
    // the two times apart, so a load that stored one in place of the other would fail the checks.
    return QJsonObject{{QStringLiteral("state_id"), QStringLiteral("s1")},
                       {QStringLiteral("title"), QStringLiteral("Compiti")},
                       {QStringLiteral("updated_at"), QStringLiteral("2023-11-14T22:13:00Z")},
                       {QStringLiteral("books"), QJsonArray{book}},
                       {QStringLiteral("crops"), QJsonArray{clip, video}},
                       {QStringLiteral("units"), QJsonArray{unit1, unit2}},
                       {QStringLiteral("maps"), QJsonArray{map}},
                       {QStringLiteral("favourites_books"), QJsonArray{kB1}}};
}

// Runs a statement on the database that the service itself uses, mostly to plant a trigger that
// refuses one kind of write. Such a trigger stays in the database until it is dropped. A failing
// QVERIFY2 returns from this helper alone: the test is marked as failed, but its caller goes on.
void loadSql(const QString& statement)
{
    QSqlQuery query(DbConfig::getInstance()->getDb());
    QVERIFY2(query.exec(statement), qPrintable(statement));
}

// Sorted, so that comparisons do not depend on the order in which the database returns rows.
// Repeated ids are kept, so a record stored twice shows up as an extra entry.
QStringList loadIds(const QList<Annotation>& annotations)
{
    QStringList ids;
    for (const Annotation& a : annotations)
        ids << a.getPgrId();
    ids.sort();
    return ids;
}

} // namespace

// Tests of CloudSync::loadState() and its neighbours against a local server. The usual course is:
// fill the catalogue and the user's data, give the server its answer through m_fx->cloud or
// m_fx->api, create the CloudSignals spy, start the load, wait for its end, then compare rows,
// folders, signals and message boxes. The spy has to exist before the load starts, because it can
// record only the signals sent after it is connected. A refused load is judged by localDataKept()
// or by snapshots taken before it.
class TestLoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::CloudFixture> m_fx;
    // The service is one instance for the whole process, so it lives on from test to test while
    // the fixture is replaced. That is why cleanup() has to see it idle first.
    CloudSync* service() const { return CloudSync::getInstance(); }

    // A book of two units (pgrids U1 and U2, named "B" and "A") in the catalogue.
    void catalogue()
    {
        Volume volume;
        volume.setIsbn(kB1);
        QVERIFY(volume.save());
        // The names run against the order of the pgrids: "B" is U1 and "A" is U2. olderLayout()
        // looks units up by name, and this way a lookup that simply took the first name or the
        // wrong unit gives a different pgrid.
        for (const auto& [pgrid, name] : {std::pair{"U1", "B"}, std::pair{"U2", "A"}}) {
            Unit unit;
            unit.setPgrid(QLatin1String(pgrid));
            unit.setName(QLatin1String(name));
            QVERIFY(volume.addUnit(unit));
        }
        // The second book has a unit "A" but none named "B", which forces the fallback in
        // olderLayout(): the reference "A:B-C" finds W1 here, though it finds U1 in the first
        // book.
        Volume other;
        other.setIsbn(kB2);
        QVERIFY(other.save());
        Unit onlyA;
        onlyA.setPgrid(QStringLiteral("W1"));
        onlyA.setName(QStringLiteral("A"));
        QVERIFY(other.addUnit(onlyA));
    }

    // The user's data before a load: one annotation, a map with its folder, a clip
    // picture, a board folder and the current flag on another state.
    void localData()
    {
        // The unit "U9" is in no catalogue, so this annotation is a plain record of the user's
        // that the new state never mentions. After a full load it must be gone; after a refused
        // one it must be the sole annotation.
        Annotation old;
        old.setAnnotationType(QStringLiteral("pen"));
        old.setPgrId(QStringLiteral("old-pen"));
        old.setUnitPgrId(QStringLiteral("U9"));
        old.setVolumeIsbn(kB1);
        QVERIFY(old.save());
        Map map;
        map.setPgrId(QStringLiteral("old-map"));
        map.setVolumeIsbn(kB1);
        QVERIFY(map.save());
        // The map's folder is named after its row, but the clip and the board below have files
        // without any row. A load that cleared just the files of known records would leave those
        // two behind, and the folder checks would show it.
        QVERIFY(pgr::test::cloudWrite(m_fx->maps() + QStringLiteral("/old-map/map.json"), "{\"nodes\":[]}"));
        QVERIFY(pgr::test::cloudWrite(m_fx->clips() + QStringLiteral("/old-clip.png"), pgr::test::cloudPng(Qt::gray)));
        QVERIFY(pgr::test::cloudWrite(m_fx->boards() + QStringLiteral("/old-board.png"), "board"));
        // The current flag starts on "other", so a load that works must move it to "s1" and one
        // that fails must not touch it. The synced time, 1 January 2024, is later than kLastSync:
        // the check after a load shows that the server's time replaces it even though it is older.
        for (const auto& [id, current] : {std::pair{"other", true}, std::pair{"s1", false}}) {
            StateMeta row;
            row.setPgrId(QLatin1String(id));
            row.setTitle(QLatin1String(id));
            row.setCurrent(current);
            row.setSyncedAt(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
            QVERIFY(row.save());
        }
    }

    // Everything localData() made is still there, as it was.
    void localDataKept()
    {
        // The comparisons are exact, so they prove two things at once: the old data is there, and
        // nothing of the refused state was added. A test that stores further annotations or maps
        // of its own cannot use this helper; loadOnAFullDisk(), with its 49 extra pens, compares
        // snapshots instead.
        QCOMPARE(loadIds(Annotation().findAll()), QStringList{QStringLiteral("old-pen")});
        QCOMPARE(Map().findAll().size(), 1);
        QCOMPARE(pgr::test::cloudFiles(m_fx->maps()), QStringList{QStringLiteral("old-map/map.json")});
        QCOMPARE(pgr::test::cloudFiles(m_fx->clips()), QStringList{QStringLiteral("old-clip.png")});
        QCOMPARE(pgr::test::cloudFiles(m_fx->boards()), QStringList{QStringLiteral("old-board.png")});
        QVERIFY(StateMeta().findByPgrId(QStringLiteral("other")).isCurrent());
        QVERIFY(!StateMeta().findByPgrId(QStringLiteral("s1")).isCurrent());
        // Nothing was set aside and left behind.
        QCOMPARE(QDir(m_fx->home()).entryList(QStringList{QStringLiteral("*.before-load-*")}, QDir::Dirs),
                 QStringList());
    }

    void waitForTheEnd(CloudSignals& spy) { pgr::test::waitForTheLoad(spy); }
    void saveTheCurrentState(CloudSignals& spy) { pgr::test::saveAsTheCurrentState(*m_fx, spy); }

    // Loads the state "s1" that the server answers with `body` over the catalogue
    // and localData().
    void loadOverLocalData(CloudSignals& spy, const QByteArray& body)
    {
        // The order matters. The user's data must be in place before the load. The body is handed
        // over as raw bytes, so it need not be JSON at all. The spy is emptied last, so that its
        // list starts with the load's own first signal, which badBodies() relies on when it
        // compares the whole list.
        catalogue();
        localData();
        m_fx->cloud->setStateBody(QStringLiteral("s1"), body);
        spy.seen.clear();
        service()->loadState(QStringLiteral("s1"));
        waitForTheEnd(spy);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each row of a data-driven one,
    // so rows cannot see each other's database, folders or server answers.
    void init() { m_fx = std::make_unique<pgr::test::CloudFixture>(); }
    void cleanup()
    {
        // Both waits are needed: the file transfers may still run when the service is already
        // free, as loadWhileFilesComeDown() shows. Taking the fixture away earlier would pull the
        // server and the folders from under work that is still going on in the two singletons.
        QTRY_VERIFY(!service()->isBusy());
        QTRY_VERIFY(!FSyncSingleton::getInstance()->isRunning());
        m_fx.reset();
    }

    void loadRebuildsEverything()
    {
        catalogue();
        localData();
        // The sync time is passed apart from the state, since the server sends it as "last_sync"
        // beside the document. The checks below find it in the state's synced time, in the pen's
        // last update and in the map's creation time.
        m_fx->cloud->addState(QStringLiteral("s1"), QStringLiteral("Compiti"), loadSave(), QDateTime(),
                              QDateTime::fromSecsSinceEpoch(kLastSync, Qt::UTC));
        const QByteArray clipPng = pgr::test::cloudPng(Qt::red, QSize(64, 48));
        // The length 12 is given because the literal holds zero bytes, at which a plain conversion
        // would stop. The literal is split after "\x18" because the next letter, "f", is a hex
        // digit and would be read as part of the escape. With 300 more bytes the media file has
        // 312.
        const QByteArray video = QByteArray("\x00\x00\x00\x18"
                                            "ftypmp42",
                                            12) +
                                 QByteArray(300, 'v');
        // The resources are stored under the ids that the load will ask for: the clips' own ids,
        // and for the map's picture the id of its node, not its file name.
        m_fx->cloud->addResource(QStringLiteral("clipA"), clipPng, "image/png");
        m_fx->cloud->addResource(QStringLiteral("vid1"), video, "video/mp4");
        m_fx->cloud->addResource(QStringLiteral("n1"), "node picture", "image/png");
        CloudSignals spy(service());
        service()->loadState(QStringLiteral("s1"));
        waitForTheEnd(spy);
        QVERIFY2(!spy.seen.join(QLatin1Char(' ')).contains(QLatin1String("syncError")),
                 qPrintable(spy.seen.join(QLatin1Char(' '))));
        // The exact sequence is left open here, as progress signals may repeat. What is fixed is
        // that progress comes first, that the state is announced as downloaded somewhere in
        // between, and that the end comes last.
        QCOMPARE(spy.seen.first(), QStringLiteral("cloudSyncDownloadProgress"));
        QVERIFY(spy.seen.contains(QStringLiteral("syncDownloadState")));
        QCOMPARE(spy.seen.last(), QStringLiteral("syncFinished"));
        QVERIFY(m_fx->boxes().isEmpty());

        // One current state, synced at the server's "last_sync".
        QVERIFY(StateMeta().findByPgrId(QStringLiteral("s1")).isCurrent());
        QVERIFY(!StateMeta().findByPgrId(QStringLiteral("other")).isCurrent());
        // 1700000000 seconds is 22:13:20 on 14 November 2023. localData() had given this row a
        // time in 2024, so the value can only come from the load.
        QCOMPARE(StateMeta().findByPgrId(QStringLiteral("s1")).getSyncedAt(),
                 QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC));
        QCOMPARE(StateMeta().findByPgrId(QStringLiteral("s1")).getUpdatedAt(),
                 QDateTime(QDate(2023, 11, 14), QTime(22, 13), Qt::UTC));

        // Records: the old ones gone, the state's in, ":board" stripped.
        QCOMPARE(loadIds(Annotation().findAll()), (QStringList{QStringLiteral("clipA"), QStringLiteral("pen1"),
                                                               QStringLiteral("pen2"), QStringLiteral("vid1")}));
        // first() needs a non-empty list. The comparison of all ids just above guarantees it,
        // since QCOMPARE leaves the test when it fails.
        const Annotation pen1 = Annotation().findByPgrId(QStringLiteral("pen1")).first();
        QCOMPARE(pen1.getUnitPgrId(), QStringLiteral("U1"));
        QCOMPARE(pen1.getIsbn(), kB1);
        QCOMPARE(pen1.getAnnotationType(), QStringLiteral("pen"));
        // The records count as last changed at the sync, not at the moment of the load. Otherwise
        // freshly loaded records would look newer than the state they came from.
        QCOMPARE(pen1.getLastUpdate(), QDateTime::fromSecsSinceEpoch(kLastSync, Qt::UTC));
        QCOMPARE(Annotation().findByPgrId(QStringLiteral("pen2")).first().getUnitPgrId(), QStringLiteral("U5:P2"));
        const Annotation clip = Annotation().findByPgrId(QStringLiteral("clipA")).first();
        QCOMPARE(clip.getAnnotationType(), QStringLiteral("clipping"));
        QCOMPARE(clip.getRef(), QString());
        // A clipping keeps its size as two corners: width 640 and height 480 give (0, 0) and (640,
        // 480). These are the document's numbers; the 64 x 48 picture that came down does not
        // change them. The list stands in parentheses because the commas in its braces would
        // otherwise split the macro's arguments.
        QCOMPARE(clip.getPoints(), (QList<QPointF>{QPointF(0, 0), QPointF(640, 480)}));
        const Annotation media = Annotation().findByPgrId(QStringLiteral("vid1")).first();
        QCOMPARE(media.getAnnotationType(), QStringLiteral("mediaclipping"));
        // A clip whose type is a video one becomes "mediaclipping" with "video" as its ref,
        // whereas the picture clip above has an empty ref. In neither case is the document's
        // "ref", the book's ISBN, stored there.
        QCOMPARE(media.getRef(), QStringLiteral("video"));
        QCOMPARE(media.getText(), QStringLiteral("Esperimento"));
        // getLink() gives a full path in this user's tmp folder. Nothing of the "/home/altro" path
        // is left but the suffix.
        QCOMPARE(media.getLink(), m_fx->tmp() + QStringLiteral("/vid1.mp4"));
        QCOMPARE(Bookmark().findByPgrId(QStringLiteral("P1")).getUnitPgrId(), QStringLiteral("U1"));
        QCOMPARE(Legend().findByPgrid(QStringLiteral("L1")).getText(), QStringLiteral("Definizioni"));
        QCOMPARE(Blackboard().findByPgrId(QStringLiteral("board1")).getBackground(), QStringLiteral("bg_grid"));
        // Toggles of known units only.
        const QList<Toggle> toggles = Toggle().findAll();
        // The document has three toggles. "t3" belongs to the uncatalogued "U5:P2" and is dropped;
        // "t2" is stored although its state is false, so the count is 2 and not 1.
        QCOMPARE(toggles.size(), 2);
        QCOMPARE(Toggle().findByPgrUnitAndVolumeIsbn(QStringLiteral("t1"), QStringLiteral("U1"), kB1).size(), 1);
        QVERIFY(
            Toggle().findByPgrUnitAndVolumeIsbn(QStringLiteral("t1"), QStringLiteral("U1"), kB1).first().isVisible());
        const QList<SheetAnswer> sheets = SheetAnswer().findByPgrId(QStringLiteral("S1"));
        QVERIFY(!sheets.isEmpty());
        QCOMPARE(sheets.first().getType(), QStringLiteral("scorm"));
        QCOMPARE(sheets.first().getVolumeIsbn(), kB1);
        // Stored once, as loaded: not marked as a change of the user's ("U").
        QCOMPARE(sheets.first().getRecStatus(), QStringLiteral("C"));
        // catalogue() made two books and "favourites_books" names one of them, so a load that
        // marked all books would give 2.
        QCOMPARE(Volume().findFavorite().size(), 1);

        // The map: a new row stamped with the sync time, its folder and "map.json".
        const QList<Map> maps = Map().findAll();
        QCOMPARE(maps.size(), 1);
        QCOMPARE(maps.first().getPgrId(), QStringLiteral("m1"));
        QCOMPARE(maps.first().getTitle(), QStringLiteral("La cellula"));
        QCOMPARE(maps.first().getCreationTime(), QDateTime::fromSecsSinceEpoch(kLastSync, Qt::UTC));
        // Compared as a parsed object, so that the order of keys and the spacing of the written
        // file do not matter, but every value of the content does.
        QCOMPARE(QJsonDocument::fromJson(pgr::test::cloudRead(m_fx->maps() + QStringLiteral("/m1/map.json"))).object(),
                 loadMapContent(QStringLiteral("La cellula"), QStringLiteral("n1"), QStringLiteral("pic.png")));

        // The files: clips as PNG, media in tmp, the map's picture; old folders gone.
        QCOMPARE(pgr::test::cloudFiles(m_fx->maps()),
                 (QStringList{QStringLiteral("m1/map.json"), QStringLiteral("m1/pic.png")}));
        QCOMPARE(pgr::test::cloudFiles(m_fx->clips()), QStringList{QStringLiteral("clipA.png")});
        // Opening the file as an image shows that a readable PNG was written, and its size, 64 x
        // 48, shows that it was not scaled to the 640 x 480 of the document.
        QCOMPARE(QImage(m_fx->clips() + QStringLiteral("/clipA.png")).size(), QSize(64, 48));
        QCOMPARE(pgr::test::cloudRead(m_fx->tmp() + QStringLiteral("/vid1.mp4")), video);
        QCOMPARE(pgr::test::cloudRead(m_fx->maps() + QStringLiteral("/m1/pic.png")), QByteArray("node picture"));
        // The state does have a board, "board1", yet the folder is empty: the board comes as a
        // record without a picture file, and the old picture must be gone.
        QCOMPARE(pgr::test::cloudFiles(m_fx->boards()), QStringList());
        // The copy of the received document is written beside the load, as indented JSON.
        QTRY_VERIFY(QFileInfo::exists(m_fx->tmp() + QStringLiteral("/state_downloaded.json")));
        // The file exists from the moment it is opened for writing, so the check above does not
        // mean that it is complete. Reading it before this wait could give a part of the document,
        // and the comparisons below would then fail at random.
        pgr::cloud::waitForStateCopies();
        const QByteArray copy = pgr::test::cloudRead(m_fx->tmp() + QStringLiteral("/state_downloaded.json"));
        // Four spaces are Qt's indentation for JSON; the compact form would have the first key
        // straight after the brace. The next check takes "save" out of the copy and expects it to
        // equal what was sent, so the copy holds the document as received, before any conversion.
        QVERIFY(copy.startsWith("{\n    \""));
        QCOMPARE(QJsonDocument::fromJson(copy).object().value(QStringLiteral("save")).toObject(), loadSave());
        QCOMPARE(QDir(m_fx->home()).entryList(QStringList{QStringLiteral("*.before-load-*")}, QDir::Dirs),
                 QStringList());
    }

    // A state loaded while the files of the state loaded before it still come
    // down: that run ends without touching the new state's rows or folders, then
    // every file of the new state comes down, and its next save sends the real
    // sizes of its clips.
    void loadWhileFilesComeDown()
    {
        // The fixture made by init() is dropped first. Assigning the new one directly would build
        // it while the old one is still alive, and two fixtures would share the same singletons
        // for a moment.
        m_fx.reset();
        m_fx = std::make_unique<pgr::test::CloudFixture>(60000);
        catalogue();
        // Makes a state with one clip and one map. The clip's size is given as 1 x 1, which
        // matches none of the pictures served, so that the sizes in the next save can only have
        // been read from the downloaded file.
        const auto save = [](const QString& clip, const QString& map, const QString& node, const QString& picture) {
            return QJsonObject{
                {QStringLiteral("crops"),
                 QJsonArray{QJsonObject{{QStringLiteral("id"), clip},
                                        {QStringLiteral("ref"), kB1},
                                        {QStringLiteral("mime_type"), QStringLiteral("image/png")},
                                        {QStringLiteral("meta"),
                                         QJsonObject{{QStringLiteral("width"), 1}, {QStringLiteral("height"), 1}}}}}},
                {QStringLiteral("maps"),
                 QJsonArray{QJsonObject{{QStringLiteral("id"), map},
                                        {QStringLiteral("isbn"), kB1},
                                        {QStringLiteral("content"), loadMapContent(map, node, picture)}}}}};
        };
        for (const char* id : {"s1", "s2"}) {
            StateMeta row;
            row.setPgrId(QLatin1String(id));
            row.setTitle(QLatin1String(id));
            QVERIFY(row.save());
        }
        m_fx->cloud->addState(
            QStringLiteral("s1"), QStringLiteral("Primo"),
            save(QStringLiteral("c1"), QStringLiteral("m1"), QStringLiteral("n1"), QStringLiteral("one.png")));
        m_fx->cloud->addState(
            QStringLiteral("s2"), QStringLiteral("Secondo"),
            save(QStringLiteral("c2"), QStringLiteral("m2"), QStringLiteral("n2"), QStringLiteral("two.png")));
        // The two states share no id, file name, size or picture text, so whatever is found at the
        // end can be traced to the state it came from.
        m_fx->cloud->addResource(QStringLiteral("c1"), pgr::test::cloudPng(Qt::red, QSize(10, 10)), "image/png");
        m_fx->cloud->addResource(QStringLiteral("n1"), "first picture", "image/png");
        m_fx->cloud->addResource(QStringLiteral("c2"), pgr::test::cloudPng(Qt::blue, QSize(30, 20)), "image/png");
        m_fx->cloud->addResource(QStringLiteral("n2"), "second picture", "image/png");

        // Set before the load, so that the very first file request already hangs. The load itself
        // still gets through, since the hold concerns the files and not the state's document.
        m_fx->cloud->holdDownloads(true);
        CloudSignals spy(service());
        service()->loadState(QStringLiteral("s1"));
        QTRY_VERIFY(spy.seen.contains(QStringLiteral("syncDownloadState")));
        // Waits until a request has truly reached the server. Only then is it certain that the
        // second load starts in the middle of the first state's transfers and not before or after
        // them.
        QTRY_COMPARE(m_fx->cloud->heldDownloads(), 1);
        QVERIFY(FSyncSingleton::getInstance()->isRunning());
        // The cloud tab offers the states again: the user loads the other one.
        spy.seen.clear();
        // The transfers still run, but the load must be accepted. The spy was emptied just before,
        // so the signal awaited next belongs to this load and not to the first one.
        service()->loadState(QStringLiteral("s2"));
        QTRY_VERIFY(spy.seen.contains(QStringLiteral("syncDownloadState")));
        QVERIFY(!spy.seen.join(QLatin1Char(' ')).contains(QLatin1String("syncError")));
        // The hold is lifted before the waiting request is let go. The other way round, a request
        // made in between could be held in its turn and the transfers would never finish.
        m_fx->cloud->holdDownloads(false);
        m_fx->cloud->releaseDownloads();

        // Waiting for an exact list covers both faults: a missing "c2.png" and a "c1.png" that the
        // interrupted run wrote after the folders had been changed would each make it time out.
        QTRY_COMPARE_WITH_TIMEOUT(pgr::test::cloudFiles(m_fx->clips()), QStringList{QStringLiteral("c2.png")}, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(pgr::test::cloudFiles(m_fx->maps()),
                                  (QStringList{QStringLiteral("m2/map.json"), QStringLiteral("m2/two.png")}), 10000);
        QTRY_VERIFY(!FSyncSingleton::getInstance()->isRunning());
        QCOMPARE(pgr::test::cloudRead(m_fx->maps() + QStringLiteral("/m2/two.png")), QByteArray("second picture"));
        // Nothing of the first state is left to come down, nothing of the second.
        QCOMPARE(IntentResource().findAll(QString()).size(), 0);
        QCOMPARE(loadIds(Annotation().findAll()), QStringList{QStringLiteral("c2")});
        QVERIFY2(m_fx->boxes().isEmpty(), qPrintable(m_fx->boxes().join(QLatin1Char('\n'))));
        QVERIFY(StateMeta().findByPgrId(QStringLiteral("s2")).isCurrent());

        // The next save sends the clip's real size.
        spy.seen.clear();
        service()->saveState(QStringLiteral("s2"));
        QTRY_VERIFY(!spy.seen.isEmpty() && spy.seen.last() == QLatin1String("syncFinished"));
        QTRY_VERIFY(!service()->isBusy());
        const QJsonArray crops = m_fx->cloud->save(QStringLiteral("s2")).value(QStringLiteral("crops")).toArray();
        QCOMPARE(crops.size(), 1);
        const QJsonObject meta = crops.first().toObject().value(QStringLiteral("meta")).toObject();
        // The document said 1 x 1 and the picture served for "c2" is 30 x 20. Sending 30 and 20
        // shows that the save measures the file that came down.
        QCOMPARE(meta.value(QStringLiteral("width")).toInt(), 30);
        QCOMPARE(meta.value(QStringLiteral("height")).toInt(), 20);
    }

    // A cloud operation answered after the user changed (signed out, or another
    // signed in): a load, the list of states and an upload run each wait for
    // their answer while the next user's database opens. The answer changes
    // nothing of the next user's, whose rows have the same keys, and the service
    // is free for the next operation.
    void answeredAfterTheUserChanged_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("load") << QStringLiteral("load");
        QTest::newRow("list") << QStringLiteral("list");
        QTest::newRow("upload run") << QStringLiteral("upload");
    }

    void answeredAfterTheUserChanged()
    {
        QFETCH(QString, operation);
        // Each user's data, with the same keys; a clip waiting to go up.
        const auto data = [this](const QString& clip) {
            catalogue();
            localData();
            IntentResource row;
            row.setPgrid(clip);
            row.setIntentToUpload(true);
            QVERIFY(row.save());
            QVERIFY(pgr::test::cloudWrite(m_fx->clips() + QLatin1Char('/') + clip + QStringLiteral(".png"),
                                          pgr::test::cloudPng(Qt::green)));
        };
        // The database that is open decides who the user is. The second user is filled first, so
        // that the first one is the current user when the operation starts. Annotation, map and
        // state rows have equal keys in both databases: an answer applied to the wrong one would
        // find matching rows and change them without an error.
        DbConfig* db = DbConfig::getInstance();
        QVERIFY(db->open(QStringLiteral("luigi")));
        data(QStringLiteral("their-clip"));
        QVERIFY(db->open(QStringLiteral("mario")));
        data(QStringLiteral("my-clip"));

        StandInServer& server = *m_fx->api;
        CannedAnswer answer = CannedAnswer::json(QJsonObject());
        if (operation == QLatin1String("load")) {
            // The held answer is registered before the operation starts, or the server would
            // answer the request at once. What it will finally send is kept in "answer" and is a
            // complete, valid state, so nothing but the change of user can be the reason to ignore
            // it.
            server.answer("GET", QStringLiteral("/api/v5/saves/s1"), CannedAnswer::held());
            answer = CannedAnswer::json(QJsonObject{{QStringLiteral("last_sync"), QString::number(kLastSync)},
                                                    {QStringLiteral("save"), loadSave()}});
            service()->loadState(QStringLiteral("s1"));
        } else if (operation == QLatin1String("list")) {
            server.answer("GET", QStringLiteral("/api/v5/saves/"), CannedAnswer::held());
            // The list names a state, "mine", that neither user has. If it were applied after the
            // change of user, it would show up as a difference in the database rows.
            answer = CannedAnswer::json(QJsonObject{
                {QStringLiteral("saves"), QJsonArray{QJsonObject{{QStringLiteral("state_id"), QStringLiteral("mine")},
                                                                 {QStringLiteral("title"), QStringLiteral("Mio")}}}}});
            service()->syncStates();
        } else {
            // A save sends the waiting clips as well as the state, so the request to hold is the
            // upload of the clip's file. The path names "my-clip", which shows that the first
            // user's data is being sent.
            server.answer("PUT", QStringLiteral("/api/v5/resources/my-clip"), CannedAnswer::held());
            service()->saveState(QStringLiteral("s1"));
        }
        // Makes sure that the request is at the server before the user changes; otherwise the
        // operation might start, or end, wholly under the next user.
        QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 1, 10000);

        // The snapshots are taken after the other database is open and before the answer is
        // released. Any difference found later is therefore the work of the late answer.
        QVERIFY(db->open(QStringLiteral("luigi")));
        const QStringList rows = pgr::test::databaseRows();
        const QStringList files = pgr::test::userFolderEntries(QStringLiteral("luigi"));
        server.releaseHeld(answer);
        QTRY_VERIFY(!service()->isBusy());
        QTRY_VERIFY(!FSyncSingleton::getInstance()->isRunning());
        // Both singletons can be idle before the event loop has delivered everything that was
        // queued. The pause gives a late write the time to happen, so that the comparisons below
        // do not pass too early.
        QTest::qWait(200);
        QCOMPARE(pgr::test::databaseRows(), rows);
        QCOMPARE(pgr::test::userFolderEntries(QStringLiteral("luigi")), files);
        QVERIFY2(m_fx->boxes().isEmpty(), qPrintable(m_fx->boxes().join(QLatin1Char('\n'))));
    }

    // A body that is not a state changes nothing.
    void badBodies_data()
    {
        // The first rows are bodies that are not JSON or hold no state. The others are valid JSON
        // in which a value has the wrong type, at different depths, to show that the types are
        // checked before anything is written.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        // A real state cut after 200 bytes, well before its end. The beginning reads correctly, so
        // a reader that took what it could get would load part of a state.
        QTest::newRow("truncated") << QJsonDocument(QJsonObject{{QStringLiteral("last_sync"), QStringLiteral("1")},
                                                                {QStringLiteral("save"), loadSave()}})
                                          .toJson()
                                          .left(200);
        QTest::newRow("not json") << QByteArray("<html><body>502</body></html>");
        QTest::newRow("empty object") << QByteArray("{}");
        // A "save" without content is refused, although it has its "last_sync". The same empty
        // "save" beside an older-layout array is accepted, see emptyOlderLayoutLoads_data().
        QTest::newRow("empty save") << QByteArray(R"({"last_sync": "1", "save": {}})");
        QTest::newRow("array") << QByteArray("[1, 2]");
        // Well-formed JSON whose values have other types than the load reads.
        QTest::newRow("save of texts") << QByteArray(R"({"save": {"books": "b", "units": "u", "crops": "c"}})");
        QTest::newRow("save as text") << QByteArray(R"({"save": "everything"})");
        QTest::newRow("unit as text") << QByteArray(R"({"save": {"units": ["U1"]}})");
        QTest::newRow("bookmarks as text")
            << QByteArray(R"({"save": {"units": [{"pgrid": "U1:board", "book": "b", "bookmarks": "P1"}]}})");
        QTest::newRow("annotation as list")
            << QByteArray(R"({"save": {"units": [{"pgrid": "U1", "annotations": [["pen1"]]}]}})");
        QTest::newRow("unit id as number") << QByteArray(R"({"save": {"units": [{"pgrid": 7, "book": "b"}]}})");
        QTest::newRow("answers as object")
            << QByteArray(R"({"save": {"units": [{"pgrid": "U1", "exercises_state": {"sheet_id": "S1"}}]}})");
        // The height is a proper number and the width a text that looks like one. It must not be
        // converted: one wrong type refuses the whole document.
        QTest::newRow("crop size as text")
            << QByteArray(R"({"save": {"crops": [{"id": "c1", "meta": {"width": "640", "height": 480}}]}})");
        QTest::newRow("map content as list") << QByteArray(R"({"save": {"maps": [{"id": "m1", "content": []}]}})");
        QTest::newRow("map nodes as text")
            << QByteArray(R"({"save": {"maps": [{"id": "m1", "content": {"nodes": "n1"}}]}})");
        QTest::newRow("legends as object") << QByteArray(R"({"save": {"books": [{"legends": {"pgrid": "L1"}}]}})");
        // The number has the same digits as the ISBN of a catalogued book, so the refusal is due
        // to its type and not to an unknown book.
        QTest::newRow("favourites as numbers") << QByteArray(R"({"save": {"favourites_books": [9788800000001]}})");
        QTest::newRow("older array as text") << QByteArray(R"({"_annotations": "a"})");
        QTest::newRow("older entry as text") << QByteArray(R"({"_bookmarks": ["PB"]})");
        QTest::newRow("older metadata as text")
            << QByteArray(R"({"_exercises": [{"status": "new", "metadata": "S1"}]})");
        // An empty "save" makes the older layout count, and there "_crops" must be an array. An
        // object in its place is refused, while an empty array would load.
        QTest::newRow("older beside an empty save") << QByteArray(R"({"save": {}, "_crops": {"id": "c1"}})");
        QTest::newRow("stand-in state of wrong types")
            << QJsonDocument(QJsonObject{{QStringLiteral("last_sync"), QStringLiteral("1")},
                                         {QStringLiteral("save"), pgr::test::StandInCloud::saveOfWrongTypes()}})
                   .toJson();
    }
    void badBodies()
    {
        QFETCH(QByteArray, body);
        CloudSignals spy(service());
        loadOverLocalData(spy, body);
        // The whole list is compared, order included. "syncFinished" comes even though nothing was
        // stored, so that signal alone does not mean success; the error is the last thing sent,
        // after the message box.
        QCOMPARE(spy.seen, (QStringList{QStringLiteral("cloudSyncDownloadProgress"), QStringLiteral("syncFinished"),
                                        QStringLiteral("syncDownloadState"), QStringLiteral("box"),
                                        QStringLiteral("syncError:Could not update state locally")}));
        // This text is the one for a document that could not be received. A correct document that
        // cannot be stored is told with CLOUD_STATE_NOT_STORED instead, as
        // failingUnitEndsTheLoad() checks.
        QCOMPARE(m_fx->boxes(), QStringList{UserStrings::ERROR_WHILE_RECEIVING_CLOUD_STATES});
        localDataKept();
    }

    // A media clip's "file" is a path or an address on the computer that saved the
    // state, in either layout: its file here is "<tmp>/<id>.<suffix>", or none when
    // the suffix is not plain; the server's text is never the clip's link. A clip
    // whose id is not plain is left out.
    void clipFileIsPlacedHere_data()
    {
        QTest::addColumn<bool>("older");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("file");
        // "placed" has three meanings: a file name expected in the tmp folder, an empty text for a
        // clip that is kept without a file, and "-" for a clip that must not be stored at all.
        QTest::addColumn<QString>("placed");
        // The same six cases run for both layouts, since each reads its clips from a different
        // place in the document. That makes twelve rows.
        for (const bool older : {false, true}) {
            const char* layout = older ? "older layout" : "current layout";
            QTest::addRow("%s, a file of the other computer", layout)
                << older << "vid1" << "/home/altro/tmp/vid1.mp4" << "vid1.mp4";
            // The suffix keeps its capitals: "filmato.MOV" gives "vid1.MOV", not "vid1.mov".
            QTest::addRow("%s, a file address", layout) << older << "vid1" << "file:///etc/filmato.MOV"
                                                        << "vid1.MOV";
            QTest::addRow("%s, a web address", layout) << older << "vid1" << "https://example.org/v.mp4"
                                                       << "vid1.mp4";
            QTest::addRow("%s, a file without suffix", layout) << older << "vid1" << "/etc/passwd" << "";
            // After the last dot of this text comes "/etc/passwd". Added to the id, it would name
            // a path and not a suffix, so the clip is expected without a file.
            QTest::addRow("%s, a suffix with a path", layout) << older << "vid1" << "/x/a.mp4/../../etc/passwd"
                                                              << "";
            QTest::addRow("%s, an id climbing out", layout) << older << "../vid1" << "/x/vid1.mp4" << "-";
        }
    }
    void clipFileIsPlacedHere()
    {
        QFETCH(bool, older);
        QFETCH(QString, id);
        QFETCH(QString, file);
        QFETCH(QString, placed);
        const QJsonObject crop{{QStringLiteral("id"), id},
                               {QStringLiteral("ref"), kB1},
                               {QStringLiteral("mime_type"), QStringLiteral("video/mp4")},
                               {QStringLiteral("meta"), QJsonObject{{QStringLiteral("file"), file},
                                                                    {QStringLiteral("title"), QStringLiteral("Video")},
                                                                    {QStringLiteral("clippingType"),
                                                                     QStringLiteral("mediaClipping.type.video")}}}};
        // The same crop is wrapped in two ways. The older layout has a "_crops" array whose
        // entries hold the record under "metadata" beside a "status"; the current one has the
        // record itself in "crops" inside "save".
        const QJsonObject root =
            older ? QJsonObject{{QStringLiteral("_crops"),
                                 QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("new")},
                                                        {QStringLiteral("metadata"), crop}}}}}
                  : QJsonObject{{QStringLiteral("last_sync"), QStringLiteral("1")},
                                {QStringLiteral("save"), QJsonObject{{QStringLiteral("crops"), QJsonArray{crop}}}}};
        CloudSignals spy(service());
        loadOverLocalData(spy, QJsonDocument(root).toJson());
        QVERIFY2(!spy.seen.join(QLatin1Char(' ')).contains(QLatin1String("syncError")),
                 qPrintable(spy.seen.join(QLatin1Char(' '))));
        const QList<Annotation> clips = Annotation().findAll();
        // The load as a whole still succeeds, as checked above, and just this clip is missing. The
        // list is empty and not merely short, because the load also removed the annotation from
        // localData().
        if (placed == QLatin1String("-")) {
            QVERIFY(clips.isEmpty());
            return;
        }
        QCOMPARE(clips.size(), 1);
        const Annotation& clip = clips.first();
        QCOMPARE(clip.getAnnotationType(), QStringLiteral("mediaclipping"));
        QCOMPARE(clip.getText(), QStringLiteral("Video"));
        // The same place is checked in two forms: the stored link is relative, "tmp/vid1.mp4", and
        // the flag is the full path. With no usable suffix both must be empty, so that nothing of
        // the server's text is left in either.
        const QString here = placed.isEmpty() ? QString() : m_fx->tmp() + QLatin1Char('/') + placed;
        QCOMPARE(clip.internalGetLink(), placed.isEmpty() ? QString() : QStringLiteral("tmp/") + placed);
        QCOMPARE(clip.getFlag(), here);
    }

    // A state of the older layout is a state even when it holds nothing: its
    // arrays are empty or missing, and loading it leaves the user with no data.
    void emptyOlderLayoutLoads_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("every array empty") << QByteArray(
            R"({"_annotations": [], "_bookmarks": [], "_dashboards": [], "_crops": [], "_exercises": []})");
        QTest::newRow("one array, empty") << QByteArray(R"({"_bookmarks": []})");
        // Differs from the refused "empty save" body by the "_crops" key alone. The presence of
        // one older-layout array, even an empty one, is what makes this a state.
        QTest::newRow("beside an empty save") << QByteArray(R"({"last_sync": "1", "save": {}, "_crops": []})");
        // The two ways of holding nothing without an empty array: an array whose single entry is
        // deleted, and a key whose value is null. Neither counts as a wrong type.
        QTest::newRow("entries all deleted")
            << QByteArray(R"({"_annotations": [{"status": "delete", "metadata": {"id": "x"}}], "_exercises": null})");
    }
    void emptyOlderLayoutLoads()
    {
        QFETCH(QByteArray, body);
        CloudSignals spy(service());
        loadOverLocalData(spy, body);
        QVERIFY2(!spy.seen.join(QLatin1Char(' ')).contains(QLatin1String("syncError")),
                 qPrintable(spy.seen.join(QLatin1Char(' '))));
        QVERIFY(m_fx->boxes().isEmpty());
        // An empty state is loaded, not ignored: the user's old annotation, map and clip are gone
        // and the current flag has moved. For a refused body localDataKept() demands the opposite.
        QVERIFY(Annotation().findAll().isEmpty());
        QVERIFY(Map().findAll().isEmpty());
        QCOMPARE(pgr::test::cloudFiles(m_fx->clips()), QStringList());
        QVERIFY(StateMeta().findByPgrId(QStringLiteral("s1")).isCurrent());
        QVERIFY(!StateMeta().findByPgrId(QStringLiteral("other")).isCurrent());
    }

    // A state the server does not give (an error status, a dropped connection) is
    // told with the message box; nothing changes.
    void refusedLoadIsTold_data()
    {
        // A positive value is the HTTP status to answer with, 0 closes the connection without an
        // answer, and -1 leaves the request unanswered until the transfer times out.
        QTest::addColumn<int>("status");
        QTest::newRow("server error") << 500;
        QTest::newRow("not found") << 404;
        QTest::newRow("connection dropped") << 0;
        // The transfer's time-out is a failure, not a cancel.
        QTest::newRow("no answer") << -1;
    }
    void refusedLoadIsTold()
    {
        QFETCH(int, status);
        catalogue();
        localData();
        m_fx->api->answer("GET", QStringLiteral("/api/v5/saves/s1"),
                          status > 0    ? pgr::test::CannedAnswer::empty(status)
                          : status == 0 ? pgr::test::CannedAnswer::closeConnection()
                                        : pgr::test::CannedAnswer::silence());
        CloudSignals spy(service());
        service()->loadState(QStringLiteral("s1"));
        // Only the beginning of the error is compared, because the rest differs between the cases.
        // The wait is as long as 10 seconds because the case without an answer ends no sooner than
        // the transfer's own time-out.
        QTRY_VERIFY2_WITH_TIMEOUT(!spy.seen.isEmpty() &&
                                      spy.seen.last().startsWith(QLatin1String("syncError:http error ")),
                                  qPrintable(spy.seen.join(QLatin1Char(' '))), 10000);
        QVERIFY(!spy.seen.contains(QStringLiteral("syncCancelled")));
        QTRY_VERIFY(!service()->isBusy());
        QCOMPARE(m_fx->boxes(), QStringList{UserStrings::ERROR_WHILE_RECEIVING_CLOUD_STATES});
        // This signal comes once there is a document to put in, as in failingStatements(), where
        // it is expected. Here no document arrived.
        QVERIFY(!spy.seen.contains(QStringLiteral("syncDownloadState")));
        localDataKept();
    }

    // A statement that fails while the state goes in (writing a map, or the wipe
    // itself) rolls everything back.
    void failingStatements_data()
    {
        QTest::addColumn<QString>("trigger");
        // RAISE(ABORT) undoes the refused statement but leaves the transaction open with all its
        // earlier changes. Nothing is put right by SQLite itself: the user's data comes back only
        // if the load rolls back.
        QTest::newRow("map") << "CREATE TRIGGER refuse BEFORE INSERT ON ZMAP BEGIN SELECT RAISE(ABORT, 'no'); END";
        // Fires for each row about to be deleted, so it needs at least one annotation in the
        // table. localData() provides it; with an empty table the wipe would pass.
        QTest::newRow("wipe")
            << "CREATE TRIGGER refuse BEFORE DELETE ON ZANNOTATION BEGIN SELECT RAISE(ABORT, 'no'); END";
        // The condition lets the flag be cleared and refuses setting it. The wipe can thus reset
        // the favourites, and the failure comes later, when the state's own favourite is marked.
        QTest::newRow("favourite")
            << "CREATE TRIGGER refuse BEFORE UPDATE OF ZFAVORITE ON ZVOLUME WHEN NEW.ZFAVORITE = 1 "
               "BEGIN SELECT RAISE(ABORT, 'no'); END";
    }
    void failingStatements()
    {
        QFETCH(QString, trigger);
        catalogue();
        localData();
        m_fx->cloud->addState(QStringLiteral("s1"), QStringLiteral("Compiti"), loadSave());
        // The trigger is planted after localData(), which stores a map itself: with the "map"
        // trigger already there, the preparation would fail instead of the load.
        loadSql(trigger);
        CloudSignals spy(service());
        service()->loadState(QStringLiteral("s1"));
        waitForTheEnd(spy);
        QCOMPARE(spy.seen.last(), QStringLiteral("syncError:Could not update state locally"));
        QVERIFY(spy.seen.contains(QStringLiteral("syncDownloadState")));
        localDataKept();
        // The notes of which files to fetch must vanish together with the records. If they stayed,
        // a later run would fetch files for a state that was never loaded. The request count shows
        // that no transfer was started either.
        QVERIFY(IntentResource().getFilesToDownload().isEmpty());
        QCOMPARE(m_fx->api->count(QStringLiteral("/api/v5/resources/**")), 0);
    }

    // A unit that cannot be stored ends the load: a state is loaded whole or not at
    // all, and the user is told that nothing changed.
    void failingUnitEndsTheLoad()
    {
        catalogue();
        localData();
        // Refuses a single record, the pen of the second unit. The other records are accepted, so
        // the failure falls among good ones and skipping the bad unit would be the tempting way
        // out; the checks below rule that out.
        loadSql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ZANNOTATION WHEN NEW.ZPGRID = 'pen2' "
                               "BEGIN SELECT RAISE(ABORT, 'no'); END"));
        m_fx->cloud->addState(QStringLiteral("s1"), QStringLiteral("Compiti"), loadSave());
        const QStringList before = pgr::test::databaseRows();
        CloudSignals spy(service());
        service()->loadState(QStringLiteral("s1"));
        waitForTheEnd(spy);
        QCOMPARE(spy.seen.last(), QStringLiteral("syncError:Could not update state locally"));
        // The service has two error texts for a load. This check pins the failure to the one that
        // goes with a state left wholly unstored.
        QVERIFY(!spy.seen.contains(QStringLiteral("syncError:Could not update state from string")));
        QCOMPARE(m_fx->boxes(), QStringList{UserStrings::CLOUD_STATE_NOT_STORED});
        localDataKept();
        // Covers the whole database, including tables that localDataKept() does not look at, such
        // as the catalogue's.
        QCOMPARE(pgr::test::databaseRows(), before);
    }

    // A state far larger than the room left: the writes fail part-way (SQLite's own
    // page limit; a small disk filled up, where the test may mount one). The load
    // ends at the first record it cannot store: the records and the user's folders are
    // exactly as before, and the user is told that nothing changed.
    void loadOnAFullDisk_data()
    {
        QTest::addColumn<QString>("how");
        // The unit depends on "how": pages of the database for "pages", bytes for "disk". 1536 *
        // 1024 bytes are 1.5 MiB. The different amounts make the writes fail at different points
        // of the same load.
        QTest::addColumn<qint64>("room");
        QTest::newRow("page limit, 8 pages") << "pages" << qint64(8);
        QTest::newRow("page limit, 300 pages") << "pages" << qint64(300);
        QTest::newRow("small disk, 512 KiB free") << "disk" << qint64(512 * 1024);
        QTest::newRow("small disk, 1.5 MiB free") << "disk" << qint64(1536 * 1024);
        QTest::newRow("small disk, 3 MiB free") << "disk" << qint64(3 * 1024 * 1024);
    }
    void loadOnAFullDisk()
    {
        QFETCH(QString, how);
        QFETCH(qint64, room);
        // Declared before the page limit and as a local, so that it is destroyed after the limit
        // but before cleanup() drops the fixture whose home folder it was built for, also when a
        // check leaves the test early.
        std::unique_ptr<pgr::test::SmallDisk> disk;
        if (how == QLatin1String("disk")) {
            // The disk has to be there before the catalogue and the user's data are written. Where
            // it cannot be made, the row is skipped with the reason and does not count as a
            // failure.
            disk = std::make_unique<pgr::test::SmallDisk>(m_fx->home(), m_fx->user->name(), 16LL * 1024 * 1024);
            if (!disk->isValid())
                QSKIP(qPrintable(disk->why()));
        }
        catalogue();
        localData();
        // Together with the one from localData() these make 50 annotations, the number checked at
        // the end. More old rows give the wipe more to undo.
        for (int i = 0; i < 49; ++i) {
            Annotation old;
            old.setAnnotationType(QStringLiteral("pen"));
            old.setPgrId(QStringLiteral("old-pen-%1").arg(i));
            old.setUnitPgrId(QStringLiteral("U9"));
            old.setVolumeIsbn(kB1);
            QVERIFY(old.save());
        }
        // 40 units of 40 long strokes each: some 4 MB of records.
        QJsonObject save = loadSave();
        // value() returns a copy, so the array is changed apart and put back with insert() further
        // down. Without that step the state would keep its two small units. These come first, so
        // some records are tried before the large ones.
        QJsonArray units = save.value(QStringLiteral("units")).toArray();
        QJsonArray points;
        // Each stroke gets 150 points, from "0,0" to "1043,447". With 40 units of 40 strokes that
        // makes 1600 records and 240000 points.
        for (int p = 0; p < 150; ++p)
            points.append(QStringLiteral("%1,%2").arg(p * 7).arg(p * 3));
        for (int u = 0; u < 40; ++u) {
            QJsonArray annotations;
            for (int a = 0; a < 40; ++a) {
                QJsonObject pen = loadPen(QStringLiteral("big-%1-%2").arg(u).arg(a));
                pen.insert(QStringLiteral("points"), points);
                annotations.append(pen);
            }
            units.append(QJsonObject{{QStringLiteral("book"), kB1},
                                     {QStringLiteral("pgrid"), QStringLiteral("U1:P%1").arg(u)},
                                     {QStringLiteral("annotations"), annotations}});
        }
        save.insert(QStringLiteral("units"), units);
        m_fx->cloud->addState(QStringLiteral("s1"), QStringLiteral("Compiti"), save);
        // The folders asked for once, as a load asks for them, before the disk fills.
        m_fx->maps();
        m_fx->boards();
        m_fx->clips();
        m_fx->tmp();
        const QStringList rows = pgr::test::databaseRows();
        // Left out of the comparison because they may change although the user's data does not:
        // the database file's bytes, the tmp folder, where the received document is copied, and
        // the file that fills the disk. The database is compared by its rows instead.
        const QStringList leftOut{DbConfig::databaseFileName(), QStringLiteral("tmp"),
                                  pgr::test::SmallDisk::fillerName()};
        const QStringList files = pgr::test::folderState(m_fx->home(), leftOut);
        std::unique_ptr<pgr::test::PageLimit> limit;
        if (disk) {
            // The room is taken away last, since the preparation above needs space itself. If it
            // were done earlier, the user's data would fail to be written and not the load.
            QVERIFY(disk->leaveFree(room));
        } else {
            limit = std::make_unique<pgr::test::PageLimit>(int(room));
            QVERIFY(limit->isValid());
        }
        CloudSignals spy(service());
        service()->loadState(QStringLiteral("s1"));
        waitForTheEnd(spy);
        // The disk is freed and the limit lifted before the comparisons, so that reading the
        // database and the folders back is not itself disturbed by the lack of room.
        if (disk)
            disk->freeAll();
        limit.reset();
        QCOMPARE(pgr::test::databaseRows(), rows);
        QCOMPARE(pgr::test::folderState(m_fx->home(), leftOut), files);
        QCOMPARE(loadIds(Annotation().findAll()).size(), 50);
        QCOMPARE(spy.seen.last(), QStringLiteral("syncError:Could not update state locally"));
        QCOMPARE(m_fx->boxes(), QStringList{UserStrings::CLOUD_STATE_NOT_STORED});
    }

    // Ids that would name a path, and pictures that would leave the map's folder,
    // are left out; the rest loads.
    void unsafeIdsTouchNothing()
    {
        catalogue();
        // Starts from the ordinary state and adds three entries that must be left out in whole or
        // in part: a map with a path as its id, a map whose picture points outside its folder, and
        // a clip with a slash in its id.
        QJsonObject save = loadSave();
        QJsonArray maps = save.value(QStringLiteral("maps")).toArray();
        maps.append(
            QJsonObject{{QStringLiteral("id"), QStringLiteral("../x")},
                        {QStringLiteral("content"),
                         loadMapContent(QStringLiteral("Fuori"), QStringLiteral("n8"), QStringLiteral("a.png"))}});
        // Here the map itself is fine and must be stored with its "map.json". Just the picture is
        // dropped, because "../../up.png" would lie above the maps folder.
        maps.append(
            QJsonObject{{QStringLiteral("id"), QStringLiteral("m2")},
                        {QStringLiteral("content"), loadMapContent(QStringLiteral("Salita"), QStringLiteral("n9"),
                                                                   QStringLiteral("../../up.png"))}});
        save.insert(QStringLiteral("maps"), maps);
        QJsonArray crops = save.value(QStringLiteral("crops")).toArray();
        crops.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("a/b")},
                                 {QStringLiteral("mime_type"), QStringLiteral("image/png")},
                                 {QStringLiteral("meta"), QJsonObject()}});
        save.insert(QStringLiteral("crops"), crops);
        m_fx->cloud->addState(QStringLiteral("s1"), QStringLiteral("Compiti"), save);
        StateMeta row;
        row.setPgrId(QStringLiteral("s1"));
        QVERIFY(row.save());
        CloudSignals spy(service());
        service()->loadState(QStringLiteral("s1"));
        waitForTheEnd(spy);
        // "m1" and "m2" are there, "../x" is not. Had its id been used as a folder name below the
        // maps folder, it would have made "x" in the user's home folder, which the next line looks
        // for.
        QCOMPARE(Map().findAll().size(), 2);
        QVERIFY(!QFileInfo::exists(m_fx->home() + QStringLiteral("/x")));
        QVERIFY(QFileInfo::exists(m_fx->maps() + QStringLiteral("/m2/map.json")));
        QVERIFY(Annotation().findByPgrId(QStringLiteral("a/b")).isEmpty());
        // A row here stands for a file still to be transferred. This test adds no resource to the
        // server, so rows of the ordinary files may be left; the check is therefore that the two
        // dropped pictures are not among them, not that the table is empty.
        for (const IntentResource& intent : IntentResource().findAll(QString()))
            QVERIFY2(intent.getPgrid() != QLatin1String("n9") && intent.getPgrid() != QLatin1String("n8"),
                     qPrintable(intent.getPgrid()));
    }

    void olderLayout()
    {
        catalogue();
        localData();
        // An entry of the older layout keeps the record under "metadata" and puts the status, and
        // for some kinds the ISBN, the unit and the type, beside it. The status and the metadata
        // are inserted after the extra fields, so they win over fields of the same name.
        auto entry = [](const QString& status, const QJsonObject& metadata, const QJsonObject& extra = {}) {
            QJsonObject e = extra;
            e.insert(QStringLiteral("status"), status);
            e.insert(QStringLiteral("metadata"), metadata);
            return e;
        };
        // Three bookmarks share the reference "A:B-C" and differ in their book. The first book has
        // units A and B, so "PB" goes to B, which is U1. The second has only A, so "PA" goes to
        // W1. The third book is not catalogued, so "PX" finds no unit. The fourth bookmark is
        // marked as deleted.
        const QJsonObject root{
            {QStringLiteral("_bookmarks"),
             QJsonArray{entry(QStringLiteral("new"),
                              {{QStringLiteral("bookmark"), QStringLiteral("PB")},
                               {QStringLiteral("ref"), QStringLiteral("A:B-C")}},
                              {{QStringLiteral("isbn"), kB1}}),
                        entry(QStringLiteral("new"),
                              {{QStringLiteral("bookmark"), QStringLiteral("PA")},
                               {QStringLiteral("ref"), QStringLiteral("A:B-C")}},
                              {{QStringLiteral("isbn"), kB2}}),
                        entry(QStringLiteral("new"),
                              {{QStringLiteral("bookmark"), QStringLiteral("PX")},
                               {QStringLiteral("ref"), QStringLiteral("A:B-C")}},
                              {{QStringLiteral("isbn"), QStringLiteral("9780000000000")}}),
                        entry(QStringLiteral("delete"),
                              {{QStringLiteral("bookmark"), QStringLiteral("PD")},
                               {QStringLiteral("ref"), QStringLiteral("A")}},
                              {{QStringLiteral("isbn"), kB1}})}},
            {QStringLiteral("_dashboards"),
             QJsonArray{entry(QStringLiteral("update"), {{QStringLiteral("id"), QStringLiteral("board9")},
                                                         {QStringLiteral("bookref"), kB1},
                                                         {QStringLiteral("background"), QStringLiteral("bg_white")}}),
                        entry(QStringLiteral("delete"), {{QStringLiteral("id"), QStringLiteral("board8")}})}},
            {QStringLiteral("_annotations"),
             QJsonArray{entry(QStringLiteral("new"), loadPen(QStringLiteral("legacy-pen")),
                              {{QStringLiteral("annotation_type"), QStringLiteral("ink")},
                               {QStringLiteral("unit_id"), QStringLiteral("U1")},
                               {QStringLiteral("isbn"), kB1}}),
                        entry(QStringLiteral("delete"), loadPen(QStringLiteral("deleted-pen")),
                              {{QStringLiteral("annotation_type"), QStringLiteral("ink")}})}}};
        // Given as a raw body, since this layout has neither the "save" object nor the "last_sync"
        // that addState() is used with elsewhere.
        m_fx->cloud->setStateBody(QStringLiteral("s1"), QJsonDocument(root).toJson());
        CloudSignals spy(service());
        service()->loadState(QStringLiteral("s1"));
        waitForTheEnd(spy);
        QVERIFY2(!spy.seen.join(QLatin1Char(' ')).contains(QLatin1String("syncError")),
                 qPrintable(spy.seen.join(QLatin1Char(' '))));
        // "delete" entries are skipped; the wipe took the old records.
        QCOMPARE(loadIds(Annotation().findAll()), QStringList{QStringLiteral("legacy-pen")});
        QCOMPARE(Annotation().findByPgrId(QStringLiteral("legacy-pen")).first().getUnitPgrId(), QStringLiteral("U1"));
        QCOMPARE(Bookmark().findAll().size(), 3);
        // "A:B-C": the unit named B, else the one named A, else none.
        QCOMPARE(Bookmark().findByPgrId(QStringLiteral("PB")).getUnitPgrId(), QStringLiteral("U1"));
        QCOMPARE(Bookmark().findByPgrId(QStringLiteral("PA")).getUnitPgrId(), QStringLiteral("W1"));
        QCOMPARE(Bookmark().findByPgrId(QStringLiteral("PX")).getUnitPgrId(), QString());
        // A bookmark of an unknown book is still stored, with -1 as its volume id and no unit.
        // This differs from a toggle of an unknown unit, which the current layout leaves out.
        QCOMPARE(Bookmark().findByPgrId(QStringLiteral("PX")).getVolumeId(), -1);
        // Of the two boards, the one marked "update" is stored just as a "new" one would be. Its
        // background is already in the stored form, "bg_white", and passes unchanged.
        QCOMPARE(Blackboard().findAll().size(), 1);
        QCOMPARE(Blackboard().findByPgrId(QStringLiteral("board9")).getBackground(), QStringLiteral("bg_white"));
        QVERIFY(StateMeta().findByPgrId(QStringLiteral("s1")).isCurrent());
        // This layout starts no download.
        QCOMPARE(m_fx->api->count(QStringLiteral("/api/v5/resources/**")), 0);
    }

    // Books that share a unit share its sheets' pgrids: a state that holds one
    // book's answers leaves the other book's rows as they are, in either layout.
    void sheetOfAnotherBookKeepsItsAnswers_data()
    {
        QTest::addColumn<bool>("older");
        QTest::newRow("current layout") << false;
        QTest::newRow("older layout") << true;
    }
    void sheetOfAnotherBookKeepsItsAnswers()
    {
        QFETCH(bool, older);
        catalogue();
        const QDateTime before(QDate(2024, 2, 2), QTime(8, 0), Qt::UTC);
        // The first book's answer, saved with a fixed time so that any later write to the row
        // would be seen. Just the answer is saved here, yet the checks also expect a "sheet" row
        // for this book: storing an answer brings the row of its sheet with it.
        SheetAnswer answered;
        answered.setType(QStringLiteral("inputable"));
        answered.setPgrId(QStringLiteral("I1"));
        answered.setSheetPgrId(QStringLiteral("S1"));
        answered.setParentPgrId(QStringLiteral("E1"));
        answered.setUnitPgrId(QStringLiteral("U1"));
        answered.setVolumeIsbn(kB1);
        answered.setUserAnswer(QStringLiteral("a-answer"));
        QVERIFY(answered.save(before));

        // The sheet, exercise and item have the same ids as the first book's row; only the text
        // differs. Nothing but the book can therefore keep the two answers apart.
        const QJsonObject sheet{
            {QStringLiteral("sheet_id"), QStringLiteral("S1")},
            {QStringLiteral("status"), QStringLiteral("normal")},
            {QStringLiteral("exercises"),
             QJsonArray{QJsonObject{{QStringLiteral("exercise_id"), QStringLiteral("E1")},
                                    {QStringLiteral("exercise_type"), QStringLiteral("input")},
                                    {QStringLiteral("exercise_items"),
                                     QJsonArray{QJsonObject{{QStringLiteral("item"), QStringLiteral("I1")},
                                                            {QStringLiteral("text"), QStringLiteral("b-answer")}}}}}}}};
        QJsonObject root;
        // The book is named in different places: as "isbn" on the entry in the older layout, and
        // as "book" on the enclosing unit in the current one. Each has to reach the sheet's rows.
        if (older) {
            root.insert(QStringLiteral("_exercises"),
                        QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("new")},
                                               {QStringLiteral("isbn"), kB2},
                                               {QStringLiteral("metadata"), sheet}}});
        } else {
            root.insert(QStringLiteral("save"),
                        QJsonObject{{QStringLiteral("units"),
                                     QJsonArray{QJsonObject{{QStringLiteral("book"), kB2},
                                                            {QStringLiteral("pgrid"), QStringLiteral("U1:board")},
                                                            {QStringLiteral("exercises_state"), QJsonArray{sheet}}}}}});
        }
        const QString text = QString::fromUtf8(QJsonDocument(root).toJson());
        // Twice: the second load finds the rows the first one stored for the book.
        for (int load = 0; load < 2; ++load) {
            // The document is put in directly and not through loadState(), where the user's old
            // records are wiped. Here the first book's rows must live through the load, so the
            // test can see whether they were touched.
            QVERIFY(service()->loadStateFromString(text, QDateTime::fromSecsSinceEpoch(kLastSync, Qt::UTC)));
            // Groups the rows by book as "type pgrid answer". A sheet has no answer, hence the
            // trailing space in "sheet S1 ". Exact lists show that the second pass updated the
            // rows of the first one and did not add to them.
            QMap<QString, QStringList> rows;
            for (const SheetAnswer& row : SheetAnswer().findAll(QString()))
                rows[row.getVolumeIsbn()]
                    << row.getType() + QLatin1Char(' ') + row.getPgrId() + QLatin1Char(' ') + row.getUserAnswer();
            QCOMPARE(rows.value(kB1),
                     (QStringList{QStringLiteral("sheet S1 "), QStringLiteral("inputable I1 a-answer")}));
            QCOMPARE(rows.value(kB2),
                     (QStringList{QStringLiteral("sheet S1 "), QStringLiteral("inputable I1 b-answer")}));
            // Two keys mean two books. A row stored without a book would appear under an empty key
            // and make three.
            QCOMPARE(rows.size(), 2);
            // Book A's rows were not written at all.
            for (const SheetAnswer& row : SheetAnswer().findAll(QString())) {
                if (row.getVolumeIsbn() == kB1)
                    QCOMPARE(row.getLastUpdate(), before);
            }
        }
        QTRY_VERIFY(!FSyncSingleton::getInstance()->isRunning());
    }

    // Two books that share a unit, each with its own state of an activity of the
    // unit and its own answer to an item of a sheet stored before rows carried their
    // book (each book wrote a row of its own, as a sheet does at its first write): a
    // save of the state and its load bring each book's own back, and nothing of one
    // book reaches the other.
    void booksSharingAUnitKeepTheirOwnThroughSaveAndLoad()
    {
        catalogue();
        Volume other = Volume().findByIsbn(kB2).first();
        // The second book gets a unit with the same pgrid as the first book's U1, so the pgrid
        // alone no longer tells which book a record belongs to.
        Unit shared;
        shared.setPgrid(QStringLiteral("U1"));
        shared.setName(QStringLiteral("B"));
        QVERIFY(other.addUnit(shared));
        // The activity has the same unit and the same pgrid in both books and differs only in its
        // ISBN and data. If the second save replaced the first, both books would later show "B".
        ScormManager::save(ScormDataModel(kB1, QStringLiteral("U1"), QStringLiteral("SC1"), {}, "{\"di\":\"A\"}"));
        ScormManager::save(ScormDataModel(kB2, QStringLiteral("U1"), QStringLiteral("SC1"), {}, "{\"di\":\"B\"}"));
        // Stores one row and returns whether it worked. A sheet is its own parent, "S1"; the other
        // types hang on the exercise "E1". An empty ISBN makes a row of the older kind.
        const auto answer = [](const QString& type, const QString& pgrid, const QString& isbn, const QString& text) {
            SheetAnswer row;
            row.setType(type);
            row.setPgrId(pgrid);
            row.setSheetPgrId(QStringLiteral("S1"));
            row.setParentPgrId(type == QLatin1String("sheet") ? QStringLiteral("S1") : QStringLiteral("E1"));
            row.setUnitPgrId(QStringLiteral("U1"));
            row.setVolumeIsbn(isbn);
            row.setUserAnswer(text);
            return row.save();
        };
        // The older rows, without a book; then each book's own answer.
        QVERIFY(answer(QStringLiteral("sheet"), QStringLiteral("S1"), QString(), QString()));
        QVERIFY(answer(QStringLiteral("inputable"), QStringLiteral("I1"), QString(), QStringLiteral("vecchia")));
        QVERIFY(answer(QStringLiteral("inputable"), QStringLiteral("I1"), kB1, QStringLiteral("di A")));
        QVERIFY(answer(QStringLiteral("inputable"), QStringLiteral("I1"), kB2, QStringLiteral("di B")));

        CloudSignals spy(service());
        saveTheCurrentState(spy);
        // Each book's unit holds the book's own activity state and answer, once.
        QMap<QString, QStringList> sent;
        // Collects what was sent, by book, from the nested units, sheets and exercises. An
        // activity has its state as one text in "exercise_items", whereas an answered exercise has
        // an array of items there, so the two forms are read differently.
        for (const QJsonValue& value :
             m_fx->cloud->save(QStringLiteral("s1")).value(QStringLiteral("units")).toArray()) {
            const QJsonObject unit = value.toObject();
            for (const QJsonValue& sheet : unit.value(QStringLiteral("exercises_state")).toArray()) {
                for (const QJsonValue& exercise : sheet.toObject().value(QStringLiteral("exercises")).toArray()) {
                    const QJsonObject entry = exercise.toObject();
                    const QJsonValue items = entry.value(QStringLiteral("exercise_items"));
                    if (items.isString()) {
                        sent[unit.value(QStringLiteral("book")).toString()] << items.toString();
                        continue;
                    }
                    for (const QJsonValue& item : items.toArray())
                        sent[unit.value(QStringLiteral("book")).toString()]
                            << item.toObject().value(QStringLiteral("text")).toString();
                }
            }
        }
        // Sorted because the order of exercises in the document does not matter here. "di A" comes
        // before the activity's text, since "d" sorts before "{".
        for (QStringList& texts : sent)
            texts.sort();
        // Exactly two texts for each book: the older answer "vecchia" must not be sent, as both
        // books have an answer of their own that takes its place.
        QCOMPARE(sent.value(kB1), (QStringList{QStringLiteral("di A"), QStringLiteral("{\"di\":\"A\"}")}));
        QCOMPARE(sent.value(kB2), (QStringList{QStringLiteral("di B"), QStringLiteral("{\"di\":\"B\"}")}));

        spy.seen.clear();
        service()->loadState(QStringLiteral("s1"));
        waitForTheEnd(spy);
        for (const auto& [isbn, book] : {std::pair{kB1, "A"}, std::pair{kB2, "B"}}) {
            QCOMPARE(ScormManager::load(QVariantMap{{"pgrid", "SC1"}, {"isbn", isbn}}).data(),
                     QStringLiteral("{\"di\":\"%1\"}").arg(QLatin1String(book)));
            const QList<SheetAnswer> rows = SheetAnswer().findByPgrIdAndIsbn(QStringLiteral("I1"), isbn);
            // One row and no more: after the wipe and the load there is neither a duplicate nor an
            // older row without a book that would also answer for this item.
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().getVolumeIsbn(), isbn);
            QCOMPARE(rows.first().getUserAnswer(), QStringLiteral("di ") + QLatin1String(book));
        }
    }

    // Two books sharing a sheet and an activity with older rows that name no book
    // (NULL and empty), each with answers of its own: after a save of the state and
    // its load each book shows what it showed before, the older answers included.
    void olderAnswersWithoutABookThroughSaveAndLoad()
    {
        catalogue();
        QVERIFY(pgr::test::seedOlderAnswersOfTwoBooks(kB1, kB2));
        const QStringList a = pgr::test::shownAnswers(kB1);
        const QStringList b = pgr::test::shownAnswers(kB2);
        // Fixes what the prepared data shows before anything is saved. A book's own answer wins
        // and the older one fills the gaps: the first book has its own I1, the second its own I2
        // and activity, and I3 is the older answer in both. Without this check, two equally wrong
        // lists would pass the comparisons at the end.
        QCOMPARE(a, (QStringList{"I1=di A", "I2=vecchia 2", "I3=vecchia 3", "SC1={\"di\":\"prima\"}"}));
        QCOMPARE(b, (QStringList{"I1=vecchia 1", "I2=di B", "I3=vecchia 3", "SC1={\"di\":\"B\"}"}));
        CloudSignals spy(service());
        saveTheCurrentState(spy);
        // Drops the signals of the save, so that the search for an error below concerns the load
        // alone.
        spy.seen.clear();
        service()->loadState(QStringLiteral("s1"));
        waitForTheEnd(spy);
        QVERIFY2(!spy.seen.join(QLatin1Char(' ')).contains(QLatin1String("syncError")),
                 qPrintable(spy.seen.join(QLatin1Char(' '))));
        // The older answers named no book when they were saved. They must still be shown in both
        // books, although the load builds the rows anew from a document arranged by book.
        QCOMPARE(pgr::test::shownAnswers(kB1), a);
        QCOMPARE(pgr::test::shownAnswers(kB2), b);
    }

    void wipe()
    {
        localData();
        CloudSignals spy(service());
        // The refusal fires when the old map's row is deleted. It shows that a wipe failing
        // part-way gives back the rows and folders already dealt with.
        loadSql(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON ZMAP BEGIN SELECT RAISE(ABORT, 'no'); END"));
        QVERIFY(!service()->resetAllCloudObject());
        // As with a refused load, "syncFinished" is sent also on failure, and the error follows
        // it. The return value is what tells the caller the outcome.
        QCOMPARE(spy.seen, (QStringList{QStringLiteral("syncFinished"),
                                        QStringLiteral("syncError:could not update local state")}));
        localDataKept();
        // The trigger is stored in the database, so without this the second wipe would be refused
        // like the first.
        loadSql(QStringLiteral("DROP TRIGGER refuse"));
        spy.seen.clear();
        QVERIFY(service()->resetAllCloudObject());
        QCOMPARE(spy.seen, QStringList{QStringLiteral("syncFinished")});
        QVERIFY(Annotation().findAll().isEmpty());
        QVERIFY(Map().findAll().isEmpty());
        QVERIFY(!QFileInfo::exists(m_fx->home() + QStringLiteral("/maps/old-map")));
        QVERIFY(!QFileInfo::exists(m_fx->home() + QStringLiteral("/clips/old-clip.png")));
        // The rows stay, with their synced times; no current one.
        QCOMPARE(StateMeta().findAll().size(), 2);
        QVERIFY(!StateMeta().findByPgrId(QStringLiteral("other")).isCurrent());
        QVERIFY(StateMeta().findByPgrId(QStringLiteral("other")).getSyncedAt().isValid());
    }
};

// No test here needs a window, so a core application is enough; QImage works without a GUI one.
// The class is declared in a source file with Q_OBJECT, which is why the generated moc file has to
// be included after it.
QTEST_GUILESS_MAIN(TestLoad)
#include "tst_load.moc"
