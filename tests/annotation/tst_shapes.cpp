// Lines and arrows, rectangles and ellipses: drawing and storing them, their heads and
// looks, the edit gestures of their handles, and redrawing them from their records.

#include "annotation/ellipseitem.h"
#include "annotation/lineitem.h"
#include "annotation/linetool.h"
#include "annotation/penitem.h"
#include "annotation/rectangleitem.h"
#include "annotation/shapetools.h"
#include "layerfixture.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QTest>

#include <algorithm>

using namespace pgr;

namespace {

// The ends of the path's strokes, without the shaft's own end points: the heads' tips.
QList<QPointF> headPoints(const LineItem& item)
{
    // The shaft's far end is also reached by a lineTo, so both ends are fetched to be left out
    // below.
    const QList<QPointF> ends = item.getPoints();
    QList<QPointF> heads;
    const QPainterPath path = item.path();
    for (int i = 0; i < path.elementCount(); ++i) {
        // A path is a flat list of elements. The moveTo that begins a stroke is skipped, and what
        // remains is the far point of each head stroke.
        const QPainterPath::Element element = path.elementAt(i);
        const QPointF point(element.x, element.y);
        if (element.isLineTo() && !ends.contains(point))
            heads.append(point);
    }
    return heads;
}

// How many head strokes leave the tip `end`.
int headsAt(const LineItem& item, QPointF end)
{
    const QList<QPointF> heads = headPoints(item);
    // Head strokes are 20 long, so a point belongs to this end when it lies 20 away, within 0.01
    // for rounding. The tests use shafts 100 long, which keeps the strokes of the other end well
    // out of that range.
    return int(std::count_if(heads.cbegin(), heads.cend(),
                             [end](QPointF p) { return qAbs(QLineF(end, p).length() - 20) < 0.01; }));
}

// The corners a shape shows on screen, in a fixed order, rounded to hundredths.
QList<QPointF> shownCorners(const QGraphicsRectItem& item)
{
    QList<QPointF> corners;
    // Rounding comes before sorting, so that corners meant to share an x are ordered by y and not
    // by floating point noise.
    for (const QPointF& p : item.mapToScene(item.rect()))
        corners.append(QPointF(qRound(p.x() * 100) / 100.0, qRound(p.y() * 100) / 100.0));
    corners.removeLast(); // the closing point
    // The order depends on position alone. A rectangle turned inside out and the same one redrawn
    // with positive sides list their corners differently, yet compare equal after this.
    std::sort(corners.begin(), corners.end(),
              [](QPointF a, QPointF b) { return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y()); });
    return corners;
}

ToolConfig boxConfig(const QString& fill, const QString& colour, const QString& border)
{
    // setupConfig() has to precede the selections, because a configuration without it has no
    // groups to select from. The border colour is fixed at 0000ff, so a green fill can be told
    // from its outline.
    ToolConfig config;
    config.setName(QStringLiteral("box"));
    config.setColors({QStringLiteral("00ff00"), QStringLiteral("0000ff")});
    config.setupConfig();
    config.selectConfigItem(QStringLiteral("fill"), fill);
    config.selectConfigItem(QStringLiteral("color"), colour);
    config.selectConfigItem(QStringLiteral("border"), border);
    config.selectConfigItem(QStringLiteral("border_color"), QStringLiteral("0000ff"));
    return config;
}

QMouseEvent viewEvent(QEvent::Type type, QPointF pos)
{
    // On release the left button is still the cause of the event, but no longer among the buttons
    // held down. The one position serves as both local and global.
    return QMouseEvent(type, pos, pos, Qt::LeftButton,
                       type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
}

} // namespace

// Two routes are tested. Gestures through the view go to whatever item lies under the press, as
// for a user; tools built directly on an item receive their events by hand, which leaves the
// view's search for an item out of the test.
class TestShapes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void arrowHeads_data();
    void arrowHeads();
    void arrowTypeChangeRedrawsAndStores();
    void lineEndsAndBand_data();
    void lineEndsAndBand();
    void pressOnAHeadMissesTheLine();
    void savedLinesNeedTwoPoints();
    void lineClickStoresNothing();

    void rectangleLook_data();
    void rectangleLook();
    void rectangleGestures_data();
    void rectangleGestures();
    void editedRectangleRedrawsInPlace();
    void shapesWithoutAreaStoreNothing();
    void shapesWithoutTwoPointsAreSkipped();
    void ellipseHandlesResizeOneAxis_data();
    void ellipseHandlesResizeOneAxis();
    void ellipseConfigurationStoredAsSynced();
    void drawnInAColourThePopupOffers_data();
    void drawnInAColourThePopupOffers();

