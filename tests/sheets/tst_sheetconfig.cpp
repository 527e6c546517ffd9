// The sheet description's readers: the items of the fixture's sheets in document
// order, drag-and-drop numbering and targets, the hit test and picture lookups.
#include "content/contentreference.h"
#include "content/unitconfig.h"
#include "foundation/globals.h"
#include "library/library.h"
#include "sheets/sheetconfig.h"
#include "tests/support/sheetfixture.h"
#include "tests/support/testsupport.h"

#include <QDomDocument>
#include <QTest>
#include <QUuid>

#include <cmath>
#include <limits>
#include <memory>

using pgr::SheetConfig;
using pgr::SheetItem;
using pgr::test::SheetFixture;

namespace {

// QUuid::fromString() gives a null id for text it can't parse, and it accepts ids with or without
// braces. The second condition therefore insists on the bare form, as the braced spelling of a
// good id would pass the first one.
bool isNewPgrid(const QString& pgrid)
{
    return !QUuid::fromString(pgrid).isNull() && !pgrid.startsWith(QLatin1Char('{'));
}

// The number is written in hexadecimal, padded to twelve digits: pid('b', 1) is
// "b1000000-0000-4000-8000-000000000001", and a 10 would end in "00000000000a".
QString pid(char group, int n)
{
    return QLatin1Char(group) + QStringLiteral("1000000-0000-4000-8000-") +
           QStringLiteral("%1").arg(n, 12, 16, QLatin1Char('0'));
}

// A sheet element of its own document, for cases the fixture does not need to hold.
struct InlineSheet
{
    // The body goes in as raw markup, so it has to be well-formed XML with its own escapes. Both
    // texts are filled in by one arg() call, so a "%1" inside the pgrid or the body isn't replaced
    // a second time.
    explicit InlineSheet(const QString& body, const QString& pgrid = QStringLiteral("inline-sheet"))
    {
        doc.setContent(QStringLiteral("<sheet pgrid=\"%1\">%2</sheet>").arg(pgrid, body));
    }
    // The element is a handle on the nodes of doc, not a copy: what a reader writes to it lands in
    // this document.
    QDomElement element() const { return doc.documentElement(); }
    QDomDocument doc;
};

} // namespace

// SheetConfig reads the whole sheet in its constructor, and the tests then look at the items and
// targets it collected. Items of the main sheet are addressed by their place in document order, so
// an element added to the fixture sheet shifts the indices after it, here and in the table of
// mainSheetItems_data().
class TestSheetConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void mainSheetItems_data();
    void mainSheetItems();
    void mainSheetProperties();
    void freshPgridsAtEveryReading();
    void versionOneNumbersTargets();
    void readersOfOneFileKeepTheirWrites();
    void versionTwoAndLaterDraggables();
    void draggableItemsOnly();
    void hitTest_data();
    void hitTest();
    void multiTarget_data();
    void multiTarget();
    void targetOutOfRange();
    void picturesThroughTheLibrary();
    void picturesWithoutUnitPgrid_data();
    void picturesWithoutUnitPgrid();
    void unresolvablePicture();

private:
    // Builds the path expected for a file of the unit, for comparison with the resolved "img" and
    // "asset" properties.
    QString unitFile(const QString& relative) const { return m_fixture.unitFolder() + QLatin1Char('/') + relative; }

    // Held by pointer so that the user is made in initTestCase() and released in
    // cleanupTestCase(), not together with the test object.
    std::unique_ptr<pgr::test::TempUser> m_user;
    SheetFixture m_fixture;
};

// The temporary user must be open before the fixture is installed. If either check fails, Qt Test
// runs none of the test functions.
void TestSheetConfig::initTestCase()
{
    m_user = std::make_unique<pgr::test::TempUser>();
    QVERIFY(m_user->opened());
    QVERIFY(m_fixture.install());
}

void TestSheetConfig::cleanupTestCase()
{
    // Releases the user ahead of m_fixture. Left to the destructor, the order would be the
    // reverse, since members are destroyed last to first.
    m_user.reset();
}

// Runs before each test function and before each data row. ContentReference is one instance for
// the whole process, and picturesWithoutUnitPgrid() selects another book in it, so both settings
// are put back here.
void TestSheetConfig::init()
{
    pgr::ContentReference::getInstance().setUnitCloudName(QString());
    pgr::ContentReference::getInstance().setSelectedBook(SheetFixture::isbn());
}

