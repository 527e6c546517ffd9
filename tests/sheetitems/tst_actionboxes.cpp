// Action boxes and triggers of a sheet: what a press opens, in which order, with which
// map; the popup and page references read on a volume of four units; the colours.
#include "content/contentreference.h"
#include "foundation/developermode.h"
#include "sheetitems/sheetrect.h"
#include "tests/support/sheetfixture.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QSignalSpy>
#include <QTest>

using namespace pgr;
using pgr::test::SheetFixture;

namespace {

// The four units of the volume description, the fixture's own third.
QString unitPgrid(int n)
{
    // Takes a position from 0 to 3. The digit completes the last group to twelve characters, so n
    // has to stay a single digit: 3 gives an ending of 4f3b03.
    return n == 2 ? SheetFixture::unitPgrid() : QStringLiteral("5b7e2c10-3f4a-4d8e-9b21-7c6d5e4f3b0%1").arg(n);
}

// The pgrid is the same for every box, so the expected maps can name it without a real sheet
// behind them. Kind is Box; a test that needs a trigger changes the kind on the returned item.
SheetItem boxWith(const QVariantMap& values)
{
    SheetItem item;
    item.kind = SheetItem::Box;
    item.pgrid = QStringLiteral("b9000000-0000-4000-8000-000000000001");
    item.pos = QPoint(40, 30);
    item.size = QSize(120, 40);
    item.properties = values;
    return item;
}

// What one press sent.
struct Press
{
    QList<QVariantMap> items;
    QList<int> sheetPages;
    // The maps are the second argument of the page signal; the first one isn't kept.
    QList<QVariantMap> pages;
    int clicks = 0;
};

// Delivers one press to the box inside a scene that lives only for this call, and turns what the
// spies recorded into plain lists. Only signals emitted while the event is being handled are seen,
// because no event loop runs here.
Press press(SheetRect& box, Qt::MouseButton button = Qt::LeftButton)
{
    QGraphicsScene scene;
    scene.addItem(&box);
    QSignalSpy items(&box, &SheetBox::openSheetItemRequested);
    QSignalSpy sheets(&box, &SheetBox::openSheetPageRequested);
    QSignalSpy pages(&box, &SheetBox::openPageItemRequested);
    QSignalSpy clicks(&box, &SheetBox::clicked);
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
    event.setButton(button);
    event.setButtons(button);
    // sendEvent hands the event straight to the box without hit testing, so this point doesn't
    // decide who receives the press.
    event.setScenePos(QPointF(10, 10));
    scene.sendEvent(&box, &event);
    // A scene deletes the items it still holds when it is destroyed. Taking the box out hands
    // ownership back to the caller, whose box is often on the stack and would otherwise be
    // destroyed twice.
    scene.removeItem(&box);
    Press sent;
    for (const QList<QVariant>& args : items)
        sent.items.append(args.at(0).toMap());
    for (const QList<QVariant>& args : sheets)
        sent.sheetPages.append(args.at(0).toInt());
    for (const QList<QVariant>& args : pages)
        sent.pages.append(args.at(1).toMap());
    sent.clicks = int(clicks.count());
    return sent;
}

} // namespace

class TestActionBoxes : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempUser> user;
    SheetFixture fixture;
    // Record ids by position in volume.xml: unitIds.at(n) belongs to unitPgrid(n). The tests use
    // it to turn the unit number of a reference into the id the page signal carries.
    QList<int> unitIds;

