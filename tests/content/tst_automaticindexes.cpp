/*
 * Reads a sample book's spine with two readers, VolumeParser and SpineParser, and checks both the
 * table of contents they return and the lists they leave in the shared AutoMaticIndexes store.
 * Later tests query that store through its view, panel and ResourceIndex roads, so they parse
 * first and ask afterwards. The store, the selected book and the database outlive a single test,
 * which is why init() rebuilds or resets them each time. Expected warnings have to be announced
 * before the reading that gives them.
 */
#include "catalog/bookpaths.h"
#include "catalog/unitresource.h"
#include "content/automaticindexes.h"
#include "content/booksource.h"
#include "content/contentreference.h"
#include "content/resourceindex.h"
#include "content/spineparser.h"
#include "content/volumeparser.h"
#include "foundation/globals.h"
#include "samplebook.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using pgr::AutoMaticIndexes;
using pgr::test::SampleBook;

namespace {

// A value that holds no map comes back as an empty one, and the checks on it then fail in the
// normal way. QList::at() has no such fallback: the list must have an entry at `i`.
QVariantMap mapAt(const QVariant& list, int i)
{
    return list.toList().at(i).toMap();
}

// Keeps the order of the items, so comparing the result checks the order as well as the content.
QStringList pgridsOf(const QList<pgr::Indexes::ResourceItem>& items)
{
    QStringList out;
    for (const auto& item : items)
        out.append(item.pgrid);
    return out;
}

} // namespace

// Qt Test calls init() before each test function and before each data row, so every row starts
// from a newly installed book and an empty store.
class TestAutomaticIndexes : public QObject
{
    Q_OBJECT

private:
    // A pointer, so that the user is opened in initTestCase() and given up in cleanupTestCase()
    // rather than living as long as the test object.
    std::unique_ptr<pgr::test::TempUser> user;
    SampleBook book;
    // The single instance that both readers fill. What one reading stored stays there until the
    // store is cleared or another reading replaces it.
    AutoMaticIndexes* store = AutoMaticIndexes::getInstance();

    QString unitA() const { return SampleBook::unitA(); }
    QString unitB() const { return SampleBook::unitB(); }
    // A QVERIFY that fails in here leaves this helper but not its caller: the failure is recorded
    // and the test runs on without the record.
    void addArchive(const pgr::Unit& unit, const QString& name, const QString& title, const QString& archive,
                    qint64 size, bool ready)
    {
        pgr::UnitResource r;
        r.setUnitId(unit.getId());
        r.setVolumeIsbn(SampleBook::isbn());
        r.setName(name);
        r.setTitle(title);
        r.setArchiveFileName(archive);
        r.setSize(size);
        r.setReady(ready);
        QVERIFY(r.save());
    }
    // The warnings a reading of the sample spine gives.
    void expectSpineWarnings()
    {
        // Each call covers one message, so this helper goes before every single reading of the
        // sample spine. A message that is announced but never comes fails the test, which makes
        // these lines checks as well.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not found in book"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused spine path.*evil"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused spine path.*passwd"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Silences debug and info output but leaves warnings on, because the tests match warnings
        // by their text.
        QLoggingCategory::setFilterRules(
            QStringLiteral("default.debug=false\ndefault.info=false\npgr.*.debug=false\npgr.*.info=false"));
        QVERIFY(Globals::hdpiScreen()); // main() sets a scale factor of 2
        user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(user->opened());
    }

    void cleanupTestCase() { user.reset(); }

    void init()
    {
        // A fresh book for every test, in the one database of the test.
        QVERIFY(pgr::UnitResource().removeAll());
        QVERIFY(pgr::Unit().removeAll());
        QVERIFY(pgr::Volume().removeAll());
        QVERIFY(book.install());
        // panelEntriesOfTheBookAsked() selects a book that is not installed; selecting the sample
        // again keeps that from reaching the next test.
        pgr::ContentReference::getInstance().setSelectedBook(SampleBook::isbn());
        store->clear();
        store->clearVolumeIndexes();
    }