void TestSheetConfig::mainSheetItems_data()
{
    // The index is the place in the full item list. The table leaves out some places, such as 10,
    // 19 and 25, which mainSheetProperties() looks at instead.
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pgrid"); // "new": a pgrid made at the reading
    QTest::addColumn<QPoint>("pos");
    // Without a size in the sheet the expected value depends on the kind: 50 x 25 for boxes,
    // triggers, hidden labels, drop-downs and inputs, 50 x 10 for tick boxes, and -1 x -1 for
    // draggables and the unsized picture. A picture with only a width of 60 gets a height of 0.
    QTest::addColumn<QSize>("size");
    // For a drop-down this is the number of the correct option counted from 1. With options 2 and
    // 4 both correct the later one wins and gives "4"; with none it is "-1". Tick boxes have
    // "TRUE" and "True" lowered to "true", while another word such as "no" stays as written.
    // Draggables carry their target number.
    QTest::addColumn<QString>("solution");
    // A trigger and its hidden label carry the scroll position in this field. The hidden picture
    // of the same group has 0 here and keeps the 120 in its properties.
    QTest::addColumn<int>("scrollToY");
    // Of these rows only the input of height 50 fills the field. Drop-downs and drag labels have
    // their font size among the properties, so their rows expect an empty text.
    QTest::addColumn<QString>("fontSize");

    // A picture with neither a pgrid nor an "external" address takes the pgrid of its sheet, which
    // is why several pictures can share one.
    const QString sheet = SheetFixture::mainSheet();
    const QString made = QStringLiteral("new");
    // Returns a pointer because a lambda with a deduced return type would drop the reference and
    // try to copy the QTestData, which can't be copied. The two input rows at heights 49 and 50
    // pin the border between kind 0 and kind 1; an input without height falls on the lower side
    // with its default of 25.
    auto row = [](const char* name) { return &QTest::newRow(name); };
    *row("box with size and pgrid") << 0 << 2 << pid('b', 1) << QPoint(40, 30) << QSize(120, 40) << QString() << 0
                                    << QString();
    *row("box without size or pgrid") << 1 << 2 << made << QPoint(40, 80) << QSize(50, 25) << QString() << 0
                                      << QString();
    *row("box, opensheet no number") << 2 << 2 << pid('b', 3) << QPoint(200, 80) << QSize(50, 25) << QString() << 0
                                     << QString();
    *row("png picture") << 3 << 5 << sheet << QPoint(300, 30) << QSize(100, 80) << QString() << 0 << QString();
    *row("pdf picture, y no number") << 4 << 5 << sheet << QPoint(0, 0) << QSize(-1, -1) << QString() << 0 << QString();
    *row("external picture, no height") << 5 << 5 << made << QPoint(420, 30) << QSize(60, 0) << QString() << 0
                                        << QString();
    *row("trigger") << 6 << 3 << made << QPoint(40, 140) << QSize(80, 30) << QString() << 120 << QString();
    *row("hidden label") << 7 << 4 << pid('c', 1) << QPoint(130, 140) << QSize(200, 30)
                         << QStringLiteral("La risposta nascosta") << 120 << QString();
    *row("hidden picture") << 8 << 5 << pid('c', 2) << QPoint(340, 140) << QSize(60, 60) << QString() << 0 << QString();
    *row("trigger without size") << 9 << 3 << made << QPoint(40, 200) << QSize(50, 25) << QString() << 0 << QString();
    *row("hidden label without trigger") << 11 << 4 << pid('c', 1) << QPoint(130, 260) << QSize(50, 25)
                                         << QStringLiteral("Senza pulsante") << 0 << QString();
    *row("hidden label, hidden without pgrid") << 12 << 4 << QString() << QPoint(130, 300) << QSize(50, 25)
                                               << QStringLiteral("Un testo fuori gruppo") << 0 << QString();
    *row("select, options 2 and 4 correct")
        << 13 << 7 << pid('d', 1) << QPoint(40, 340) << QSize(140, 28) << QStringLiteral("4") << 0 << QString();
    *row("select without correct option")
        << 14 << 7 << pid('d', 2) << QPoint(200, 340) << QSize(50, 25) << QStringLiteral("-1") << 0 << QString();
    *row("input height 49") << 15 << 0 << pid('e', 1) << QPoint(40, 380) << QSize(200, 49)
                            << QStringLiteral("casa|abitazione") << 300 << QString();
    *row("input height 50") << 16 << 1 << pid('e', 2) << QPoint(40, 440) << QSize(300, 50)
                            << QStringLiteral("due\\nparole") << 0 << QStringLiteral("14");
    *row("input without height") << 17 << 0 << pid('e', 3) << QPoint(260, 380) << QSize(50, 25) << QStringLiteral("|a|")
                                 << 0 << QString();
    *row("checkbox TRUE") << 18 << 6 << pid('f', 1) << QPoint(40, 520) << QSize(20, 20) << QStringLiteral("true") << 0
                          << QString();
    *row("checkbox without size") << 20 << 6 << pid('f', 3) << QPoint(120, 520) << QSize(50, 10) << QStringLiteral("no")
                                  << 0 << QString();
    *row("checkbox True") << 23 << 6 << pid('f', 6) << QPoint(120, 550) << QSize(20, 20) << QStringLiteral("true") << 0
                          << QString();
    *row("drag label") << 26 << 9 << QStringLiteral("a2000000-0000-4000-8000-000000000001") << QPoint(40, 620)
                       << QSize(-1, -1) << QStringLiteral("0") << 0 << QString();
    *row("drag label with picture") << 27 << 9 << QStringLiteral("a2000000-0000-4000-8000-000000000002")
                                    << QPoint(40, 650) << QSize(-1, -1) << QStringLiteral("1") << 0 << QString();
    *row("drag picture") << 28 << 10 << QStringLiteral("a2000000-0000-4000-8000-000000000002") << QPoint(100, 650)
                         << QSize(-1, -1) << QStringLiteral("2") << 0 << QString();
    *row("drag label, item without pgrid")
        << 29 << 9 << QString() << QPoint(40, 680) << QSize(-1, -1) << QStringLiteral("3") << 0 << QString();
}

