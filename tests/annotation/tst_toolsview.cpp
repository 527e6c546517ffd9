// The annotation layer: following the current tool, cursors, the debounced zoom, the
// stacking order of annotation items and the neutral parts of the tools layer.

#include "annotation/penitem.h"
#include "annotation/toolbase.h"
#include "layerfixture.h"

#include <QFile>
#include <QGraphicsRectItem>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace pgr;

// Drives the annotation layer through the global current tool, its own calls and synthetic mouse
// events, then checks the tool it holds, its cursor, drag mode, zoom and item stacking. Tools are
// set on the `Globals` singleton and reach the view through its signal, so a test first opens a
// spread or an infopopup document, which is what makes the layer follow. The spread and the
// fixture's scripted answers record what the layer did, and the tests compare those records.
class TestToolsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void followsTheCurrentTool_data();
    void followsTheCurrentTool();
    void handHoldsDragWhileItLasts();
    void unknownToolLeavesNoTool();
    void oneConnectionHoweverOftenDocumentsOpen();
    void tearDownStopsFollowing();
    void zoomBurstAppliesOnce();
    void zoomPreservingTheTool();
    void firstItemStacksAbovePageAndPageItems();
    void itemAddedAgainStacksByRecordKey();
    void itemWithoutPgridIsNotTakenOff();
    void resetAfterCropGivesArrowAndSelect();
    void infopopupTypeBySuffix_data();
    void infopopupTypeBySuffix();
    void pressOutsideAnEditedStrokeSelects();
    void doubleClickTakesUpTheStroke();

private:
    // Declared ahead of `view`: members are destroyed in reverse order, so the view goes first
    // even without `cleanup()`.
    std::unique_ptr<test::LayerFixture> fixture;
    std::unique_ptr<test::LayerView> view;
};

// Qt Test runs this before each test function and again for each data row, so no row sees the
// items or tool object of the one before.
void TestToolsView::init()
{
    fixture = std::make_unique<test::LayerFixture>();
    view = std::make_unique<test::LayerView>();
}

void TestToolsView::cleanup()
{
    // The reverse of `init()`: the view was built while the fixture stood and has to be gone
    // before the fixture is.
    view.reset();
    fixture.reset();
}

// An empty `picture` selects the arrow branch of the test, and `hotSpot` is then not compared.
// Elsewhere the hot spot is in pixels from the top left of the picture, so (0, 24) lies on its
// left edge.
void TestToolsView::followsTheCurrentTool_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QPoint>("hotSpot");
    QTest::newRow("pen") << "pen"
                         << "pen"
                         << ":/cursors/Pen.png" << QPoint(0, 24);
    QTest::newRow("highlighter") << "hiliter"
                                 << "hiliter"
                                 << ":/cursors/Hilighter.png" << QPoint(0, 24);
    QTest::newRow("hand, centred") << "hand"
                                   << "hand"
                                   << ":/cursors/Drag.png" << QPoint(13, 13);
    QTest::newRow("select, arrow") << "select"
                                   << "select"
                                   << "" << QPoint();
}

void TestToolsView::followsTheCurrentTool()
{
    QFETCH(QString, name);
    QFETCH(QString, tool);
    QFETCH(QString, picture);
    QFETCH(QPoint, hotSpot);
    view->openSpread();
    // From another tool: a tool of the same name is only reconfigured.
    Globals::getInstance()->setCurrentTool(name == QLatin1String("pen") ? QStringLiteral("hiliter")
                                                                        : QStringLiteral("pen"));
    // Created after the switch to the other tool, so the count of one below belongs to the switch
    // under test alone.
    QSignalSpy cursors(view.get(), &ToolsView::cursorChanged);
    Globals::getInstance()->setCurrentTool(name);
    QCOMPARE(view->getToolName(), tool);
    QCOMPARE(cursors.size(), 1);
    const QCursor cursor = cursors.first().first().value<QCursor>();
    if (!picture.isEmpty()) {
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        // Two null images compare equal, so without this check a missing resource could pass the
        // picture comparison that follows.
        QVERIFY(!cursor.pixmap().isNull());
        // `QPixmap` has no equality operator, hence the detour through `QImage`.
        QCOMPARE(cursor.pixmap().toImage(), QPixmap(picture).toImage());
        QCOMPARE(cursor.hotSpot(), hotSpot);
    } else {
        QCOMPARE(cursor.shape(), Qt::ArrowCursor);
    }
    // The spread also recorded earlier tools, so the last entry is the one that counts. `value()`
    // gives an empty string for index -1, so an empty list fails the comparison instead of
    // asserting.
    QCOMPARE(view->spread->toolNames.value(view->spread->toolNames.size() - 1), tool);
    QCOMPARE(view->cursor().shape(), cursor.shape());
}