private:
    // With the default empty group the configuration keeps the selections that setupConfig() made.
    ToolConfig tool(const QString& name, const QString& group = QString(), const QString& value = QString());
    // Reads the database anew on each call, so repeated calls follow the stored state.
    Annotation only();
    std::unique_ptr<test::LayerFixture> fixture;
    std::unique_ptr<test::RecordingAnalytics> analytics;
    std::unique_ptr<test::LayerView> view;
};

void TestShapes::init()
{
    fixture = std::make_unique<test::LayerFixture>();
    // Shapes have to be offered before the view is built, so that it starts with their
    // configurations present.
    fixture->offerShapes();
    analytics = std::make_unique<test::RecordingAnalytics>();
    view = std::make_unique<test::LayerView>();
    // The spread is opened while the database holds no annotations. Tests that store records
    // directly therefore have to force a reload to see them.
    view->openSpread();
}

void TestShapes::cleanup()
{
    view.reset();
    analytics.reset();
    fixture.reset();
}

ToolConfig TestShapes::tool(const QString& name, const QString& group, const QString& value)
{
    ToolConfig config = fixture->tool(name);
    config.setupConfig();
    if (!group.isEmpty())
        config.selectConfigItem(group, value);
    return config;
}

Annotation TestShapes::only()
{
    const QList<Annotation> all = Annotation().findAll();
    // None or several records give a blank one, which fails the comparisons made on it, so the
    // callers also check that exactly one record exists.
    return all.size() == 1 ? all.first() : Annotation();
}

// ---- Lines and arrows ----

void TestShapes::arrowHeads_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("atEnd");   // heads where the drag ended (right)
    QTest::addColumn<int>("atStart"); // heads where it began (left)
    QTest::newRow("left: the end") << "left" << 2 << 0;
    QTest::newRow("right: the start") << "right" << 0 << 2;
    QTest::newRow("both") << "both" << 2 << 2;
    QTest::newRow("none") << "none" << 0 << 0;
}

// Follows one arrow from the drag through its record to the first drawing, then through a second
// drawing made from the record alone.
void TestShapes::arrowHeads()
{
    QFETCH(QString, type);
    QFETCH(int, atEnd);
    QFETCH(int, atStart);
    Globals::getInstance()->setCurrentTool(tool(QStringLiteral("arrow"), QStringLiteral("type"), type));
    QCOMPARE(view->getToolName(), QStringLiteral("arrow"));
    // The middle point of the drag leaves no trace: the record keeps just the two ends, doubled to
    // document coordinates.
    view->stroke({{100, 100}, {150, 100}, {200, 100}});

    const Annotation record = only();
    QCOMPARE(record.getAnnotationType(), QStringLiteral("arrow"));
    QCOMPARE(record.getLineType(), type);
    QCOMPARE(record.getColor(), QStringLiteral("ff00ff"));
    QCOMPARE(record.getPoints(), (QList<QPointF>{{200, 200}, {400, 200}}));
    QCOMPARE(analytics->created.size(), 1);
    auto* item = test::layerItem<LineItem>(*view, record.getPgrId());
    QVERIFY(item);
    QCOMPARE(headsAt(*item, {200, 100}), atEnd);
    QCOMPARE(headsAt(*item, {100, 100}), atStart);
    // Each head points at its tip: its strokes lie back along the shaft.
    for (const QPointF& head : headPoints(*item)) {
        // The strokes are 20 long, so 21 is enough to tell which end one belongs to. They run
        // 19.02 back along the shaft and 6.18 to the side, which gives x 200 - 19.02 = 180.98 at
        // the end and 100 + 19.02 = 119.02 at the start. With type "none" the loop has no turns.
        const bool nearEnd = QLineF(head, QPointF(200, 100)).length() < 21;
        QCOMPARE(qRound(head.x() * 100), nearEnd ? 18098 : 11902);
        QCOMPARE(qRound(qAbs(head.y() - 100) * 100), 618);
    }

    // Drawn again from its record, the same.
    view->forceReloadAnnotations();
    view->refreshCurrentPage(true);
    // Looked up again by id, because the pointer from before the reload need not survive the
    // redraw.
    item = test::layerItem<LineItem>(*view, record.getPgrId());
    QVERIFY(item);
    QCOMPARE(item->getPoints(), (QList<QPointF>{{100, 100}, {200, 100}}));
    QCOMPARE(headsAt(*item, {200, 100}), atEnd);
    QCOMPARE(headsAt(*item, {100, 100}), atStart);
}