    // Follows one reading from the top down: the header values, the sections, the units with their
    // headings and resource indexes, and last what the same reading put in the store.
    void tocOfTheVolumeParser()
    {
        pgr::VolumeParser parser(SampleBook::isbn());
        expectSpineWarnings();
        const QMap<QString, QVariant> toc = parser.parseToc();
        QCOMPARE(toc.value("volumetitle").toString(), QStringLiteral("Scienze in pratica"));
        QCOMPARE(toc.value("spineversion").toDouble(), 2.0);
        QCOMPARE(parser.getSpineVersion(), 2.0);
        // The two trailing blanks belong to the expected value; titleRule() shows which titles get
        // them.
        QCOMPARE(mapAt(toc.value("sections"), 0).value("sectionTitle").toString(), QStringLiteral("Parte prima  "));
        QCOMPARE(mapAt(toc.value("sections"), 1).value("sectionTitle").toString(), QStringLiteral("Parte seconda"));

        const QList<QVariant> units = toc.value("units").toList();
        QCOMPARE(units.size(), 2); // the unit missing from the catalogue is left out
        const QVariantMap a = units.at(0).toMap();
        // The id comes from the catalogue record and not from the spine, which is why a unit
        // without a record cannot be listed.
        QCOMPARE(a.value("id").toInt(), book.a.getId());
        QCOMPARE(a.value("pgrid").toString(), unitA());
        QCOMPARE(a.value("title").toString(), QStringLiteral("Unità 1  "));
        QCOMPARE(a.value("sectionId").toString(), QStringLiteral("s1"));
        QCOMPARE(a.value("listIndex").toString(), QStringLiteral("0"));
        const QVariantMap h1 = mapAt(a.value("h1"), 0);
        QCOMPARE(h1.value("pageLabel").toString(), QStringLiteral("2"));
        const QVariantMap h2 = mapAt(h1.value("h2"), 0);
        QCOMPARE(h2.value("title").toString(), QStringLiteral("Acqua & aria"));
        const QVariantMap h3 = mapAt(h2.value("h3"), 0);
        // This reader ends at the third heading level. The spine reader goes one further and gives
        // an h4, as the next test checks.
        QVERIFY(!h3.contains("h4"));
        QCOMPARE(units.at(1).toMap().value("id").toInt(), book.b.getId());

        const QList<QVariant> indexes = a.value("resourceIndexes").toList();
        QCOMPARE(indexes.size(), 2); // the desktop-only index is skipped
        const QList<QVariant> videos = indexes.at(0).toMap().value("resourceItems").toList();
        QCOMPARE(videos.size(), 2); // tablet-only left out, desktop read
        QCOMPARE(videos.at(0).toMap().value("pgrid").toString(), QStringLiteral("r-v1"));
        QCOMPARE(videos.at(0).toMap().value("poster").toString(), QStringLiteral("img/clip.jpg"));
        QCOMPARE(videos.at(1).toMap().value("pgrid").toString(), QStringLiteral("r-v3"));
        QCOMPARE(indexes.at(1).toMap().value("resourceName").toString(), QStringLiteral("Mappe"));

        // The store: unit entries counted over all unit elements.
        QCOMPARE(store->getAutomaticIndexesForType("video").size(), 2);
        // Unit B is at position 1 of the table of contents but carries index 2 here, so the two
        // numbers must not be used for one another.
        QCOMPARE(store->getAutomaticIndexesForType("video").at(1).unitIndex, 2);
        QCOMPARE(store->getAutomaticIndexesForType("video").at(1).unitTitle, QStringLiteral("Unità 2  "));
        QCOMPARE(store->getResTypeByPgrId("r-k1"), QStringLiteral("browser"));
        // An item answers with its own type, "map" here, which need not be the type of an index,
        // such as "maps".
        QCOMPARE(store->getResTypeByAsset("maps/mappa.sme"), QStringLiteral("map"));
        QVERIFY(store->getResTypeByAsset("nothing").isEmpty());
        QVERIFY(store->hasAutoMaticIndex());
        // High-density poster names except for maps; a refused poster records nothing.
        QCOMPARE(store->getPosters(), QList<QString>({unitA() + "/img/clip@2x.jpg", unitA() + "/img/mappa.png"}));

        // Reading again does not duplicate anything.
        expectSpineWarnings();
        parser.parseToc();
        QCOMPARE(store->getPosters().size(), 2);
        QCOMPARE(store->getAutomaticIndexesForType("video").size(), 2);
    }

