// The eraser: what a selection meets (shapes by their filled areas, strokes by the
// stroke itself), what it leaves (hidden items, items without a record), the one report
// of a drag, and erased annotations staying away.

#include "annotation/clipitem.h"
#include "annotation/ellipseitem.h"
#include "annotation/erasertool.h"
#include "annotation/rectangleitem.h"
#include "annotation/shapetools.h"
#include "layerfixture.h"

#include <QTest>

using namespace pgr;

namespace {

// A shape record of this book on L1, from two document corners.
Annotation storeShape(const QString& pgrid, const QString& type, QPointF a, QPointF b, double angle = 0)
{
    Annotation record = test::LayerFixture::storeStroke(pgrid, QStringLiteral("L1"), {a, b}, QString(), type);
    record.setAngle(angle);
    record.setFill(QStringLiteral("0"));
    record.save();
    return record;
}

// A layer that records the rectangles it is asked to delete overlay widgets in.
class OverlayLayer : public test::LayerView
{
public:
    void checkForDeletablesWidgets(QRect rect) override { overlayChecks.append(rect); }
    QList<QRect> overlayChecks;
};

} // namespace

class TestEraser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void oneDragErasesWhatItMeets();
    void erasedAnnotationsStayAway();
    void clickErasesNothing();
    void dragOverNothingStoredReportsNothing();

private:
    // The record of that pgrid is soft-deleted.
    bool erased(const QString& pgrid) const;
    void erase(QPointF from, QPointF to);
    std::unique_ptr<test::LayerFixture> fixture;
    std::unique_ptr<test::RecordingAnalytics> analytics;
    std::unique_ptr<OverlayLayer> view;
};

void TestEraser::init()
{
    fixture = std::make_unique<test::LayerFixture>();
    fixture->offerShapes();
    analytics = std::make_unique<test::RecordingAnalytics>();
    // Scene points are half the document's. The selection is the scene square
    // (100, 100)-(140, 140). The ellipse around (120, 120) of radius 60 holds it whole;
    // the square turned by 45 degrees about (170, 120) reaches into it only with its
    // left corner (unturned it would not meet it); the L-shaped stroke's bounding box
    // covers it, the stroke does not come near it.
    storeShape(QStringLiteral("ellipse"), QStringLiteral("circle"), {120, 120}, {360, 360});
    storeShape(QStringLiteral("turned"), QStringLiteral("box"), {296, 196}, {384, 284}, 45);
    storeShape(QStringLiteral("apart"), QStringLiteral("box"), {500, 500}, {560, 560});
    test::LayerFixture::storeStroke(QStringLiteral("stroke"), QStringLiteral("L1"),
                                    {{200, 120}, {400, 120}, {400, 300}});
    view = std::make_unique<OverlayLayer>();
    view->openSpread();
    QCOMPARE(view->getItems().size(), 4);
}

void TestEraser::cleanup()
{
    view.reset();
    analytics.reset();
    fixture.reset();
}

bool TestEraser::erased(const QString& pgrid) const
{
    return Annotation().findByPgrId(pgrid).value(0).getRecStatus() == QLatin1String("D");
}

void TestEraser::erase(QPointF from, QPointF to)
{
    Globals::getInstance()->setCurrentTool(QStringLiteral("gum"));
    QCOMPARE(view->getToolName(), QStringLiteral("gum"));
    view->press(from);
    auto* selection = dynamic_cast<ClipItem*>(view->getCurrentTool()->getCurrItem());
    QVERIFY(selection);
    QVERIFY(view->getItems().contains(selection));
    view->move((from + to) / 2);
    view->move(to);
    QCOMPARE(selection->mapToScene(selection->rect()).boundingRect(), QRectF(from, to).normalized());
    view->release(to);
    // The selection lived only for the drag.
    QVERIFY(!view->getCurrentTool()->getCurrItem());
    QVERIFY(!view->getItems().contains(selection));
}