void TestShapes::arrowTypeChangeRedrawsAndStores()
{
    Globals::getInstance()->setCurrentTool(
        tool(QStringLiteral("arrow"), QStringLiteral("type"), QStringLiteral("none")));
    // Drawn without heads, so any head found later comes from the change of type.
    view->stroke({{100, 100}, {200, 100}});
    const QString pgrid = only().getPgrId();

    // The select tool takes the arrow up into an editing tool.
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    view->press({150, 100});
    view->release({150, 100});
    QCOMPARE(view->getToolName(), QStringLiteral("arrow"));
    QVERIFY(view->getCurrentTool()->getEditMode());
    auto* item = test::layerItem<LineItem>(*view, pgrid);
    QVERIFY(item);
    QCOMPARE(headsAt(*item, {200, 100}), 0);

    // The same tool with another type, chosen while the arrow is being edited: it changes that
    // arrow and does not merely set up the next one.
    Globals::getInstance()->setCurrentTool(
        tool(QStringLiteral("arrow"), QStringLiteral("type"), QStringLiteral("both")));
    // Read through the pointer taken before the change, so the item was redrawn in place and not
    // replaced.
    QCOMPARE(headsAt(*item, {200, 100}), 2);
    QCOMPARE(headsAt(*item, {100, 100}), 2);
    QCOMPARE(only().getLineType(), QStringLiteral("both"));
    // The change is stored at once, without a further gesture, and marks the record "U". The count
    // of created annotations stays at 1, as an edit is not reported as a creation.
    QCOMPARE(only().getRecStatus(), QStringLiteral("U"));
    QCOMPARE(analytics->created.size(), 1);
}

// An end is caught at less than 10 from it, so exactly 10 already moves the whole line. A dragged
// end jumps to the pointer: pressed at 90.1 and moved by 5 it lands on 95.1, not on 105. A moved
// line is shifted by the distance travelled instead, from 100 to 105.
void TestShapes::lineEndsAndBand_data()
{
    QTest::addColumn<QPointF>("press");
    QTest::addColumn<int>("state");
    QTest::addColumn<QList<QPointF>>("after"); // the line after a move by (5, 10)
    // The line runs from (100, 100) to (200, 100).
    QTest::newRow("9.9 from the start drags it")
        << QPointF(90.1, 100) << int(LineItem::DraggingStart) << QList<QPointF>{{95.1, 110}, {200, 100}};
    QTest::newRow("10 from the start moves the line")
        << QPointF(110, 100) << int(LineItem::Moving) << QList<QPointF>{{105, 110}, {205, 110}};
    QTest::newRow("9.9 from the end drags it")
        << QPointF(200, 109.9) << int(LineItem::DraggingEnd) << QList<QPointF>{{100, 100}, {205, 119.9}};
    QTest::newRow("on the band moves the line")
        << QPointF(150, 101) << int(LineItem::Moving) << QList<QPointF>{{105, 110}, {205, 110}};
}

void TestShapes::lineEndsAndBand()
{
    QFETCH(QPointF, press);
    QFETCH(int, state);
    QFETCH(QList<QPointF>, after);
    LineTool drawing(view.get(), tool(QStringLiteral("line")));
    // draw() takes document points, twice the view's, and leaves the new item as the tool's
    // current one.
    drawing.draw(QPointF(200, 200), QPointF(400, 200));
    auto* item = dynamic_cast<LineItem*>(drawing.getCurrItem());
    QVERIFY(item);
    QCOMPARE(item->getPoints(), (QList<QPointF>{{100, 100}, {200, 100}}));
    // A press finds the line where its editing tool takes hold of it.
    QVERIFY(item->shape().contains(press));

    // Building a tool on an existing item is what puts that item into its editing state; without
    // it a press would not start a gesture.
    LineTool editing(view.get(), item);
    QCOMPARE(item->editState(), int(LineItem::Editing));
    QMouseEvent down = viewEvent(QEvent::MouseButtonPress, press);
    editing.mousePressEvent(&down);
    // The state is fixed by the press, before any movement, and decides what the move below does.
    QCOMPARE(item->editState(), state);
    QMouseEvent moved = viewEvent(QEvent::MouseMove, press + QPointF(5, 10));
    editing.mouseMoveEvent(&moved);
    QCOMPARE(item->getPoints(), after);
    // The line's pen is the zoom step plus 2, its band 4 wide whatever the pen.
    QCOMPARE(item->pen().width(), 3);
    QCOMPARE(item->pen().capStyle(), Qt::RoundCap);
}

