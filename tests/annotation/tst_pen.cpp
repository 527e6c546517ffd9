// The pen and the highlighter: drawing, storing with page-relative points on spreads,
// moving and restyling a stored stroke, and the look of a stroke.

#include "annotation/penitem.h"
#include "annotation/pentool.h"
#include "annotation/toolbase.h"
#include "layerfixture.h"

#include <QTest>

using namespace pgr;

// Draws pen and highlighter strokes on a real layer view and checks both ends of the trip: the
// item in the scene and the record in the annotation store. The tool is chosen through the Globals
// singleton, the pointer is driven by press, move and release on the view, and the result is read
// back with a store query. Pointer and item positions are in scene units, while stored points are
// in document units, twice as large and relative to the page named in the record. Fixture,
// analytics and view are built anew for each test function and each data row, so a test can count
// records and creation events from zero.
class TestPen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before and cleanup after each test function, and for a data-driven test
    // around each row. Rows therefore cannot see each other's strokes.
    void init();
    void cleanup();

    void strokeStoredOnItsPage_data();
    void strokeStoredOnItsPage();
    void spreadOfTwoEmptyPagesStoresNothing();
    void movingAStoredStrokeUpdatesIt();
    void storedAgainKeepsItsPage_data();
    void storedAgainKeepsItsPage();
    void colourChangeRestylesAndStoresOnlyAnEditedStroke();
    void clickStoresOnePointThatRedrawsEmpty();
    void smoothKeepsEveryNewPosition();
    void straightTracts_data();
    void straightTracts();
    void look_data();
    void look();
    void redrawNeedsTheToolsType();

private:
    Annotation only();
    // The fixture is declared before the view, so implicit destruction, which runs in reverse
    // order, also takes the view down first.
    std::unique_ptr<test::LayerFixture> fixture;
    std::unique_ptr<test::RecordingAnalytics> analytics;
    std::unique_ptr<test::LayerView> view;
};

void TestPen::init()
{
    fixture = std::make_unique<test::LayerFixture>();
    analytics = std::make_unique<test::RecordingAnalytics>();
    view = std::make_unique<test::LayerView>();
}

void TestPen::cleanup()
{
    // Torn down in reverse order of init: the view goes first, while the fixture and the analytics
    // recorder still exist.
    view.reset();
    analytics.reset();
    fixture.reset();
}

// Returns the single stored record, or a default Annotation when the store holds none or several.
// A stroke stored twice by mistake thus fails the caller's comparisons instead of passing on
// whichever record comes first. It queries the store on each call, so it shows the present state.
Annotation TestPen::only()
{
    const QList<Annotation> all = Annotation().findAll();
    return all.size() == 1 ? all.first() : Annotation();
}

// Qt Test pairs a "_data" slot with the test of the same name. QFETCH finds a column by name and
// type, so both must match what is declared here.
void TestPen::strokeStoredOnItsPage_data()
{
    // Scene positions are half the document's: the fold lies at scene x 300.
    QTest::addColumn<QList<QPointF>>("scene");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("overflow");
    QTest::addColumn<QList<QPointF>>("stored");
    // A stored point is the scene point doubled, less the page's left edge: 350 * 2 - 600 = 100
    // and 100 * 2 = 200.
    QTest::newRow("right page of the spread")
        << QList<QPointF>{{350, 100}, {360, 110}, {380, 130}} << "R1"
        << "" << QList<QPointF>{{100, 200}, {120, 220}, {160, 260}};
    // The page is the one under the first point. The second point is not cut off or moved to the
    // other page: 350 * 2 = 700 stays relative to L1, past its width of 600, and R1 is recorded as
    // the overflow.
    QTest::newRow("left to right, across the fold")
        << QList<QPointF>{{250, 100}, {350, 100}} << "L1"
        << "R1" << QList<QPointF>{{500, 200}, {700, 200}};
    // Begun on R1, the stroke keeps that page's origin, so a point left of the fold gets a
    // negative x: 250 * 2 - 600 = -100.
    QTest::newRow("right to left, across the fold")
        << QList<QPointF>{{350, 100}, {250, 100}} << "R1"
        << "L1" << QList<QPointF>{{100, 200}, {-100, 200}};
}

