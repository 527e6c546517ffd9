// The document a save sends, built from a seeded database: books and units as
// the records name them, clips only in "crops", maps with their content and the
// uploads of their pictures, favourites; and the document of an empty user.
#include "catalog/volume.h"
#include "cloud/cloudsync.h"
#include "tests/cloud/cloudfixture.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"
#include "userdata/bookmark.h"
#include "userdata/intentresource.h"
#include "userdata/legend.h"
#include "userdata/map.h"
#include "userdata/sheetanswer.h"
#include "userdata/toggle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace pgr;

namespace {

// The helpers below put their records on kB1. kB2 is used only for the board that gets deleted.
const QString kB1 = QStringLiteral("9788800000001");
const QString kB2 = QStringLiteral("9788800000002");

// The unit id decides which unit entry the record leads to, and the type "clipping" sends it to
// "crops" instead. A failed QVERIFY leaves only this helper, so the calling test runs on, already
// marked as failed.
void documentAnnotation(const QString& id, const QString& type, const QString& unit)
{
    Annotation a;
    a.setAnnotationType(type);
    a.setPgrId(id);
    a.setUnitPgrId(unit);
    a.setVolumeIsbn(kB1);
    a.setRef(QStringLiteral("P1"));
    a.setPoints({QPointF(1, 2), QPointF(30, 40)});
    QVERIFY(a.save());
}

// A node of a concept map, with its picture when `picture` is not empty.
QJsonObject documentNode(const QString& id, const QString& picture = QString())
{
    QJsonObject node{{QStringLiteral("id"), id}};
    // Without a picture the "image" key is left out altogether, so the node has nothing to upload.
    if (!picture.isEmpty())
        node.insert(QStringLiteral("image"), QJsonObject{{QStringLiteral("name"), picture}});
    return node;
}

// Returns the entry only when the id occurs exactly once. A missing or repeated id gives an empty
// object, so this cannot be used for "U1:P2", which the seeded document lists twice.
QJsonObject documentUnit(const QJsonArray& units, const QString& pgrid)
{
    QJsonObject found;
    int count = 0;
    for (const QJsonValue& value : units) {
        if (value.toObject().value(QStringLiteral("pgrid")).toString() == pgrid) {
            found = value.toObject();
            ++count;
        }
    }
    return count == 1 ? found : QJsonObject();
}

// Without a key the items are read as plain strings, with one as objects. An item lacking the key
// adds an empty text instead of being skipped, so the list is as long as the array.
QStringList documentTexts(const QJsonArray& array, const QString& key = QString())
{
    QStringList texts;
    for (const QJsonValue& value : array)
        texts << (key.isEmpty() ? value.toString() : value.toObject().value(key).toString());
    return texts;
}

} // namespace

// Each test seeds records and files, calls makeCloudJson() directly and reads the object it
// returns, without running a whole save. Besides returning the document, that call registers
// picture uploads as IntentResource rows, so those are read only after a build.
class TestDocument : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::CloudFixture> m_fx;

    // The map "m1" of the first book with `content` as its "map.json" and the
    // picture "pic.png" of 5 bytes.
    void storeMap(const QJsonObject& content)
    {
        // The folder "m1" carries the map's own id, which is how the build finds its content and
        // pictures.
        Map map;
        map.setPgrId(QStringLiteral("m1"));
        map.setVolumeIsbn(kB1);
        map.setTemplateName(QStringLiteral("mappa"));
        QVERIFY(map.save());
        QVERIFY(pgr::test::cloudWrite(m_fx->maps() + QStringLiteral("/m1/map.json"), QJsonDocument(content).toJson()));
        // Not a real image: the checks look only at the file's path and size.
        QVERIFY(pgr::test::cloudWrite(m_fx->maps() + QStringLiteral("/m1/pic.png"), "12345"));
    }

    // The record is not saved, only handed to the build. Its creation time is fixed and in UTC so
    // that its text can be compared exactly.
    StateMeta state() const
    {
        StateMeta s;
        s.setPgrId(QStringLiteral("s1"));
        s.setTitle(QStringLiteral("Compiti"));
        s.setCreatedAt(QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6), Qt::UTC));
        return s;
    }

