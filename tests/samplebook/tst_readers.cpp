// The generated sample book read back by the program's readers of books of its
// own format: the volume description, the spine, the unit configurations with
// their page items, the tools' colours, the interactive sheet and the QTI exercise,
// the manifest and the glossary file.
#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "catalog/volume.h"
#include "content/automaticindexes.h"
#include "content/contentreference.h"
#include "content/spineparser.h"
#include "content/unitconfig.h"
#include "content/volumeparser.h"
#include "foundation/dbconfig.h"
#include "sheets/qtidocument.h"
#include "sheets/sheetconfig.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/testsupport.h"

#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTest>
#include <QTextDocument>

using pgr::test::SampleBookFacts;

namespace {

// Takes the i-th entry of a list held in a QVariant as a map. An index past the end or a value
// that is no list gives an empty map and no assertion, so nested calls run through and the
// comparison at the end of the chain fails on an empty string.
QVariantMap mapAt(const QVariant& list, int i)
{
    return list.toList().value(i).toMap();
}

// Gives a null element both when the file does not open and when its XML does not parse, so the
// callers test isNull() first where they need to tell that from a tag that is absent.
QDomElement readXml(const QString& path)
{
    QFile file(path);
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file))
        return QDomElement();
    return doc.documentElement();
}

// Searches the whole subtree in document order, not only the direct children. Without a match the
// result is a null element whose text is empty, so calls can be nested without a check at each
// step. Where only a direct child will do, the tests use firstChildElement() instead.
QDomElement firstBelow(const QDomElement& parent, const QString& tag)
{
    return parent.elementsByTagName(tag).item(0).toElement();
}

} // namespace

// The book is installed once, in initTestCase(), and the test functions read that one copy. The
// volume and its units stay as the installation left them; the store of automatic indexes is a
// singleton that outlives a single test, so a test that counts its entries has to mind what ran
// before.
class TestSampleBookReaders : public QObject
{
    Q_OBJECT

private:
    // Set up before the book is installed and held until cleanupTestCase(), so that it lasts
    // through every test function.
    std::unique_ptr<pgr::test::TempUser> m_user;
    pgr::Volume m_volume;
    // In the order of SampleBookFacts::units(): index i here and index i there mean the same unit,
    // and the tests pair the two lists on that.
    QList<pgr::Unit> m_units;