// Reads the main sheet anew for every row and checks the plain fields of one item. Properties are
// left to mainSheetProperties().
void TestSheetConfig::mainSheetItems()
{
    QFETCH(int, index);
    QFETCH(int, kind);
    QFETCH(QString, pgrid);
    QFETCH(QPoint, pos);
    QFETCH(QSize, size);
    QFETCH(QString, solution);
    QFETCH(int, scrollToY);
    QFETCH(QString, fontSize);

    SheetConfig config(m_fixture.sheet(SheetFixture::mainSheet()), m_fixture.unit);
    const QList<SheetItem> items = config.getItems();
    // "audio", "video", "link" and the unknown tag give no item.
    QCOMPARE(items.size(), 30);
    // A failed size check has already returned from the function, so at() isn't reached with an
    // index beyond the list.
    const SheetItem item = items.at(index);
    QCOMPARE(item.kind, kind);
    // A pgrid made at the reading can't be known beforehand, so only its form is checked.
    if (pgrid == QLatin1String("new"))
        QVERIFY2(isNewPgrid(item.pgrid), qPrintable(item.pgrid));
    else
        QCOMPARE(item.pgrid, pgrid);
    QCOMPARE(item.pos, pos);
    QCOMPARE(item.size, size);
    // QString compares a null and an empty text as equal, so an empty expectation in the table
    // accepts either.
    QCOMPARE(item.solution, solution);
    QCOMPARE(item.scrollToY, scrollToY);
    QCOMPARE(item.fontSize, fontSize);
}

void TestSheetConfig::mainSheetProperties()
{
    SheetConfig config(m_fixture.sheet(SheetFixture::mainSheet()), m_fixture.unit);
    const QList<SheetItem> items = config.getItems();
    // Guards the fixed indices below: a changed sheet fails here with its count and doesn't run
    // past the end of the list.
    QCOMPARE(items.size(), 30);
    auto props = [&items](int i) { return items.at(i).properties; };

    // Boxes: their link attributes, colour defaults and "opensheet" only as a number.
    QCOMPARE(props(0).value("boxColor").toString(), QStringLiteral("ffcc00"));
    QCOMPARE(props(0).value("boxAlpha").toString(), QStringLiteral("0.5"));
    QCOMPARE(props(0).value("openpage").toString(), QStringLiteral("2,1"));
    // value() gives an empty text for a missing key too, so contains() is needed to show that the
    // attribute was present but empty.
    QVERIFY(props(0).contains("browser") && props(0).value("browser").toString().isEmpty());
    QVERIFY(!props(0).contains("opensheet"));
    QCOMPARE(props(1).value("boxColor").toString(), QStringLiteral("ffffff"));
    QCOMPARE(props(1).value("boxAlpha").toString(), QStringLiteral("0"));
    // The stored type is checked as well, because toInt() would also turn the text "3" into 3.
    QCOMPARE(props(1).value("opensheet").typeId(), QMetaType::Int);
    QCOMPARE(props(1).value("opensheet").toInt(), 3);
    QCOMPARE(props(2).value("external").toString(), QStringLiteral("scheda.pdf"));
    // An "opensheet" that is no number leaves the key out altogether; it isn't stored as 0.
    QVERIFY(!props(2).contains("opensheet"));

    // Pictures: the file, its type, and whether a click is signalled.
    QCOMPARE(props(3).value("img").toString(), unitFile("img/foto.png"));
    QCOMPARE(props(3).value("type").toString(), QStringLiteral("png"));
    // These flags are the texts "true" and "false", not booleans, so code that reads them has to
    // compare text.
    QCOMPARE(props(3).value("hasSignal").toString(), QStringLiteral("true"));
    QCOMPARE(props(3).value("interactive").toString(), QStringLiteral("false"));
    QCOMPARE(props(3).value("width").toInt(), 100);
    QCOMPARE(props(3).value("height").toInt(), 80);
    // The item's own pgrid field holds the sheet's pgrid here, and the property is left out. For
    // the external picture below, the property is present and equals the field.
    QVERIFY(!props(3).contains("pgrid"));
    // A PDF is shown through the file with ".pixmap" added to its name, while "type" still says
    // "pdf".
    QCOMPARE(props(4).value("img").toString(), unitFile("img/schema.pdf.pixmap"));
    QCOMPARE(props(4).value("type").toString(), QStringLiteral("pdf"));
    QCOMPARE(props(4).value("hasSignal").toString(), QStringLiteral("true"));
    QCOMPARE(props(5).value("external").toString(), QStringLiteral("http://www.example.org/mappa"));
    QCOMPARE(props(5).value("pgrid").toString(), items.at(5).pgrid);
    QVERIFY(items.at(5).pgrid != SheetFixture::mainSheet());

    // Hidden groups: the trigger's pgrid and scroll target on the label and picture.
    QCOMPARE(props(7).value("trigger").toString(), items.at(6).pgrid);
    QCOMPARE(props(8).value("trigger").toString(), items.at(6).pgrid);
    QCOMPARE(props(8).value("interactive").toString(), QStringLiteral("true"));
    QCOMPARE(props(8).value("scrollToY").toInt(), 120);
    QCOMPARE(items.at(8).scrollToY, 0);
    QCOMPARE(props(8).value("img").toString(), unitFile("img/nascosta.png"));
    // Item 10 belongs to the next hidden group, so it has to name that group's trigger, item 9,
    // and not the earlier item 6.
    QCOMPARE(props(10).value("trigger").toString(), items.at(9).pgrid);
    QVERIFY(props(11).value("trigger").toString().isEmpty());
    QVERIFY(props(6).isEmpty());

    // Drop-downs.
    QCOMPARE(
        props(13).value("options").toStringList(),
        QStringList({QStringLiteral("uno"), QStringLiteral("due"), QStringLiteral("tre"), QStringLiteral("quattro")}));
    QCOMPARE(props(13).value("fontSize").toInt(), 12);
    // Drop-downs are numbered from 0 in the order they are read: item 13 is 0 and item 14 is 1.
    QCOMPARE(props(13).value("order").toInt(), 0);
    QCOMPARE(props(14).value("fontSize").toInt(), 14);
    QCOMPARE(props(14).value("order").toInt(), 1);

    // Inputs: the case rule as a boolean, from the input or its "inputable".
    QCOMPARE(props(15).value("caseSensitive").typeId(), QMetaType::Bool);
    QCOMPARE(props(15).value("caseSensitive").toBool(), false);
    QCOMPARE(props(16).value("caseSensitive").toBool(), true);

    // Tick boxes: group and label; no "group" gives a null text.
    QCOMPARE(props(18).value("group").toString(), QStringLiteral("g1"));
    QCOMPARE(props(19).value("label").toString(), QStringLiteral("B"));
    QCOMPARE(items.at(19).solution, QStringLiteral("false"));
    QVERIFY(props(20).contains("group"));
    // isNull() is stricter than isEmpty(): a group given as an empty text would fail here.
    QVERIFY(props(20).value("group").toString().isNull());
    QVERIFY(items.at(25).solution.isEmpty());

    // Draggables: the label's font, the picture's asset.
    QCOMPARE(props(26).value("text").toString(), QStringLiteral("acqua"));
    QCOMPARE(props(26).value("fontWeight").toString(), QStringLiteral("bold"));
    QCOMPARE(props(26).value("fontSize").toString(), QStringLiteral("14"));
    QCOMPARE(props(26).value("fontColor").toString(), QStringLiteral("blue"));
    QCOMPARE(props(27).value("fontWeight").toString(), QStringLiteral("normal"));
    QCOMPARE(props(27).value("fontSize").toString(), QStringLiteral("10"));
    QCOMPARE(props(27).value("fontColor").toString(), QStringLiteral("black"));
    QCOMPARE(props(28).value("asset").toString(), unitFile("img/carta.png"));
    // A drag picture that isn't a PDF has no "type" key. The PDF one in
    // versionTwoAndLaterDraggables() does have it.
    QVERIFY(!props(28).contains("type"));
}