void TestPen::strokeStoredOnItsPage()
{
    QFETCH(QList<QPointF>, scene);
    QFETCH(QString, ref);
    QFETCH(QString, overflow);
    QFETCH(QList<QPointF>, stored);
    view->openSpread();
    Globals::getInstance()->setCurrentTool(fixture->tool(QStringLiteral("pen"), QStringLiteral("0000ff")));
    QCOMPARE(view->getToolName(), QStringLiteral("pen"));
    view->stroke(scene);

    const Annotation record = only();
    QCOMPARE(record.getAnnotationType(), QStringLiteral("pen"));
    // "C" marks a record as created; the tests that change a stored stroke expect "U" instead.
    QCOMPARE(record.getRecStatus(), QStringLiteral("C"));
    QCOMPARE(record.getRef(), ref);
    QCOMPARE(record.getOverflowRef(), overflow);
    QCOMPARE(record.getPoints(), stored);
    QCOMPARE(record.getColor(), QStringLiteral("0000ff"));
    QCOMPARE(record.getLineType(), QStringLiteral("smooth"));
    QCOMPARE(record.getIsbn(), test::LayerFixture::kIsbn);
    QCOMPARE(record.getUnitPgrId(), QStringLiteral("unit-1"));
    QCOMPARE(analytics->created.size(), 1);
    QCOMPARE(analytics->created.first().getPgrId(), record.getPgrId());
    // The stroke on show is the stored one.
    PenItem* item = test::strokeItem(*view, record.getPgrId());
    // QVERIFY returns from the test on failure, so the item is not dereferenced when it is null.
    QVERIFY(item);
    QCOMPARE(item->getPoints(), scene);
}

void TestPen::spreadOfTwoEmptyPagesStoresNothing()
{
    // A unit without pages shows a spread of two empty sides.
    view->openDocument(DocStructure({}, {}, QStringLiteral("unit-1")));
    QVERIFY(view->getPagePair().first.isEmpty() && view->getPagePair().second.isEmpty());
    // With no page under the point, the lookup gives an empty reference and a zero offset, leaving
    // nothing to tie a stroke to.
    QCOMPARE(view->getPageRefOff(QPointF(100, 100)), (QPair<QString, QPointF>(QString(), QPointF(0, 0))));
    Globals::getInstance()->setCurrentTool(fixture->tool(QStringLiteral("pen")));
    view->stroke({{100, 100}, {150, 120}});
    QCOMPARE(Annotation().findAll().size(), 0);
    QCOMPARE(analytics->created.size(), 0);
}

void TestPen::movingAStoredStrokeUpdatesIt()
{
    view->openSpread();
    Globals::getInstance()->setCurrentTool(fixture->tool(QStringLiteral("pen")));
    view->stroke({{350, 100}, {400, 100}});
    const QString pgrid = only().getPgrId();

    // A press with the select tool takes the stroke up into a pen tool in edit mode,
    // which takes hold of it: the drag moves it.
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    // The stroke runs from x 350 to 400 at y 100, so this press lands on its middle.
    view->press({375, 100});
    QCOMPARE(view->getToolName(), QStringLiteral("pen"));
    // Taking up the stroke also switches the global current tool from select to pen, so the second
    // drag below needs no new selection.
    QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("pen"));
    QVERIFY(view->getCurrentTool()->getEditMode());
    PenItem* item = test::strokeItem(*view, pgrid);
    QVERIFY(item);
    QCOMPARE(view->getCurrentTool()->getCurrItem(), item);
    QCOMPARE(item->editState(), int(PenItem::Moving));
    // A pen stroke is 3 wide at zoom 1 and 3 wider in edit mode.
    QCOMPARE(item->pen().width(), 6);
    view->move({380, 110});
    view->release({380, 110});
    // The pointer went from (375, 100) to (380, 110), so both points shift by (5, 10).
    QCOMPARE(item->getPoints(), (QList<QPointF>{{355, 110}, {405, 110}}));

    // A second drag goes on from there.
    view->press({380, 110});
    // The shift is measured from the new press, not from the first one: (380, 110) to (385, 120)
    // adds another (5, 10).
    view->move({385, 120});
    view->release({385, 120});
    QCOMPARE(item->getPoints(), (QList<QPointF>{{360, 120}, {410, 120}}));

    const Annotation record = only();
    QCOMPARE(record.getRecStatus(), QStringLiteral("U"));
    QCOMPARE(record.getRef(), QStringLiteral("R1"));
    // The stored points follow the item: (360 * 2 - 600, 120 * 2) = (120, 240).
    QCOMPARE(record.getPoints(), (QList<QPointF>{{120, 240}, {220, 240}}));
    QCOMPARE(analytics->created.size(), 1); // the creation only
}