private Q_SLOTS:
    // Prepares what all tests share: a temporary user, the fixture, a volume of four units with
    // their records, and the current book and unit.
    void initTestCase()
    {
        user = std::make_unique<test::TempUser>();
        QVERIFY(user->opened());
        QVERIFY(fixture.install());
        // Four unit elements; the records of the first, second and fourth besides the
        // fixture's.
        QString units;
        for (int n = 0; n < 4; ++n) {
            units += QStringLiteral("<unit pgrid=\"%1\" href=\"u%2.zip\"/>").arg(unitPgrid(n)).arg(n);
            // The fixture's install already made this record, so only its id is taken, at its
            // place in the order.
            if (n == 2) {
                unitIds.append(fixture.unit.getId());
                continue;
            }
            Unit unit;
            unit.setPgrid(unitPgrid(n));
            unit.setDirName(unitPgrid(n));
            unit.setName(QStringLiteral("u%1").arg(n));
            unit.setArchiveFileName(QStringLiteral("u%1.zip").arg(n));
            // The orders stored are 10, 11 and 13, which differ from the positions 0, 1 and 3 that
            // references use.
            unit.setUnitOrder(n + 10);
            QVERIFY(fixture.volume.addUnit(unit));
            // The id comes from a fresh lookup by pgrid and ISBN, not from the local object.
            unitIds.append(Unit().findByPgrIdAndVolumeISBN(unitPgrid(n), SheetFixture::isbn()).getId());
        }
        // Without valid and distinct ids the page cases could not tell one unit from another.
        QVERIFY(unitIds.at(3) > 0 && unitIds.at(3) != unitIds.at(2));
        QFile volume(fixture.bookFolder() + QStringLiteral("/volume.xml"));
        // WriteOnly truncates, so this description replaces any earlier volume.xml in the book
        // folder.
        QVERIFY(volume.open(QIODevice::WriteOnly));
        volume.write(QStringLiteral("<volume version=\"3.0\"><units>%1</units></volume>").arg(units).toUtf8());
        volume.close();
        ContentReference::getInstance().setSelectedBook(SheetFixture::isbn());
        // Makes position 2 the current unit, which is the one expected for references that name no
        // unit, such as "12,4.2".
        ContentReference::getInstance().setUnitPgrid(SheetFixture::unitPgrid());
    }
    // The content reference is a singleton, so the selection is cleared before the temporary user
    // goes.
    void cleanupTestCase()
    {
        ContentReference::getInstance().setSelectedBook(QString());
        ContentReference::getInstance().setUnitPgrid(QString());
        user.reset();
    }
    // Runs after every data row, even one that failed halfway, so developer mode can't leak into
    // the next row's colours.
    void cleanup() { DeveloperMode::getInstance()->setModeEnabled(false); }

    void firstActionWins_data();
    void firstActionWins();
    void anyButton_data();
    void anyButton();
    void popupReferences_data();
    void popupReferences();
    void popupOnAnUnlistedUnit();
    void pageReferences_data();
    void pageReferences();
    void referencesWithoutComma();
    void colours_data();
    void colours();
    void triggerIsInvisibleButClickable();
};

// Starts with all six actions on one box and removes the winner after each row, so every row shows
// which action is next in line. The column "sent" names the signal expected, and "map" its
// content.
void TestActionBoxes::firstActionWins_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QVariantMap>("map");

    const QString pgrid = boxWith({}).pgrid;
    const QVariantMap all{{"openAutomaticIndex", "idx-1"},
                          {"browser", "https://example.org/"},
                          {"openpopup", "1,12,4"},
                          {"opensheet", 2},
                          {"openpage", "0,4"},
                          {"external", "scheda.pdf"}};
    QVariantMap rest = all;
    QTest::newRow("index first") << rest << "item" << QVariantMap{{"type", "openAutomaticIndex"}, {"asset", "idx-1"}};
    rest.remove(QStringLiteral("openAutomaticIndex"));
    QTest::newRow("then the browser") << rest << "item"
                                      << QVariantMap{
                                             {"type", "browser"}, {"pgrid", pgrid}, {"asset", "https://example.org/"}};
    rest.remove(QStringLiteral("browser"));
    QTest::newRow("then the popup") << rest << "item"
                                    << QVariantMap{{"type", "openpopup"}, {"pgrid", pgrid}, {"u", 1}, {"p", 12},
                                                   {"item", 4},           {"subitem", 0}};
    rest.remove(QStringLiteral("openpopup"));
    QTest::newRow("then the sheet page") << rest << "sheet" << QVariantMap{{"page", 2}};
    // The book page is still among the values here, so page 0 has to win because the key is
    // present, not because its value is nonzero.
    rest.insert(QStringLiteral("opensheet"), 0);
    QTest::newRow("sheet page 0 counts") << rest << "sheet" << QVariantMap{{"page", 0}};
    rest.remove(QStringLiteral("opensheet"));
    // The unit in this map is a position, which the test replaces with the record id. The page is
    // one more than in the reference: "0,4" gives 5.
    QTest::newRow("then the book page") << rest << "page"
                                        << QVariantMap{
                                               {"type", "openpage"}, {"pgrid", pgrid}, {"unit", 0}, {"page", 5}};
    rest.remove(QStringLiteral("openpage"));
    QTest::newRow("then the external resource")
        << rest << "item" << QVariantMap{{"type", "external"}, {"asset", "scheda.pdf"}, {"pgrid", pgrid}};
    QTest::newRow("inside the program's assets: no pgrid")
        << QVariantMap{{"external", "internalAssets/guida.pdf"}} << "item"
        << QVariantMap{{"type", "external"}, {"asset", "internalAssets/guida.pdf"}, {"pgrid", ""}};
    // Empty values count as no action, so the press falls through to clicked.
    QTest::newRow("nothing: clicked") << QVariantMap{{"openpage", ""}, {"browser", ""}} << "clicked" << QVariantMap();
}