// Reads one element twice and compares the two lists place by place, to tell pgrids made per
// reading from those that last.
void TestSheetConfig::freshPgridsAtEveryReading()
{
    const QDomElement sheet = m_fixture.sheet(SheetFixture::mainSheet());
    QList<SheetItem> first;
    QList<SheetItem> second;
    {
        SheetConfig config(sheet, m_fixture.unit);
        first = config.getItems();
    }
    {
        SheetConfig config(sheet, m_fixture.unit);
        second = config.getItems();
    }
    // Boxes without pgrid, triggers and the external picture without pgrid are new
    // at every reading...
    for (int i : {1, 5, 6, 9})
        QVERIFY2(first.at(i).pgrid != second.at(i).pgrid, qPrintable(QString::number(i)));
    // ...while the hidden picture of a group without pgrid keeps one stable pgrid.
    QVERIFY(isNewPgrid(first.at(10).pgrid));
    // Whatever refers to this picture between readings depends on this equality.
    // readersOfOneFileKeepTheirWrites() finds the same pgrid from two separately parsed documents,
    // so it doesn't rest on something left in one document's nodes.
    QCOMPARE(second.at(10).pgrid, first.at(10).pgrid);
    QVERIFY(first.at(10).pgrid != first.at(8).pgrid);
}

// For a version 1 "draggable" the constructor writes a pgrid and a running target number into the
// sheet's own nodes. The test reads those attributes back from the DOM, not from the items.
void TestSheetConfig::versionOneNumbersTargets()
{
    const QDomElement sheet = m_fixture.sheet(SheetFixture::mainSheet());
    const QDomElement draggable = sheet.firstChildElement(QStringLiteral("draggable"));
    auto sourcesOf = [&draggable]() {
        QList<QPair<QString, QString>> sources;
        const QDomNodeList items = draggable.elementsByTagName(QStringLiteral("item"));
        for (int i = 0; i < items.size(); ++i) {
            for (const char* tag : {"label", "img"}) {
                const QDomElement source = items.at(i).firstChildElement(QLatin1String(tag));
                if (!source.isNull())
                    sources.append({source.attribute(QStringLiteral("pgrid"), QStringLiteral("<none>")),
                                    source.attribute(QStringLiteral("target"), QStringLiteral("<none>"))});
            }
        }
        return sources;
    };
    // Numbers count sources, not items: the second item holds a label and a picture, which get 1
    // and 2 but share the item's pgrid. The last item has no pgrid, and its label is expected to
    // carry an empty attribute, not a missing one.
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("a2000000-0000-4000-8000-000000000001"), QStringLiteral("0")},
        {QStringLiteral("a2000000-0000-4000-8000-000000000002"), QStringLiteral("1")},
        {QStringLiteral("a2000000-0000-4000-8000-000000000002"), QStringLiteral("2")},
        {QString(), QStringLiteral("3")},
    };
    // The second round starts from nodes that are already numbered. It has to arrive at 0 to 3
    // again and not count on from 4.
    for (int reading = 0; reading < 2; ++reading) {
        SheetConfig config(sheet, m_fixture.unit);
        // Checked before any getter is called, so the writes must come from the constructor.
        QCOMPARE(sourcesOf(), expected);
        // There are three targets for four sources, so a source's number can exceed the last
        // target index. Targets without a size get 50 x 10.
        QCOMPARE(config.getTargets(),
                 QList<QRect>({QRect(300, 620, 80, 20), QRect(300, 650, 50, 10), QRect(300, 680, 50, 10)}));
        // QRect::right() is x + width - 1, here 300 + 80 - 1 = 379, so the third number is used as
        // a width and not as a right edge.
        QCOMPARE(config.getTargets().first().right(), 379);
    }
}

