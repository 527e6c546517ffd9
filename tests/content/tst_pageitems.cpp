/*
 * Writes small unit configurations into a sample book on disk, opens them with UnitConfig and
 * checks the items, maps, toggles and sizes that come out. The usual path is config.xml, then
 * UnitConfig, then the page's XML element, then a PageItem and its map; some tests build an item
 * straight from an XML string instead. The tests share one temporary user, one book and its files,
 * so a test writes its configuration before it opens it. The volume's version is saved state too
 * and goes back to 3.0 before each test row, while other settings have to be put back by the test
 * that changes them.
 */
#include "catalog/plusbook.h"
#include "content/contentreference.h"
#include "content/pageitem.h"
#include "content/swfinfo.h"
#include "content/unitconfig.h"
#include "manyitems.h"
#include "samplebook.h"
#include "tests/docview/swffixtures.h"
#include "tests/support/hangbound.h"
#include "tests/support/testsupport.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

using pgr::PageInfo;
using pgr::PageItem;
using pgr::UnitConfig;
using pgr::test::SampleBook;

namespace {

// A unit configuration with one links page "p1" holding `items`, pages "p2"
// and "p3" after it.
QByteArray configWith(const QString& items, const QString& more = QString())
{
    // One arg call with both strings fills the two places in a single pass, so a "%1" or "%2"
    // inside the items stays as written. What comes in as `more` lands after the links, outside
    // every page.
    return QStringLiteral("<unit><icons><item id='7'>icons/seven</item><item id='s'>icons/stage</item></icons>"
                          "<pages>1-3</pages><links><page pgrid='p1'>%1</page><page pgrid='p2'/><page pgrid='p3'/>"
                          "</links>%2</unit>")
        .arg(items, more)
        .toUtf8();
}

// A unit configuration whose "links" hold `links`.
QByteArray configOfLinks(const QString& links)
{
    return QStringLiteral("<unit><pages>1-3</pages><links>%1</links></unit>").arg(links).toUtf8();
}

// A minimal SWF header with the stage rectangle 0..width x 0..height pixels.
QByteArray swfHeader(int width, int height, bool compressed)
{
    return pgr::test::swfMovie(width, height, 0, compressed);
}

// The C-string text a call throws; empty when it throws nothing.
template <class F> QString thrownText(F call)
{
    // The code under test throws bare string literals, which only a const char* handler catches.
    // Another type gives a fixed text, so a comparison with the expected message fails instead of
    // the exception ending the test.
    try {
        call();
    } catch (const char* text) {
        return QString::fromLatin1(text);
    } catch (...) {
        return QStringLiteral("another exception");
    }
    return {};
}

} // namespace