void TestActionBoxes::firstActionWins()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, sent);
    QFETCH(QVariantMap, map);
    SheetRect* box = new SheetRect(boxWith(values), nullptr);
    const Press pressed = press(*box);
    // Adds up all four signals, so a press that opened two things, or none, fails before the
    // content is looked at.
    const int total = int(pressed.items.size() + pressed.sheetPages.size() + pressed.pages.size()) + pressed.clicks;
    QCOMPARE(total, 1);
    if (sent == QLatin1String("item")) {
        QCOMPARE(pressed.items.value(0), map);
    } else if (sent == QLatin1String("sheet")) {
        // The default of -1 keeps a missing page apart from page 0, which is a valid expectation.
        QCOMPARE(pressed.sheetPages.value(0, -1), map.value(QStringLiteral("page")).toInt());
    } else if (sent == QLatin1String("page")) {
        QVariantMap expected = map;
        expected.insert(QStringLiteral("unit"), unitIds.at(0));
        QCOMPARE(pressed.pages.value(0), expected);
    } else {
        QCOMPARE(pressed.clicks, 1);
    }
    delete box;
}

void TestActionBoxes::anyButton_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void TestActionBoxes::anyButton()
{
    QFETCH(Qt::MouseButton, button);
    SheetRect box(boxWith({{"opensheet", 3}}), nullptr);
    QCOMPARE(press(box, button).sheetPages, QList<int>{3});
    SheetRect trigger(boxWith({}), nullptr);
    QCOMPARE(press(trigger, button).clicks, 1);
}

void TestActionBoxes::popupReferences_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<int>("u");
    QTest::addColumn<int>("p");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("subitem");

    QTest::newRow("page and item on the third unit") << "12,4.2" << 2 << 12 << 4 << 2;
    QTest::newRow("unit, page, item") << "1,12,4" << 1 << 12 << 4 << 0;
    QTest::newRow("four parts: the first ignored") << "7,1,12,4" << 1 << 12 << 4 << 0;
    // With five parts the unit and page come from the front and the item from the end: 1, 2 and 5,
    // while 3 and 4 are skipped.
    QTest::newRow("five parts: the last is the item") << "1,2,3,4,5" << 1 << 2 << 5 << 0;
    QTest::newRow("no numbers read as 0") << "a,b,c.d" << 0 << 0 << 0 << 0;
}

void TestActionBoxes::popupReferences()
{
    QFETCH(QString, reference);
    QFETCH(int, u);
    QFETCH(int, p);
    QFETCH(int, item);
    QFETCH(int, subitem);
    SheetRect box(boxWith({{"openpopup", reference}}), nullptr);
    const QVariantMap map = press(box).items.value(0);
    // If nothing was sent the map is empty and its numbers read as 0, which would match the
    // "a,b,c.d" row. Checking the type first rules that out.
    QCOMPARE(map.value(QStringLiteral("type")).toString(), QStringLiteral("openpopup"));
    QCOMPARE(map.value(QStringLiteral("u")).toInt(), u);
    QCOMPARE(map.value(QStringLiteral("p")).toInt(), p);
    QCOMPARE(map.value(QStringLiteral("item")).toInt(), item);
    QCOMPARE(map.value(QStringLiteral("subitem")).toInt(), subitem);
}

void TestActionBoxes::popupOnAnUnlistedUnit()
{
    ContentReference::getInstance().setUnitPgrid(QStringLiteral("5b7e2c10-0000-0000-0000-000000000000"));
    SheetRect box(boxWith({{"openpopup", "12,4"}}), nullptr);
    // Restored before the press and before the check, so a failure can't leave the wrong unit to
    // later tests. The expected -1 therefore depends on the box having resolved its unit at
    // construction.
    ContentReference::getInstance().setUnitPgrid(SheetFixture::unitPgrid());
    QCOMPARE(press(box).items.value(0).value(QStringLiteral("u")).toInt(), -1);
}

void TestActionBoxes::pageReferences_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("page");
    QTest::newRow("unit and page") << "3,5" << 3 << 6;
    // Only the last two parts count: unit 3 and page 5, sent as page 6.
    QTest::newRow("three parts: the first dropped") << "9,3,5" << 3 << 6;
    QTest::newRow("the fixture's unit") << "2,0" << 2 << 1;
}