private Q_SLOTS:
    // A new fixture for each test gives it an empty database and folders, on which the exact
    // counts of rows below depend.
    void init() { m_fx = std::make_unique<pgr::test::CloudFixture>(); }
    void cleanup() { m_fx.reset(); }

    // With nothing stored, the document still holds its header fields and each list, present but
    // empty.
    void emptyUser()
    {
        const QJsonObject document = CloudSync::getInstance()->makeCloudJson(state());
        QCOMPARE(document.keys(), QStringList{QStringLiteral("save")});
        const QJsonObject save = document.value(QStringLiteral("save")).toObject();
        QCOMPARE(save.value(QStringLiteral("state_id")).toString(), QStringLiteral("s1"));
        QCOMPARE(save.value(QStringLiteral("title")).toString(), QStringLiteral("Compiti"));
        QCOMPARE(save.value(QStringLiteral("created_at")).toString(), QStringLiteral("2024-02-03T04:05:06Z"));
        const QDateTime updated =
            QDateTime::fromString(save.value(QStringLiteral("updated_at")).toString(), Qt::ISODate);
        // The update time is taken when the document is built, so it is only compared with the
        // clock, within a minute either way.
        QVERIFY(qAbs(updated.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        // Checked on its own because a text without the Z would be read as local time, and on a
        // machine set to UTC the check above would not notice.
        QVERIFY(save.value(QStringLiteral("updated_at")).toString().endsWith(QLatin1Char('Z')));
        for (const char* key : {"books", "generic_notebooks", "maps", "resources", "orvessa_schoolbooks", "crops",
                                "favourites_books", "units"}) {
            // The type is checked first, since toArray() gives an empty array for a missing key as
            // well and the next check would then pass.
            QVERIFY2(save.value(QLatin1String(key)).isArray(), key);
            QVERIFY2(save.value(QLatin1String(key)).toArray().isEmpty(), key);
        }
    }

    // Seeds units of different depth and compares the whole document from one build. The piece
    // counts in the comments below are one higher than the parts seen in these ids: "U1" counts as
    // two pieces, "U1:P2" as three and "U1:P2:X" as four.
    void seededDatabase()
    {
        Legend legend;
        legend.setPgrId(QStringLiteral("L1"));
        legend.setIsbn(kB1);
        legend.setColor(QStringLiteral("yellow"));
        legend.setLegendId(QStringLiteral("2"));
        legend.setText(QStringLiteral("Definizioni"));
        QVERIFY(legend.save());
        Blackboard board;
        board.setPgrId(QStringLiteral("board1"));
        board.setVolumeIsbn(kB1);
        board.setBackground(QStringLiteral("bg_grid"));
        QVERIFY(board.save());
        Blackboard deleted;
        deleted.setPgrId(QStringLiteral("board2"));
        deleted.setVolumeIsbn(kB2);
        QVERIFY(deleted.save());
        // This is the only record of kB2, so its place among the books can come only from the
        // removed row.
        QVERIFY(Blackboard().findByPgrId(QStringLiteral("board2")).remove());
        // Both unit ids begin with "U1", so both bookmarks are expected under "U1:board", while
        // "U1:P2" gets only bm2.
        for (const auto& [id, unit] : {std::pair{"bm1", "U1"}, std::pair{"bm2", "U1:P2"}}) {
            Bookmark bookmark;
            bookmark.setPgrId(QLatin1String(id));
            bookmark.setUnitPgrId(QLatin1String(unit));
            bookmark.setVolumeIsbn(kB1);
            QVERIFY(bookmark.save());
        }
        Toggle toggle;
        toggle.setPgrId(QStringLiteral("t1"));
        toggle.setUnitPgrId(QStringLiteral("U1"));
        toggle.setVolumeIsbn(kB1);
        toggle.setIsVisible(true);
        QVERIFY(toggle.save());
        documentAnnotation(QStringLiteral("a-u1"), QStringLiteral("pen"), QStringLiteral("U1"));
        documentAnnotation(QStringLiteral("a-p2"), QStringLiteral("pen"), QStringLiteral("U1:P2"));
        // Its id is shortened to "U1:P2" and gives a second entry of that name. The annotations of
        // that entry are then looked up by exactly "U1:P2", so a-p2 is listed and a-p2x is not.
        documentAnnotation(QStringLiteral("a-p2x"), QStringLiteral("hiliter"), QStringLiteral("U1:P2:X"));
        // The only record on U3, so that unit is listed because of the clip alone.
        documentAnnotation(QStringLiteral("clip1"), QStringLiteral("clipping"), QStringLiteral("U3"));
        // The file is named after the annotation's id. Its 64 by 48 pixels differ from cloudPng's
        // default size and come back as the width and height in the crop's "meta".
        QVERIFY(pgr::test::cloudWrite(m_fx->clips() + QStringLiteral("/clip1.png"),
                                      pgr::test::cloudPng(Qt::red, QSize(64, 48))));
        // Three cases for a picture: n1 names a plain file, n2 has none, and n3 names a path
        // leading out of the folder. Only n1 is registered for upload, but the content is sent
        // whole, with n3 unchanged.
        const QJsonObject content{
            {QStringLiteral("mapProps"), QJsonObject{{QStringLiteral("mapName"), QStringLiteral("La cellula")}}},
            {QStringLiteral("nodes"), QJsonArray{documentNode(QStringLiteral("n1"), QStringLiteral("pic.png")),
                                                 documentNode(QStringLiteral("n2")),
                                                 documentNode(QStringLiteral("n3"), QStringLiteral("../x.png"))}}};
        storeMap(content);
        // Only the mark is set, without a favourite time, and a single save is enough for the ISBN
        // to reach "favourites_books".
        Volume favourite;
        favourite.setIsbn(kB1);
        favourite.setFavorite(true);
        QVERIFY(favourite.save());

        const QJsonObject save =
            CloudSync::getInstance()->makeCloudJson(state()).value(QStringLiteral("save")).toObject();

        // Books: legends first, then boards; the soft-deleted board's book stays, without it.
        const QJsonArray books = save.value(QStringLiteral("books")).toArray();
        // kB1 has both a legend and a board but is listed once, in the place its legend gave it.
        QCOMPARE(documentTexts(books, QStringLiteral("isbn")), (QStringList{kB1, kB2}));
        const QJsonObject b1 = books.at(0).toObject();
        QCOMPARE(documentTexts(b1.value(QStringLiteral("legends")).toArray(), QStringLiteral("pgrid")),
                 QStringList{QStringLiteral("L1")});
        const QJsonObject legendEntry = b1.value(QStringLiteral("legends")).toArray().first().toObject();
        QCOMPARE(legendEntry.value(QStringLiteral("text")).toString(), QStringLiteral("Definizioni"));
        // The entry's "id" is the legend id "2", while "pgrid" holds the record's own id, "L1".
        QCOMPARE(legendEntry.value(QStringLiteral("id")).toString(), QStringLiteral("2"));
        QCOMPARE(documentTexts(b1.value(QStringLiteral("dashboards")).toArray(), QStringLiteral("id")),
                 QStringList{QStringLiteral("board1")});
        QVERIFY(books.at(1).toObject().value(QStringLiteral("dashboards")).toArray().isEmpty());

        // Units: ":board" on two-piece ids, "U1:P2" from three and four pieces.
        const QJsonArray units = save.value(QStringLiteral("units")).toArray();
        QStringList written = documentTexts(units, QStringLiteral("pgrid"));
        // Sorting leaves the order of the units out of the check; what counts is which ids there
        // are and how often. Capitals sort before small letters, so "U1:P2" comes before
        // "U1:board".
        written.sort();
        QCOMPARE(written, (QStringList{QStringLiteral("U1:P2"), QStringLiteral("U1:P2"), QStringLiteral("U1:board"),
                                       QStringLiteral("U3:board")}));
        const QJsonObject u1 = documentUnit(units, QStringLiteral("U1:board"));
        QCOMPARE(u1.value(QStringLiteral("book")).toString(), kB1);
        QCOMPARE(u1.value(QStringLiteral("current_page")).toString(), QString());
        // Bookmarks by prefix, annotations and toggles exactly.
        QStringList bookmarks = documentTexts(u1.value(QStringLiteral("bookmarks")).toArray());
        bookmarks.sort();
        QCOMPARE(bookmarks, (QStringList{QStringLiteral("bm1"), QStringLiteral("bm2")}));
        QCOMPARE(documentTexts(u1.value(QStringLiteral("annotations")).toArray(), QStringLiteral("id")),
                 QStringList{QStringLiteral("a-u1")});
        QCOMPARE(documentTexts(u1.value(QStringLiteral("toggles")).toArray(), QStringLiteral("toggle_id")),
                 QStringList{QStringLiteral("t1")});
        // Three pieces and four pieces are both the unit "U1:P2", queried as such.
        for (const QJsonValue& value : units) {
            // Goes through the array itself because the id occurs twice, and both entries must
            // hold the same lists.
            const QJsonObject unit = value.toObject();
            if (unit.value(QStringLiteral("pgrid")).toString() != QLatin1String("U1:P2"))
                continue;
            QCOMPARE(documentTexts(unit.value(QStringLiteral("annotations")).toArray(), QStringLiteral("id")),
                     QStringList{QStringLiteral("a-p2")});
            QCOMPARE(documentTexts(unit.value(QStringLiteral("bookmarks")).toArray()),
                     QStringList{QStringLiteral("bm2")});
        }
        // The clip's unit is there, empty: the clip is in "crops" only.
        const QJsonObject u3 = documentUnit(units, QStringLiteral("U3:board"));
        for (const char* key : {"bookmarks", "annotations", "exercises_state", "toggles"})
            QVERIFY2(u3.value(QLatin1String(key)).toArray().isEmpty(), key);
        const QJsonArray crops = save.value(QStringLiteral("crops")).toArray();
        QCOMPARE(crops.size(), 1);
        const QJsonObject crop = crops.first().toObject();
        QCOMPARE(crop.value(QStringLiteral("id")).toString(), QStringLiteral("clip1"));
        // Here "ref" is the volume's ISBN, not the "P1" set as the annotation's own ref.
        QCOMPARE(crop.value(QStringLiteral("ref")).toString(), kB1);
        QCOMPARE(crop.value(QStringLiteral("mime_type")).toString(), QStringLiteral("image/png"));
        const QJsonObject meta = crop.value(QStringLiteral("meta")).toObject();
        QCOMPARE(meta.value(QStringLiteral("width")).toInt(), 64);
        QCOMPARE(meta.value(QStringLiteral("height")).toInt(), 48);
        QCOMPARE(meta.value(QStringLiteral("clippingType")).toString(), QStringLiteral("clipping"));
        QCOMPARE(meta.value(QStringLiteral("external")).toBool(), false);

        // The map with its content; its picture waits for the upload (the
        // node whose picture names no plain file is not sent).
        const QJsonArray maps = save.value(QStringLiteral("maps")).toArray();
        QCOMPARE(maps.size(), 1);
        // Compared as parsed JSON, so the spacing and key order of the stored file do not matter.
        QCOMPARE(maps.first().toObject().value(QStringLiteral("content")).toObject(), content);
        // For a map "ref" carries the template name, not the map's id or its book.
        QCOMPARE(maps.first().toObject().value(QStringLiteral("ref")).toString(), QStringLiteral("mappa"));
        const QList<IntentResource> uploads = IntentResource().getFilesToUpload();
        QCOMPARE(uploads.size(), 1);
        // The row is keyed by the node's id, not the map's, and its type field holds the full path
        // of the file. The size 5 is the length of "12345" written by storeMap().
        QCOMPARE(uploads.first().getPgrid(), QStringLiteral("n1"));
        QCOMPARE(uploads.first().getType(), m_fx->maps() + QStringLiteral("/m1/pic.png"));
        QCOMPARE(uploads.first().getSize(), 5);
        QCOMPARE(documentTexts(save.value(QStringLiteral("favourites_books")).toArray()), QStringList{kB1});
    }

    // Each build registers the upload of a map's picture once: a row already
    // waiting for it is not added again (its size follows the file).
    void mapPictureWaitsOnce()
    {
        // The file gone.png is not created, and its upload is still registered, with size 0.
        storeMap(QJsonObject{
            {QStringLiteral("nodes"), QJsonArray{documentNode(QStringLiteral("n1"), QStringLiteral("pic.png")),
                                                 documentNode(QStringLiteral("n2"), QStringLiteral("gone.png"))}}});
        // A download of the same picture waiting from a load is another row.
        IntentResource download;
        // Same id and path as the upload to come, differing only in the intent. A search for a
        // waiting upload that ignored the intent would take this row for it, and n1 would be
        // missing from the uploads.
        download.setPgrid(QStringLiteral("n1"));
        download.setType(m_fx->maps() + QStringLiteral("/m1/pic.png"));
        download.setIntentToDownload(true);
        QVERIFY(download.save());
        // Adding rows blindly would leave two more after each build, six after these three.
        for (int build = 0; build < 3; ++build)
            CloudSync::getInstance()->makeCloudJson(state());
        // Overwrites the five bytes with seven, so the fourth build has to refresh the size in the
        // waiting row.
        QVERIFY(pgr::test::cloudWrite(m_fx->maps() + QStringLiteral("/m1/pic.png"), "1234567"));
        CloudSync::getInstance()->makeCloudJson(state());

        QStringList uploads;
        for (const IntentResource& row : IntentResource().getFilesToUpload())
            uploads << row.getPgrid() + QLatin1Char(' ') + QDir(m_fx->maps()).relativeFilePath(row.getType()) +
                           QLatin1Char(' ') + QString::number(row.getSize());
        QCOMPARE(uploads, (QStringList{QStringLiteral("n1 m1/pic.png 7"), QStringLiteral("n2 m1/gone.png 0")}));
        // The download row is still there, neither turned into an upload nor doubled.
        QCOMPARE(IntentResource().getFilesToDownload().size(), 1);
    }

    // Two records of one unit give one entry; letter case makes another.
    void unitListIsExact()
    {
        // The first two share "U7" and must merge into one entry, while "u7" must stay apart; a
        // comparison ignoring case would fold the three into one. The result is not sorted here,
        // so the order of the entries is checked too.
        documentAnnotation(QStringLiteral("x1"), QStringLiteral("pen"), QStringLiteral("U7"));
        documentAnnotation(QStringLiteral("x2"), QStringLiteral("pen"), QStringLiteral("U7"));
        documentAnnotation(QStringLiteral("x3"), QStringLiteral("pen"), QStringLiteral("u7"));
        const QJsonObject save =
            CloudSync::getInstance()->makeCloudJson(state()).value(QStringLiteral("save")).toObject();
        QCOMPARE(documentTexts(save.value(QStringLiteral("units")).toArray(), QStringLiteral("pgrid")),
                 (QStringList{QStringLiteral("U7:board"), QStringLiteral("u7:board")}));
    }
};

// Runs with a QCoreApplication only, which is enough for the QImage work in cloudPng(); a test
// that opened a window would need another main.
QTEST_GUILESS_MAIN(TestDocument)
#include "tst_document.moc"