// A stroke that runs over the fold, taken up with the select tool (which stores it
// again) and perhaps moved: it stays on the page it began on, at its own points, and
// its overflow page is the one its points reach now.
void TestPen::storedAgainKeepsItsPage_data()
{
    QTest::addColumn<QString>("shown"); // the page shown alone; empty: the first spread
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QList<QPointF>>("stored");
    QTest::addColumn<QPointF>("press"); // view position on the stroke
    QTest::addColumn<QPointF>("drag");  // view distance moved
    QTest::addColumn<QList<QPointF>>("after");
    QTest::addColumn<QString>("overflow");
    const QList<QPointF> rightward{{500, 100}, {700, 100}}; // begun on the left page
    const QList<QPointF> leftward{{100, 100}, {-100, 100}}; // begun on the right page
    // Shown alone, the right page shows the left page's stroke shifted a page width left.
    QTest::newRow("R1 alone, begun on L1") << "R1"
                                           << "L1" << rightward << QPointF(25, 50) << QPointF() << rightward << "R1";
    // The stroke spans scene x 250 to 350 and the page ends at 300, so the press at 275 hits the
    // half that lies on the page.
    QTest::newRow("L1 alone, its own") << "L1"
                                       << "L1" << rightward << QPointF(275, 50) << QPointF() << rightward << "R1";
    // R1's origin lies 600 to the right of L1's, so the points are shown at 700 and 500, which is
    // scene x 350 to 250.
    QTest::newRow("L1 alone, begun on R1") << "L1"
                                           << "R1" << leftward << QPointF(275, 50) << QPointF() << leftward << "L1";
    QTest::newRow("R1 alone, its own") << "R1"
                                       << "R1" << leftward << QPointF(25, 50) << QPointF() << leftward << "L1";
    // The drag of (10, 20) in the view is (20, 40) in the document: (500, 100) becomes (520, 140),
    // still counted from L1 although only R1 is shown.
    QTest::newRow("R1 alone, begun on L1, moved")
        << "R1"
        << "L1" << rightward << QPointF(25, 50) << QPointF(10, 20) << QList<QPointF>{{520, 140}, {720, 140}} << "R1";
    // The drag of -60 is -120 in the document, so the far end moves from 700 to 580, inside the
    // page width of 600, and the overflow must be cleared.
    QTest::newRow("spread, moved back onto its page")
        << ""
        << "L1" << rightward << QPointF(275, 50) << QPointF(-60, 0) << QList<QPointF>{{380, 100}, {580, 100}} << "";
}