    // The path of a file below the book's own folder, which is named by the ISBN. It only builds
    // the path; whether the file exists is for the caller to check.
    QString bookFile(const QString& relative) const
    {
        return pgr::DbConfig::getInstance()->getBaseDirectory().absoluteFilePath(SampleBookFacts::isbn() + '/' +
                                                                                 relative);
    }
    // The pgrids of the first unit's exercises, from the items of its review page.
    static QString itemOfType(pgr::UnitConfig& config, const QString& type)
    {
        // Pages are walked in reading order and the first item of the type wins, so a second sheet
        // or QTI exercise in the unit would never be returned.
        for (const pgr::PageInfo& page : realPages(config)) {
            for (const pgr::PageItem& item : config.getPageItemsForPage(page)) {
                if (item.getQMap().value("type").toString() == type)
                    return item.getQMap().value("pgrid").toString();
            }
        }
        return QString();
    }
    static QString sheetPgrid(pgr::UnitConfig& config) { return itemOfType(config, QStringLiteral("sheet")); }
    static QString qtiPgrid(pgr::UnitConfig& config) { return itemOfType(config, QStringLiteral("qti")); }
    // The real pages of a unit, in reading order.
    static QList<pgr::PageInfo> realPages(pgr::UnitConfig& config)
    {
        QList<pgr::PageInfo> pages;
        for (const pgr::PageInfo& page : config.getDocStructure().getPages()) {
            // The structure also holds blank pages that fill up the double spreads. Dropping them
            // makes the index in the result follow the document: entry 0 is page 1 of the PDF,
            // entry 3 is page 4.
            if (!page.isEmpty())
                pages.append(page);
        }
        return pages;
    }

private Q_SLOTS:
    // Runs once before the test functions, and a failure here keeps them from running, so they may
    // take the user, the volume and the three units for granted.
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.info=false"));
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        QVERIFY(pgr::test::installSampleBook(&m_volume));
        m_units = m_volume.getUnits();
        QCOMPARE(m_units.size(), 3);
        pgr::ContentReference::getInstance().setSelectedBook(SampleBookFacts::isbn());
    }
    // Also runs when initTestCase() has failed; resetting a pointer that was never set does
    // nothing.
    void cleanupTestCase() { m_user.reset(); }

    void metadataAndUnits()
    {
        pgr::VolumeParser parser(SampleBookFacts::isbn());
        const QMap<QString, QVariant> meta = parser.parseMetadataInfo();
        QCOMPARE(meta.value("title").toString(), QStringLiteral("Scienze in pratica"));
        QCOMPARE(meta.value("authors").toString(), QStringLiteral("Anna Rossi, Bruno Bianchi"));
        QVERIFY(QFile::exists(bookFile(meta.value("cover").toString())));
        QCOMPARE(parser.getVersion(), 3.1f);
        // Two ways of counting meet here: the position of a unit starts at 0 and its order at 1.
        // For the first unit getUnitNumByPgrid() gives 0 and getUnitOrder() gives 1.
        for (int i = 0; i < 3; ++i) {
            const QString pgrid = SampleBookFacts::units().at(i);
            QCOMPARE(parser.getUnitPos(i), pgrid);
            QCOMPARE(parser.getUnitNumByPgrid(pgrid), i);
            QCOMPARE(parser.getUnitOrder(pgrid), i + 1);
            // By pgrid and by archive name the readers find the same catalogue unit.
            QCOMPARE(parser.getUnitByTagIndex(i), m_units.at(i).getId());
            QCOMPARE(parser.getUnitPgrid(i), pgrid);
            QCOMPARE(parser.getUnitName(pgrid), pgrid + ".zip");
        }
        // Position 3 is one past the last unit, and the reader answers with an empty string.
        QCOMPARE(parser.getUnitPos(3), QString());
    }

    void legendsAndColours()
    {
        pgr::VolumeParser parser(SampleBookFacts::isbn());
        QVERIFY(parser.hasLegendIndex());
        QCOMPARE(parser.getGroupsList().size(), 2);
        const QList<QDomElement> links = parser.getLegendChildrenList();
        // A failed QCOMPARE leaves the test function at once. The count therefore has to be
        // checked before the loop, which reads the lists of expected values with at() and would
        // assert beyond their third entry.
        QCOMPARE(links.size(), 3);
        const QStringList names = {"Definizioni", "Esempi", "Esercizi"};
        // Each pair is a unit and a page. The first number indexes m_units and the second goes to
        // getPagePgr() unchanged: "1,3" is the second unit with page index 3, its last page.
        const QStringList pages = {"0,1", "0,2", "1,3"};
        for (int i = 0; i < links.size(); ++i) {
            QCOMPARE(links.at(i).text(), names.at(i));
            QCOMPARE(links.at(i).attribute("openpage"), pages.at(i));
            // The icon lies on the A4 page.
            const int x = links.at(i).attribute("x").toInt(), y = links.at(i).attribute("y").toInt();
            // The bounds are A4 in points, and only the position of the icon is tested, not its
            // far corner.
            QVERIFY(x > 0 && x < 595 && y > 0 && y < 842);
            // The page the legend names exists in its unit.
            const QStringList ref = pages.at(i).split(',');
            pgr::UnitConfig config(m_units.at(ref.at(0).toInt()));
            QVERIFY(!config.getPagePgr(ref.at(1).toInt()).isEmpty());
        }
        // The lists are compared in order. The first four are the pen's colours, which volume.xml
        // holds without the '#' and descriptionAsTheVolumeSyncReadsIt() reads from there.
        QCOMPARE(parser.getAvailableColors(),
                 QStringList({"#ff0000", "#0000ff", "#008000", "#000000", "#ffff00", "#66ff66", "#66ccff"}));
        const QMap<QString, QVariant> texts = parser.getLegendMetaInfo();
        for (const char* key :
             {"legendLink", "legendPanelTitle", "legendInstructions", "legendColorSave", "legendColorChange"})
            QVERIFY2(!texts.value(key).toString().isEmpty(), key);
    }

    void mediaPopupsAndIndexes()
    {
        pgr::VolumeParser parser(SampleBookFacts::isbn());
        const QList<MediaNavigatorItem> media = parser.mediaList();
        QCOMPARE(media.size(), 3);
        // The file path of a media item is relative to the book's folder, so it already includes
        // the folder of its unit.
        for (const MediaNavigatorItem& item : media) {
            QCOMPARE(item.type, QStringLiteral("audio"));
            QVERIFY(!item.title.isEmpty());
            QVERIFY(item.tags.contains("ascolto"));
            QVERIFY2(QFile::exists(bookFile(item.filePath)), qPrintable(item.filePath));
        }
        const QList<InfoPopup> popups = parser.parseExtraContents();
        QCOMPARE(popups.size(), 2);
        QCOMPARE(popups.at(0).type(), QStringLiteral("crediti"));
        QCOMPARE(popups.at(0).text(), QStringLiteral("Crediti"));
        QCOMPARE(popups.at(0).contents(), QStringList({"pdf:assets/crediti.pdf"}));
        QVERIFY(QFile::exists(bookFile("assets/crediti.pdf")));
        QCOMPARE(popups.at(1).type(), QStringLiteral("aiuto"));
        QVERIFY(parser.hasAutomaticIndexes());
        // The store is shared by the whole process, so it is emptied first; the two indexes
        // counted below then come from this create() alone.
        pgr::AutoMaticIndexes::getInstance()->clearVolumeIndexes();
        pgr::AutoMaticIndexes::getInstance()->create(m_volume.getId());
        const QList<pgr::Indexes::VolumeIndex> indexes = pgr::AutoMaticIndexes::getInstance()->getVolumeIndexList();
        QCOMPARE(indexes.size(), 2);
        // The order counts as well: audio first, worksheets second. The tests of the table of
        // contents and of the spine pick the worksheets by index 1 of "resourceIndexes".
        QCOMPARE(indexes.at(0).type, QStringLiteral("audio"));
        QCOMPARE(indexes.at(1).type, QStringLiteral("external"));
    }

    void tableOfContentsInTwoSections()
    {
        auto* store = pgr::AutoMaticIndexes::getInstance();
        // Emptied before the parse, so that the posters counted at the end of this test are those
        // that parseToc() has put there.
        store->clear();
        pgr::VolumeParser parser(SampleBookFacts::isbn());
        const QMap<QString, QVariant> toc = parser.parseToc();
        QCOMPARE(toc.value("volumetitle").toString(), QStringLiteral("Scienze in pratica"));
        QCOMPARE(toc.value("sections").toList().size(), 2);
        QCOMPARE(mapAt(toc.value("sections"), 0).value("sectionTitle").toString(),
                 QStringLiteral("Parte prima - La materia intorno a noi"));
        const QList<QVariant> units = toc.value("units").toList();
        QCOMPARE(units.size(), 3);
        // The section of each unit by position: the first two units belong to the first part and
        // the third unit to the second.
        const QStringList sections = {"s1", "s1", "s2"};
        const QStringList titles = {"Unità 1 - L'acqua", "Unità 2 - L'aria", "Unità 3 - Le piante"};
        for (int i = 0; i < 3; ++i) {
            const QVariantMap unit = units.at(i).toMap();
            // The table of contents names a unit by its id in the catalogue, not by its pgrid.
            QCOMPARE(unit.value("id").toInt(), m_units.at(i).getId());
            QCOMPARE(unit.value("sectionId").toString(), sections.at(i));
            QCOMPARE(unit.value("title").toString(), titles.at(i));
            QCOMPARE(unit.value("h1").toList().size(), 3); // two lessons and the review
            // Page labels run on through the book, four to a unit, and the first heading of the
            // first lesson stands on the page after the opener. That gives 1 + 0 + 1 = 2 for the
            // first unit, 6 for the second and 10 for the third.
            QCOMPARE(mapAt(mapAt(unit.value("h1"), 0).value("h2"), 0).value("pageLabel").toString(),
                     QString::number(1 + 4 * i + 1));
            const QList<QVariant> indexes = unit.value("resourceIndexes").toList();
            QCOMPARE(indexes.size(), 2);
            QCOMPARE(mapAt(indexes, 0).value("resourceName").toString(), QStringLiteral("Audio"));
            QCOMPARE(mapAt(indexes, 1).value("resourceName").toString(), QStringLiteral("Schede di lavoro"));
            // The asset path of a worksheet is relative to its unit's folder, so the pgrid goes in
            // front of it, unlike the path of a media item.
            const QVariantMap sheet = mapAt(mapAt(indexes, 1).value("resourceItems"), 0);
            QVERIFY(
                QFile::exists(bookFile(SampleBookFacts::units().at(i) + '/' + sheet.value("assetPath").toString())));
        }
        // Every poster the store lists is in the book folder, also on a high-density screen.
        const QList<QString> posters = store->getPosters();
        QCOMPARE(posters.size(), 3);
        for (const QString& poster : posters) {
            QVERIFY2(QFile::exists(bookFile(poster)), qPrintable(poster));
            QVERIFY(QFile::exists(bookFile(pgr::AutoMaticIndexes::highDensityName(poster))));
        }
    }

    void spineAsTheVolumeSyncReadsIt()
    {
        pgr::SpineParser parser;
        const QMap<QString, QVariant> toc = parser.parse(m_volume);
        QCOMPARE(toc.value("units").toList().size(), 3);
        const QList<QString> posters = pgr::AutoMaticIndexes::getInstance()->getPosters();
        // The store is not cleared in this test. When tableOfContentsInTwoSections() has run
        // before, it has left three posters there, so the count also shows that a second reading
        // of the spine does not list them twice.
        QCOMPARE(posters.size(), 3);
        for (const QString& poster : posters)
            QVERIFY2(QFile::exists(bookFile(poster)), qPrintable(poster));
        // Goes from the table of contents back to the XML: the pgrid of the first worksheet of the
        // first unit (index 1 of its resource indexes, item 0) has to lead to the "external" tag
        // with its file. The href is relative to the unit's folder.
        const QString href = parser.getTagAttributeByPgrId(
            m_volume, "external",
            mapAt(mapAt(mapAt(toc.value("units"), 0).value("resourceIndexes"), 1).value("resourceItems"), 0)
                .value("pgrid")
                .toString(),
            "href");
        QCOMPARE(href, QStringLiteral("schede/scheda_evaporazione.pdf"));
    }

    // What the full volume sync reads of the description: the units below "volume"
    // with their archives, the tools, the glossary and the book's metadata.
    void descriptionAsTheVolumeSyncReadsIt()
    {
        const QDomElement root = readXml(bookFile("volume.xml"));
        QVERIFY(!root.isNull());
        QVERIFY(root.elementsByTagName("version_o").isEmpty());
        const QDomElement book = firstBelow(root, "book");
        QCOMPARE(firstBelow(book, "publisher").text(), QStringLiteral("Edizioni Orvessa"));
        const QDomElement volume = firstBelow(root, "volume");
        // These "settings" are the ones below "volume", with the ISBN and the title. The tools are
        // in another element of the same name, a direct child of the root, which is why that one
        // is read with firstChildElement() further down.
        QCOMPARE(firstBelow(firstBelow(volume, "settings"), "isbn").text(), SampleBookFacts::isbn());
        QCOMPARE(firstBelow(firstBelow(volume, "settings"), "volumetitle").text(),
                 QStringLiteral("Scienze in pratica"));
        const QDomNodeList units = volume.elementsByTagName("unit");
        QCOMPARE(units.size(), 3);
        for (int i = 0; i < units.size(); ++i) {
            const QDomElement unit = units.item(i).toElement();
            const QString pgrid = unit.attribute("pgrid");
            QCOMPARE(pgrid, SampleBookFacts::units().at(i));
            // The unit's name (the archive's base name) is its pgrid, so its folder is
            // the pgrid whatever version the catalogue holds for the book.
            QCOMPARE(QFileInfo(unit.attribute("href")).completeBaseName(), pgrid);
            QVERIFY(unit.attribute("features").isEmpty());
            QVERIFY(QFile::exists(bookFile(pgrid + "/config.xml")));
            // The chapter cover, and its double-resolution name.
            const QString thumb = firstBelow(unit, "thumb").text();
            QVERIFY(QFile::exists(bookFile(thumb)));
            QVERIFY(QFile::exists(
                bookFile(thumb.left(thumb.indexOf('.')) + "@2x." + thumb.mid(thumb.lastIndexOf('.') + 1))));
            const QDomNodeList resources = unit.elementsByTagName("resource");
            // Exactly two archives to a unit, in this order: the base one, then one that names the
            // base as what it depends on.
            QCOMPARE(resources.size(), 2);
            QCOMPARE(resources.item(0).toElement().attribute("type"), QStringLiteral("base"));
            QCOMPARE(resources.item(1).toElement().attribute("dependencies"), QStringLiteral("base"));
        }
        // Tools: the first "settings" child, its "toolbar", "menuWindows" and the
        // "toolslist" menu; the colours in "toolSettings".
        const QDomElement settings = root.firstChildElement("settings");
        const QDomElement menus = settings.firstChildElement("toolbar").firstChildElement("menuWindows");
        QDomElement toolsList;
        // The id is compared in lower case, and the loop runs on after a match, so the last such
        // menu counts. Without any match toolsList stays null, has no tools, and the count below
        // fails.
        for (QDomElement m = menus.firstChildElement("menu"); !m.isNull(); m = m.nextSiblingElement("menu")) {
            if (m.attribute("id").toLower() == "toolslist")
                toolsList = m;
        }
        QVERIFY(toolsList.elementsByTagName("tool").size() >= 5);
        // The raw text is compared here, with the space after each comma; toolColours() strips the
        // spaces before it splits the list.
        QCOMPARE(settings.firstChildElement("toolSettings").firstChildElement("pen").firstChildElement("colors").text(),
                 QStringLiteral("ff0000, 0000ff, 008000, 000000"));
        // The glossary: the volume resource's archive lies beside a folder of its name.
        const QDomElement dictionary = firstBelow(root, "hasDictionary");
        // The id does triple duty: it is the base name of the archive, the name of the folder with
        // glossary.xml, and the asset that the link on each opener page names.
        QCOMPARE(dictionary.attribute("id"), QStringLiteral("glossario"));
        QCOMPARE(firstBelow(dictionary, "dictionary").attribute("src"), QStringLiteral("glossario.zip"));
        QVERIFY(QFile::exists(bookFile("glossario/glossary.xml")));
        QVERIFY(!firstBelow(root, "toc").isNull());
        QVERIFY(QFile::exists(bookFile("spine.xml")));
    }

    // The manifest lists every archive of every unit with the files it carries,
    // and the unit configuration finds an asset's package through it.
    void manifestMatchesTheUnits()
    {
        QFile file(bookFile("manifest.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Text that is not valid JSON, or has no "resources", ends as an empty array, so the count
        // below reports that too.
        const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).object().value("resources").toArray();
        QCOMPARE(entries.size(), 7);
        QStringList paths;
        for (const QJsonValue& entry : entries) {
            const QJsonObject o = entry.toObject();
            paths.append(o.value("path").toString());
            // A size that is missing or no whole number reads as 0 and fails here as well.
            QVERIFY(o.value("size").toInteger() > 0);
            for (const QJsonValue& packed : o.value("resources").toArray())
                QVERIFY2(QFile::exists(bookFile(packed.toObject().value("path").toString())),
                         qPrintable(packed.toObject().value("path").toString()));
        }
        // This goes from the catalogue to the manifest: every archive the catalogue knows has to
        // be listed. An entry that only the manifest has would show up in the count of entries
        // above.
        for (const pgr::UnitResource& resource : pgr::UnitResource().findByVolumeIsbn(SampleBookFacts::isbn())) {
            QVERIFY2(paths.contains(resource.getArchiveFileName()), qPrintable(resource.getArchiveFileName()));
            QVERIFY(resource.isReady());
        }
        pgr::UnitConfig config(m_units.at(0));
        config.openConfig();
        // The asset is asked for by its bare file name, without the folder it lies in: the
        // worksheet below is "schede/scheda_evaporazione.pdf" in the spine. The absolute path
        // found that way is then traced to its package, sound in "audio" and worksheet in "base".
        QCOMPARE(config.getAssetResource(config.getAssetAbsolutePath("stati_acqua.mp3").first, {}),
                 QStringLiteral("audio"));
        QCOMPARE(config.getAssetResource(config.getAssetAbsolutePath("scheda_evaporazione.pdf").first, {}),
                 QStringLiteral("base"));
    }

    // Four pages to a unit put the first labels at 1, 5 and 9. Only the first unit has a teacher's
    // copy. pageItemsOfEachKind() runs over the same rows but fetches only the unit.
    void unitStructure_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("firstLabel");
        QTest::addColumn<bool>("annotated");
        QTest::newRow("L'acqua") << 0 << 1 << true;
        QTest::newRow("L'aria") << 1 << 5 << false;
        QTest::newRow("Le piante") << 2 << 9 << false;
    }
    void unitStructure()
    {
        QFETCH(int, unit);
        QFETCH(int, firstLabel);
        QFETCH(bool, annotated);
        pgr::UnitConfig config(m_units.at(unit));
        QCOMPARE(config.getDocumentAbsolutePath(false).second, QStringLiteral("pdf"));
        QVERIFY(QFile::exists(config.getDocumentAbsolutePath(false).first));
        QCOMPARE(config.hasAnnotatedDocument(), annotated);
        // The comparison works in both directions: a unit with a teacher's copy has to return it,
        // and a unit without one must not return a path with that ending.
        QCOMPARE(config.getDocumentAbsolutePath(true).first.endsWith("-annotato.pdf"), annotated);
        QCOMPARE(config.getVersion(), 3.1);
        const pgr::DocStructure structure = config.getDocStructure();
        // An odd first page stands on the right: a blank before it, one after the last.
        QCOMPARE(structure.getPages().size(), 6);
        QVERIFY(structure.getPages().first().isEmpty());
        QVERIFY(structure.getPages().last().isEmpty());
        QCOMPARE(structure.getGroups(), QList<QString>({"Lezioni", "Verifica"}));
        const QList<pgr::PageInfo> pages = realPages(config);
        QCOMPARE(pages.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(pages.at(i).sourcePageNumber(), i + 1);
            QCOMPARE(pages.at(i).label(), QString::number(firstLabel + i));
            // The index points into the two groups above: the opener and the two lessons are in
            // "Lezioni", the review page in "Verifica".
            QCOMPARE(pages.at(i).groupIndex(), i < 3 ? 0 : 1);
            // Each unit starts with an odd label, so the same rule fits all three: index 0 is a
            // right-hand page, index 1 a left-hand one.
            QCOMPARE(pages.at(i).pageSide(), i % 2 ? pgr::Left : pgr::Right);
        }
        // The name is the unit's pgrid, a colon and the page's group in lower case, so the pages
        // of one group share it.
        QCOMPARE(config.getUnitCloudName(pages.at(3)), SampleBookFacts::units().at(unit) + ":verifica");
        QCOMPARE(config.getUnitCloudName(pages.at(0)), SampleBookFacts::units().at(unit) + ":lezioni");
    }

    void pageItemsOfEachKind_data() { unitStructure_data(); }
    void pageItemsOfEachKind()
    {
        QFETCH(int, unit);
        pgr::UnitConfig config(m_units.at(unit));
        const QList<pgr::PageInfo> pages = realPages(config);
        QStringList outside;
        // Returns the property maps of a page's items and notes on the way which items lie off the
        // page. QVERIFY cannot stand in here, because on failure it returns without a value; the
        // notes are checked once, after all four pages have been read.
        const auto contentsOf = [&](int page) {
            QList<QVariantMap> maps;
            for (const pgr::PageItem& item : config.getPageItemsForPage(pages.at(page))) {
                const QPoint at = item.getPos();
                if (at.x() <= 0 || at.x() >= 595 || at.y() <= 0 || at.y() >= 842)
                    outside.append(item.getPgrid());
                maps.append(item.getQMap());
            }
            return maps;
        };

        // The opener: a link to the glossary.
        const QList<QVariantMap> opener = contentsOf(0);
        QCOMPARE(opener.size(), 1);
        QCOMPARE(opener.at(0).value("type").toString(), QStringLiteral("opendictionary"));
        QCOMPARE(opener.at(0).value("asset").toString(), QStringLiteral("glossario"));

        // The first lesson: the reading.
        const QList<QVariantMap> first = contentsOf(1);
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.at(0).value("type").toString(), QStringLiteral("audio"));
        const QString audio = config.getAssetAbsolutePath(first.at(0).value("asset").toString()).first;
        QVERIFY2(QFile::exists(audio), qPrintable(audio));
        // The way back from an asset to its page: the search has to end at the page from which the
        // item was taken.
        QCOMPARE(config.findResourcePage(first.at(0).value("asset").toString()).pgrId(), pages.at(1).pgrId());

        // The second lesson: the worksheet, an external PDF.
        const QList<QVariantMap> second = contentsOf(2);
        QCOMPARE(second.size(), 1);
        QCOMPARE(second.at(0).value("type").toString(), QStringLiteral("external"));
        QVERIFY(QFile::exists(config.getAssetAbsolutePath(second.at(0).value("asset").toString()).first));
        QCOMPARE(config.findResourcePage(second.at(0).value("asset").toString()).pgrId(), pages.at(2).pgrId());

        // The review: a page link, the box over the answer key and its toggle; in the
        // first unit also the interactive sheet and the QTI exercise.
        const QList<QVariantMap> review = contentsOf(3);
        // The order of the items is fixed and the checks below go by index: 0 page link, 1 box, 2
        // toggle, 3 sheet, 4 QTI exercise. The page tests in tst_pages.cpp rely on the same order.
        QCOMPARE(review.size(), unit == 0 ? 5 : 3);
        if (unit == 0) {
            QCOMPARE(review.at(3).value("type").toString(), QStringLiteral("sheet"));
            QVERIFY(!config.getSheetConfig(review.at(3).value("pgrid").toString()).isNull());
            QCOMPARE(review.at(4).value("type").toString(), QStringLiteral("qti"));
        }
        QCOMPARE(review.at(0).value("type").toString(), QStringLiteral("openpage"));
        // The link's target is "unit,page" with both counted from 0, while getPageWithPhysIndex()
        // counts from 1, hence the added 1: a target of "0,2" means the third page of the first
        // unit. The target has a configuration of its own, since it may lie in another unit.
        const QStringList target = review.at(0).value("asset").toString().split(',');
        QCOMPARE(target.size(), 2);
        pgr::UnitConfig targetConfig(m_units.at(target.at(0).toInt()));
        QVERIFY(targetConfig.getDocStructure().getPageWithPhysIndex(target.at(1).toInt() + 1).pgrId().size() > 0);
        const QVariantMap box = review.at(1);
        QCOMPARE(box.value("type").toString(), QStringLiteral("box"));
        QCOMPARE(box.value("boxVisible").toString(), QStringLiteral("true"));
        QCOMPARE(box.value("boxAlpha").toFloat(), 1.0f);
        QVERIFY(box.value("boxWidth").toInt() > 400 && box.value("boxHeight").toInt() > 20);
        const QVariantMap toggle = review.at(2);
        QCOMPARE(toggle.value("type").toString(), QStringLiteral("toggle"));
        // Box and toggle point at each other by different keys: the toggle's asset is the box's
        // "boxId", and the box's "togglePgrId" is the toggle's pgrid. A change to one side has to
        // be made on the other.
        QCOMPARE(toggle.value("asset").toString(), box.value("boxId").toString());
        QCOMPARE(box.value("togglePgrId").toString(), toggle.value("pgrid").toString());

        // Every item lies on the A4 page.
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(", ")));

        // The icons come from the unit's icon table: pictures of 28 points.
        for (const pgr::PageItem& item : config.getPageItemsForPage(pages.at(3))) {
            // getType() is not the "type" in the item's map: none of the map types checked above
            // is "link". The box has no icon to measure; the 28 points are also what tst_pages.cpp
            // counts with when it places icons beside their lines.
            if (item.getType() == QLatin1String("link"))
                QCOMPARE(pgr::PageItem::iconSize(item.getIconLook()), QSize(28, 28));
        }
    }

    // Every tool of the palette that draws in a colour has colours of its own, each
    // once, read as the volume sync reads them (the ellipse takes the rectangle's);
    // the pen, the shapes and the lines draw in inks that show on white paper.
    void toolColours_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("settings"); // its element in "toolSettings"
        // Chooses the limit for lightness, the mean of the strongest and the weakest component:
        // below 160 for an ink, above 120 otherwise. Pure red gives (255 + 0) / 2 = 127 and passes
        // as an ink; white gives 255 and does not.
        QTest::addColumn<bool>("ink");
        QTest::newRow("pen") << "pen"
                             << "pen" << true;
        QTest::newRow("highlighter") << "hiliter"
                                     << "hiliter" << false;
        QTest::newRow("rectangle") << "box"
                                   << "box" << true;
        // The one row whose two names differ: the ellipse has no element of its own in
        // "toolSettings" and is checked against the colours of "box".
        QTest::newRow("ellipse") << "ellipse"
                                 << "box" << true;
        QTest::newRow("line") << "line"
                              << "line" << true;
        QTest::newRow("arrow") << "arrow"
                               << "arrow" << true;
    }
    void toolColours()
    {
        QFETCH(QString, tool);
        QFETCH(QString, settings);
        QFETCH(bool, ink);
        const QDomElement root = readXml(bookFile("volume.xml"));
        const QDomElement toolSettings = root.firstChildElement("settings").firstChildElement("toolSettings");
        // The ellipse is offered beside the rectangle, with its colours, when the book
        // lists no ellipse of its own.
        QStringList listed;
        const QDomNodeList tools = root.firstChildElement("settings").elementsByTagName("tool");
        for (int i = 0; i < tools.size(); ++i)
            listed << tools.at(i).toElement().text().trimmed().toLower();
        QVERIFY(listed.contains(settings));
        // Where both names agree the element has to exist; for the ellipse, whose names differ, it
        // has to be absent.
        QCOMPARE(toolSettings.firstChildElement(tool).isNull(), tool != settings);
        const QDomElement colors = firstBelow(toolSettings.firstChildElement(settings), "colors");
        QVERIFY(!colors.isNull());
        // Brings "ff0000, 0000ff" to plain hex values. An empty text would still give one empty
        // entry, which makes no valid colour and fails in the loop.
        const QStringList colours = colors.text().toLower().remove(' ').split(',');
        for (int i = 0; i < colours.size(); ++i) {
            const QColor colour('#' + colours.at(i));
            QVERIFY2(colour.isValid(), qPrintable(colours.at(i)));
            // indexOf() finds the first occurrence, so a repeated colour gives a smaller index
            // than its own: in a, b, a the third entry gives 0, not 2.
            QVERIFY2(colours.indexOf(colours.at(i)) == i, qPrintable(colours.at(i) + " twice"));
            // An ink stands out on white paper; a highlighter's colour lets the text show.
            if (ink)
                QVERIFY2(colour.lightness() < 160, qPrintable(colours.at(i)));
            else
                QVERIFY2(colour.lightness() > 120, qPrintable(colours.at(i)));
        }
    }

    // The interactive sheet of the first unit as the program reads it: an answer field
    // of every kind, each with its solution, and the drop targets of its words and
    // pictures.
    void interactiveSheet()
    {
        pgr::UnitConfig config(m_units.at(0));
        const QDomElement element = config.getSheetConfig(sheetPgrid(config));
        QVERIFY(!element.isNull());
        // The pair holds the path found and its suffix. A PDF is wanted here, as the page tests
        // open the same background in the PDF layer.
        const QPair<QString, QString> background =
            config.getAssetAbsolutePathWithSuffix(element.attribute("img"), {"swf", "pdf", "jpg", "mp4"});
        QCOMPARE(background.second, QStringLiteral("pdf"));
        QVERIFY(QFile::exists(background.first));
        // The sheet is handed a pointer to config, which is declared earlier and so outlives it.
        pgr::SheetConfig sheet(element, m_units.at(0), &config);
        using Item = pgr::SheetItem;
        // Counts the items of each kind. A kind that nobody expects becomes a key of its own and
        // breaks the comparison below, just as a missing one does. The numbers go with the tags
        // counted in tst_pages.cpp: three line inputs and one text input are its four "input"
        // elements.
        QMap<int, int> kinds;
        for (const Item& item : sheet.getItems()) {
            ++kinds[item.kind];
            const QString what = QStringLiteral("%1 %2").arg(item.kind).arg(item.pgrid);
            QVERIFY2(!item.pgrid.isEmpty(), qPrintable(what));
            // Every answer field has its solution.
            if (item.kind == Item::LineInput || item.kind == Item::TextInput || item.kind == Item::HiddenLabel ||
                item.kind == Item::Checkbox)
                QVERIFY2(!item.solution.isEmpty(), qPrintable(what));
            // The solution of a choice counts from 1, so the 0 that toInt() gives for a text that
            // is no number is rejected; for a word or picture to drag, 0 is a valid value.
            if (item.kind == Item::Select || item.kind == Item::TextDraggable || item.kind == Item::ImageDraggable)
                QVERIFY2(item.solution.toInt() >= (item.kind == Item::Select ? 1 : 0), qPrintable(what));
            if (item.kind == Item::ImageDraggable)
                QVERIFY2(QFile::exists(item.properties.value("asset").toString()), qPrintable(what));
        }
        // Three sentences to complete and a list of several lines, the help button
        // and its text, two choices, three statements of two boxes, four words and
        // four pictures.
        QCOMPARE(kinds, (QMap<int, int>{{Item::LineInput, 3},
                                        {Item::TextInput, 1},
                                        {Item::Trigger, 1},
                                        {Item::HiddenLabel, 1},
                                        {Item::Select, 2},
                                        {Item::Checkbox, 6},
                                        {Item::TextDraggable, 4},
                                        {Item::ImageDraggable, 4}}));
        // Eight things to drag, four words and four pictures, meet seven targets; the last three,
        // indexes 4 to 6, are the multiple ones.
        QCOMPARE(sheet.getTargets().size(), 7);
        for (int i = 4; i < 7; ++i)
            QVERIFY(sheet.isMultiTarget(i));
        // The three commands are all offered: the sheet has answers to correct and solutions.
        for (const char* tag : {"inputable", "selectable", "tickable", "draggable", "hidden"})
            QVERIFY2(!element.elementsByTagName(tag).isEmpty(), tag);
    }

    // The QTI exercise of the first unit: colours to pick, and solutions that name the
    // passages of its text as the program shows it.
    void qtiExercise()
    {
        pgr::UnitConfig config(m_units.at(0));
        const QDomElement element = config.getQtiConfig(qtiPgrid(config));
        QVERIFY(!element.isNull());
        const QString file = config.getAssetAbsolutePath(element.attribute("href")).first;
        QVERIFY2(QFile::exists(file), qPrintable(file));
        // The braces matter: with round brackets this line would declare a function that takes a
        // QFileInfo, not a variable.
        QtiDocument qti{QFileInfo(file)};
        QCOMPARE(qti.getType(), QtiDocument::ColourAssociation);
        QCOMPARE(qti.getInteractions().size(), 3);
        QVERIFY(!qti.getTitle().isEmpty());
        // The positions in the solutions count characters of the text as shown, without tags and
        // with entities resolved, so the body has to pass through a text document before they are
        // applied.
        QTextDocument shown;
        shown.setHtml(qti.getBody());
        const QString text = shown.toPlainText();
        const QStringList solutions = qti.getSolutions();
        QCOMPARE(solutions.size(), 4);
        QStringList words;
        for (const QString& solution : solutions) {
            // A solution reads "colour:start,end", with the end not included. For "x:10,14" the
            // part after the colon gives 10 and 14, and mid(10, 4) takes four characters, the
            // length of "neve".
            const QStringList range = solution.section(':', 1).split(',');
            QCOMPARE(range.size(), 2);
            words << text.mid(range.at(0).toInt(), range.at(1).toInt() - range.at(0).toInt());
            QVERIFY(!qti.getColorByIdentifier(solution.section(':', 0, 0)).isEmpty());
        }
        QCOMPARE(words, QStringList({"neve", "ghiaccio", "pioggia", "vapore"}));
    }

    void glossaryFile()
    {
        const QDomElement root = readXml(bookFile("glossario/glossary.xml"));
        QVERIFY(!root.isNull());
        // The content has to be a CDATA section as the first node; markup inside it then stays
        // text and does not turn into elements of the glossary. The same goes for each description
        // below.
        QVERIFY(firstBelow(root, "splash").firstChild().isCDATASection());
        const QDomNodeList items = root.elementsByTagName("item");
        QCOMPARE(items.size(), 8);
        QStringList titles;
        for (int i = 0; i < items.size(); ++i) {
            const QDomElement item = items.item(i).toElement();
            titles.append(item.attribute("titolo"));
            QVERIFY(firstBelow(item, "descrizione").firstChild().isCDATASection());
            // The file is optional: an entry without one is accepted, but a file that is named has
            // to exist in the glossary's assets folder.
            if (!item.attribute("file").isEmpty())
                QVERIFY(QFile::exists(bookFile("glossario/assets/" + item.attribute("file"))));
        }
        // contains() on a string list compares whole entries and minds the case, so the titles
        // have to match the keywords letter for letter.
        QVERIFY(titles.contains("Evaporazione"));
        QVERIFY(titles.contains("Fotosintesi"));
        // Every keyword of an opener page is explained in the glossary.
        for (const char* word : {"Aeriforme", "Atmosfera", "Clorofilla", "Linfa", "Pressione atmosferica"})
            QVERIFY2(titles.contains(QString::fromUtf8(word)), word);
    }
};

QTEST_MAIN(TestSampleBookReaders)
#include "tst_readers.moc"