void TestShapes::pressOnAHeadMissesTheLine()
{
    Globals::getInstance()->setCurrentTool(
        tool(QStringLiteral("arrow"), QStringLiteral("type"), QStringLiteral("left")));
    view->stroke({{100, 100}, {200, 100}});
    const QString pgrid = only().getPgrId();
    auto* item = test::layerItem<LineItem>(*view, pgrid);
    QVERIFY(item);
    const QList<QPointF> heads = headPoints(*item);
    QCOMPARE(heads.size(), 2);
    // A little inside a head's tip: on the drawn head, off the band and the end disc.
    const QPointF onHead = heads.first() + (QPointF(200, 100) - heads.first()) * 0.1;
    // The point is 18 from the tip, outside the end disc of radius 10, and about 5.6 off the
    // shaft, outside the band that reaches 2 to either side.
    QVERIFY(!item->shape().contains(onHead));

    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    view->press(onHead);
    view->release(onHead);
    // Still the select tool: the press found no item, though it was on a drawn part of the arrow.
    QCOMPARE(view->getToolName(), QStringLiteral("select"));
    // The contrast: 1.5 off the shaft is within the band, so the arrow is taken up.
    view->press({150, 101.5});
    view->release({150, 101.5});
    QCOMPARE(view->getToolName(), QStringLiteral("arrow"));
}

void TestShapes::savedLinesNeedTwoPoints()
{
    const auto store = [](const QString& pgrid, const QList<QPointF>& points) {
        Annotation record =
            test::LayerFixture::storeStroke(pgrid, QStringLiteral("L1"), points, QString(), QStringLiteral("line"));
        // The record is saved a second time without a line type, to show that a line lacking one
        // is drawn with no heads.
        record.setLineType(QString());
        record.save();
    };
    store(QStringLiteral("one"), {{10, 10}});
    store(QStringLiteral("two"), {{10, 10}, {50, 10}});
    store(QStringLiteral("three"), {{10, 10}, {50, 10}, {90, 10}});
    view->forceReloadAnnotations();
    view->refreshCurrentPage(true);
    // Two points are needed exactly: the record with one and the record with three are both passed
    // over.
    QCOMPARE(view->getItems().size(), 1);
    auto* item = test::layerItem<LineItem>(*view, QStringLiteral("two"));
    QVERIFY(item);
    QVERIFY(headPoints(*item).isEmpty());
}

void TestShapes::lineClickStoresNothing()
{
    Globals::getInstance()->setCurrentTool(tool(QStringLiteral("arrow")));
    // The press alone creates the item, before any movement, so the release has something to
    // discard.
    view->press({120, 80});
    auto* item = dynamic_cast<LineItem*>(view->getCurrentTool()->getCurrItem());
    QVERIFY(item);
    // While pressed the line is the press point, not the scene's corner.
    QCOMPARE(item->getPoints(), (QList<QPointF>{{120, 80}, {120, 80}}));
    view->release({120, 80});
    QVERIFY(Annotation().findAll().isEmpty());
    // A press and release on one spot must leave nothing at all: no record, no item in the view,
    // no current item in the tool and no report.
    QVERIFY(view->getItems().isEmpty());
    QVERIFY(!view->getCurrentTool()->getCurrItem());
    QCOMPARE(analytics->created.size(), 0);
    // The tool goes on drawing.
    view->stroke({{120, 80}, {160, 80}});
    QCOMPARE(Annotation().findAll().size(), 1);
}

// ---- Rectangles and ellipses ----

void TestShapes::rectangleLook_data()
{
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("border");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QColor>("brush");
    QTest::addColumn<int>("penStyle");
    QTest::addColumn<double>("penWidth");
    QTest::newRow("fill 0, no border") << "0"
                                       << "00ff00"
                                       << "no" << 0.2 << QColor(Qt::green) << int(Qt::NoPen) << 1.0;
    QTest::newRow("fill 50, thin") << "50"
                                   << "0000ff"
                                   << "thin" << 0.6 << QColor(Qt::blue) << int(Qt::SolidLine) << 3.0;
    QTest::newRow("fill 100, thick") << "100"
                                     << "00ff00"
                                     << "thick" << 1.0 << QColor(Qt::green) << int(Qt::SolidLine) << 6.0;
    QTest::newRow("nothing selected: opaque white, no outline")
        << ""
        << ""
        << "" << 1.0 << QColor(Qt::white) << int(Qt::NoPen) << 1.0;
}

