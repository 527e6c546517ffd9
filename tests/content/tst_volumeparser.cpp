/*
 * Checks what VolumeParser answers about a book's metadata, media, units, legends, indexes and
 * popups, and how it copes with broken, missing or oversized input. A sample book is installed
 * before every test, and many tests then overwrite its volume.xml with a few lines of their own.
 * The parser reads that file at the first query and keeps the tree, so the XML must be written
 * before a parser is first asked, and a changed file gets a new parser. Expected warnings are
 * registered ahead of the call that logs them, because QTest matches only messages that come later
 * and fails a test whose registered message never appears.
 */
#include "content/medianavigatoritem.h"
#include "content/volumeparser.h"
#include "samplebook.h"
#include "tests/support/hangbound.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>

using pgr::VolumeParser;
using pgr::test::SampleBook;

// A slot whose name ends in _data fills the table for the test of the same name, which then runs
// once per row. init() and cleanup() surround each row too, so a volume.xml written for one row is
// gone in the next.
class TestVolumeParser : public QObject
{
    Q_OBJECT

private:
    // Replaced in init() and released in cleanup(), so the user's data lasts for one test only.
    // The book object below stays the same throughout, but it is installed again for every new
    // user.
    std::unique_ptr<pgr::test::TempUser> user;
    SampleBook book;

    // The version argument is the whole attribute text, not just the number: "version='3'" gives
    // <volume version='3'>, and an empty string gives a volume with no version at all. Both
    // placeholders are filled by a single arg() call, so a percent sign in the first value is not
    // taken for a placeholder.
    QByteArray unitsXml(const QString& version, const QString& units)
    {
        return QStringLiteral("<volume %1><units>%2</units></volume>").arg(version, units).toUtf8();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Only debug and info output is silenced. Warnings must stay on, because the tests below
        // match them through ignoreMessage() and LogCapture.
        QLoggingCategory::setFilterRules(
            QStringLiteral("default.debug=false\ndefault.info=false\npgr.*.debug=false\npgr.*.info=false"));
    }

    void init()
    {
        user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(user->opened());
        QVERIFY(book.install());
    }

    void cleanup() { user.reset(); }

    void metadataAndMedia()
    {
        // This parser is built from the volume object; the other tests pass the ISBN, so this is
        // the one place that exercises this constructor.
        VolumeParser parser(book.volume);
        const QMap<QString, QVariant> meta = parser.parseMetadataInfo();
        QCOMPARE(meta.value("title").toString(), QStringLiteral("Scienze in pratica"));
        QCOMPARE(meta.value("authors").toString(), QStringLiteral("Anna Rossi, Bruno Bianchi"));
        QCOMPARE(meta.value("cover").toString(), QStringLiteral("cover.jpg"));
        QCOMPARE(parser.getVersion(), 3.1f);

        const QList<MediaNavigatorItem> media = parser.mediaList();
        QCOMPARE(media.size(), 2);
        QCOMPARE(media.at(0).type, QStringLiteral("video"));
        QCOMPARE(media.at(0).tags, QStringList({"natura", "acqua"}));
        QCOMPARE(media.at(0).filePath, SampleBook::unitA() + "/media/acqua.mp4");
        // An entry without tags does not give an empty list: splitting an empty text leaves one
        // empty string.
        QCOMPARE(media.at(1).tags, QStringList({""}));
        QCOMPARE(parser.getMediaChildrenList().size(), 2);
        QVERIFY(parser.getTocXmlAsString().isEmpty());
        QCOMPARE(parser.parseKitabooDVDFormatVersion(), 0.0);
    }