void TestEraser::oneDragErasesWhatItMeets()
{
    // Neither a hidden item nor one without a record is erased.
    RectangleTool unsaved(view.get(), fixture->tool(QStringLiteral("box")));
    storeShape(QStringLiteral("hidden"), QStringLiteral("box"), {210, 210}, {260, 260});
    view->forceReloadAnnotations();
    view->refreshCurrentPage(true);
    unsaved.draw(QList<QPointF>{{210, 210}, {260, 260}}, 0);
    QGraphicsItem* unrecorded = unsaved.getCurrItem();
    QGraphicsItem* hidden = test::layerItem<RectangleItem>(*view, QStringLiteral("hidden"));
    QVERIFY(hidden && unrecorded);
    hidden->setVisible(false);
    const qsizetype before = view->getItems().size();

    erase({140, 140}, {100, 100}); // from the bottom right: the same selection
    QVERIFY(erased(QStringLiteral("ellipse")));
    QVERIFY(erased(QStringLiteral("turned")));
    QVERIFY(!erased(QStringLiteral("stroke")));
    QVERIFY(!erased(QStringLiteral("apart")));
    QVERIFY(!erased(QStringLiteral("hidden")));
    QCOMPARE(view->getItems().size(), before - 2);
    QVERIFY(!test::layerItem<EllipseItem>(*view, QStringLiteral("ellipse")));
    QVERIFY(!test::layerItem<RectangleItem>(*view, QStringLiteral("turned")));
    QVERIFY(test::strokeItem(*view, QStringLiteral("stroke")));
    QVERIFY(view->getItems().contains(hidden) && view->getItems().contains(unrecorded));

    QCOMPARE(analytics->erasings.size(), 1);
    QCOMPARE(analytics->erasings.first().source, QStringLiteral("eraser"));
    const QList<QVariant> entries = analytics->erasings.first().erased;
    QCOMPARE(entries.size(), 2);
    for (const QVariant& entry : entries) {
        const QVariantMap map = entry.toMap();
        QCOMPARE(map.value(QStringLiteral("unit")).toString(), QStringLiteral("unit-1"));
        QCOMPARE(map.value(QStringLiteral("isbn")).toString(), test::LayerFixture::kIsbn);
        QCOMPARE(map.value(QStringLiteral("page")).toString(), QStringLiteral("L1"));
    }
    // The overlay widgets are checked against the selection in view positions.
    QCOMPARE(view->overlayChecks, (QList<QRect>{QRect(100, 100, 40, 40)}));
}

void TestEraser::erasedAnnotationsStayAway()
{
    erase({100, 100}, {140, 140});
    view->forceReloadAnnotations();
    view->refreshCurrentPage(true);
    QCOMPARE(view->getItems().size(), 2);
    QVERIFY(test::strokeItem(*view, QStringLiteral("stroke")));
    QVERIFY(test::layerItem<RectangleItem>(*view, QStringLiteral("apart")));
}

void TestEraser::clickErasesNothing()
{
    // Inside the ellipse and on the stroke.
    erase({120, 120}, {120, 120});
    erase({150, 60}, {150, 60});
    QCOMPARE(view->getItems().size(), 4);
    QVERIFY(!erased(QStringLiteral("ellipse")));
    QVERIFY(!erased(QStringLiteral("stroke")));
    QVERIFY(analytics->erasings.isEmpty());
}

void TestEraser::dragOverNothingStoredReportsNothing()
{
    erase({20, 300}, {60, 340});
    QCOMPARE(view->getItems().size(), 4);
    QVERIFY(analytics->erasings.isEmpty());
    QCOMPARE(view->overlayChecks.size(), 1);
    // Over the stroke itself it goes.
    erase({190, 50}, {210, 70});
    QVERIFY(erased(QStringLiteral("stroke")));
    QCOMPARE(analytics->erasings.size(), 1);
    QCOMPARE(analytics->erasings.first().erased.size(), 1);
}

QTEST_MAIN(TestEraser)
#include "tst_eraser.moc"