void TestShapes::rectangleLook()
{
    QFETCH(QString, fill);
    QFETCH(QString, colour);
    QFETCH(QString, border);
    QFETCH(double, opacity);
    QFETCH(QColor, brush);
    QFETCH(int, penStyle);
    QFETCH(double, penWidth);
    ToolConfig config = boxConfig(fill, colour, border);
    // Replaces the prepared configuration with a blank one, to reach the defaults used when no
    // group exists.
    if (fill.isEmpty())
        config = ToolConfig(); // no groups at all
    RectangleItem rectangle(QStringLiteral("r"), config, view.get());
    EllipseItem ellipse(QStringLiteral("e"), config, view.get());
    // Both shapes must look alike for the same configuration, so they go through the same checks
    // by way of their common base class.
    for (QAbstractGraphicsShapeItem* item :
         {static_cast<QAbstractGraphicsShapeItem*>(&rectangle), static_cast<QAbstractGraphicsShapeItem*>(&ellipse)}) {
        QCOMPARE(item->opacity(), opacity);
        QCOMPARE(item->brush().color(), brush);
        QCOMPARE(item->brush().style(), Qt::SolidPattern);
        QCOMPARE(int(item->pen().style()), penStyle);
        if (penStyle != Qt::NoPen) {
            QCOMPARE(item->pen().widthF(), penWidth);
            QCOMPARE(item->pen().color(), QColor(Qt::blue));
        }
    }
}

// The rectangle's far corner is (200, 100). A press 3 and 6 short of it hits the resize handle,
// while one 2 and 3 short of it misses, so the handle does not fill the corner.
void TestShapes::rectangleGestures_data()
{
    QTest::addColumn<QPointF>("press"); // item coordinates of a 200 x 100 rectangle
    QTest::addColumn<int>("state");
    QTest::newRow("top-left rotates") << QPointF(5, 5) << int(RectangleItem::Rotating);
    QTest::newRow("top-right rotates") << QPointF(195, 7) << int(RectangleItem::Rotating);
    QTest::newRow("bottom-left rotates") << QPointF(3, 95) << int(RectangleItem::Rotating);
    QTest::newRow("bottom-right resizes") << QPointF(197, 94) << int(RectangleItem::Resizing);
    QTest::newRow("just off the bottom-right handle moves") << QPointF(198, 97) << int(RectangleItem::Moving);
    QTest::newRow("elsewhere moves") << QPointF(100, 50) << int(RectangleItem::Moving);
}

void TestShapes::rectangleGestures()
{
    QFETCH(QPointF, press);
    QFETCH(int, state);
    // Turned, so that the handles are found in the rectangle's own coordinates.
    RectangleItem item(QStringLiteral("r"), boxConfig(QStringLiteral("0"), QString(), QString()), view.get());
    item.setRectangle({100, 100}, {300, 200}, 30);
    // Mapped through the 30 degree turn, so comparing the press with the scene position of an
    // unturned rectangle would pick the wrong handle.
    QMouseEvent ignored = viewEvent(QEvent::MouseButtonPress, item.mapToScene(press));
    item.mousePressEvent(&ignored);
    // Outside edit mode the item ignores the press. The very same event is sent again after
    // setEditMode(true), so the mode alone makes the difference.
    QCOMPARE(item.editState(), int(RectangleItem::Idle));
    item.setEditMode(true);
    item.mousePressEvent(&ignored);
    QCOMPARE(item.editState(), state);
}