// Two UnitConfig objects on the same unit must each have a document of their own: numbers written
// while reading through one must not show in the other, yet both must describe the same items.
void TestSheetConfig::readersOfOneFileKeepTheirWrites()
{
    // The sources a description numbered, in one reader's sheet.
    const auto numbered = [](const QDomElement& sheet) {
        // Only labels are counted, so the expected 3 leaves out the picture that is the fourth
        // source.
        int count = 0;
        const QDomNodeList labels =
            sheet.firstChildElement(QStringLiteral("draggable")).elementsByTagName(QStringLiteral("label"));
        for (int i = 0; i < labels.size(); ++i)
            count += labels.at(i).toElement().hasAttribute(QStringLiteral("target")) ? 1 : 0;
        return count;
    };
    pgr::UnitConfig first(m_fixture.unit);
    pgr::UnitConfig second(m_fixture.unit);
    const QDomElement mine = first.getSheetConfig(SheetFixture::mainSheet());
    const QDomElement theirs = second.getSheetConfig(SheetFixture::mainSheet());
    QList<SheetItem> firstItems;
    {
        SheetConfig config(mine, m_fixture.unit, &first);
        firstItems = config.getItems();
    }
    // The SheetConfig is already gone. The numbers remain because they live in the document of the
    // first UnitConfig.
    QCOMPARE(numbered(mine), 3);
    QCOMPARE(numbered(theirs), 0);
    SheetConfig config(theirs, m_fixture.unit, &second);
    // Construction alone has numbered the second sheet; its items are fetched only afterwards.
    QCOMPARE(numbered(theirs), 3);

    // Both read the same sheet: the same items, apart from the pgrids made afresh at
    // every reading.
    const QList<SheetItem> secondItems = config.getItems();
    QCOMPARE(secondItems.size(), firstItems.size());
    // An item's properties, with the pgrid of the trigger it names given as that
    // trigger's place.
    const auto comparable = [](const QList<SheetItem>& items, int i) {
        // Works on a copy, so the items under comparison keep their own properties.
        QVariantMap properties = items.at(i).properties;
        properties.remove(QStringLiteral("pgrid"));
        const QString trigger = properties.value(QStringLiteral("trigger")).toString();
        // A trigger's pgrid differs between readings, but its place doesn't: item 7 names item 6
        // in both lists. An empty trigger is skipped because some items, such as 12, have an empty
        // pgrid and would match it.
        for (int j = 0; j < items.size() && !trigger.isEmpty(); ++j) {
            if (items.at(j).pgrid == trigger)
                properties.insert(QStringLiteral("trigger"), j);
        }
        return properties;
    };
    for (int i = 0; i < firstItems.size(); ++i) {
        const SheetItem& a = firstItems.at(i);
        const SheetItem& b = secondItems.at(i);
        QCOMPARE(b.kind, a.kind);
        QCOMPARE(b.pos, a.pos);
        QCOMPARE(b.size, a.size);
        QCOMPARE(b.solution, a.solution);
        QCOMPARE(b.scrollToY, a.scrollToY);
        QCOMPARE(b.fontSize, a.fontSize);
        QCOMPARE(comparable(secondItems, i), comparable(firstItems, i));
        // These four get a new pgrid at each reading, as freshPgridsAtEveryReading() shows. The
        // rest must agree across the two documents.
        if (!QList<int>({1, 5, 6, 9}).contains(i))
            QCOMPARE(b.pgrid, a.pgrid);
    }

    // The first reader's sources stay numbered in its whole document; a reader made
    // afterwards reads the file as it is.
    const QDomElement again = first.getGenerigTagConfig(QStringLiteral("sheet"), SheetFixture::mainSheet());
    // Comparing two QDomElement objects asks whether they refer to the same node, not whether
    // their contents are alike. Both calls therefore lead into one document.
    QVERIFY(again == mine);
    QCOMPARE(numbered(again), 3);
    QCOMPARE(numbered(pgr::UnitConfig(m_fixture.unit).getSheetConfig(SheetFixture::mainSheet())), 0);
}