void TestPen::storedAgainKeepsItsPage()
{
    QFETCH(QString, shown);
    QFETCH(QString, ref);
    QFETCH(QList<QPointF>, stored);
    QFETCH(QPointF, press);
    QFETCH(QPointF, drag);
    QFETCH(QList<QPointF>, after);
    QFETCH(QString, overflow);
    // The record starts out with the other page as its overflow. The last row, which expects an
    // empty one, therefore shows that the overflow is worked out again on storing rather than
    // kept.
    const QString partner = ref == QLatin1String("L1") ? QStringLiteral("R1") : QStringLiteral("L1");
    test::LayerFixture::storeStroke(QStringLiteral("s"), ref, stored, partner);
    if (shown.isEmpty()) {
        view->openSpread();
    } else {
        view->openSpread(DOCSinglePage);
        view->goToPgrId(shown);
        QCOMPARE(view->getPage().pgrId(), shown);
    }
    QVERIFY(test::strokeItem(*view, QStringLiteral("s")));
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    view->press(press);
    QCOMPARE(view->getToolName(), QStringLiteral("pen"));
    // A zero drag sends no move at all, so in those rows press and release alone must store the
    // record again, as the "U" below shows.
    if (!drag.isNull())
        view->move(press + drag);
    view->release(press + drag);

    const Annotation record = only();
    QCOMPARE(record.getRecStatus(), QStringLiteral("U"));
    QCOMPARE(record.getRef(), ref);
    QCOMPARE(record.getOverflowRef(), overflow);
    QCOMPARE(record.getPoints(), after);
    // The stroke was put in the store directly, and taking it up must not be reported as a
    // creation.
    QCOMPARE(analytics->created.size(), 0);
    // Drawn again, the page shows the stroke where it was left.
    const QList<QPointF> before = test::strokeItem(*view, QStringLiteral("s"))->getPoints();
    // The annotations are reloaded before the page is refreshed, so that the comparison is with a
    // stroke drawn from the store. The item is then looked up again instead of being held across
    // the refresh; only the copied points are.
    view->forceReloadAnnotations();
    view->refreshCurrentPage(true);
    PenItem* redrawn = test::strokeItem(*view, QStringLiteral("s"));
    QVERIFY(redrawn);
    QCOMPARE(redrawn->getPoints(), before);
}

void TestPen::colourChangeRestylesAndStoresOnlyAnEditedStroke()
{
    view->openSpread();
    Globals::getInstance()->setCurrentTool(fixture->tool(QStringLiteral("pen"), QStringLiteral("cc0000")));
    view->stroke({{50, 50}, {100, 50}});
    // The id is kept to find this same stroke's item after the later tool changes.
    const QString first = only().getPgrId();
    // While drawing, a new colour is for the strokes begun afterwards.
    Globals::getInstance()->setCurrentTool(fixture->tool(QStringLiteral("pen"), QStringLiteral("0000ff")));
    QCOMPARE(only().getColor(), QStringLiteral("cc0000"));
    QCOMPARE(test::strokeItem(*view, first)->pen().color(), QColor(QStringLiteral("#cc0000")));

    // In edit mode it restyles the stroke and stores it at once.
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    view->press({75, 50});
    // Released where it was pressed, the stroke does not move but stays in edit mode, so the next
    // tool change applies to it.
    view->release({75, 50});
    Globals::getInstance()->setCurrentTool(fixture->tool(QStringLiteral("pen"), QStringLiteral("0000ff")));
    QCOMPARE(only().getColor(), QStringLiteral("0000ff"));
    QCOMPARE(only().getRecStatus(), QStringLiteral("U"));
    QCOMPARE(test::strokeItem(*view, first)->pen().color(), QColor(QStringLiteral("#0000ff")));
}

void TestPen::clickStoresOnePointThatRedrawsEmpty()
{
    view->openSpread();
    Globals::getInstance()->setCurrentTool(fixture->tool(QStringLiteral("pen")));
    view->press({100, 100});
    view->release({100, 100});
    const Annotation record = only();
    // A press and release without a move still stores a record, with the one point doubled from
    // (100, 100).
    QCOMPARE(record.getPoints(), (QList<QPointF>{{200, 200}}));
    view->forceReloadAnnotations();
    view->refreshCurrentPage(true);
    PenItem* item = test::strokeItem(*view, record.getPgrId());
    QVERIFY(item);
    // A path with no segment counts as empty in QPainterPath, even if it holds a starting point.
    QVERIFY(item->path().isEmpty());
}