void TestShapes::editedRectangleRedrawsInPlace()
{
    Globals::getInstance()->setCurrentTool(tool(QStringLiteral("box"), QStringLiteral("fill"), QStringLiteral("50")));
    // Gives a rectangle of 120 by 60 in the view, the size the handle positions further down are
    // based on.
    view->stroke({{100, 100}, {150, 130}, {220, 160}});
    const QString pgrid = only().getPgrId();
    QCOMPARE(only().getAnnotationType(), QStringLiteral("box"));
    QCOMPARE(only().getPoints(), (QList<QPointF>{{200, 200}, {440, 320}}));
    QCOMPARE(only().getFill(), QStringLiteral("50"));
    QCOMPARE(only().getColor(), QStringLiteral("ff00ff"));
    QCOMPARE(only().getLineWidth(), QStringLiteral("no"));
    QCOMPARE(only().getAngle(), 0.0);
    auto* item = test::layerItem<RectangleItem>(*view, pgrid);
    QVERIFY(item);

    // The select tool takes the rectangle up into an editing tool; a press on its
    // top-right handle turns it.
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    // Within 5 of the top-right corner in both directions, in the rectangle's own coordinates.
    const QPointF handle = item->mapToScene(QPointF(115, 5));
    view->press(handle);
    QCOMPARE(view->getToolName(), QStringLiteral("box"));
    // One press both takes up the rectangle and starts the gesture; no second press is needed.
    QCOMPARE(item->editState(), int(RectangleItem::Rotating));
    view->move({200, 220});
    view->release({200, 220});
    QVERIFY(qAbs(item->getAngle()) > 10);

    // The handles of a rectangle turned inside out lie outside it, where the layer
    // finds no item: the next gestures go to an editing tool straight away.
    RectangleTool editing(view.get(), item);
    // A drag of the shape's own point `from` to the scene point `to`.
    const auto drag = [&](QPointF from, QPointF to) {
        // "from" is mapped at the time of the call, since the earlier gestures have turned and
        // moved the item. "to" is already a scene point, worked out by the caller before the item
        // starts to change.
        const QPointF start = item->mapToScene(from);
        QMouseEvent down = viewEvent(QEvent::MouseButtonPress, start);
        editing.mousePressEvent(&down);
        // Read between press and release, while the gesture is still running.
        const int state = item->editState();
        // The way is split into two moves, so a gesture that adds up its steps wrongly would not
        // end where it should.
        QMouseEvent halfway = viewEvent(QEvent::MouseMove, (start + to) / 2);
        editing.mouseMoveEvent(&halfway);
        QMouseEvent moved = viewEvent(QEvent::MouseMove, to);
        editing.mouseMoveEvent(&moved);
        QMouseEvent up = viewEvent(QEvent::MouseButtonRelease, to);
        editing.mouseReleaseEvent(&up);
        return state;
    };
    // Resize past the top-left corner: width and height turn negative.
    QCOMPARE(drag({115, 55}, item->mapToScene(QPointF(-40, -30))), int(RectangleItem::Resizing));
    // The free corner goes exactly where the pointer is in the rectangle's own coordinates, and
    // the origin stays put. The sides are left negative here, not swapped.
    QCOMPARE(item->rect(), QRectF(0, 0, -40, -30));
    // Move: the pressed spot follows the pointer, the rectangle turned or not.
    const QPolygonF before = item->mapToScene(item->rect());
    QCOMPARE(drag({-20, -15}, item->mapToScene(QPointF(-20, -15)) + QPointF(30, 12)), int(RectangleItem::Moving));
    const QPolygonF after = item->mapToScene(item->rect());
    // The mapped polygon has a fifth point that repeats the first, so four are enough. The small
    // tolerance allows for the arithmetic of a turned item.
    for (int i = 0; i < 4; ++i)
        QVERIFY(QLineF(before.at(i) + QPointF(30, 12), after.at(i)).length() < 1e-6);
    // Rotate again, by the handle at the shape's origin.
    QCOMPARE(drag({5, 5}, item->mapToScene(QPointF(5, 5)) + QPointF(0, 25)), int(RectangleItem::Rotating));

    // Taken before the reload, which may do away with the item.
    const QList<QPointF> shown = shownCorners(*item);
    const Annotation stored = only();
    QCOMPARE(stored.getRecStatus(), QStringLiteral("U"));
    QCOMPARE(stored.getAngle(), item->getAngle());
    view->forceReloadAnnotations();
    view->refreshCurrentPage(true);
    auto* again = test::layerItem<RectangleItem>(*view, pgrid);
    QVERIFY(again);
    // The edited item had a width of -40, while the one drawn from the record has a positive one;
    // the corners compared below must agree all the same.
    QCOMPARE(again->rect().width() > 0, true);
    const QList<QPointF> redrawn = shownCorners(*again);
    // 0.05 leaves room for the rounding to hundredths in shownCorners() and for that of the stored
    // numbers.
    for (int i = 0; i < 4; ++i)
        QVERIFY2(QLineF(shown.at(i), redrawn.at(i)).length() < 0.05,
                 qPrintable(QStringLiteral("corner %1: shown %2,%3 redrawn %4,%5")
                                .arg(i)
                                .arg(shown.at(i).x())
                                .arg(shown.at(i).y())
                                .arg(redrawn.at(i).x())
                                .arg(redrawn.at(i).y())));
    QCOMPARE(again->opacity(), 0.6);
    QCOMPARE(analytics->created.size(), 1);
}

void TestShapes::shapesWithoutAreaStoreNothing()
{
    // Each kind is tried with no height, with no size at all, and with a width of 0.4, which is
    // too narrow although it is not zero.
    for (const QString& name : {QStringLiteral("box"), QStringLiteral("circle")}) {
        Globals::getInstance()->setCurrentTool(tool(name));
        view->stroke({{100, 100}, {200, 100}}); // along one axis
        view->stroke({{100, 100}, {100, 100}}); // a click
        view->stroke({{100, 100}, {100.4, 180}});
    }
    QVERIFY(Annotation().findAll().isEmpty());
    QCOMPARE(analytics->created.size(), 0);
}