void TestToolsView::handHoldsDragWhileItLasts()
{
    view->openSpread();
    Globals::getInstance()->setCurrentTool(QStringLiteral("hand"));
    QCOMPARE(view->dragMode(), QGraphicsView::ScrollHandDrag);
    // A view that is not interactive passes no mouse events to the scene, so a drag that starts on
    // an item scrolls instead of moving or selecting it. Leaving the hand tool has to undo both
    // settings, or the pen could not draw.
    QVERIFY(!view->isInteractive());
    Globals::getInstance()->setCurrentTool(QStringLiteral("pen"));
    QCOMPARE(view->dragMode(), QGraphicsView::NoDrag);
    QVERIFY(view->isInteractive());
}

void TestToolsView::unknownToolLeavesNoTool()
{
    view->openSpread();
    Globals::getInstance()->setCurrentTool(QStringLiteral("pen"));
    QSignalSpy cursors(view.get(), &ToolsView::cursorChanged);
    Globals::getInstance()->setCurrentTool(QStringLiteral("eraser"));
    // The fixture answers the box and records the request, so no modal dialog holds up the run.
    QCOMPARE(fixture->answers.boxes.size(), 1);
    const MessageBoxRequest box = fixture->answers.boxes.first();
    QCOMPARE(box.text, QStringLiteral("Questo tool (eraser) non è ancora stato implementato.\nCi scusiamo per il disagio."));
    QCOMPARE(box.iconPath, QStringLiteral(":/images/pagora_icon_72x72.png"));
    QVERIFY(!box.loadIcon().isNull());
    QVERIFY(!view->getCurrentTool());
    QCOMPARE(view->getToolName(), QString());
    // A refused tool still sends one cursor change, to the arrow; otherwise the pen's cursor would
    // stay over a layer that has no tool.
    QCOMPARE(cursors.size(), 1);
    QCOMPARE(cursors.first().first().value<QCursor>().shape(), Qt::ArrowCursor);

    // By name the layer builds only the select, hand and eraser tools.
    view->on_toolSelected(QStringLiteral("pen"));
    QCOMPARE(fixture->answers.boxes.size(), 2);
    QCOMPARE(fixture->answers.boxes.last().text,
             QStringLiteral("Questo tool (pen) non è ancora stato implementato.\nCi scusiamo per il disagio."));
    QVERIFY(!view->getCurrentTool());
}

// Three openings on one view. If each added its own connection, a single switch would be handled
// three times, and the cursor count is where that would show.
void TestToolsView::oneConnectionHoweverOftenDocumentsOpen()
{
    view->openSpread();
    view->openSpread();
    view->openDocument(test::spreadStructure());
    Globals::getInstance()->setCurrentTool(QStringLiteral("pen"));
    QSignalSpy cursors(view.get(), &ToolsView::cursorChanged);
    Globals::getInstance()->setCurrentTool(QStringLiteral("hiliter"));
    QCOMPARE(cursors.size(), 1);
}

// The view still exists after `tearDown()`, but a change of the global tool no longer reaches it:
// it reports select while the global tool is the pen.
void TestToolsView::tearDownStopsFollowing()
{
    view->openSpread();
    view->tearDown();
    Globals::getInstance()->setCurrentTool(QStringLiteral("pen"));
    QCOMPARE(view->getToolName(), QStringLiteral("select"));
}