    // The coverO element wins over cover even though both are present. Tags are split on each
    // comma and empty parts are kept, so "a,,b" gives three. A media path that climbs out with
    // ".." or starts at the root is refused: the item stays in the list, with an empty filePath
    // and one warning for each such path.
    void coverAndMediaOfAnotherVolume()
    {
        QVERIFY(book.write("volume.xml", "<v><settings><coverO>front.png</coverO><cover>x.jpg</cover></settings>"
                                         "<media><a tags='a,,b'>../../etc/passwd</a><!-- note --><b>/etc/passwd</b>"
                                         "</media><media/></v>"));
        VolumeParser parser(SampleBook::isbn());
        QCOMPARE(parser.parseMetadataInfo().value("cover").toString(), QStringLiteral("front.png"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused"));
        const QList<MediaNavigatorItem> media = parser.mediaList();
        // The XML comment between the two elements counts as an item here, with an empty type,
        // which makes three. getMediaChildrenList() below returns elements only and gives two,
        // both from the first media element.
        QCOMPARE(media.size(), 3);
        QCOMPARE(media.at(0).tags, QStringList({"a", "", "b"}));
        QCOMPARE(media.at(0).filePath, QString());
        QCOMPARE(media.at(1).type, QString()); // the comment
        QCOMPARE(media.at(2).filePath, QString());
        QTest::ignoreMessage(QtWarningMsg, "Multiple 'media' element found! Using first one...");
        QCOMPARE(parser.getMediaChildrenList().size(), 2);

        QVERIFY(book.write("volume.xml", "<v><settings><cover>../../secret.jpg</cover></settings></v>"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused"));
        QCOMPARE(VolumeParser(SampleBook::isbn()).parseMetadataInfo().value("cover").toString(), QString());
    }

    // Version 3 and above is allowed. A version that is not a number or is absent is treated as
    // 2.0, so it is refused just like the explicit 2.5.
    void versionGates_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("3") << "version='3'" << true;
        QTest::newRow("3.1") << "version='3.1'" << true;
        QTest::newRow("2.5") << "version='2.5'" << false;
        QTest::newRow("not a number") << "version='abc'" << false;
        QTest::newRow("absent") << "" << false;
    }

    void versionGates()
    {
        QFETCH(QString, version);
        QFETCH(bool, allowed);
        // Two units share the pgrid A, at positions 0 and 2. The first has plusbook -1 and must be
        // passed over, so a lookup of A has to land on position 2 and read the order "x9", not the
        // 5 of the first unit.
        QVERIFY(book.write("volume.xml",
                           unitsXml(version, "<unit id='7' pgrid='A' plusbook='-1'><unitorder>5</unitorder></unit>"
                                             "<unit id='8' pgrid='B'/>"
                                             "<unit id='9' pgrid='A'><unitorder>x9</unitorder></unit>")));
        VolumeParser parser(SampleBook::isbn());
        const QString refusal = QStringLiteral("calling getUnitPgrid() for 2.0 volumes is not supported");
        // Four of the calls below are gated: getUnitPgrid(), getUnitNumByPgrid() twice and
        // getUnitOrder(). Each logs the same text, which names getUnitPgrid() whichever method was
        // called, so the message is registered four times.
        if (!allowed) {
            for (int i = 0; i < 4; ++i)
                QTest::ignoreMessage(QtWarningMsg, qPrintable(refusal));
        }
        QCOMPARE(parser.getUnitPgrid(QStringLiteral("8")), allowed ? QStringLiteral("B") : QString());
        // Refused: no position, never that of the first unit.
        QCOMPARE(parser.getUnitNumByPgrid(QStringLiteral("A")), allowed ? 2 : -1);
        QCOMPARE(parser.getUnitNumByPgrid(QStringLiteral("B")), allowed ? 1 : -1);
        QCOMPARE(parser.getUnitOrder(QStringLiteral("A")), 0); // "x9" reads as 0
        // The 2.5 row is left out because its version is a valid number and is not replaced by the
        // 2.0 fallback.
        if (!allowed && !version.contains("2.5"))
            QCOMPARE(parser.getVersion(), 2.0f);
        // Not gated.
        QCOMPARE(parser.getUnitPos(0), QStringLiteral("A"));
        // The valid positions for three units are 0 to 2, so -1 and 3 lie just outside either end
        // and give an empty string.
        QCOMPARE(parser.getUnitPos(-1), QString());
        QCOMPARE(parser.getUnitPos(3), QString());
    }

    void unitPositionsWithEditionLevels()
    {
        VolumeParser parser(SampleBook::isbn());
        QCOMPARE(parser.getUnitNumByPgrid(SampleBook::unitB()), 1);
        QCOMPARE(parser.getUnitNumByPgrid(SampleBook::unitC()), -1); // plusbook -1
        QCOMPARE(parser.getUnitNumByPgrid(QStringLiteral("none")), -1);
        QCOMPARE(parser.getUnitOrder(SampleBook::unitB()), 2);
        QCOMPARE(parser.getUnitOrder(QStringLiteral("none")), 0);
        // getUnitPgrid() has two overloads that are easy to mix up: a string is matched against
        // the id attribute of a unit, while an int, as used further down, is the position of the
        // element. The string "2" and the position 1 both lead to unit B.
        QCOMPARE(parser.getUnitPgrid(QStringLiteral("2")), SampleBook::unitB());

        // Catalogue units behind the elements.
        QCOMPARE(parser.getUnitByTagIndex(1), book.b.getId());
        QCOMPARE(parser.getUnit(0).getName(), QStringLiteral("u01"));
        QCOMPARE(parser.getUnitByTagIndex(2), -1); // not in the catalogue
        QCOMPARE(parser.getUnit(2).getId(), -1);
        // Position 7 has no element at all, while position 2 has one that the catalogue does not
        // know. Callers get -1 in both cases and cannot tell them apart.
        QCOMPARE(parser.getUnitByTagIndex(7), -1);
        QCOMPARE(parser.getUnitPgrid(1), SampleBook::unitB()); // by the name u02
        QCOMPARE(parser.getUnitPgrid(2), QString());
        QCOMPARE(parser.getUnitId(0), book.a.getId());
        QCOMPARE(parser.getUnitId(1), book.b.getId());
        QCOMPARE(parser.getUnitId(2), -1);
        QCOMPARE(parser.getUnitId(9), -1);
    }

    void unitLookupsByArchiveAndId()
    {
        // The archive u02.zip stands at position 0, whereas unit B is at position 1 in the sample
        // book. Getting book.b for position 0 therefore shows that the name decides and not the
        // place in the list.
        QVERIFY(book.write("volume.xml", unitsXml("version='3.0'", "<unit href='u02.zip'/><unit id='u01'/>")));
        VolumeParser parser(SampleBook::isbn());
        // No pgrid: the unit is found by its archive name.
        QCOMPARE(parser.getUnitByTagIndex(0), book.b.getId());
        QCOMPARE(parser.getUnitPgrid(0), SampleBook::unitB());
        QCOMPARE(parser.getUnitPgrid(1), QString()); // looked up by the id "u01" as a pgrid
    }

    // A unit is found by its pgrid or, when it has none, by its href. The answer is the id of a
    // unit found by pgrid, which is empty if the attribute is absent, and the href itself for one
    // found by archive. An unknown unit is an error and throws.
    void unitNames()
    {
        QVERIFY(book.write("volume.xml", unitsXml("version='3.0'", "<unit href='u1.zip'/><unit pgrid='A' id='7'/>"
                                                                   "<unit pgrid='B'/>")));
        VolumeParser parser(SampleBook::isbn());
        QCOMPARE(parser.getUnitName(QStringLiteral("u1.zip")), QStringLiteral("u1.zip"));
        QCOMPARE(parser.getUnitName(QStringLiteral("A")), QStringLiteral("7"));
        QCOMPARE(parser.getUnitName(QStringLiteral("B")), QString());
        // The exception is a plain QString and not a std::exception, so a caller has to catch that
        // type by name.
        try {
            parser.getUnitName(QStringLiteral("X"));
            QFAIL("no exception");
        } catch (const QString& message) {
            QCOMPARE(message, QStringLiteral("Unit X not found"));
        }
    }

    void legendsAndColours()
    {
        VolumeParser parser(SampleBook::isbn());
        QVERIFY(parser.hasLegendIndex());
        QCOMPARE(parser.getGroupsList().size(), 2);
        QCOMPARE(parser.getLegendChildrenList().size(), 3);
        QCOMPARE(parser.getLegendChildrenList().at(2).attribute("openpage"), QStringLiteral("3"));
        const QMap<QString, QVariant> meta = parser.getLegendMetaInfo();
        // QMap returns its keys sorted, so this comparison does not depend on the order of the
        // elements in the XML.
        QCOMPARE(meta.keys(), QStringList({"legendInstructions", "legendPanelTitle"}));
        QCOMPARE(parser.getAvailableColors(), QStringList({"#ff0000", "#00ff00", "#0000ff"}));

        // Each part of the colour list gets a "#" in front, even an empty one: "aa," splits into
        // "aa" and "", which become "#aa" and "#".
        QVERIFY(book.write("volume.xml", "<v><legendPanelTitle>T</legendPanelTitle><toolSettings><colors>aa,</colors>"
                                         "</toolSettings><tool>legendIndex</tool></v>"));
        VolumeParser second(SampleBook::isbn());
        QCOMPARE(second.getAvailableColors(), QStringList({"#aa", "#"}));
        // The panel title is still in the file, but no tool is named legendIndex, so the legend
        // information comes back empty. Without a colors element the colour list is empty too.
        QVERIFY(book.write("volume.xml", "<v><legendPanelTitle>T</legendPanelTitle><tool>pen</tool></v>"));
        VolumeParser third(SampleBook::isbn());
        QVERIFY(third.getLegendMetaInfo().isEmpty());
        QVERIFY(third.getAvailableColors().isEmpty());
    }

    // Tools nested in one another: 22,309 of them (290 KB) are not read (each tool's
    // text, all below it, was taken in turn); as many levels as a book may have are.
    void nestedTools_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<QString>("innermost");
        QTest::addColumn<bool>("legends");
        QTest::newRow("22,309 levels") << 22309 << "legendIndex" << false;
        QTest::newRow("50 levels") << 50 << "legendIndex" << true;
        // This row is read without trouble and still has no legend index, which separates a
        // refusal for depth from a plain "not found".
        QTest::newRow("50 levels of another tool") << 50 << "pen" << false;
    }
    void nestedTools()
    {
        QFETCH(int, levels);
        QFETCH(QString, innermost);
        QFETCH(bool, legends);
        // All levels wrap one single text, so the innermost word is also the text of the outermost
        // tool.
        QVERIFY(book.write("volume.xml", "<v>" + QByteArray("<tool>").repeated(levels) + innermost.toUtf8() +
                                             QByteArray("</tool>").repeated(levels) + "</v>"));
        // The warnings belong to the deepest row only. Capturing the log lets the test check that
        // they are absent from the other rows as well, which ignoreMessage() cannot do. The
        // capture has to exist before the first query reads the file.
        pgr::test::LogCapture log;
        VolumeParser parser(SampleBook::isbn());
        QCOMPARE(parser.hasLegendIndex(), legends);
        QCOMPARE(log.contains(QStringLiteral("Cannot set volume xml content.")), levels > 64);
        QCOMPARE(log.contains(QStringLiteral("nested deeper than 64 levels")), levels > 64);
    }

    // A flat list of 36,000 tools (292 KB) and twice as many: each read in a moment
    // (72 s before: every step over the list walked the whole document again), the
    // legend index found after all of them or not at all.
    void flatTools_data()
    {
        QTest::addColumn<int>("tools");
        QTest::addColumn<bool>("legends");
        QTest::newRow("36,000 tools") << 36000 << true;
        QTest::newRow("72,000 tools") << 72000 << true;
        QTest::newRow("72,000 other tools") << 72000 << false;
    }
    void flatTools()
    {
        QFETCH(int, tools);
        QFETCH(bool, legends);
        // The deciding tool comes last, after tools - 1 others, so the search has to pass the
        // whole list. The legendIndex element with its link is there in every row, yet the link is
        // expected only when a tool names legendIndex.
        QByteArray xml = "<v><tools>" + QByteArray("<tool>pen</tool>").repeated(tools - 1) +
                         (legends ? "<tool>legendIndex</tool>" : "<tool>marker</tool>") +
                         "</tools><legendIndex><menu><group><link x='1'/></group></menu></legendIndex></v>";
        QVERIFY(book.write("volume.xml", xml));
        VolumeParser parser(SampleBook::isbn());
        // Loading up front keeps the reading and parsing of the file out of the measured time,
        // which is meant for the queries alone.
        parser.loadVolumeXml(false);
        pgr::test::WorkClock timer;
        timer.start();
        QCOMPARE(parser.hasLegendIndex(), legends);
        QCOMPARE(parser.getLegendChildrenList().size(), legends ? 1 : 0);
        QVERIFY(!parser.getLegendMetaInfo().contains(QStringLiteral("legendLink")));
        QVERIFY(!parser.searchTag(QStringLiteral("glossary")));
        QVERIFY2(timer.elapsed() < pgr::test::hangBoundMs(), qPrintable(QString::number(timer.elapsed()) + " ms"));
    }

    void automaticIndexesAndTags()
    {
        VolumeParser parser(SampleBook::isbn());
        QVERIFY(parser.hasAutomaticIndexes());
        QCOMPARE(parser.getAutomaticIndexes().elementsByTagName("automaticIndex").size(), 3);
        QVERIFY(parser.followXmlOrder());
        QVERIFY(parser.searchTag(QStringLiteral("legendIndex")));
        QVERIFY(!parser.searchTag(QStringLiteral("glossary")));

        // followXmlOrder() is false when infopopups stands before automaticIndexes, and also when
        // there is no infopopups element to compare with.
        QVERIFY(book.write("volume.xml", "<v>\n<infopopups/>\n<automaticIndexes/>\n</v>"));
        QVERIFY(!VolumeParser(SampleBook::isbn()).followXmlOrder());
        QVERIFY(book.write("volume.xml", "<v>\n<automaticIndexes/>\n</v>"));
        QVERIFY(!VolumeParser(SampleBook::isbn()).followXmlOrder());
        QVERIFY(book.write("volume.xml", "<v/>"));
        VolumeParser empty(SampleBook::isbn());
        QVERIFY(!empty.hasAutomaticIndexes());
        // A volume without the element gives a null element here, so callers can test isNull()
        // instead of handling an error.
        QVERIFY(empty.getAutomaticIndexes().isNull());
    }

    void brokenAndMissingFiles()
    {
        VolumeParser parser(SampleBook::isbn());
        // This query makes the parser read the intact file. Without it there would be no earlier
        // tree to fall back on when the reload below meets the unclosed XML.
        QVERIFY(parser.searchTag(QStringLiteral("units")));
        // A forced re-read of a file that broke meanwhile keeps the tree.
        QVERIFY(book.write("volume.xml", "<volume version='3.1'><units>"));
        QTest::ignoreMessage(QtWarningMsg, "Cannot set volume xml content.");
        parser.reloadExtraContents();
        QCOMPARE(parser.getUnitPos(1), SampleBook::unitB());
        QCOMPARE(parser.parseExtraContents().size(), 3);

        // Never read: every query retries and answers empty.
        QTest::ignoreMessage(QtWarningMsg, "Cannot set volume xml content.");
        QTest::ignoreMessage(QtWarningMsg, "Cannot set volume xml content.");
        VolumeParser broken(SampleBook::isbn());
        QCOMPARE(broken.getUnitPos(0), QString());
        QVERIFY(broken.parseMetadataInfo().value("title").toString().isEmpty());

        QVERIFY(QFile::remove(book.folder() + "/volume.xml"));
        VolumeParser missing(SampleBook::isbn());
        // One call logs two warnings: the file cannot be opened, and then, with no version to
        // read, the volume counts as 2.0 and the lookup is refused. getUnitName() is not gated by
        // version; it tries the file again, finds no unit and throws.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot open volume xml: .*volume.xml$"));
        QTest::ignoreMessage(QtWarningMsg, "calling getUnitPgrid() for 2.0 volumes is not supported");
        QCOMPARE(missing.getUnitNumByPgrid(SampleBook::unitA()), -1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot open volume xml: "));
        QVERIFY_THROWS_EXCEPTION(QString, missing.getUnitName(SampleBook::unitA()));

        // A folder name that is not one plain name reads nothing.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused book folder"));
        VolumeParser outside(QStringLiteral("../") + SampleBook::isbn());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot open volume xml:"));
        QVERIFY(!outside.searchTag(QStringLiteral("units")));
    }

    void extraContents()
    {
        VolumeParser parser(SampleBook::isbn());
        const QList<InfoPopup> popups = parser.parseExtraContents();
        QCOMPARE(popups.size(), 3);
        QCOMPARE(popups.at(0).type(), QStringLiteral("crediti"));
        QCOMPARE(popups.at(0).text(), QStringLiteral("Crediti"));
        QCOMPARE(popups.at(0).contents(), QStringList({"pdf:assets/crediti.pdf"}));
        QCOMPARE(popups.at(0).format(), InfoPopup::BookPopup);
        QCOMPARE(popups.at(1).type(), QStringLiteral("aiuto"));
        QVERIFY(popups.at(1).contents().isEmpty());
        QCOMPARE(popups.at(2).text(), QStringLiteral("Glossario"));
        QCOMPARE(popups.at(2).contents(), QStringList({"pdf:assets/glossario.pdf"}));
        QCOMPARE(popups.at(2).id(), 2);

        // A popup that was not filled by the parser has the id -1, which cannot be confused with a
        // parsed one, since their ids are positions counted from 0.
        const InfoPopup fresh;
        QCOMPARE(fresh.id(), -1);
        QCOMPARE(fresh.format(), InfoPopup::NewPopup);
    }

    // Four popups go in and two come out: x has no link to give it a title, and the second has no
    // id. For b the link inside menuWindows wins over the one that stands earlier in the file, and
    // c takes its title from a link after the popups. The ids remain the positions in the XML, 2
    // and 3, and are not renumbered to 0 and 1.
    void extraContentsRules()
    {
        QVERIFY(book.write("volume.xml",
                           "<v><link popup='b'>Elsewhere</link><menuWindows><link popup='b'>Menu</link></menuWindows>"
                           "<infopopups><popup id='x'><pdf img='a.pdf'/></popup><popup><pdf img='b.pdf'/></popup>"
                           "<popup id='b'><image img='a.png'/><image/><f img='x.SWF'/></popup>"
                           "<popup id='c'><pdf img='c.pdf'/></popup></infopopups><link popup='c'>C</link></v>"));
        VolumeParser parser(SampleBook::isbn());
        const QList<InfoPopup> popups = parser.parseExtraContents();
        QCOMPARE(popups.size(), 2);
        QCOMPARE(popups.at(0).text(), QStringLiteral("Menu"));
        // Each entry is the tag name, a colon and the img attribute, so an element without img
        // still gives "image:".
        QCOMPARE(popups.at(0).contents(), QStringList({"image:a.png", "image:", "f:x.SWF"}));
        QCOMPARE(popups.at(0).id(), 2);
        QCOMPARE(popups.at(1).id(), 3);
    }

    // A thousand popups whose titles come from links after them, outside the menu: each
    // title is found in an index of the links made once, where a walk of the whole list
    // of links for each popup took more than a minute.
    void manyPopups()
    {
        constexpr int count = 1000;
        QByteArray xml = "<v><menuWindows><link popup='p0'>Primo</link></menuWindows><infopopups>";
        QByteArray links;
        for (int i = 0; i < count; ++i) {
            xml += "<popup id='p" + QByteArray::number(i) + "'><pdf img='f" + QByteArray::number(i) + ".pdf'/></popup>";
            // p0 gets a second title here, "Titolo 0". The first popup must still be called
            // "Primo", because the menu link takes precedence over the index of the other links.
            links += "<link popup='p" + QByteArray::number(i) + "'>Titolo " + QByteArray::number(i) + "</link>";
        }
        xml += "</infopopups>" + links + "</v>";
        QVERIFY(book.write("volume.xml", xml));
        VolumeParser parser(SampleBook::isbn());
        pgr::test::WorkClock timer;
        const QList<InfoPopup> popups = parser.parseExtraContents();
        QCOMPARE(popups.size(), count);
        QCOMPARE(popups.first().text(), QStringLiteral("Primo"));
        QCOMPARE(popups.last().text(), QStringLiteral("Titolo 999"));
        QCOMPARE(popups.last().id(), count - 1);
        QCOMPARE(parser.getSheetConfig(QStringLiteral("p999")).first().attribute("img"), QStringLiteral("f999.pdf"));
        // Milliseconds now; more than a minute when every popup walked every link.
        QVERIFY2(timer.elapsed() < pgr::test::hangBoundMs(15000), qPrintable(QString::number(timer.elapsed())));
    }

    // The help key aiuto is matched in any case, while other keys must match exactly, so
    // "Glossario" finds nothing.
    void sheetConfigs()
    {
        VolumeParser parser(SampleBook::isbn());
        for (const QString& key : {QStringLiteral("aiuto"), QStringLiteral("AIUTO")}) {
            const QList<QDomElement> help = parser.getSheetConfig(key);
            QCOMPARE(help.size(), 10);
            QCOMPARE(help.first().attribute("img"), QStringLiteral("help1.pdf"));
            // The sheets are in numeric order: sorted as text, help10.pdf would follow help1.pdf
            // and help9.pdf would be last.
            QCOMPARE(help.last().attribute("img"), QStringLiteral("help10.pdf"));
            QCOMPARE(help.last().attribute("help"), QStringLiteral("true"));
        }
        QCOMPARE(parser.getSheetConfig(QStringLiteral("glossario")).size(), 2);
        QVERIFY(parser.getSheetConfig(QStringLiteral("Glossario")).isEmpty());
        // Looked up by its key even though it is not listed (only SWF content).
        QCOMPARE(parser.getSheetConfig(QStringLiteral("animazioni")).size(), 1);

        // A volume without popups still finds its help sheets, and a popup by name.
        QVERIFY(
            book.write("volume.xml", "<v><infopopups><popup id='s'><sheet img='s1.pdf'/></popup></infopopups></v>"));
        VolumeParser second(SampleBook::isbn());
        // This volume.xml has no aiuto popup, so the ten help sheets cannot come from it.
        QCOMPARE(second.getSheetConfig(QStringLiteral("Aiuto")).size(), 10);
        QCOMPARE(second.getSheetConfig(QStringLiteral("s")).first().attribute("img"), QStringLiteral("s1.pdf"));
        QVERIFY(second.getSheetConfig(QStringLiteral("none")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestVolumeParser)
#include "tst_volumeparser.moc"