void TestShapes::shapesWithoutTwoPointsAreSkipped()
{
    // For both types there is a record with one point, one with none and one with two; the last
    // shows that the type is drawn when its points suffice.
    for (const QString& type : {QStringLiteral("box"), QStringLiteral("circle")}) {
        test::LayerFixture::storeStroke(type + QStringLiteral("-1"), QStringLiteral("L1"), {{10, 10}}, QString(), type);
        test::LayerFixture::storeStroke(type + QStringLiteral("-0"), QStringLiteral("L1"), {}, QString(), type);
        test::LayerFixture::storeStroke(type + QStringLiteral("-2"), QStringLiteral("L1"), {{10, 10}, {40, 30}},
                                        QString(), type);
    }
    view->forceReloadAnnotations();
    view->refreshCurrentPage(true);
    QCOMPARE(view->getItems().size(), 2);
    auto* box = test::layerItem<RectangleItem>(*view, QStringLiteral("box-2"));
    auto* circle = test::layerItem<EllipseItem>(*view, QStringLiteral("circle-2"));
    QVERIFY(box && circle);
    // Document (10, 10) to (40, 30), halved: from (5, 5), 15 wide and 10 high.
    QCOMPARE(box->mapToScene(box->rect()).boundingRect(), QRectF(5, 5, 15, 10));
    QCOMPARE(circle->mapToScene(circle->rect()).boundingRect(), QRectF(5, 5, 15, 10));
}

void TestShapes::ellipseHandlesResizeOneAxis_data()
{
    QTest::addColumn<double>("angle");
    QTest::newRow("level") << 0.0;
    QTest::newRow("turned") << 35.0;
}

void TestShapes::ellipseHandlesResizeOneAxis()
{
    QFETCH(double, angle);
    Globals::getInstance()->setCurrentTool(tool(QStringLiteral("circle")));
    EllipseTool drawing(view.get(), tool(QStringLiteral("circle")));
    // The angle is passed along with the two document corners; the size, 400 by 200 halved to 200
    // by 100, does not depend on it.
    drawing.draw(QList<QPointF>{{200, 200}, {600, 400}}, angle);
    auto* item = dynamic_cast<EllipseItem*>(drawing.getCurrItem());
    QVERIFY(item);
    QCOMPARE(item->rect(), QRectF(0, 0, 200, 100));
    EllipseTool editing(view.get(), item);

    // Both points are in the ellipse's own coordinates, so the same numbers serve for the level
    // and the turned row. There is no release: the next press starts a new gesture by itself.
    const auto drag = [&](QPointF from, QPointF to) {
        QMouseEvent down = viewEvent(QEvent::MouseButtonPress, item->mapToScene(from));
        editing.mousePressEvent(&down);
        const int state = item->editState();
        QMouseEvent moved = viewEvent(QEvent::MouseMove, item->mapToScene(to));
        editing.mouseMoveEvent(&moved);
        return state;
    };
    // The handle at the middle of the right side takes the pointer's x as the new width, 240, and
    // disregards its y of 60.
    QCOMPARE(drag({195, 45}, {240, 60}), int(EllipseItem::ResizingWidth));
    QCOMPARE(item->rect(), QRectF(0, 0, 240, 100));
    QCOMPARE(item->getAngle(), angle);
    // Now 240 wide, the ellipse has its bottom handle around x 120. The height becomes 130 and the
    // pointer's x of 80 is disregarded.
    QCOMPARE(drag({120, 95}, {80, 130}), int(EllipseItem::ResizingHeight));
    QCOMPARE(item->rect(), QRectF(0, 0, 240, 130));
    // The left and top handles turn the ellipse. Dragging to the starting point changes nothing,
    // so the checks after it can still rely on the size.
    QCOMPARE(drag({5, 60}, {5, 60}), int(EllipseItem::Rotating));
    QCOMPARE(drag({120, 5}, {120, 5}), int(EllipseItem::Rotating));
    QCOMPARE(drag({100, 70}, {100, 70}), int(EllipseItem::Moving));
}