void TestSheetConfig::versionTwoAndLaterDraggables()
{
    // This sheet has two "draggable" elements, one of version 2 and one of version 3. Their items
    // are listed together, while targets are not gathered from both.
    SheetConfig config(m_fixture.sheet(SheetFixture::dragSheet()), m_fixture.unit);
    const QList<SheetItem> items = config.getItems();
    QCOMPARE(items.size(), 5);
    // Version 2: the direct sources with their own pgrid and targets.
    QCOMPARE(items.at(0).kind, 9);
    QCOMPARE(items.at(0).pgrid, QStringLiteral("a5000000-0000-4000-8000-000000000001"));
    QCOMPARE(items.at(0).solution, QStringLiteral("2"));
    QCOMPARE(items.at(1).solution, QStringLiteral("-1"));
    QCOMPARE(items.at(2).kind, 11);
    QCOMPARE(items.at(2).properties.value("asset").toString(), unitFile("swf/animazione.swf"));
    QCOMPARE(items.at(2).solution, QStringLiteral("1"));
    QCOMPARE(items.at(3).kind, 10);
    QCOMPARE(items.at(3).properties.value("type").toString(), QStringLiteral("pdf"));
    QCOMPARE(items.at(3).properties.value("asset").toString(), unitFile("img/tessera.pdf.pixmap"));
    QCOMPARE(items.at(3).solution, QStringLiteral("-1"));
    // Version 3: sources inside items take the item's pgrid but no target number.
    QCOMPARE(items.at(4).pgrid, QStringLiteral("a6000000-0000-4000-8000-000000000001"));
    // The label has no target attribute, as checked below, and -1 stands for that. A version 1
    // source would have been given a number.
    QCOMPARE(items.at(4).solution, QStringLiteral("-1"));
    const QDomElement third = m_fixture.sheet(SheetFixture::dragSheet())
                                  .elementsByTagName(QStringLiteral("draggable"))
                                  .at(1)
                                  .toElement()
                                  .elementsByTagName(QStringLiteral("label"))
                                  .at(0)
                                  .toElement();
    QVERIFY(!third.hasAttribute(QStringLiteral("target")));
    // The second "draggable" element's targets stand.
    QCOMPARE(config.getTargets(), QList<QRect>({QRect(300, 300, 60, 20), QRect(300, 400, 40, 40)}));
    QVERIFY(!config.isMultiTarget(0));
    QVERIFY(config.isMultiTarget(1));
    // There are two targets, so 2 is past the end; the answer is false and not an error.
    QVERIFY(!config.isMultiTarget(2));
}

void TestSheetConfig::draggableItemsOnly()
{
    SheetConfig config(m_fixture.sheet(SheetFixture::mainSheet()), m_fixture.unit);
    const QList<SheetItem> draggables = config.getDraggableItems();
    QCOMPARE(draggables.size(), 4);
    QList<int> kinds;
    for (const SheetItem& item : draggables)
        kinds.append(item.kind);
    // The second item gives two entries, its label (9) and then its picture (10), so three "item"
    // elements make four draggables. These are the same sources as items 26 to 29 of the full
    // list.
    QCOMPARE(kinds, QList<int>({9, 9, 10, 9}));
    QCOMPARE(draggables.at(0).properties.value("text").toString(), QStringLiteral("acqua"));
}

void TestSheetConfig::hitTest_data()
{
    QTest::addColumn<QRect>("target");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("hit");
    // The expected hits fit a probe of 10 x 10 whose corner is the point with its fractions cut
    // off. From (25.7, 40.2) it covers x 25 to 34 and y 40 to 49, so an edge at 34 is touched and
    // one at 35 is missed. Rounding to 26 would reach 35.
    QTest::newRow("left edge 34") << QRect(34, 40, 20, 20) << QPointF(25.7, 40.2) << true;
    QTest::newRow("left edge 35") << QRect(35, 40, 20, 20) << QPointF(25.7, 40.2) << false;
    QTest::newRow("top edge 49") << QRect(20, 49, 20, 20) << QPointF(25.7, 40.2) << true;
    QTest::newRow("top edge 50") << QRect(20, 50, 20, 20) << QPointF(25.7, 40.2) << false;
    // This target covers x -20 to -10 and lies wholly to the left of the probe.
    QTest::newRow("x -0.5 probes from 0") << QRect(-20, 0, 11, 10) << QPointF(-0.5, 0) << false;
    // Cutting off the fraction moves -0.5 to 0, so the probe covers 0 to 9 and touches this
    // target. Rounding down to -1 would end it at 8 and miss.
    QTest::newRow("x -0.5 reaches 9") << QRect(9, 0, 5, 5) << QPointF(-0.5, 0) << true;
    QTest::newRow("inside") << QRect(0, 0, 100, 100) << QPointF(50, 50) << true;
    // Stored answers may hold any number: a point beyond whole coordinates is off every
    // sheet, even one with a target at the very edge of them.
    constexpr int lowest = std::numeric_limits<int>::min();
    // The lowest int is still a whole coordinate and must hit. This keeps a range check from being
    // too strict by one.
    QTest::newRow("lowest whole x") << QRect(lowest, 0, 20, 20) << QPointF(lowest, 5) << true;
    // Converting a double outside the range of int is undefined in C++, and a common outcome is
    // the lowest int. The target is placed just there, so an unchecked conversion would show up as
    // a false hit.
    QTest::newRow("x 1e300") << QRect(lowest, 0, 20, 20) << QPointF(1e300, 5) << false;
    QTest::newRow("x 1e163") << QRect(lowest, 0, 20, 20) << QPointF(1e163, 5) << false;
    QTest::newRow("x -1e300") << QRect(lowest, 0, 20, 20) << QPointF(-1e300, 5) << false;
    QTest::newRow("y 1e300") << QRect(0, lowest, 20, 20) << QPointF(5, 1e300) << false;
    // 2147483648 is one more than the highest int, so this is the first whole number that has to
    // be refused.
    QTest::newRow("y just past the whole numbers") << QRect(0, lowest, 20, 20) << QPointF(5, 2147483648.0) << false;
    // Comparisons such as < and > are false for a NaN, so a test of the form "below the lowest or
    // above the highest" would let it through.
    QTest::newRow("not a number") << QRect(0, 0, 20, 20) << QPointF(std::nan(""), 5) << false;
}