    // The same spine through the other reader, which picks the other way round: it keeps r-v2 and
    // leaves out r-v3, where the volume parser keeps r-v3 and leaves out r-v2.
    void tocOfTheSpineReader()
    {
        pgr::SpineParser parser;
        expectSpineWarnings();
        QMap<QString, QVariant> toc = parser.parse(book.volume);
        const QVariantMap a = toc.value("units").toList().at(0).toMap();
        const QList<QVariant> videos = mapAt(a.value("resourceIndexes"), 0).value("resourceItems").toList();
        QCOMPARE(videos.size(), 2);
        QCOMPARE(videos.at(1).toMap().value("pgrid").toString(), QStringLiteral("r-v2")); // desktop-only skipped
        const QVariantMap h3 = mapAt(mapAt(mapAt(a.value("h1"), 0).value("h2"), 0).value("h3"), 0);
        QCOMPARE(mapAt(h3.value("h4"), 0).value("title").toString(), QStringLiteral("Quarto livello  "));
        // Passes whether "h5" is an empty list or not there at all, since both give an empty list
        // here.
        QVERIFY(mapAt(h3.value("h4"), 0).value("h5").toList().isEmpty());

        // Parsing the volume twice, or after the other reader, leaves one set.
        expectSpineWarnings();
        parser.parse(book.volume);
        QCOMPARE(store->getAutomaticIndexesForType("maps").size(), 1);
        // first() needs a list that is not empty. With no maps entry the search gets an empty
        // index instead, and the comparison fails without reading past the list. The videos are
        // found along with the map although the type asked for is "maps": the unit entry decides
        // here, not the type.
        QCOMPARE(
            pgridsOf(store->searchResourceItems(
                store->getAutomaticIndexesForType("maps").isEmpty()
                    ? pgr::Indexes::ResourceIndexType()
                    : pgr::Indexes::ResourceIndexType{"maps", "", store->getAutomaticIndexesForType("maps").first()})),
            QStringList({"r-v1", "r-v2", "r-m1"}));

        QCOMPARE(parser.getTagAttributeByPgrId(book.volume, "video", "r-v1", "href"),
                 QStringLiteral("media/clip_hd.mp4"));
        // An unknown attribute and an unknown pgrid both give an empty string, so a caller cannot
        // tell one from the other.
        QCOMPARE(parser.getTagAttributeByPgrId(book.volume, "video", "r-v1", "nothing"), QString());
        QCOMPARE(parser.getTagAttributeByPgrId(book.volume, "video", "none", "href"), QString());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused spine path"));
        // The element is there, but its href is refused as a path. The caller gets the same empty
        // string as for a missing one, and the warning is the only sign of the difference.
        QCOMPARE(parser.getTagAttributeByPgrId(book.volume, "browser", "r-w1", "href"), QString());

        // A missing spine: the warning, an empty table and an emptied store.
        QVERIFY(QFile::remove(book.folder() + "/spine.xml"));
        // The readings above have filled the store, so finding it empty afterwards shows that a
        // failed reading clears it instead of leaving the previous book's entries.
        pgr::SpineParser fresh;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("spine.xml for isbn"));
        toc = fresh.parse(book.volume);
        QVERIFY(toc.value("units").toList().isEmpty());
        QCOMPARE(toc.value("spineversion").toDouble(), 0.0);
        QVERIFY(!toc.contains("sections"));
        QVERIFY(!store->hasAutoMaticIndex());
        // A volume the program does not hold.
        pgr::Volume stranger;
        // This volume was never saved and has no ISBN. It ends in the same warning and the same
        // empty table as a book whose spine is gone.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("spine.xml for isbn"));
        QVERIFY(fresh.parse(stranger).value("units").toList().isEmpty());
    }

    // A book whose ISBN climbs out of the books' folder has no folder: its spine is
    // missing, and a spine.xml in the working folder is never read for it.
    void refusedIsbnReadsNoSpine()
    {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        // If the refused folder came back as an empty path, "spine.xml" would be a relative name
        // and this copy would be found. The units it lists would then show up in the result below.
        QVERIFY(QFile::copy(book.folder() + "/spine.xml", work.filePath(QStringLiteral("spine.xml"))));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        // Goes back on every way out, including the early return of a failed QVERIFY. Being
        // declared after `work`, the guard runs before the temporary folder is removed, so that
        // folder is no longer the current one by then.
        const auto restore = qScopeGuard([&before] { QDir::setCurrent(before); });
        pgr::Volume hostile;
        hostile.setIsbn(QStringLiteral("../other"));
        hostile.setTitle(QStringLiteral("Altro"));
        QVERIFY(hostile.save());
        QVERIFY(pgr::isMissingFolder(hostile.getDirectory()));
        // The folder can be reached from the volume and from the bare ISBN, and both roads have to
        // refuse it.
        QVERIFY(pgr::isMissingFolder(pgr::BookSource::get()->bookDirectory(QStringLiteral("../other"))));
        pgr::SpineParser parser;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("spine.xml for isbn"));
        const QMap<QString, QVariant> toc = parser.parse(hostile);
        QVERIFY(toc.value("units").toList().isEmpty());
        QVERIFY(!store->hasAutoMaticIndex());
    }

    // A spine whose unit title nests 8,000 levels deep (56 KB) is not read, by either
    // reader (writing the title out again overflowed the stack); one nested as a book
    // may be is read whole.
    void deeplyNestedSpine_data()
    {
        // One level costs 7 bytes, "<b>" and "</b>", so 8,000 levels make the 56 KB. The two sizes
        // lie well on either side of the limit of 64.
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("volumeReader");
        QTest::newRow("8,000 levels, spine reader") << 8000 << false;
        QTest::newRow("8,000 levels, volume reader") << 8000 << true;
        QTest::newRow("50 levels, spine reader") << 50 << false;
        QTest::newRow("50 levels, volume reader") << 50 << true;
    }
    void deeplyNestedSpine()
    {
        QFETCH(int, levels);
        QFETCH(bool, volumeReader);
        // The title sits inside spine, unit and title elements, so 50 levels of bold text reach a
        // depth of 53, still below the limit.
        QVERIFY(book.write("spine.xml", "<spine version='2'><volumetitle>Volume</volumetitle><unit pgrid='" +
                                            unitA().toUtf8() + "'><title>" + QByteArray("<b>").repeated(levels) +
                                            "Titolo" + QByteArray("</b>").repeated(levels) +
                                            "</title></unit></spine>"));
        // Has to exist before the reading starts, or the refusal would be logged unseen.
        pgr::test::LogCapture log;
        QMap<QString, QVariant> toc;
        if (volumeReader) {
            toc = pgr::VolumeParser(SampleBook::isbn()).parseToc();
        } else {
            pgr::SpineParser parser;
            toc = parser.parse(book.volume);
        }
        const QList<QVariant> units = toc.value("units").toList();
        if (levels > 64) {
            QVERIFY(units.isEmpty());
            // The volume title stands before the deep part of the file and is empty all the same:
            // a refused file is dropped whole, not read up to the place where it gets too deep.
            QVERIFY(toc.value("volumetitle").toString().isEmpty());
            QVERIFY(log.contains(QStringLiteral("nested deeper than 64 levels")));
            return;
        }
        QCOMPARE(toc.value("volumetitle").toString(), QStringLiteral("Volume"));
        QCOMPARE(units.size(), 1);
        const QString title = units.at(0).toMap().value("title").toString();
        // The title keeps its markup, so all 50 opening tags have to be in the text.
        QCOMPARE(title.count(QStringLiteral("<b>")), 50);
        QVERIFY(title.contains(QStringLiteral("Titolo")));
    }

    void oldSpinesUseChapterResources_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("fromChapter");
        // A spine without a version counts as old, and so does 1.0 itself; 1.01 already takes its
        // resources from the spine.
        QTest::newRow("none") << "" << true;
        QTest::newRow("1.0") << "version='1.0'" << true;
        QTest::newRow("1.01") << "version='1.01'" << false;
    }

    // The spine written here has a resource index of its own, of type "t", while the unit also has
    // archives in the catalogue. Which of the two turns up in the result shows the source the
    // parser chose.
    void oldSpinesUseChapterResources()
    {
        QFETCH(QString, version);
        QFETCH(bool, fromChapter);
        addArchive(book.a, "base", "Base", "u01/base.zip", 10, true);
        addArchive(book.a, "maps", "Mappe", "u01/maps.zip", 10, true);
        addArchive(book.a, "video", "Video", "u01/video.zip", 10, true);
        QVERIFY(book.write("spine.xml", QStringLiteral("<spine %1><unit pgrid='%2'><resourceIndex type='t'>"
                                                       "<video pgrid='x'/></resourceIndex></unit></spine>")
                                            .arg(version, unitA())
                                            .toUtf8()));
        const QList<QVariant> indexes = pgr::VolumeParser(SampleBook::isbn())
                                            .parseToc()
                                            .value("units")
                                            .toList()
                                            .at(0)
                                            .toMap()
                                            .value("resourceIndexes")
                                            .toList();
        if (!fromChapter) {
            QCOMPARE(indexes.size(), 1);
            QVERIFY(store->hasAutoMaticIndex());
            return;
        }
        // Three archives give two indexes: the "base" package is not offered as a resource.
        QCOMPARE(indexes.size(), 2);
        QCOMPARE(indexes.at(0).toMap().value("resourceName").toString(), QStringLiteral("MAPPE"));
        const QVariantMap maps = mapAt(indexes.at(0).toMap().value("resourceItems"), 0);
        QCOMPARE(maps.value("icon").toString(), QStringLiteral("map"));
        // An entry made from an archive stands for a package, not for a spine element. It carries
        // u01, the unit's name and the folder in its archive names, in place of the unit's long
        // pgrid.
        QCOMPARE(maps.value("pgrid").toString(), QStringLiteral("u01"));
        QCOMPARE(maps.value("assetPath").toString(), book.folder() + "/u01");
        QCOMPARE(mapAt(indexes.at(1).toMap().value("resourceItems"), 0).value("icon").toString(), QString());
        // A unit entry without items is not enough for this to be true, just as storeRules() shows
        // that items without a unit entry are not.
        QVERIFY(!store->hasAutoMaticIndex()); // only the unit entry reached the store
        QCOMPARE(store->getAutomaticIndexesForType("t").size(), 0);
    }

    void titleRule_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("title");
        // Expected titles are exact, blanks included. A line break inside the title turns into two
        // blanks, a plain title ends with two, and one holding an element ends with four. An
        // ampersand stays escaped unless it comes from a CDATA section, which is taken as it is
        // and gets no blanks.
        QTest::newRow("plain") << "<u><title>Intro</title></u>"
                               << "Intro  ";
        QTest::newRow("ampersand") << "<u><title>A &amp; B</title></u>"
                                   << "A &amp; B  ";
        QTest::newRow("line break") << "<u><title>A\nB</title></u>"
                                    << "A  B  ";
        QTest::newRow("cdata") << "<u><title><![CDATA[A & B]]></title></u>"
                               << "A & B";
        QTest::newRow("markup kept") << "<u><title>a <i>b</i></title></u>"
                                     << "a <i>b</i>    ";
        QTest::newRow("none") << "<u/>"
                              << "";
        QTest::newRow("empty") << "<u><title/></u>"
                               << "  ";
        // Blanks alone give the same as an empty title element: two blanks. A missing title
        // element gives an empty string, so the two cases can still be told apart.
        QTest::newRow("blanks only") << "<u><title>   </title></u>"
                                     << "  ";
        // A title further down is found too, so an element without a title of its own shows that
        // of a heading inside it.
        QTest::newRow("descendant") << "<u><h1><title>H</title></h1></u>"
                                    << "H  ";
    }

    void titleRule()
    {
        QFETCH(QString, xml);
        QFETCH(QString, title);
        QDomDocument doc;
        QVERIFY(doc.setContent(xml));
        QCOMPARE(pgr::VolumeParser(SampleBook::isbn()).getTitleFromH(doc.documentElement()), title);
    }

    void plusbookFilter_data()
    {
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QString>("attr");
        QTest::addColumn<bool>("shown");
        QTest::newRow("listed") << "2"
                                << "1,2" << true;
        // The levels of the unit are looked for as text inside the attribute, not as whole entries
        // of its list: "1" is found in "12", so the unit is shown.
        QTest::newRow("substring") << "1"
                                   << "12" << true;
        QTest::newRow("other level") << "1,2"
                                     << "3" << false;
        QTest::newRow("empty attribute") << "5"
                                         << "" << true;
    }

    void plusbookFilter()
    {
        QFETCH(QString, tags);
        QFETCH(QString, attr);
        QFETCH(bool, shown);
        // Changes a copy, so book.a still has the levels it was installed with.
        pgr::Unit a = book.a;
        a.setPlusBook(tags.split(','));
        QVERIFY(a.save());
        QVERIFY(book.write(
            "spine.xml",
            QStringLiteral("<spine version='2'><unit pgrid='%1' plusbook='%2'/></spine>").arg(unitA(), attr).toUtf8()));
        QCOMPARE(pgr::VolumeParser(SampleBook::isbn()).parseToc().value("units").toList().size(), shown ? 1 : 0);
    }

    void volumeIndexes()
    {
        // Creating the indexes again for the same volume replaces the list: two entries are left
        // below, not four.
        store->create(book.volume.getId());
        store->create(book.volume.getId());
        const QList<pgr::Indexes::VolumeIndex> list = store->getVolumeIndexList();
        QCOMPARE(list.size(), 2); // "desktop" skipped, "Desktop" kept
        QCOMPARE(list.at(0).isbn, SampleBook::isbn());
        QCOMPARE(list.at(1).type, QStringLiteral("audio"));
        QVERIFY(store->hasIndexes());
        QCOMPARE(store->getTitle("video"), QStringLiteral("Video"));
        QVERIFY(store->getTitle("maps").isEmpty());
        QVERIFY(store->getPosters().isEmpty()); // spine lists untouched
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no volume"));
        // An id without a volume does more than warn: it empties the list of the volume before it.
        store->create(9999);
        QVERIFY(!store->hasIndexes());
    }

    void storeRules()
    {
        // The second value, "U", is the unit's pgrid, which the store puts before a poster's name
        // further down.
        pgr::Indexes::AutoMaticIndex unit{0, "U", "Unit"};
        pgr::Indexes::ResourceIndexType video{"video", "Video", unit};
        store->addResourceItem({"video", "", "", "v1", "a.mp4", "", "", "", video, "video", ""});
        QVERIFY(!store->hasAutoMaticIndex());   // items but no unit entry yet
        QVERIFY(store->getPosters().isEmpty()); // no poster
        store->addAutomaticIndex(unit);
        QVERIFY(store->hasAutoMaticIndex());
        QCOMPARE(AutoMaticIndexes::highDensityName("base.png"), QStringLiteral("base@2x.png"));
        QCOMPARE(AutoMaticIndexes::highDensityName("a.b.png"), QStringLiteral("a.b@2x.png"));
        QCOMPARE(AutoMaticIndexes::highDensityName("noext"), QStringLiteral("noext"));
        QCOMPARE(AutoMaticIndexes::highDensityName("img.v2/noext"), QStringLiteral("img.v2/noext"));
        QCOMPARE(AutoMaticIndexes::highDensityName("img.v2/a.png"), QStringLiteral("img.v2/a@2x.png"));
        store->addResourceItem({"video", "", "", "v2", "b.mp4", "", "pic", "", video, "video", ""});
        // "pic" has no extension and so keeps its name even on a high-density screen; only the
        // unit's "U/" is put before it.
        QCOMPARE(store->getPosters(), QList<QString>({"U/pic"}));
        // A copy is independent of the store.
        AutoMaticIndexes copy = *store;
        store->clear();
        QVERIFY(copy.hasAutoMaticIndex());
        QVERIFY(!store->hasAutoMaticIndex());
    }

    void viewEntries()
    {
        pgr::VolumeParser parser(SampleBook::isbn());
        expectSpineWarnings();
        parser.parseToc();
        // A type without items gives no entries at all, not a header standing alone.
        QVERIFY(store->toModel("audio", "Audio").isEmpty());

        const QList<QVariant> entries = store->toModel("video", " Video ");
        // The list is flat: the header at 0, unit A at 1 with its videos at 2 and 3, unit B at 4
        // with its videos at 5 and 6.
        QCOMPARE(entries.size(), 7); // header, unit A and 2, unit B and 2
        QCOMPARE(entries.at(0).toMap().value("header").toBool(), true);
        QCOMPARE(entries.at(0).toMap().value("title").toString(), QStringLiteral("Video"));
        // Here the title is trimmed; in the table of contents the same title still ends with two
        // blanks.
        QCOMPARE(entries.at(1).toMap().value("unitTitle").toString(), QStringLiteral("Unità 1"));
        const QVariantMap first = entries.at(2).toMap();
        QCOMPARE(first.value("title").toString(), QStringLiteral("Il video"));
        // The unit's title is on the unit's own row, and item rows leave it empty. They refer to
        // their unit by its pgrid.
        QCOMPARE(first.value("unitTitle").toString(), QString());
        QCOMPARE(first.value("unitPgrid").toString(), unitA());
        QCOMPARE(first.value("icon").toString(), QStringLiteral("video"));
        QCOMPARE(first.value("subtitles").toString(), QStringLiteral("sub.srt"));
        QCOMPARE(first.value("packageName").toString(), QStringLiteral("videos"));
        QCOMPARE(first.value("poster").toUrl(),
                 QUrl::fromLocalFile(book.folder() + "/" + unitA() + "/img/clip@2x.jpg"));
        const QVariantMap karaoke = entries.at(5).toMap();
        QCOMPARE(karaoke.value("icon").toString(), QStringLiteral("karaoke"));
        QCOMPARE(karaoke.value("poster").toString(), QString());
        QCOMPARE(entries.at(6).toMap().value("title").toString(), QStringLiteral("video")); // untitled: the type

        const QList<QVariant> toc = store->toTocModel(unitA()).value("units").toList();
        // The 7 are the video rows counted above; the 3 are a header, one unit and its one map.
        // The header's title is empty here.
        QCOMPARE(toc.size(), 7 + 3); // every unit with videos, then the maps entries
        QCOMPARE(toc.at(0).toMap().value("title").toString(), QString());
    }

    void panelEntries_data()
    {
        QTest::addColumn<bool>("baseReady");
        QTest::addColumn<bool>("extraReady");
        QTest::addColumn<bool>("extraKnown");
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<int>("size");
        // The entry checked needs both packages, of 100 and 50. The size adds up those on record,
        // ready or not, so it stays 150 until one is unknown and drops to 100 then. It counts as
        // downloaded when both are known and ready.
        QTest::newRow("both ready") << true << true << true << true << 150;
        QTest::newRow("second not ready") << true << false << true << false << 150;
        QTest::newRow("first not ready") << false << true << true << false << 150;
        QTest::newRow("second unknown") << true << false << false << false << 100;
    }

    void panelEntries()
    {
        QFETCH(bool, baseReady);
        QFETCH(bool, extraReady);
        QFETCH(bool, extraKnown);
        QFETCH(bool, downloaded);
        QFETCH(int, size);
        addArchive(book.a, "base", "Base", "u01/base.zip", 100, baseReady);
        if (extraKnown)
            addArchive(book.a, "extra", "Extra", "u01/extra.zip", 50, extraReady);
        pgr::VolumeParser parser(SampleBook::isbn());
        expectSpineWarnings();
        parser.parseToc();
        // The entries come from the spine lists in the store, while the readiness and size come
        // from the catalogue, so the archives and the reading both have to be in place before this
        // call.
        const QList<QVariant> entries = store->getResources("maps", unitA(), SampleBook::isbn());
        QCOMPARE(entries.size(), 1);
        const QVariantMap map = entries.first().toMap();
        QCOMPARE(map.value("isDownloaded").toBool(), downloaded);
        QCOMPARE(map.value("size").toInt(), size);
        QCOMPARE(map.value("mapResourceLabel").toString(), QStringLiteral("MAPPE"));
        QCOMPARE(map.value("pagenumber").toString(), QStringLiteral("2"));
        QCOMPARE(map.value("chapter_title").toString(), QStringLiteral("Unità 1  "));
        // The map's picture keeps its plain name without "@2x", and the preview is an encoded URL
        // held as text, not a path.
        QCOMPARE(map.value("preview").toString(),
                 QString::fromUtf8(QUrl::fromLocalFile(book.folder() + "/" + unitA() + "/img/mappa.png").toEncoded()));
        QVERIFY(store->getResources("maps", unitB(), SampleBook::isbn()).isEmpty());
        QVERIFY(store->getResources("audio", unitA(), SampleBook::isbn()).isEmpty());
    }

    // Packages of several gigabytes add up without overflowing, and the entries
    // are those of the book asked about, whichever book is selected.
    void panelEntriesOfTheBookAsked()
    {
        // 3,000,000,000 is already more than a signed 32-bit number holds (2,147,483,647), and the
        // sum of 4,500,000,000 is more than an unsigned one holds (4,294,967,295). A narrower type
        // anywhere on the way would change the result.
        addArchive(book.a, "base", "Base", "u01/base.zip", 3'000'000'000LL, true);
        addArchive(book.a, "extra", "Extra", "u01/extra.zip", 1'500'000'000LL, true);
        pgr::VolumeParser parser(SampleBook::isbn());
        expectSpineWarnings();
        parser.parseToc();
        // Selected after the reading and matching no installed book, so that an answer taken from
        // the selection would come out wrong.
        pgr::ContentReference::getInstance().setSelectedBook(QStringLiteral("9788800009999"));
        const QList<QVariant> found =
            ResourceIndex(QStringLiteral("maps"), SampleBook::isbn()).getResources(book.a.getId(), true);
        QCOMPARE(found.size(), 1);
        // The result is a list within a list: the outer one has a single element, and that holds
        // the entries.
        const QList<QVariant> entries = found.first().toList();
        QCOMPARE(entries.size(), 1);
        const QVariantMap entry = entries.first().toMap();
        QCOMPARE(entry.value("size").toLongLong(), 4'500'000'000LL);
        QVERIFY(entry.value("isDownloaded").toBool());
        QCOMPARE(entry.value("unitpgrid").toString(), unitA());
    }

    void resourceIndex()
    {
        pgr::VolumeParser parser(SampleBook::isbn());
        expectSpineWarnings();
        parser.parseToc();
        ResourceIndex maps(QStringLiteral("maps"), SampleBook::isbn());
        // With -1 there is no unit to look for, and the result is empty on both roads.
        QVERIFY(maps.getResources(-1, true).isEmpty());
        QCOMPARE(maps.getResources(book.a.getId(), true).size(), 1);
        QCOMPARE(maps.getResources(book.b.getId(), true).size(), 1); // one element, an empty list
        QVERIFY(maps.getResources(book.b.getId(), true).first().toList().isEmpty());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no unit with id"));
        // An unknown unit gives an empty outer list, whereas a known unit without maps gives one
        // element that is an empty list. Code that takes first() has to check for the former.
        QVERIFY(maps.getResources(9999, true).isEmpty());
        QVERIFY(maps.getResources(-1, false).isEmpty());
        // The chapter road: the unit's own map resources.
        ResourceIndex own(QStringLiteral("map"), SampleBook::isbn());
        const QList<QVariant> found = own.getResources(book.a.getId(), false);
        QCOMPARE(found.size(), 1);
        QCOMPARE(mapAt(found.first(), 0).value("pgrid").toString(), QStringLiteral("map1"));
        // The unit exists, but it is asked for under another book's ISBN, and then nothing of it
        // is given.
        QVERIFY(ResourceIndex(QStringLiteral("map"), QStringLiteral("other"))
                    .getResources(book.a.getId(), false)
                    .isEmpty());
    }
};

int main(int argc, char** argv)
{
    // A high-density screen, so that poster names take their "@2x" form.
    qputenv("QT_SCALE_FACTOR", "2");
    // Qt reads the scale factor while the application object is being built, so the variable has
    // to be set before this line.
    QGuiApplication app(argc, argv);
    TestAutomaticIndexes test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_automaticindexes.moc"