void TestShapes::ellipseConfigurationStoredAsSynced()
{
    // The volume sync stores the ellipse's configuration under "ellipse"; it reads back
    // as "circle", the name of the tool and of its annotations.
    for (ToolConfig row : ToolConfig().findByVolumeId(fixture->volume.getId())) {
        if (row.getName() == QLatin1String("circle"))
            QVERIFY(row.remove());
    }
    QVERIFY(fixture->volume.addToolConfig(QStringLiteral("ellipse"), {QStringLiteral("00aa00")}));
    view->forceReloadAnnotations();
    view->refreshCurrentPage(true);

    Annotation record;
    record.setPgrId(QStringLiteral("e1"));
    record.setAnnotationType(QStringLiteral("circle"));
    record.setVolumeIsbn(test::LayerFixture::kIsbn);
    record.setRef(QStringLiteral("L1"));
    record.setPoints({{100, 100}, {300, 200}});
    // An annotation created this way is refused when its type has no configuration, so being
    // stored at all shows that the "ellipse" row answers for "circle".
    view->on_createAnnotation(record);
    QCOMPARE(only().getPgrId(), QStringLiteral("e1"));
    auto* item = test::layerItem<EllipseItem>(*view, QStringLiteral("e1"));
    QVERIFY(item);
    QCOMPARE(item->getConfig().getName(), QStringLiteral("circle"));
    // This colour comes from the row just added, not from a default.
    QCOMPARE(item->getConfig().getColors(), QList<QString>{QStringLiteral("00aa00")});
}

void TestShapes::drawnInAColourThePopupOffers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("colours");
    // Two rows per tool, twelve in all: one with a single empty colour, one with two real ones.
    for (const char* name : {"box", "circle", "pen", "hiliter", "line", "arrow"}) {
        // A book whose description gives the tool no colours has one empty colour.
        QTest::addRow("%s without colours", name) << QString::fromLatin1(name) << QStringList{QString()};
        QTest::addRow("%s with colours", name) << QString::fromLatin1(name) << QStringList{"cc0000", "0000ff"};
    }
}

// What a tool draws, whatever colours the book gives it, has the colour of the swatch
// its popup shows for the colour picked: the fill and the border of a shape, the
// stroke of the pen, the highlighter and the line.
void TestShapes::drawnInAColourThePopupOffers()
{
    QFETCH(QString, name);
    QFETCH(QStringList, colours);
    ToolConfig config;
    config.setName(name);
    config.setColors(colours);
    config.setupConfig();
    // The last colour, so with two on offer it is 0000ff, not the first one; with the single empty
    // colour the index is 0.
    const int picked = int(colours.size()) - 1;
    config.selectConfigItem(QStringLiteral("color"), picked);
    // A border has to be chosen for the shapes to have an outline whose colour can be read.
    config.selectConfigItem(QStringLiteral("border"), QStringLiteral("thin"));
    config.selectConfigItem(QStringLiteral("border_color"), picked);
    QList<QPair<QString, QColor>> drawn;
    if (name == QLatin1String("box") || name == QLatin1String("circle")) {
        std::unique_ptr<QAbstractGraphicsShapeItem> shape;
        if (name == QLatin1String("box"))
            shape = std::make_unique<RectangleItem>(QStringLiteral("s"), config, view.get());
        else
            shape = std::make_unique<EllipseItem>(QStringLiteral("s"), config, view.get());
        drawn = {{QStringLiteral("color"), shape->brush().color()},
                 {QStringLiteral("border_color"), shape->pen().color()}};
    } else if (name == QLatin1String("pen") || name == QLatin1String("hiliter")) {
        // The item is a temporary. Its colour is copied into the list before the item is destroyed
        // at the end of the statement.
        drawn = {{QStringLiteral("color"), PenItem(QStringLiteral("s"), config, view.get()).pen().color()}};
    } else {
        drawn = {{QStringLiteral("color"), LineItem(QStringLiteral("s"), config, view.get()).pen().color()}};
    }
    for (const auto& [group, colour] : drawn) {
        const QList<QIcon> swatches = config.getConfigIcons(group);
        // One swatch for each colour, the empty one included, which also keeps the index below in
        // range.
        QCOMPARE(swatches.size(), colours.size());
        // The middle of the circle, or of the bar of a border colour.
        const QImage swatch = swatches.at(picked).pixmap(26).toImage();
        const QPoint middle(swatch.width() / 2, group == QLatin1String("border_color") ? 12 : swatch.height() / 2);
        // Checked separately, because an invalid colour reports its name as black and would match
        // a black swatch by accident.
        QVERIFY2(colour.isValid(), qPrintable(group));
        // name() leaves out the alpha value, so red, green and blue are compared and any
        // transparency is not.
        QCOMPARE(QColor(swatch.pixel(middle)).name(), colour.name());
    }
}

QTEST_MAIN(TestShapes)
#include "tst_shapes.moc"