// The row's target is written out as attributes and read back, so the lowest int also has to
// survive the way through text.
void TestSheetConfig::hitTest()
{
    QFETCH(QRect, target);
    QFETCH(QPointF, point);
    QFETCH(bool, hit);
    // A first target far away: the hit's index is the second one.
    InlineSheet sheet(QStringLiteral("<draggable><target x=\"900\" y=\"900\"/>"
                                     "<target x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"/></draggable>")
                          .arg(target.x())
                          .arg(target.y())
                          .arg(target.width())
                          .arg(target.height()));
    SheetConfig config(sheet.element(), m_fixture.unit);
    // With a point, getTargetAt() gives the index of the target that was hit, or -1 for none. The
    // version called with an index gives the rectangle.
    QCOMPARE(config.getTargetAt(point), hit ? 1 : -1);
}

// Only the exact text "true" counts: other cases, "1" and a leading blank all give false. This is
// stricter than the tick boxes, where "TRUE" is accepted.
void TestSheetConfig::multiTarget_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<bool>("multi");
    QTest::newRow("true") << QStringLiteral("multiple=\"true\"") << true;
    QTest::newRow("TRUE") << QStringLiteral("multiple=\"TRUE\"") << false;
    QTest::newRow("True") << QStringLiteral("multiple=\"True\"") << false;
    QTest::newRow("1") << QStringLiteral("multiple=\"1\"") << false;
    QTest::newRow("padded") << QStringLiteral("multiple=\" true\"") << false;
    QTest::newRow("absent") << QString() << false;
}

void TestSheetConfig::multiTarget()
{
    QFETCH(QString, attribute);
    QFETCH(bool, multi);
    InlineSheet sheet(QStringLiteral("<draggable><target x=\"1\" %1/></draggable>").arg(attribute));
    SheetConfig config(sheet.element(), m_fixture.unit);
    QCOMPARE(config.isMultiTarget(0), multi);
    // The sheet has a single target, so 1 and -1 lie on either side of the valid range and must be
    // false even when target 0 allows several.
    QVERIFY(!config.isMultiTarget(1));
    QVERIFY(!config.isMultiTarget(-1));
}

void TestSheetConfig::targetOutOfRange()
{
    InlineSheet sheet(QStringLiteral("<draggable><target x=\"5\" y=\"6\" width=\"7\" height=\"8\"/></draggable>"));
    SheetConfig config(sheet.element(), m_fixture.unit);
    QCOMPARE(config.getTargetAt(0), QRect(5, 6, 7, 8));
    // The expected warning has to be announced before the call that prints it, and the test fails
    // if it doesn't come. The "$" ties the number to the end of the message, and the blank before
    // it keeps this pattern from matching the -1 case.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("has no drop target 1$")));
    // An index out of range gives a null rectangle, one with width and height 0, along with the
    // warning.
    QVERIFY(config.getTargetAt(1).isNull());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("has no drop target -1$")));
    QVERIFY(config.getTargetAt(-1).isNull());
}

void TestSheetConfig::picturesThroughTheLibrary()
{
    // With the book in the library, pictures resolve through its chapter, to the
    // same files.
    auto library = std::make_unique<Library>();
    library->generateBooks();
    // The global is a plain pointer and owns nothing; the library still belongs to the local
    // unique_ptr.
    Globals::library = library.get();
    // Makes sure the library knows the unit's chapter, as otherwise the results below would say
    // nothing about that way of resolving pictures.
    QVERIFY(library->findChapter(m_fixture.unit));
    QList<SheetItem> items;
    try {
        SheetConfig config(m_fixture.sheet(SheetFixture::mainSheet()), m_fixture.unit);
        items = config.getItems();
    } catch (const QString& error) {
        QFAIL(qPrintable(error));
    }
    // Cleared before the comparisons because a failed one returns at once and destroys the
    // library, which would leave the global pointing to freed memory.
    Globals::library = nullptr;
    QCOMPARE(items.at(3).properties.value("img").toString(), unitFile("img/foto.png"));
    QCOMPARE(items.at(4).properties.value("img").toString(), unitFile("img/schema.pdf.pixmap"));
}