void TestActionBoxes::pageReferences()
{
    QFETCH(QString, reference);
    QFETCH(int, unit);
    QFETCH(int, page);
    SheetRect box(boxWith({{"openpage", reference}}), nullptr);
    const Press pressed = press(box);
    // Stops the test before first() is called on an empty list.
    QCOMPARE(pressed.pages.size(), 1);
    const QVariantMap map = pressed.pages.first();
    QCOMPARE(map.value(QStringLiteral("type")).toString(), QStringLiteral("openpage"));
    QCOMPARE(map.value(QStringLiteral("unit")).toInt(), unitIds.at(unit));
    QCOMPARE(map.value(QStringLiteral("page")).toInt(), page);
}

void TestActionBoxes::referencesWithoutComma()
{
    // Nothing to read a unit and a page from: logged, nothing opens, no crash.
    for (const char* key : {"openpopup", "openpage"}) {
        SheetRect box(boxWith({{QLatin1String(key), "12"}}), nullptr);
        const Press pressed = press(box);
        QVERIFY(pressed.items.isEmpty() && pressed.pages.isEmpty() && pressed.sheetPages.isEmpty());
        // Unlike an empty value, an unreadable reference doesn't turn the press into a click.
        QCOMPARE(pressed.clicks, 0);
    }
}

// The fill's alpha is the value times 255 with the fraction cut off, so 0.5 gives 127. Developer
// mode lowers a full 255 to 200, leaves 127 alone and makes the pen opaque red; otherwise the pen
// shares the fill's colour and alpha.
void TestActionBoxes::colours_data()
{
    QTest::addColumn<QVariant>("alpha");
    QTest::addColumn<bool>("developer");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QColor>("pen");

    QTest::newRow("1") << QVariant(1) << false << 255 << QColor(0xff, 0xcc, 0x00, 255);
    QTest::newRow("1 as text, developer") << QVariant("1") << true << 200 << QColor(Qt::red);
    QTest::newRow("0.5") << QVariant("0.5") << false << 127 << QColor(0xff, 0xcc, 0x00, 127);
    QTest::newRow("0.5, developer") << QVariant(0.5) << true << 127 << QColor(Qt::red);
    QTest::newRow("none") << QVariant() << false << 0 << QColor(0xff, 0xcc, 0x00, 0);
    // Beyond 0 to 1: at the nearest end; no number: as none.
    QTest::newRow("1e300") << QVariant("1e300") << false << 255 << QColor(0xff, 0xcc, 0x00, 255);
    QTest::newRow("minus infinite") << QVariant("-inf") << false << 0 << QColor(0xff, 0xcc, 0x00, 0);
    QTest::newRow("no number") << QVariant("nan") << false << 0 << QColor(0xff, 0xcc, 0x00, 0);
}

void TestActionBoxes::colours()
{
    QFETCH(QVariant, alpha);
    QFETCH(bool, developer);
    QFETCH(int, expected);
    QFETCH(QColor, pen);
    // Has to come before the construction, as the colours are read from the finished box with
    // nothing in between to refresh them.
    DeveloperMode::getInstance()->setModeEnabled(developer);
    QVariantMap values{{"boxColor", "ffcc00"}};
    // An invalid variant stands for a box without the boxAlpha key.
    if (alpha.isValid())
        values.insert(QStringLiteral("boxAlpha"), alpha);
    SheetRect box(boxWith(values), nullptr);
    QCOMPARE(box.brush().color(), QColor(0xff, 0xcc, 0x00, expected));
    QCOMPARE(box.brush().style(), Qt::SolidPattern);
    QCOMPARE(box.pen().color(), pen);
    // The rectangle is in the item's own coordinates, so it starts at 0,0 and not at the item's
    // position of 40,30.
    QCOMPARE(box.rect(), QRectF(0, 0, 120, 40));
    QCOMPARE(box.cursor().shape(), Qt::PointingHandCursor);
}

void TestActionBoxes::triggerIsInvisibleButClickable()
{
    SheetItem item = boxWith({});
    item.kind = SheetItem::Trigger;
    SheetRect trigger(item, nullptr);
    QCOMPARE(trigger.brush().color().alpha(), 0);
    QCOMPARE(trigger.pen().color().alpha(), 0);
    QCOMPARE(press(trigger).clicks, 1);
    DeveloperMode::getInstance()->setModeEnabled(true);
    // A second box from the same item, built with the mode on, gets the red outline; cleanup()
    // switches the mode off again.
    SheetRect outlined(item, nullptr);
    QCOMPARE(outlined.pen().color(), QColor(Qt::red));
}

QTEST_MAIN(TestActionBoxes)
#include "tst_actionboxes.moc"