void TestPen::smoothKeepsEveryNewPosition()
{
    view->openSpread();
    Globals::getInstance()->setCurrentTool(fixture->tool(QStringLiteral("pen")));
    view->press({100, 100});
    view->move({101, 100});
    view->move({101, 100}); // the last vertex again
    view->move({102, 101});
    view->release({102, 101});
    // Kept are (100, 100), (101, 100) and (102, 101). The repeated move and the release on the
    // last vertex add nothing, while a step of a single unit is enough to count.
    QCOMPARE(only().getPoints().size(), 3);
}

void TestPen::straightTracts_data()
{
    QTest::addColumn<QString>("tract");
    QTest::addColumn<QList<QPointF>>("moves");
    QTest::addColumn<QList<QPointF>>("path");
    // A straight stroke has only two points, and each move replaces the second: (150, 130) leaves
    // no trace, and (180, 60) is projected to (180, 100).
    QTest::newRow("horizontal at the press y")
        << "horizontal" << QList<QPointF>{{150, 130}, {180, 60}} << QList<QPointF>{{100, 100}, {180, 100}};
    QTest::newRow("vertical at the press x")
        << "vertical_dashed" << QList<QPointF>{{150, 130}, {180, 60}} << QList<QPointF>{{100, 100}, {100, 60}};
    // The pointer at (100, 40) projects onto the press point (100, 100), so the segment shrinks to
    // nothing and a single point remains.
    QTest::newRow("horizontal, pointer straight above: zero length")
        << "horizontal" << QList<QPointF>{{150, 130}, {100, 40}} << QList<QPointF>{{100, 100}};
    // Unlike the row above, the pointer is exactly on the press point here. That move is ignored,
    // and the end from the move before, (150, 100), stands.
    QTest::newRow("pointer back on the press point keeps the segment")
        << "horizontal_dashed" << QList<QPointF>{{150, 130}, {100, 100}} << QList<QPointF>{{100, 100}, {150, 100}};
}

void TestPen::straightTracts()
{
    QFETCH(QString, tract);
    QFETCH(QList<QPointF>, moves);
    QFETCH(QList<QPointF>, path);
    view->openSpread();
    ToolConfig pen = fixture->tool(QStringLiteral("pen"));
    // The tract is selected before the configuration becomes the current tool, so the stroke begun
    // below is drawn with it.
    pen.selectConfigItem(QStringLiteral("tract"), tract);
    Globals::getInstance()->setCurrentTool(pen);
    view->press({100, 100});
    for (const QPointF& point : moves)
        view->move(point);
    // Looked at before the release, while the stroke is still the tool's current item.
    auto* item = dynamic_cast<PenItem*>(view->getCurrentTool()->getCurrItem());
    QVERIFY(item);
    QCOMPARE(item->getPoints(), path);
    QCOMPARE(item->pen().style(), tract.endsWith(QLatin1String("_dashed")) ? Qt::DashLine : Qt::SolidLine);
    view->release(moves.last());
    // The line type is stored with its "_dashed" suffix, so direction and dash pattern both
    // survive in one value.
    QCOMPARE(only().getLineType(), tract);
}

void TestPen::look_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QColor>("shown");
    QTest::newRow("pen, zoom 1") << "pen"
                                 << "cc0000" << 1 << false << 3 << 1.0 << QColor(0xcc, 0, 0);
    // The width grows with the zoom, but far more slowly: four times the zoom takes the pen from 3
    // to 5 and the highlighter from 10 to 13.
    QTest::newRow("pen, zoom 4") << "pen"
                                 << "cc0000" << 4 << false << 5 << 1.0 << QColor(0xcc, 0, 0);
    QTest::newRow("pen editing, 3 wider") << "pen"
                                          << "cc0000" << 1 << true << 6 << 1.0 << QColor(0xcc, 0, 0);
    QTest::newRow("pen without colour: black") << "pen"
                                               << "" << 1 << false << 3 << 1.0 << QColor(Qt::black);
    QTest::newRow("highlighter, zoom 1") << "hiliter"
                                         << "ffff00" << 1 << false << 10 << 0.5 << QColor(Qt::yellow);
    QTest::newRow("highlighter, zoom 4") << "hiliter"
                                         << "ffff00" << 4 << false << 13 << 0.5 << QColor(Qt::yellow);
    // Edit mode shows differently on the two tools: the pen gets wider, the highlighter goes from
    // opacity 0.5 to 0.8 at the same width.
    QTest::newRow("highlighter editing: same width, more opaque")
        << "hiliter"
        << "ffff00" << 1 << true << 10 << 0.8 << QColor(Qt::yellow);
    // White is recognised in either letter case: this row spells it in capitals, the next in small
    // letters. In edit mode full opacity also wins over the 0.8 of other colours.
    QTest::newRow("white highlighter opaque") << "hiliter"
                                              << "FFFFFF" << 1 << false << 10 << 1.0 << QColor(Qt::white);
    QTest::newRow("white highlighter opaque in edit mode")
        << "hiliter"
        << "ffffff" << 1 << true << 10 << 1.0 << QColor(Qt::white);
    QTest::newRow("highlighter without colour: yellow") << "hiliter"
                                                        << "" << 1 << false << 10 << 0.5 << QColor(Qt::yellow);
}