class TestPageItems : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> user;
    SampleBook book;

    // Saves the version with the volume, not just in memory. A failed QVERIFY returns from this
    // helper only: the calling test is marked as failed but runs on.
    void setVersion(double version)
    {
        book.volume.setVersion(version);
        QVERIFY(book.volume.save());
    }
    void writeConfig(const QByteArray& xml) { QVERIFY(book.write(SampleBook::unitA() + "/config.xml", xml)); }
    PageInfo page(UnitConfig& config, const QString& pgrid = QStringLiteral("p1"))
    {
        return config.getDocStructure().getPageWithPgrId(pgrid);
    }
    // The content map of the first item built from `items` on page p1.
    QVariantMap firstMap(const QString& items)
    {
        // Builds the item straight from the first child of the page element, so the filtering done
        // by getPageItemsForPage does not apply: an item that the page would hide still gives a
        // map here. The icon table is empty.
        writeConfig(configWith(items));
        UnitConfig config(book.a);
        const QDomElement element = config.getPageXml(page(config)).firstChildElement();
        return PageItem(element, book.volume, book.a, page(config), {}).getQMap();
    }
    // An item without a configuration behind it: the page is a default PageInfo and the icon table
    // is whatever the caller gives. Relative files are still looked for in the folder of unit A.
    PageItem itemOf(const QString& xml, const QMap<QString, QString>& icons = {})
    {
        QDomDocument doc;
        // QVERIFY returns without a value and cannot be used in a function that returns an item,
        // hence qFatal, which ends the run.
        if (!doc.setContent(xml))
            qFatal("bad item xml");
        return PageItem(doc.documentElement(), book.volume, book.a, PageInfo(), icons);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Warnings stay on: the tests that announce one with ignoreMessage would fail if it never
        // came.
        QLoggingCategory::setFilterRules(
            QStringLiteral("default.debug=false\ndefault.info=false\npgr.*.debug=false\npgr.*.info=false"));
        user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(user->opened());
        QVERIFY(book.install(3.0));
    }

    void cleanupTestCase() { user.reset(); }

    // Runs before each data row as well, so a version set by one row does not reach the next.
    void init() { setVersion(3.0); }

    void pageItemsOfAPage()
    {
        // Four of the entries become items. The bare video is refused with a warning, and the two
        // tablet devices give no item of their own: the one at 10,20 matches the desktop link d1,
        // the one at 99,20 matches nothing.
        writeConfig(configWith("<box pgrid='b1' x='1' y='2'/><video pgrid='v'>x.mp4</video>"
                               "<link pgrid='l1' x='5' y='6'><sheet pgrid='S1'/></link><audio pgrid='a1'>a</audio>"
                               "<device type='desktop'><link pgrid='d1' x='10' y='20'><video>clip.mp4</video></link>"
                               "</device><device type='tablet'><link x='10' y='20'>tablet/clip.mp4</link></device>"
                               "<device type='tablet'><link x='99' y='20'>other.mp4</link></device>"));
        UnitConfig config(book.a);
        // Has to be announced before the call that warns, and covers a single message.
        QTest::ignoreMessage(QtWarningMsg, "FOUND A NOT SUPPORTED TAG video");
        const QList<PageItem> items = config.getPageItemsForPage(page(config));
        QStringList pgrids;
        for (const PageItem& item : items)
            pgrids.append(item.getPgrid());
        QCOMPARE(pgrids, QStringList({"b1", "l1", "a1", "d1"}));
        // Desktop and tablet coordinates: the tablet variant at the same place
        // lends its file.
        QCOMPARE(items.last().getPos(), QPoint(10, 20));
        QCOMPARE(items.last().getTabletPath(), QStringLiteral("tablet/clip.mp4"));
        QCOMPARE(items.last().getQMap().value("type").toString(), QStringLiteral("video"));
        // No tablet link lies at 5,6, so l1 has no tablet file.
        QCOMPARE(items.at(1).getTabletPath(), QString());

        // Looking up one item goes through the page's entries again, so the warning about the
        // video comes once more and is announced again.
        QTest::ignoreMessage(QtWarningMsg, "FOUND A NOT SUPPORTED TAG video");
        QCOMPARE(config.getPageItemForPage(page(config), "l1").value("type").toString(), QStringLiteral("sheet"));
        QTest::ignoreMessage(QtWarningMsg, "FOUND A NOT SUPPORTED TAG video");
        // A pgrid that is not on the page gives this second warning and an empty map, not an
        // exception.
        QTest::ignoreMessage(QtWarningMsg, "UnitConfig: PageItems is empty");
        QVERIFY(config.getPageItemForPage(page(config), "none").isEmpty());
        QVERIFY(config.getPageItemsForPage(page(config, "p2")).isEmpty());
        QVERIFY(config.getPageItemsForPage(PageInfo()).isEmpty());
    }

    void pagesLookedUpByPgrid()
    {
        // A page listed twice: the first one counts, for every lookup.
        writeConfig("<unit><pages>1-3</pages><links><page pgrid='p1'><box pgrid='first'/></page><page pgrid='p2'/>"
                    "<page pgrid='p1'><box pgrid='late'/></page><page pgrid='p3'/></links>"
                    "<links><page pgrid='p2'><box pgrid='other'/></page></links></unit>");
        UnitConfig config(book.a);
        QCOMPARE(config.getPageItemsForPage(page(config)).size(), 1);
        QCOMPARE(config.getPageItemsForPage(page(config)).first().getPgrid(), QStringLiteral("first"));
        // Only the first "links" holds the pages.
        QVERIFY(config.getPageItemsForPage(page(config, "p2")).isEmpty());
        QCOMPARE(config.getPageXml(page(config, "p3")).attribute("pgrid"), QStringLiteral("p3"));
        QVERIFY(config.getPageXml(PageInfo()).isNull());
        // The file read again (a download brought new items): the pages are those of the new file.
        writeConfig(configWith("<box pgrid='second'/><box pgrid='third'/>"));
        config.openConfig();
        QCOMPARE(config.getPageItemsForPage(page(config)).size(), 2);
        QCOMPARE(config.getPageItemsForPage(page(config)).last().getPgrid(), QStringLiteral("third"));
    }

    void pageStructureOfTheFileAsRead()
    {
        writeConfig(configWith(QString()));
        UnitConfig config(book.a);
        // Kept as a copy from before the file changes, to compare the later structure with.
        const QList<PageInfo> pages = config.getDocStructure().getPages();
        QVERIFY(!pages.isEmpty());
        QCOMPARE(config.getDocStructure().getPages().size(), pages.size()); // asked again: the same pages
        QCOMPARE(config.getDocStructure().getPages().last().pgrId(), pages.last().pgrId());
        // Asks the configuration anew at each call, so the same lambda serves before and after the
        // file is read again.
        const auto hasP4 = [&] {
            const QList<PageInfo> now = config.getDocStructure().getPages();
            return std::any_of(now.cbegin(), now.cend(), [](const PageInfo& p) { return p.pgrId() == "p4"; });
        };
        QVERIFY(!hasP4());
        // The file read again with one page more: the structure is that of the new file.
        QByteArray more = configWith(QString());
        // Depends on the exact text that configWith writes: if that changes, replace finds nothing
        // and p4 is never added. Both the page element and the page range are extended.
        more.replace("<page pgrid='p3'/></links>", "<page pgrid='p3'/><page pgrid='p4'/></links>");
        more.replace("<pages>1-3</pages>", "<pages>1-4</pages>");
        writeConfig(more);
        config.openConfig();
        QVERIFY(config.getDocStructure().getPages().size() > pages.size());
        QVERIFY(hasP4());
    }

    // Each row puts one item on the page and says whether it survives the filter at that version.
    // The pairs show where versions part: an empty asset is refused at 2.0 and accepted at 3.0,
    // while an HTML map in a link goes the other way.
    void versionFilter_data()
    {
        QTest::addColumn<double>("version");
        QTest::addColumn<QString>("items");
        QTest::addColumn<bool>("accepted");
        // The asset is the text of a video inside a desktop device. At 3.0 the .cmap, the .swf and
        // the HTML map are refused here by their path, although the element is a video.
        const QString device = "<device type='desktop'><link pgrid='x'><video>%1</video></link></device>";
        QTest::newRow("3.0 mp4") << 3.0 << device.arg("v.mp4") << true;
        QTest::newRow("2.0 mp4") << 2.0 << device.arg("v.mp4") << true;
        QTest::newRow("2.0 flv") << 2.0 << device.arg("v.flv") << false;
        QTest::newRow("2.0 empty asset") << 2.0 << device.arg("") << false;
        QTest::newRow("3.0 empty asset") << 3.0 << device.arg("") << true;
        QTest::newRow("3.0 cmap") << 3.0 << device.arg("a/b.cmap") << false;
        QTest::newRow("3.0 swf in device") << 3.0 << device.arg("a/b.swf") << false;
        QTest::newRow("3.0 html map in device") << 3.0 << device.arg("assets/popup/mappe/m.html") << false;
        // The asset is the img attribute of a sheet. In the same folder, 3.0 takes m.sme and
        // refuses m.html.
        const QString link = "<link pgrid='x'><sheet img='assets/popup/mappe/%1'/></link>";
        QTest::newRow("3.0 sme map") << 3.0 << link.arg("m.sme") << true;
        QTest::newRow("3.0 html map") << 3.0 << link.arg("m.html") << false;
        QTest::newRow("2.0 html map") << 2.0 << link.arg("m.html") << true;
        QTest::newRow("3.0 experiment") << 3.0 << "<link pgrid='x'><sheet>assets/popup/esperimento/a</sheet></link>"
                                        << false;
    }

    void versionFilter()
    {
        QFETCH(double, version);
        QFETCH(QString, items);
        QFETCH(bool, accepted);
        // Overrides the 3.0 set by init, before the configuration is opened.
        setVersion(version);
        writeConfig(configWith(items));
        UnitConfig config(book.a);
        QCOMPARE(config.getPageItemsForPage(page(config)).size(), accepted ? 1 : 0);
    }

    void editionLevels()
    {
        // The attribute is split at commas and empty parts are dropped: ",2,,3" gives 2 and 3.
        QCOMPARE(itemOf("<link plusbook=',2,,3'/>").getPlusBook(), QList<QString>({"2", "3"}));
        QVERIFY(itemOf("<link plusbook='2'/>").plusBookEnabled()); // no level selected
        book.volume.setPlusBook(QStringLiteral("3"));
        QVERIFY(book.volume.save());
        // With level 3 selected, an item for level 2 is off. One that lists 3 among its levels is
        // on, and so is one without the attribute.
        QVERIFY(!itemOf("<link plusbook='2'/>").plusBookEnabled());
        QVERIFY(itemOf("<link plusbook='0,3'/>").plusBookEnabled());
        QVERIFY(itemOf("<link/>").plusBookEnabled());

        // Hidden from the page only when its level lands nowhere; never a popup candidate.
        writeConfig(configWith("<link pgrid='l2' plusbook='2'><sheet pgrid='S'/></link>"));
        // The volume is still at level 3 and the link is for level 2, with no landing known yet,
        // so the page shows nothing.
        UnitConfig config(book.a);
        QVERIFY(config.getPageItemsForPage(page(config)).isEmpty());
        pgr::PlusBook level;
        level.setVolumeId(book.volume.getId());
        level.setLevel(QStringLiteral("2"));
        level.setLinkBehavior(QStringLiteral("landing/page.pdf"));
        QVERIFY(level.save());
        // The same configuration object, not opened again, now gives the item: the landing is
        // looked up when the items are asked for. The item stays disabled for its level, but has
        // somewhere to lead.
        QCOMPARE(config.getPageItemsForPage(page(config)).size(), 1);
        const QVariantMap map = config.getPageItemsForPage(page(config)).first().getQMap();
        QCOMPARE(map.value("landing").toString(), QStringLiteral("landing/page.pdf"));
        QCOMPARE(map.value("landingAbsolutePath").toString(),
                 book.unitFolder(SampleBook::unitA()) + "/landing/page.pdf");
        // The landing brings the item back to the page but not to the popup candidates.
        QVERIFY(config.getPageItemsForOpenPopup(page(config)).isEmpty());
        // init restores only the version, so the selected level has to be cleared here, or later
        // tests would run at level 3.
        book.volume.setPlusBook(QString());
        QVERIFY(book.volume.save());
    }

    void contentsOfLinks()
    {
        // The first content gives the item its type and pgrid, and the link's own pgrid moves to
        // linkPgrid. The contents list pairs of pgrid and tag; the last sheet has no pgrid and is
        // left out, so two remain of three.
        QVariantMap map = firstMap("<link pgrid='L' x='50' y='7'><sheet pgrid='S1'/><qti pgrid='Q1' href='q.xml'/>"
                                   "<sheet/></link>");
        QCOMPARE(map.value("type").toString(), QStringLiteral("sheet"));
        QCOMPARE(map.value("linkPgrid").toString(), QStringLiteral("L"));
        QCOMPARE(map.value("pgrid").toString(), QStringLiteral("S1"));
        const QList<QVariant> contents = map.value("contents").toList();
        QCOMPARE(contents.size(), 2);
        QCOMPARE(contents.at(0).toStringList(), QStringList({"S1", "sheet"}));
        QCOMPARE(contents.at(1).toStringList(), QStringList({"Q1", "qti"}));
        QCOMPARE(map.value("x").toInt(), 50);
        QCOMPARE(map.value("pageNumber").toInt(), 1);
        QCOMPARE(map.value("iconName").toString(), QStringLiteral("sheet"));
        QCOMPARE(map.value("landing").toString(), QStringLiteral("hidden"));

        // A desktop device takes the place of the link's other contents: the sheet after it is not
        // listed. Coordinates are merged one by one: x is the device's 10, and y, which the device
        // lacks, stays the link's 7.
        map = firstMap("<link pgrid='L' x='50' y='7'><device type='desktop' x='10'><qti pgrid='Q' href='t.xml'/>"
                       "</device><sheet pgrid='ignored'/></link>");
        QCOMPARE(map.value("x").toInt(), 10);
        QCOMPARE(map.value("y").toInt(), 7);
        QCOMPARE(map.value("type").toString(), QStringLiteral("qti"));
        QCOMPARE(map.value("asset").toString(), QStringLiteral("t.xml"));
        QCOMPARE(map.value("contents").toList().size(), 1);
        QVERIFY(!map.contains("linkPgrid"));

        // A tablet device does not take over the link: the map after it gives the type, and its
        // href the asset.
        map = firstMap("<link pgrid='L'><device type='tablet'/><map pgrid='M' href='m.sme'/></link>");
        QCOMPARE(map.value("type").toString(), QStringLiteral("map"));
        QCOMPARE(map.value("asset").toString(), QStringLiteral("m.sme"));

        // With nothing inside, the link keeps its own pgrid, while type and asset read as empty.
        map = firstMap("<link pgrid='L'/>");
        QCOMPARE(map.value("type").toString(), QString());
        QCOMPARE(map.value("asset").toString(), QString());
        QCOMPARE(map.value("pgrid").toString(), QStringLiteral("L"));
    }

    void sheetHoldingOnlyAVideo()
    {
        QVERIFY(book.write(SampleBook::unitA() + "/subs/v1.xml"));
        // A link whose one sheet holds just a video is treated as that video. The subtitles
        // attribute has no extension: "subs/v1" becomes the full path of subs/v1.xml in the unit's
        // folder.
        QVariantMap map = firstMap("<link pgrid='L'><sheet pgrid='S1'><video subtitles='subs/v1'>v.mp4</video></sheet>"
                                   "</link>");
        QCOMPARE(map.value("type").toString(), QStringLiteral("video"));
        QCOMPARE(map.value("asset").toString(), QStringLiteral("v.mp4"));
        QCOMPARE(map.value("subtitles").toString(), book.unitFolder(SampleBook::unitA()) + "/subs/v1.xml");
        // A second sheet is enough to end this: the item is a sheet again and carries no
        // subtitles.
        map = firstMap("<link pgrid='L'><sheet pgrid='S1'><video>v.mp4</video></sheet><sheet pgrid='S2'/></link>");
        QCOMPARE(map.value("type").toString(), QStringLiteral("sheet"));
        QVERIFY(!map.contains("subtitles"));
    }

    void oldFormatSwfBecomesMp4_data()
    {
        QTest::addColumn<double>("version");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("asset");
        QTest::newRow("2.0") << 2.0 << "video"
                             << "movie.mp4";
        QTest::newRow("1.0") << 1.0 << "video"
                             << "movie.mp4";
        QTest::newRow("3.0") << 3.0 << "sheet"
                             << "";
    }

    void oldFormatSwfBecomesMp4()
    {
        QFETCH(double, version);
        QFETCH(QString, type);
        QFETCH(QString, asset);
        setVersion(version);
        // The file is named in the sheet's img attribute. Below 3.0 the sheet turns into a video
        // and movie.swf into movie.mp4; at 3.0 it stays a sheet and the attribute gives no asset.
        QVariantMap map = firstMap("<link pgrid='L'><sheet pgrid='S' img='movie.swf'/></link>");
        QCOMPARE(map.value("type").toString(), type);
        QCOMPARE(map.value("asset").toString(), asset);
        // The file is named in an img element instead. Below 3.0 the whole path is lowered, folder
        // included, so A/Movie.SWF gives a/movie.mp4. At 3.0 the element's text is the asset,
        // unchanged.
        map = firstMap("<link pgrid='L'><sheet pgrid='S'><img>A/Movie.SWF</img></sheet></link>");
        if (version < 3.0)
            QCOMPARE(map.value("asset").toString(), QStringLiteral("a/movie.mp4"));
        else
            QCOMPARE(map.value("asset").toString(), QStringLiteral("A/Movie.SWF"));
    }

    void flvRule()
    {
        // In the first link the .flv and the .mp4 video share the pgrid V; in the second they are
        // V and W, so the .mp4 is not a variant of the .flv.
        writeConfig(configWith("<link pgrid='L' icon='movie'><sheet><video pgrid='V'>a.flv</video></sheet>"
                               "<sheet><video pgrid='V'>a.mp4</video></sheet></link>"
                               "<link pgrid='M' icon='movie'><sheet><video pgrid='V'>b.flv</video></sheet>"
                               "<sheet><video pgrid='W'>b.mp4</video></sheet></link>"));
        UnitConfig config(book.a);
        const QDomElement first = config.getPageXml(page(config)).firstChildElement();
        const QDomElement second = first.nextSiblingElement();
        const PageItem item(first, book.volume, book.a, page(config), {});
        // Called for its effect on the XML, not for the map: it rewrites the .flv text in the
        // element. QDomElement copies refer to the same node, so `first` sees the change.
        item.getQMap();
        QCOMPARE(first.firstChildElement().text(), QStringLiteral("a.mp4"));
        // Called directly on the second link, where the pgrids differ: b.flv has to stay.
        item.replaceFlvPathWithMp4IfMovie(second);
        QCOMPARE(second.firstChildElement().text(), QStringLiteral("b.flv"));
    }

    void openPopupAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantMap>("expected");
        // The text is split into unit, page and item at the commas, and the item once more at the
        // dot: "3,12,4.2" gives item 4, subitem 2. Without a dot the subitem is 0, and an empty
        // text still gives unit 0.
        QTest::newRow("full") << "3,12,4.2" << QVariantMap{{"u", 3}, {"p", 12}, {"item", 4}, {"subitem", 2}};
        QTest::newRow("no subitem") << "3,12,4" << QVariantMap{{"u", 3}, {"p", 12}, {"item", 4}, {"subitem", 0}};
        QTest::newRow("unit only") << "3" << QVariantMap{{"u", 3}};
        QTest::newRow("empty") << "" << QVariantMap{{"u", 0}};
    }

    void openPopupAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QVariantMap, expected);
        const QVariantMap map = firstMap(QStringLiteral("<link pgrid='L'><openpopup>%1</openpopup></link>").arg(text));
        QCOMPARE(map.value("openpopup").toString(), QStringLiteral("openpopup"));
        QCOMPARE(map.value("type").toString(), QStringLiteral("openpopup"));
        // A key that a row does not expect compares as an invalid QVariant, so "unit only" also
        // checks that page, item and subitem have no value.
        for (const QString key : {"u", "p", "item", "subitem"})
            QCOMPARE(map.value(key), expected.value(key));
    }

    void boxesAndCallouts()
    {
        QVariantMap map = firstMap("<box pgrid='B' id='box7' width='40'/>");
        QCOMPARE(map.value("boxAlpha").toFloat(), 0.0f);
        QCOMPARE(map.value("boxWidth").toInt(), 40);
        QCOMPARE(map.value("boxColor").toString(), QStringLiteral("FFFFFF"));
        QCOMPARE(map.value("type").toString(), QStringLiteral("box"));
        QCOMPARE(map.value("togglePgrId").toString(), QString());

        // The toggle names the box by its id, box7, not by its pgrid B.
        writeConfig(configWith("<box pgrid='B' id='box7'/><toggle pgrid='T'>a,box7</toggle>"));
        UnitConfig config(book.a);
        const PageItem box(config.getPageXml(page(config)).firstChildElement(), book.volume, book.a, page(config), {});
        QCOMPARE(box.getQMap().value("togglePgrId").toString(), QStringLiteral("T"));

        // The callout's video becomes the item itself, giving its type and pgrid. The box and the
        // audio go to calloutItems, while the video and the unknown element do not, so two remain
        // of four.
        map = firstMap("<link pgrid='L' x='3'><callout width='200' img='c.png'><video pgrid='CV'>c.mp4</video>"
                       "<box pgrid='cb' x='4' openpage='2'/><audio pgrid='ca' x='1'>snd.mp3</audio><other/></callout>"
                       "</link>");
        QCOMPARE(map.value("hasCallout").toBool(), true);
        // The position is the link's own, not that of a child of the callout; y is not given and
        // stays empty.
        QCOMPARE(map.value("x").toString(), QStringLiteral("3"));
        QCOMPARE(map.value("y").toString(), QString());
        QCOMPARE(map.value("type").toString(), QStringLiteral("video"));
        QCOMPARE(map.value("pgrid").toString(), QStringLiteral("CV"));
        QCOMPARE(map.value("calloutWidth").toInt(), 200);
        const QList<QVariant> items = map.value("calloutItems").toList();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).toMap().value("openpage").toString(), QStringLiteral("2"));
        // The audio's source is a full path without its extension: snd.mp3 ends as /snd.
        QCOMPARE(items.at(1).toMap().value("source").toString(), book.unitFolder(SampleBook::unitA()) + "/snd");
    }

    void emptyItem()
    {
        // A default item has to answer without any XML behind it: page number -1, an empty type,
        // the "sheet" icon, and no level that could turn it off.
        const PageItem empty;
        QVERIFY(empty.isEmpty());
        QCOMPARE(empty.getType(), QString());
        const QVariantMap map = empty.getQMap();
        QCOMPARE(map.value("type").toString(), QString());
        QCOMPARE(map.value("pageNumber").toInt(), -1);
        QCOMPARE(map.value("iconName").toString(), QStringLiteral("sheet"));
        QVERIFY(empty.plusBookEnabled());
    }

    // A box's opacity is a decimal from 0 to 1: a value beyond is taken at the nearest
    // end, one that is no number as 0; none is opaque.
    void boxOpacity_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<int>("alpha");
        QTest::newRow("none") << "" << 255;
        // 0.5 of 255 is 127.5, and the fraction is cut off, not rounded up.
        QTest::newRow("half") << "boxAlpha='0.5'" << 127;
        QTest::newRow("1e300") << "boxAlpha='1e300'" << 255;
        QTest::newRow("infinite") << "boxAlpha='inf'" << 255;
        QTest::newRow("below 0") << "boxAlpha='-1e300'" << 0;
        QTest::newRow("minus infinite") << "boxAlpha='-inf'" << 0;
        // Qt's conversion to double reads "nan" and "inf" as values, so they do not fail as
        // "mezzo" does. A comparison with nan is false, so a plain check against both ends would
        // let it through.
        QTest::newRow("no number") << "boxAlpha='nan'" << 0;
        QTest::newRow("no number at all") << "boxAlpha='mezzo'" << 0;
        QTest::newRow("two") << "boxAlpha='2'" << 255;
    }
    void boxOpacity()
    {
        QFETCH(QString, attribute);
        QFETCH(int, alpha);
        // Green and red are checked with the alpha, so that an odd opacity cannot disturb the
        // colour itself.
        const QColor colour = itemOf("<box boxColor='00ff00' " + attribute + "/>").getIconLook().colour;
        QCOMPARE(colour.alpha(), alpha);
        QCOMPARE(colour.green(), 255);
        QCOMPARE(colour.red(), 0);
    }

    void icons()
    {
        // The size and colour the icon is shown with.
        const auto sizeOf = [](const PageItem& item) { return PageItem::iconSize(item.getIconLook()); };
        PageItem::IconLook icon = itemOf("<link/>").getIconLook();
        QCOMPARE(icon.size, QSize(30, 30));
        // Alpha runs from 0 to 255, so 1 is all but invisible without being fully transparent.
        QCOMPARE(icon.colour.alpha(), 1);
        QCOMPARE(itemOf("<link/>").getIconNameWithoutMicro(true), QStringLiteral("sheet"));
        QCOMPARE(itemOf("<link/>").getSvgIcon(), QString());
        QCOMPARE(sizeOf(itemOf("<link box='40,20'/>")), QSize(40, 20));
        // The box attribute counts only with exactly two numbers; one or three leave the default
        // of 30 by 30.
        QCOMPARE(sizeOf(itemOf("<link box='40'/>")), QSize(30, 30));
        QCOMPARE(sizeOf(itemOf("<link box='1,2,3'/>")), QSize(30, 30));
        icon = itemOf("<box boxAlpha='0.5'/>").getIconLook();
        QCOMPARE(icon.colour.alpha(), 127);
        QCOMPARE(icon.colour.red(), 255);
        QCOMPARE(icon.colour.blue(), 255);
        // An audio item has a fixed size of 100 by 25: neither its box nor its icon attribute
        // changes that.
        icon = itemOf("<audio icon='x' box='5,5'/>").getIconLook();
        QCOMPARE(icon.size, QSize(100, 25));
        QCOMPARE(icon.colour.green(), 255);
        QCOMPARE(itemOf("<audio/>").getSvgIcon(), QStringLiteral(":/images/icons/audio-norm.svg"));

        // The brackets go in both cases; the argument decides whether the "-micro" ending goes
        // too.
        const PageItem micro = itemOf("<link icon='[7]-micro'/>");
        QCOMPARE(micro.getIconNameWithoutMicro(true), QStringLiteral("7"));
        QCOMPARE(micro.getIconNameWithoutMicro(false), QStringLiteral("7-micro"));

        // An icon of the unit's table: the PNG file, else the SWF stage size.
        const QMap<QString, QString> table{{"[7]", "icons/seven"}, {"[s]", "icons/stage"}};
        QImage seven(12, 8, QImage::Format_ARGB32);
        seven.fill(Qt::blue);
        // QImage does not create folders, so if the first save fails the icons folder is made and
        // the picture saved again.
        QVERIFY(seven.save(book.unitFolder(SampleBook::unitA()) + "/icons/seven.png") ||
                (QDir().mkpath(book.unitFolder(SampleBook::unitA()) + "/icons") &&
                 seven.save(book.unitFolder(SampleBook::unitA()) + "/icons/seven.png")));
        QCOMPARE(sizeOf(itemOf("<link icon='[7]'/>", table)), QSize(12, 8));
        QVERIFY(book.write(SampleBook::unitA() + "/icons/stage.swf", swfHeader(64, 48, false)));
        QCOMPARE(sizeOf(itemOf("<link icon='[s]'/>", table)), QSize(64, 48));
        // Overwrites the file that just gave 64 by 48: the next item has to read it again, find no
        // stage size and fall back to 30 by 30.
        QVERIFY(book.write(SampleBook::unitA() + "/icons/stage.swf", "not an swf"));
        QCOMPARE(sizeOf(itemOf("<link icon='[s]'/>", table)), QSize(30, 30));
    }

    // The toggle of an item: the first toggle in document order below a page element of
    // the page that lists the item's pgrid among the parts of its text.
    void togglesOfAPage_data()
    {
        QTest::addColumn<QString>("links");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("toggle");
        // Turns the plain literals into QStrings, since the columns are declared as QString and a
        // row's types have to match them.
        const auto row = [](const char* name, const QString& links, const char* page, const char* item,
                            const char* toggle) {
            QTest::newRow(name) << links << QString::fromLatin1(page) << QString::fromLatin1(item)
                                << QString::fromLatin1(toggle);
        };
        const QString p2 = QStringLiteral("<page pgrid='p2'/><page pgrid='p3'/>");
        // Page p2 lies inside p1, so the toggle T6 is below both and is found when either is asked
        // for.
        const QString inner = QStringLiteral("<page pgrid='p1'><page pgrid='p2'><toggle pgrid='T6'>b</toggle></page>"
                                             "</page><page pgrid='p3'/>");
        row("the first that lists it",
            "<page pgrid='p1'><toggle pgrid='T1'>a,b</toggle><toggle pgrid='T2'>b</toggle></page>" + p2, "p1", "b",
            "T1");
        row("a blank is part of the name", "<page pgrid='p1'><toggle pgrid='T1'>a, b</toggle></page>" + p2, "p1", "b",
            "");
        row("inside another element", "<page pgrid='p1'><group><toggle pgrid='T3'>b</toggle></group></page>" + p2, "p1",
            "b", "T3");
        // The text "a,,c" has an empty part between its commas, and an item with an empty pgrid
        // matches it.
        row("an empty part", "<page pgrid='p1'><toggle pgrid='T4'>a,,c</toggle></page>" + p2, "p1", "", "T4");
        row("another page's",
            QStringLiteral("<page pgrid='p1'/><page pgrid='p2'><toggle pgrid='T5'>b</toggle></page><page pgrid='p3'/>"),
            "p1", "b", "");
        row("a page inside the page, for the page", inner, "p1", "b", "T6");
        row("a page inside the page, for the inner page", inner, "p2", "b", "T6");
        // The search goes on past the first page element of that pgrid: T7 does not list b, so T8
        // in the later one is the answer. For the page's items, by contrast, the first element
        // alone counts.
        row("a later page of the same pgrid",
            "<page pgrid='p1'><toggle pgrid='T7'>a</toggle></page>" + p2 +
                "<page pgrid='p1'><toggle pgrid='T8'>b</toggle></page>",
            "p1", "b", "T8");
        row("outside any page", "<toggle pgrid='T9'>b</toggle><page pgrid='p1'/>" + p2, "p1", "b", "");
    }
    void togglesOfAPage()
    {
        QFETCH(QString, links);
        QFETCH(QString, page);
        QFETCH(QString, item);
        QFETCH(QString, toggle);
        writeConfig(configOfLinks(links));
        UnitConfig config(book.a);
        // The local variable page hides the helper of the same name, hence this->.
        QCOMPARE(config.getToggleForPage(this->page(config, page), item), toggle);
    }

    // The items of a page of thousands of boxes or icons are read in a time linear in
    // them: each box's toggle and each icon's file are looked up in the configuration
    // the items were read from, which reads the unit's file once.
    void manyItemsOfAPage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("count");
        QTest::newRow("boxes listed by toggles") << "boxes" << 8000;
        QTest::newRow("links with icons") << "links" << 6000;
    }
    void manyItemsOfAPage()
    {
        QFETCH(QString, kind);
        QFETCH(int, count);
        setVersion(3.1);
        writeConfig(configWith(pgr::test::manyPageItems(kind, count)));
        QImage seven(12, 8, QImage::Format_ARGB32);
        seven.fill(Qt::blue);
        // The picture has to be on disk before the items are read; its width of 12 is what the
        // last link is checked for.
        QVERIFY(QDir().mkpath(book.unitFolder(SampleBook::unitA()) + "/icons"));
        QVERIFY(seven.save(book.unitFolder(SampleBook::unitA()) + "/icons/seven.png"));
        pgr::test::WorkClock clock;
        UnitConfig config(book.a);
        const QList<PageItem> items = config.getPageItemsForPage(page(config));
        // Taken before the checks, so building the last item's map does not count.
        const qint64 spent = clock.elapsed();
        QCOMPARE(items.size(), count);
        const QVariantMap last = items.last().getQMap();
        // Ten boxes share a toggle, counted from 0: with 8000 boxes the last has index 7999, and
        // 7999 / 10 gives t799.
        if (kind == QLatin1String("boxes"))
            QCOMPARE(last.value("togglePgrId").toString(), QStringLiteral("t%1").arg((count - 1) / 10));
        else
            QCOMPARE(last.value("iconWidth").toInt(), 12);
        QVERIFY2(spent < pgr::test::hangBoundMs(), qPrintable(QString::number(spent)));
    }

    void swfHeaders()
    {
        // One object parses all the files in turn, so the second size has to replace the first.
        SWFInfo info;
        QVERIFY(book.write("plain.swf", swfHeader(550, 400, false)));
        QVERIFY(info.parseFile(book.folder() + "/plain.swf"));
        QCOMPARE(info.getSize(), QSize(550, 400));
        QVERIFY(book.write("packed.swf", swfHeader(320, 240, true)));
        QVERIFY(info.parseFile(book.folder() + "/packed.swf"));
        QCOMPARE(info.getSize(), QSize(320, 240));
        // Just the signature of an uncompressed movie, with nothing after it to read a size from.
        QVERIFY(book.write("short.swf", "FWS"));
        QVERIFY(!info.parseFile(book.folder() + "/short.swf"));
        // The length is given because the literal contains zero bytes, at which a plain C string
        // would end: 8 bytes of header and 7 of "garbage". CWS announces a zlib body, which these
        // bytes are not, so unpacking fails.
        QVERIFY(book.write("broken.swf", QByteArray("CWS\x0a\x10\x00\x00\x00garbage", 15)));
        QVERIFY(!info.parseFile(book.folder() + "/broken.swf"));
        QVERIFY(!info.parseFile(book.folder() + "/missing.swf"));
    }

    void popupAddresses()
    {
        // Two candidates come out of this page: l1 at index 0 and l2 at index 1. The box, the
        // second link of the desktop device and the tablet's link are not counted, so index 2 is
        // already out of range.
        writeConfig(configWith("<box pgrid='b'/><link pgrid='l1'><sheet pgrid='S'/></link>"
                               "<device type='desktop'><link pgrid='l2'/><link pgrid='ignored'/></device>"
                               "<device type='tablet'><link pgrid='t'/></device>"));
        // The lookup is static and takes the book and the current unit from this shared object, so
        // both have to be set first.
        pgr::ContentReference::getInstance().setUnit(book.a.getId());
        pgr::ContentReference::getInstance().setSelectedBook(SampleBook::isbn());
        // Here -100 leads to the unit set just above, not to a position in the book.
        QPair<pgr::Unit, PageItem> found = UnitConfig::getOpenPopupPageItem(-100, 0, 1);
        QCOMPARE(found.first.getId(), book.a.getId());
        QCOMPARE(found.second.getPgrid(), QStringLiteral("l2"));
        found = UnitConfig::getOpenPopupPageItem(0, 0, 0);
        QCOMPARE(found.second.getPgrid(), QStringLiteral("l1"));
        QCOMPARE(thrownText([] { UnitConfig::getOpenPopupPageItem(-100, 0, 2); }), QStringLiteral("Invalid page item"));
        QCOMPARE(thrownText([] { UnitConfig::getOpenPopupPageItem(-100, 0, -1); }),
                 QStringLiteral("Invalid page item"));
        QCOMPARE(thrownText([] { UnitConfig::getOpenPopupPageItem(7, 0, 0); }), QStringLiteral("Invalid unit"));
        // A missing page has an exception type of its own, while a bad unit or item index throws a
        // plain text.
        QVERIFY_THROWS_EXCEPTION(pgr::PageNotFound, UnitConfig::getOpenPopupPageItem(-100, 9, 0));
        // Without a current unit, -100 has nothing to refer to, and the call fails as it does for
        // a unit that does not exist.
        pgr::ContentReference::getInstance().setUnit(-1);
        QCOMPARE(thrownText([] { UnitConfig::getOpenPopupPageItem(-100, 0, 0); }), QStringLiteral("Invalid unit"));
    }

    void descriptionElements()
    {
        writeConfig(configWith(
            "<link pgrid='L1'><callout pgrid='C'/></link><link pgrid='L2'/><toggle pgrid='T1'>a, b</toggle>"
            "<toggle pgrid='T2'>a,b</toggle>",
            "<audio>no pgrid</audio><audio pgrid='A1'>a.mp3</audio>"
            "<video pgrid='V1' width='640' subtitles='s.srt' startAt='00:01' x='3'>clip.mp4</video>"
            "<video pgrid='V2'>missing</video>"
            "<group pgrid='G'><img img='pic.jpg'/><sheet pgrid='S1'><selectable><select pgrid='x'>"
            "<option>no</option><option correct='true'>first</option><option correct='true'>second</option>"
            "</select></selectable></sheet></group><bottom pgrid='B1'/><top pgrid='T'/><qti pgrid='Q1'/>"
            "<exercise pgrid='E'><device type='desktop'><sheet pgrid='DS'>asset.pdf</sheet></device></exercise>"
            "<filesMap><entry key='clip.mp4'>media/clip.mp4</entry></filesMap>"));
        UnitConfig config(book.a);
        // T1 comes first, but its text "a, b" is split at the comma alone and yields " b" with a
        // blank, so T2 is the match.
        QCOMPARE(config.getToggleForPage(page(config), "b"), QStringLiteral("T2"));
        QCOMPARE(config.getToggleForPage(page(config), "zz"), QString());
        // Found by the pgrid of the link around it, not by the callout's own. A link without a
        // callout gives a null element, while an unknown link throws a QString.
        QCOMPARE(config.getCalloutConfig("L1").attribute("pgrid"), QStringLiteral("C"));
        QVERIFY(config.getCalloutConfig("L2").isNull());
        QVERIFY_THROWS_EXCEPTION(QString, config.getCalloutConfig("none"));
        QCOMPARE(config.getAudioConfig("A1").text(), QStringLiteral("a.mp3"));
        // An audio without a pgrid exists in the file, yet an empty pgrid does not select it: the
        // call throws.
        QVERIFY_THROWS_EXCEPTION(QString, config.getAudioConfig(""));
        QCOMPARE(config.getSheetConfig("S1").tagName(), QStringLiteral("sheet"));
        // Sheets, bottoms and tops are searched alike. An unknown pgrid gives a null element here,
        // unlike for callouts and audio.
        QCOMPARE(config.getSheetConfig("B1").tagName(), QStringLiteral("bottom"));
        QCOMPARE(config.getSheetConfig("T").tagName(), QStringLiteral("top"));
        QVERIFY(config.getSheetConfig("none").isNull());
        QCOMPARE(config.getQtiConfig("Q1").tagName(), QStringLiteral("qti"));
        QCOMPARE(config.getVideoConfig("V1").text(), QStringLiteral("clip.mp4"));
        // The first option marked correct gives the text: "no" is passed over and "second" comes
        // too late.
        QCOMPARE(config.findSelectablePgrid("S1", "x"), QStringLiteral("first"));
        QCOMPARE(config.findSelectablePgrid("S1", "y"), QString());
        QCOMPARE(config.getPgrIdOfFirstAncestor("group", "S1", "sheet"), QStringLiteral("G"));
        // The ancestor need not be the direct parent: a device lies between the sheet DS and the
        // exercise E.
        QCOMPARE(config.getPgrIdOfFirstAncestor("exercise", "DS", "sheet"), QStringLiteral("E"));
        // Here the starting sheet is found by its text, asset.pdf, instead of its pgrid.
        QCOMPARE(config.getPgrIdOfFirstAncestorWithAsset("exercise", "asset.pdf", "sheet"), QStringLiteral("E"));
        QVERIFY_THROWS_EXCEPTION(QString, config.getPgrIdOfFirstAncestor("group", "none", "sheet"));

        VideoMetadata video = config.videoMetadata("V1");
        QCOMPARE(video.getWidth(), 640);
        // A video that is found but has no height reports 0; the defaults of 800 by 600 further
        // down are for a pgrid that is not found at all.
        QCOMPARE(video.getHeight(), 0);
        QCOMPARE(video.getX(), 3);
        QCOMPARE(video.getStartAt(), QStringLiteral("00:01"));
        QCOMPARE(video.getPgrid(), QStringLiteral("V1"));
        // The element's text is a key into filesMap: clip.mp4 leads to media/clip.mp4. V2's text
        // has no entry there, so its file is empty.
        QCOMPARE(video.getVideoFile(), QStringLiteral("media/clip.mp4"));
        QCOMPARE(video.getIsbn(), SampleBook::isbn());
        QCOMPARE(video.getSubtitlesPath(), book.unitFolder(SampleBook::unitA()) + "/s.srt");
        video = config.videoMetadata("none");
        QCOMPARE(video.getWidth(), 800);
        QCOMPARE(video.getHeight(), 600);
        QCOMPARE(config.videoMetadata("V2").getVideoFile(), QString());

        QCOMPARE(config.getExplorableSize("none"), QSize(-1, -1));
        // The picture comes from the img next to the sheet in group G. Until it can be read, the
        // size is the same -1 by -1 as for an unknown pgrid.
        QCOMPARE(config.getExplorableSize("S1"), QSize(-1, -1)); // picture not on disk
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QVERIFY(picture.save(book.unitFolder(SampleBook::unitA()) + "/pic.jpg"));
        // The same configuration finds the picture once it is saved, so the earlier failure is not
        // remembered.
        QCOMPARE(config.getExplorableSize("S1"), QSize(20, 10));
    }
};

QTEST_MAIN(TestPageItems)
#include "tst_pageitems.moc"