void TestSheetConfig::picturesWithoutUnitPgrid_data()
{
    QTest::addColumn<QString>("selectedBook");
    QTest::addColumn<QString>("img");
    QTest::addColumn<QString>("path"); // below the unit folder; empty: the picture is refused
    // Refused rows leave this empty, since the test returns before it looks at the signal.
    QTest::addColumn<QString>("hasSignal");

    // Picture paths in a sheet start with the unit's pgrid, which stands for the unit folder:
    // "<pgrid>/img/foto.png" becomes "img/foto.png" below that folder.
    const QString unit = SheetFixture::unitPgrid();
    QTest::newRow("png") << SheetFixture::isbn()
                         << QStringLiteral("<img x=\"3\" y=\"4\">%1/img/foto.png</img>").arg(unit)
                         << QStringLiteral("img/foto.png") << QStringLiteral("false");
    QTest::newRow("pdf, external")
        << SheetFixture::isbn()
        << QStringLiteral("<img external=\"http://www.example.org\">%1/img/schema.pdf</img>").arg(unit)
        << QStringLiteral("img/schema.pdf.pixmap") << QStringLiteral("true");
    QTest::newRow("climbs out") << SheetFixture::isbn() << QStringLiteral("<img>../x</img>") << QString() << QString();
    // Starts with a valid unit pgrid and then steps back twice, so looking only at the start of
    // the path isn't enough to refuse it.
    QTest::newRow("climbs out below") << SheetFixture::isbn() << QStringLiteral("<img>%1/../../x.png</img>").arg(unit)
                                      << QString() << QString();
    QTest::newRow("absolute") << SheetFixture::isbn() << QStringLiteral("<img>/etc/hosts</img>") << QString()
                              << QString();
    // The same picture as in the first row, but the selected book has no volume to search, so it
    // is refused although the file exists.
    QTest::newRow("no volume of the book")
        << QStringLiteral("9780000000000") << QStringLiteral("<img>%1/img/foto.png</img>").arg(unit) << QString()
        << QString();
    QTest::newRow("empty") << SheetFixture::isbn() << QStringLiteral("<img/>") << QString() << QString();
    QTest::newRow("empty, placed") << SheetFixture::isbn() << QStringLiteral("<img x=\"3\" y=\"4\"></img>") << QString()
                                   << QString();
    // A refused picture inside a hidden group must leave no item behind either, so the box is
    // again the only one.
    QTest::newRow("hidden, absolute") << SheetFixture::isbn()
                                      << QStringLiteral(
                                             "<hidden pgrid=\"h\"><item><img>/etc/hosts</img></item></hidden>")
                                      << QString() << QString();
}

void TestSheetConfig::picturesWithoutUnitPgrid()
{
    QFETCH(QString, selectedBook);
    QFETCH(QString, img);
    QFETCH(QString, path);
    QFETCH(QString, hasSignal);

    // Replaces the book chosen by init(), which sets it again before the next row.
    pgr::ContentReference::getInstance().setSelectedBook(selectedBook);
    pgr::Unit unknown; // no pgrid, and no cloud name: the book folder is searched
    unknown.setVolumeIsbn(SheetFixture::isbn());
    // A box after the picture: a refused picture leaves the sheet without it, and the
    // rest of the sheet is read.
    InlineSheet sheet(img + QStringLiteral("<box pgrid=\"after\"/>"));
    try {
        SheetConfig config(sheet.element(), unknown);
        const QList<SheetItem> items = config.getItems();
        // One item means that only the box is left; two means the picture and then the box.
        QCOMPARE(items.size(), path.isEmpty() ? 1 : 2);
        QCOMPARE(items.last().pgrid, QStringLiteral("after"));
        if (path.isEmpty())
            return;
        const SheetItem item = items.first();
        QCOMPARE(item.properties.value("img").toString(), unitFile(path));
        QCOMPARE(item.properties.value("hasSignal").toString(), hasSignal);
        // Without a pgrid of its own the picture takes the sheet's, "inline-sheet" by default in
        // InlineSheet, and only in the field. A width is likewise stored only when the element has
        // one.
        QVERIFY(!item.properties.contains("pgrid"));
        QVERIFY(!item.properties.contains("width"));
        QCOMPARE(item.pgrid, QStringLiteral("inline-sheet"));
    } catch (const QString& error) {
        // The reader reports failure by throwing a QString. It is caught here so that the text
        // appears in the test's result.
        QFAIL(qPrintable(QStringLiteral("the sheet was not read: ") + error));
    }
}

// For a unit that has a pgrid, a picture that can't be resolved stops the reading with an
// exception. The unit without one in picturesWithoutUnitPgrid() only loses the picture.
void TestSheetConfig::unresolvablePicture()
{
    const QString input = QStringLiteral("ab000000-0000-4000-8000-000000000001");
    // No row may exist beforehand, otherwise the count at the end wouldn't show that this reading
    // stored it.
    QVERIFY(pgr::SheetAnswer().findByPgrId(input).isEmpty());
    QString error;
    try {
        SheetConfig config(m_fixture.sheet(SheetFixture::outsidePictureSheet()), m_fixture.unit);
    } catch (const QString& e) {
        error = e;
    }
    // If nothing was thrown, the text is still empty and the comparison fails, so no separate
    // check is needed.
    QCOMPARE(error, QStringLiteral("image not found"));
    // The input read before the picture keeps its stored row.
    QCOMPARE(pgr::SheetAnswer().findByPgrId(input).size(), 1);
}

// Supplies main() with an application object. The .moc file has to be included after it because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestSheetConfig)
#include "tst_sheetconfig.moc"