// A zoom request is applied after a delay, and a newer request replaces a waiting one. In the
// first burst 2 and then 3 are asked for, the zoom still reads 1, and then 3 is applied with one
// refresh. The refresh count is what proves that 2 was skipped, since the final zoom would be 3
// either way.
void TestToolsView::zoomBurstAppliesOnce()
{
    view->openSpread();
    Globals::getInstance()->setCurrentTool(QStringLiteral("pen"));
    const int refreshes = view->spread->refreshes;
    view->setZoom(2);
    view->setZoom(3);
    QCOMPARE(view->getZoom(), 1);
    QTRY_COMPARE(view->getZoom(), 3);
    QCOMPARE(view->spread->refreshes, refreshes + 1);
    // Zooming in without asking to keep the tool swaps the pen for the hand; the return to 1 below
    // swaps the hand for select, on the layer and in `Globals` alike.
    QCOMPARE(view->getToolName(), QStringLiteral("hand"));

    // Moved while zoomed in, because the return to zoom 1 is expected to leave both scroll bars at
    // zero.
    view->horizontalScrollBar()->setValue(10);
    view->setZoom(2);
    view->setZoom(3);
    view->setZoom(1);
    QTRY_COMPARE(view->getZoom(), 1);
    QCOMPARE(view->spread->refreshes, refreshes + 2);
    QCOMPARE(view->getToolName(), QStringLiteral("select"));
    QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
    QCOMPARE(view->horizontalScrollBar()->value(), 0);
    QCOMPARE(view->verticalScrollBar()->value(), 0);
}

void TestToolsView::zoomPreservingTheTool()
{
    view->openSpread();
    Globals::getInstance()->setCurrentTool(QStringLiteral("pen"));
    QSignalSpy changes(Globals::getInstance(), &Globals::currentToolChanged);
    // With `true` as second argument the pen survives a zoom that would otherwise bring in the
    // hand and its drag mode.
    view->setZoom(3, true);
    QTRY_COMPARE(view->getZoom(), 3);
    QCOMPARE(changes.size(), 1); // the refresh only
    QCOMPARE(view->getToolName(), QStringLiteral("pen"));
    QCOMPARE(view->dragMode(), QGraphicsView::NoDrag);
}

void TestToolsView::firstItemStacksAbovePageAndPageItems()
{
    view->openSpread();
    // The page image is in the scene; two page items join it.
    view->graphicsScene()->addItem(new QGraphicsRectItem(0, 0, 10, 10));
    view->graphicsScene()->addItem(new QGraphicsRectItem(20, 0, 10, 10));
    QCOMPARE(view->graphicsScene()->items().size(), 3);
    auto* stroke = new PenItem(QStringLiteral("s1"), ToolConfig(), view.get());
    view->addToolItem(QStringLiteral("pen"), stroke);
    // The rectangles keep Qt's default z of 0, so the stroke lies far above them.
    QCOMPARE(stroke->zValue(), 20005.0);
    // `getItems()` lists the annotation items alone, though the page image and the rectangles
    // share the scene.
    QCOMPARE(view->getItems(), QList<QGraphicsItem*>{stroke});
}

void TestToolsView::itemAddedAgainStacksByRecordKey()
{
    view->openSpread();
    // Records up to key 40, the last one with the pgrid of the item.
    for (int i = 1; i <= 40; ++i) {
        Annotation record;
        record.setPgrId(i == 40 ? QStringLiteral("again") : QStringLiteral("r%1").arg(i));
        record.setAnnotationType(QStringLiteral("pen"));
        QVERIFY(record.save());
    }
    // Confirms the key that the expected z value below is worked out from; it holds only if the
    // table was empty at the start.
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("again")).first().getId(), 40);
    // The page image and eight page items, then the stroke: ten items.
    for (int i = 0; i < 8; ++i)
        view->graphicsScene()->addItem(new QGraphicsRectItem(0, 0, 1, 1));
    view->addToolItem(QStringLiteral("pen"), new PenItem(QStringLiteral("again"), ToolConfig(), view.get()));
    QCOMPARE(view->graphicsScene()->items().size(), 10);
    // The same pgrid again before the next page update.
    auto* copy = new PenItem(QStringLiteral("again"), ToolConfig(), view.get());
    view->addToolItem(QStringLiteral("pen"), copy);
    // Comes to 20089: the ten items counted above, 80 as twice the record key 40, and 19999.
    QCOMPARE(copy->zValue(), 10 + 80 + 19999.0);
}

// With an empty pgrid `delToolItem()` leaves the item both in the scene and in the layer's list,
// so the pointer is still good for the checks after the call.
void TestToolsView::itemWithoutPgridIsNotTakenOff()
{
    view->openSpread();
    auto* stroke = new PenItem(QString(), ToolConfig(), view.get());
    view->addToolItem(QStringLiteral("pen"), stroke);
    view->delToolItem(stroke);
    QCOMPARE(stroke->scene(), view->graphicsScene());
    QCOMPARE(view->getItems().size(), 1);
}