void TestPen::look()
{
    QFETCH(QString, tool);
    QFETCH(QString, colour);
    QFETCH(int, zoom);
    QFETCH(bool, editing);
    QFETCH(int, width);
    QFETCH(double, opacity);
    QFETCH(QColor, shown);
    view->openSpread();
    if (zoom != 1) {
        view->setZoom(zoom, true);
        // The zoom may not be in effect at once, so this polls with the event loop running. The
        // item must be built afterwards to get its width from the new zoom.
        QTRY_COMPARE(view->getZoom(), zoom);
    }
    ToolConfig config;
    config.setName(tool);
    // An empty colour column leaves the configuration without colours, which is how the rows for
    // the default black and yellow are reached.
    if (!colour.isEmpty())
        config.setColors({colour});
    config.setupConfig();
    // The item lives on the stack and so is gone before cleanup destroys the view it was given.
    PenItem item(QStringLiteral("s"), config, view.get());
    item.setEditMode(editing);
    QCOMPARE(item.pen().width(), width);
    QCOMPARE(item.opacity(), opacity);
    QCOMPARE(item.pen().color(), shown);
    QCOMPARE(item.pen().capStyle(), Qt::RoundCap);
    QCOMPARE(item.pen().joinStyle(), Qt::RoundJoin);
    QCOMPARE(item.getEditMode(), editing);
}

// Calls draw on a tool directly. The records are stored after the spread is opened, so the view
// itself has not drawn them.
void TestPen::redrawNeedsTheToolsType()
{
    view->openSpread();
    const Annotation hiliter = test::LayerFixture::storeStroke(QStringLiteral("h"), QStringLiteral("L1"),
                                                              {{10, 10}, {20, 20}}, QString(), QStringLiteral("hiliter"));
    PenTool pen(view.get(), fixture->tool(QStringLiteral("pen")));
    pen.draw(hiliter, QPointF(0, 0));
    // A record of another type is skipped altogether: no current item in the tool and none in the
    // view.
    QVERIFY(!pen.getCurrItem());
    QVERIFY(view->getItems().isEmpty());

    // A colour the configuration lacks leaves its selected colour.
    Annotation stroke = test::LayerFixture::storeStroke(QStringLiteral("p"), QStringLiteral("L1"), {{10, 10}, {20, 20}});
    stroke.setColor(QStringLiteral("123456"));
    pen.draw(stroke, QPointF(600, 0));
    auto* item = dynamic_cast<PenItem*>(pen.getCurrItem());
    QVERIFY(item);
    QCOMPARE(item->pen().color(), QColor(QStringLiteral("#cc0000")));
    // The offset is added in document units before halving: (10 + 600) / 2 = 305 and 10 / 2 = 5.
    QCOMPARE(item->getPoints(), (QList<QPointF>{{305, 5}, {310, 10}}));
}

// Supplies main with an application object, which widgets need. The class is defined in a source
// file, so its moc output has to be included after it.
QTEST_MAIN(TestPen)
#include "tst_pen.moc"