void TestToolsView::resetAfterCropGivesArrowAndSelect()
{
    view->openSpread();
    Globals::getInstance()->setCurrentTool(QStringLiteral("pen"));
    QSignalSpy cursors(view.get(), &ToolsView::cursorChanged);
    view->resetToolAfterCrop();
    // The first cursor sent is the one compared; how many follow is left open.
    QCOMPARE(cursors.first().first().value<QCursor>().shape(), Qt::ArrowCursor);
    QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
    QCOMPARE(view->getToolName(), QStringLiteral("select"));
}

void TestToolsView::infopopupTypeBySuffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("type");
    QTest::newRow("pdf") << "popup.pdf"
                         << "pdf";
    // Falls to the browser although the file is named as a PDF and the caller passes "pdf" as the
    // type.
    QTest::newRow("capital suffix: the test is case-sensitive") << "popup.PDF"
                                                                << "browser";
    QTest::newRow("page") << "popup.html"
                          << "browser";
}

void TestToolsView::infopopupTypeBySuffix()
{
    QFETCH(QString, path);
    QFETCH(QString, type);
    // An empty file is enough, as the type is chosen from the name; it is created so that the path
    // exists when the layer opens it.
    QFile file(fixture->user.path() + QLatin1Char('/') + path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The type passed is "pdf" in every row, so the rows that expect "browser" show that the
    // suffix wins over the argument.
    view->openInfopopupDocument(file.fileName(), QStringLiteral("pdf"));
    QCOMPARE(view->openedTypes, QStringList{type});
    // It follows the current tool like every opening.
    Globals::getInstance()->setCurrentTool(QStringLiteral("hand"));
    QCOMPARE(view->getToolName(), QStringLiteral("hand"));
}

void TestToolsView::pressOutsideAnEditedStrokeSelects()
{
    view->openSpread();
    Globals::getInstance()->setCurrentTool(fixture->tool(QStringLiteral("pen")));
    view->stroke({{100, 100}, {150, 100}});
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    // (125, 100) is the middle of the stroke just drawn, so the select tool hits it and hands over
    // to the pen in edit mode.
    view->press({125, 100});
    view->release({125, 100});
    QCOMPARE(view->getToolName(), QStringLiteral("pen"));
    QVERIFY(view->getCurrentTool()->getEditMode());
    // Taken now because the next press replaces the current tool, while the item itself stays on
    // the layer and is asked for its edit mode afterwards.
    auto* item = dynamic_cast<PenItem*>(view->getCurrentTool()->getCurrItem());
    QVERIFY(item);

    // On the page, away from every item: back to the select tool, the stroke as it was.
    view->press({400, 300});
    // Checked before the release: the press alone makes the switch.
    QCOMPARE(view->getToolName(), QStringLiteral("select"));
    QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
    QVERIFY(!item->getEditMode());
    view->release({400, 300});
    // One record still, so neither taking the stroke up nor pressing beside it stored a second
    // one.
    QCOMPARE(Annotation().findAll().size(), 1);
}

void TestToolsView::doubleClickTakesUpTheStroke()
{
    view->openSpread();
    Globals::getInstance()->setCurrentTool(fixture->tool(QStringLiteral("hiliter")));
    view->stroke({{100, 100}, {150, 100}});
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(125, 100), view->mapToGlobal(QPointF(125, 100)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Called directly with no press before it, so taking up the stroke is the work of the double
    // click alone.
    view->mouseDoubleClickEvent(&click);
    QCOMPARE(view->getToolName(), QStringLiteral("hiliter"));
    QVERIFY(view->getCurrentTool()->getEditMode());
    // On nothing: no tool is built and the layer keeps the one it has.
    QMouseEvent away(QEvent::MouseButtonDblClick, QPointF(400, 300), view->mapToGlobal(QPointF(400, 300)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    view->mouseDoubleClickEvent(&away);
    QCOMPARE(view->getToolName(), QStringLiteral("hiliter"));
    // The highlighter stays as the tool, but the double click on nothing ends its editing.
    QVERIFY(!view->getCurrentTool()->getEditMode());
}

// Supplies a `main()` with a `QApplication`, which the widgets and pixmaps here need. The moc
// include below is required because the `Q_OBJECT` class is defined in a source file.
QTEST_MAIN(TestToolsView)
#include "tst_toolsview.moc"
