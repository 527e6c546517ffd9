// The fixture's main sheet drawn on a sheet view over its real PDF page with the
// answer items of this folder: places, z-values, tick-box pictures, the commands
// through the view, and the answers kept from one opening to the next.
#include "foundation/developermode.h"
#include "sheetitems/sheetinput.h"
#include "sheetitems/sheetitemrows.h"
#include "sheetitems/sheetlineinput.h"
#include "sheetitems/sheetselect.h"
#include "sheetitems/sheetsvgcheckbox.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetkinds.h"
#include "sheets/sheetview.h"
#include "tests/sheetitems/mainsheet.h"
#include "tests/support/scriptedresponder.h"
#include "userdata/sheetanswer.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace pgr;
using pgr::test::SheetFixture;

namespace {

// The fixture for a temporary user and a view as wide as a content window.
struct DrawnSheet
{
    DrawnSheet()
    {
        SheetItemKinds::clear();
        installSheetItemRows();
    }
    ~DrawnSheet()
    {
        view.reset();
        SheetItemKinds::clear();
    }
    bool open(const QString& pgrid = SheetFixture::mainSheet())
    {
        if (!view) {
            view = std::make_unique<SheetView>();
            view->setFrameShape(QFrame::NoFrame);
            view->resize(700, 990);
        }
        const bool opened = view->openSheet(fixture.unit, pgrid, PageInfo());
        // The hidden labels of the drawings made while opening go through the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return opened;
    }
    SheetController* controller() const { return view->getController(); }
    SheetItem item(int index) const { return controller()->config()->getItems().at(index); }
    // The graphics item drawn for an item's pgrid.
    QGraphicsItem* drawn(const QString& pgrid) const
    {
        for (QGraphicsItem* item : view->getSheetItems()) {
            if (item->data(0).toString() == pgrid)
                return item;
        }
        return nullptr;
    }
    template <class Widget> Widget* field(int index) const
    {
        auto* proxy = qgraphicsitem_cast<QGraphicsProxyWidget*>(drawn(item(index).pgrid));
        return proxy ? qobject_cast<Widget*>(proxy->widget()) : nullptr;
    }
    // The page as Qt Pdf drew it has arrived: dark text on the page.
    bool pageShown() const
    {
        const QImage shot = view->grab().toImage();
        int dark = 0;
        for (int y = 0; y < shot.height() / 4; y += 5)
            for (int x = 0; x < shot.width(); x += 5)
                dark += qGray(shot.pixel(x, y)) < 100;
        return dark > 20;
    }

    test::TempUser user;
    SheetFixture fixture;
    test::ScriptedResponder answers;
    std::unique_ptr<SheetView> view;
};

int countInScene(QGraphicsScene* scene, const QString& pgrid)
{
    int n = 0;
    for (QGraphicsItem* item : scene->items())
        n += item->data(0).toString() == pgrid;
    return n;
}

} // namespace

class TestSheetDrawing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { DeveloperMode::getInstance()->setModeEnabled(false); }
    void fieldsStandInPlace();
    void tickBoxPictures();
    void developerModeOutlinesTheTargets();
    void updatesKeepTheScene();
    void commandsReachEveryField();
    void answersComeBackAtTheNextOpening();
    void hiddenWindowWithoutWidth();
};

void TestSheetDrawing::fieldsStandInPlace()
{
    DrawnSheet sheet;
    QVERIFY(sheet.user.opened() && sheet.fixture.install());
    QVERIFY(sheet.open());
    SheetView& view = *sheet.view;
    // Inputs at z 90 + index, drop-downs at 90 - "order".
    auto* line = sheet.field<SheetLineInput>(mainsheet::kLineInput);
    auto* text = sheet.field<SheetInput>(mainsheet::kTextInput);
    auto* empty = sheet.field<SheetLineInput>(mainsheet::kEmptyAlternatives);
    auto* four = sheet.field<SheetSelect>(mainsheet::kSelectFour);
    auto* none = sheet.field<SheetSelect>(mainsheet::kSelectNone);
    QVERIFY(line && text && empty && four && none);
    QCOMPARE(sheet.drawn(sheet.item(mainsheet::kLineInput).pgrid)->zValue(), 90.0 + mainsheet::kLineInput);
    QCOMPARE(sheet.drawn(sheet.item(mainsheet::kTextInput).pgrid)->zValue(), 90.0 + mainsheet::kTextInput);
    QCOMPARE(sheet.drawn(sheet.item(mainsheet::kSelectFour).pgrid)->zValue(), 90.0);
    QCOMPARE(sheet.drawn(sheet.item(mainsheet::kSelectNone).pgrid)->zValue(), 89.0);
    // At their place on the page, as wide as the page makes them.
    QGraphicsItem* proxy = sheet.drawn(sheet.item(mainsheet::kLineInput).pgrid);
    const QPointF at = view.Doc2Widget(QPointF(sheet.item(mainsheet::kLineInput).pos));
    QCOMPARE(proxy->pos(), at);
    QCOMPARE(proxy->sceneBoundingRect().width(), view.Doc2Widget(QSizeF(200, 49)).width());
    QCOMPARE(line->size(), QSize(200, 49));
    QCOMPARE(text->minimumSize(), QSize(300, 50));
    QCOMPARE(text->frameShape(), QFrame::Box);
    QCOMPARE(static_cast<QGraphicsProxyWidget*>(proxy)->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(static_cast<QGraphicsProxyWidget*>(sheet.drawn(sheet.item(mainsheet::kSelectFour).pgrid))->focusPolicy(),
             Qt::ClickFocus);

    // A drawing answers its items in key order, without the hidden labels (widgets of
    // the view): the text fields, the drop-downs, the tick boxes' pictures and the words,
    // the boxes, the triggers, the pictures (also those that share the sheet's pgrid)
    // and the picture draggable.
    view.beforeUpdatePage();
    const QList<QGraphicsItem*> returned = sheet.controller()->drawItems(&view);
    QStringList keys;
    for (QGraphicsItem* item : returned)
        keys << item->data(0).toString();
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(keys, sorted);
    QCOMPARE(returned.size(), 3 + 2 + 8 + 3 + 3 + 2 + 5 + 1);
    QCOMPARE(sheet.controller()->labels().size(), 3);
    view.refreshCurrentPage(true);

    QTRY_VERIFY_WITH_TIMEOUT(sheet.pageShown(), 15000);
    test::keepPicture(view.grab().toImage(), QStringLiteral("sheetview-main"));
    QVERIFY(sheet.answers.boxes.isEmpty());
}

void TestSheetDrawing::tickBoxPictures()
{
    DrawnSheet sheet;
    QVERIFY(sheet.user.opened() && sheet.fixture.install());
    QVERIFY(sheet.open());
    SheetView& view = *sheet.view;
    const QMap<QString, SheetTickBox*> boxes = sheet.controller()->getCheckBox();
    QCOMPARE(boxes.size(), 8);
    for (int i = mainsheet::kFirstCheckbox; i < mainsheet::kFirstCheckbox + 8; ++i) {
        const SheetItem item = sheet.item(i);
        QVERIFY(boxes.contains(item.pgrid));
        // The picture of its icon (drawn, then repainted) carries the pgrid and is as wide
        // as the box on the page; a label is drawn only for a box with a text.
        int pictures = 0;
        int labels = 0;
        for (QGraphicsItem* drawn : view.scene()->items()) {
            if (drawn->data(0).toString() != item.pgrid)
                continue;
            if (dynamic_cast<QGraphicsPixmapItem*>(drawn)) {
                ++pictures;
                QCOMPARE(qRound(drawn->sceneBoundingRect().width()),
                         qRound(view.Doc2Widget(QSizeF(item.size)).width()));
            } else if (dynamic_cast<TickableItemLabel*>(drawn)) {
                ++labels;
            }
        }
        QCOMPARE(pictures, 2);
        QCOMPARE(labels, item.properties.value(QStringLiteral("label")).toString().isEmpty() ? 0 : 1);
    }
}

void TestSheetDrawing::developerModeOutlinesTheTargets()
{
    DrawnSheet sheet;
    QVERIFY(sheet.user.opened() && sheet.fixture.install());
    DeveloperMode::getInstance()->setModeEnabled(true);
    const bool opened = sheet.open();
    DeveloperMode::getInstance()->setModeEnabled(false);
    QVERIFY(opened);
    QList<QGraphicsRectItem*> outlines;
    for (QGraphicsItem* item : sheet.view->getSheetItems()) {
        // The sheet's boxes and triggers are outlined in red too.
        auto* rect = dynamic_cast<QGraphicsRectItem*>(item);
        if (rect && !dynamic_cast<SheetBox*>(item) && rect->pen().color() == QColor(Qt::red))
            outlines << rect;
    }
    const QList<QRect> targets = sheet.controller()->config()->getTargets();
    QCOMPARE(outlines.size(), targets.size());
    QVERIFY(!targets.isEmpty());
    for (QGraphicsRectItem* outline : outlines) {
        QCOMPARE(outline->zValue(), 1180.0);
        QVERIFY(outline->isVisible());
    }
}

void TestSheetDrawing::updatesKeepTheScene()
{
    DrawnSheet sheet;
    QVERIFY(sheet.user.opened() && sheet.fixture.install());
    QVERIFY(sheet.open());
    SheetView& view = *sheet.view;
    const int items = view.scene()->items().size();
    const int widgets = view.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size();
    for (int i = 0; i < 3; ++i)
        view.refreshCurrentPage(true);
    // The labels of earlier drawings go through the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(view.scene()->items().size(), items);
    QCOMPARE(view.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size(), widgets);
    QCOMPARE(countInScene(view.scene(), sheet.item(mainsheet::kLineInput).pgrid), 1);
}

void TestSheetDrawing::commandsReachEveryField()
{
    DrawnSheet sheet;
    QVERIFY(sheet.user.opened() && sheet.fixture.install());
    QVERIFY(sheet.open());
    SheetView& view = *sheet.view;
    SheetConfig* config = sheet.controller()->config();
    // The text fields hear the commands through the controller's relays.
    sheet.field<SheetLineInput>(mainsheet::kLineInput)->setText(QStringLiteral("casa"));
    sheet.field<SheetInput>(mainsheet::kTextInput)->setPlainText(QStringLiteral("Due parole"));
    // A tick box ticked, corrected, and its picture repainted green.
    const SheetItem a = sheet.item(mainsheet::kFirstCheckbox);
    auto* boxA = dynamic_cast<SheetSvgCheckbox*>(sheet.controller()->getCheckBox().value(a.pgrid));
    QVERIFY(boxA);
    boxA->saveState();
    sheet.controller()->repaintCheckBoxes();
    const int sceneItems = view.scene()->items().size();
    view.doCorrect();
    QCOMPARE(config->getAnswerFlag(sheet.item(mainsheet::kLineInput)), QStringLiteral("OK"));
    QCOMPARE(config->getAnswerFlag(sheet.item(mainsheet::kTextInput)), QStringLiteral("KO"));
    QCOMPARE(config->getAnswerFlag(a), QStringLiteral("OK"));
    QVERIFY(boxA->getCurrentIcon().endsWith(QStringLiteral("Checkbox_checked_green.svg")));
    // Repaints replace the pictures of the one before: the scene does not grow.
    QCOMPARE(view.scene()->items().size(), sceneItems);

    // Solving shows the hidden texts and ticks the right box of a solvable group.
    view.doResolve();
    QCOMPARE(config->getAnswerFlag(sheet.item(mainsheet::kTextInput)), QStringLiteral("S"));
    QCOMPARE(config->getAnswerFlag(a), QStringLiteral("S"));
    for (const QLabel* label : view.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY(!label->isHidden());

    // Reset: the boxes are repainted, reset, and repainted again.
    view.doReset();
    QCOMPARE(config->getAnswerText(a), QString());
    QVERIFY(boxA->getCurrentIcon().endsWith(QStringLiteral("Checkbox_empty.svg")));
    QCOMPARE(sheet.field<SheetLineInput>(mainsheet::kLineInput)->text(), QString());
    for (const QLabel* label : view.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY(label->isHidden());
    QCOMPARE(view.scene()->items().size(), sceneItems);
}

void TestSheetDrawing::answersComeBackAtTheNextOpening()
{
    DrawnSheet sheet;
    QVERIFY(sheet.user.opened() && sheet.fixture.install());
    QVERIFY(sheet.open());
    const SheetItem line = sheet.item(mainsheet::kLineInput);
    auto* field = sheet.field<SheetLineInput>(mainsheet::kLineInput);
    QTest::keyClicks(field, QStringLiteral("abitazione"));
    QCOMPARE(field->text(), QStringLiteral("abitazione"));
    const auto stored = [&line] {
        const QList<SheetAnswer> rows = SheetAnswer().findByPgrId(line.pgrid);
        return rows.isEmpty() ? QString() : rows.first().getUserAnswer();
    };
    // Kept in memory while the sheet is open ...
    QCOMPARE(stored(), QString());
    // ... and written once, as the next sheet opens (the old controller goes through the
    // event loop).
    QPointer<SheetController> first = sheet.controller();
    QVERIFY(sheet.open(SheetFixture::hiddenTextsSheet()));
    QTRY_VERIFY(first.isNull());
    QCOMPARE(stored(), QStringLiteral("abitazione"));
    QVERIFY(sheet.open());
    QCOMPARE(sheet.field<SheetLineInput>(mainsheet::kLineInput)->text(), QStringLiteral("abitazione"));
}

// The content stack opens a sheet in a window it shows only once the sheet is open:
// the first page updates find the page without a place on screen.
void TestSheetDrawing::hiddenWindowWithoutWidth()
{
    DrawnSheet sheet;
    QVERIFY(sheet.user.opened() && sheet.fixture.install());
    QWidget window;
    window.resize(0, 720);
    sheet.view = std::make_unique<SheetView>(&window);
    sheet.view->resize(0, 720);
    QVERIFY(sheet.open());
    sheet.view->refreshCurrentPage(true);
    window.resize(700, 990);
    sheet.view->resize(700, 990);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    sheet.view->refreshCurrentPage(true);
    QTRY_VERIFY(sheet.field<SheetLineInput>(mainsheet::kLineInput));
    sheet.view.reset();
}

QTEST_MAIN(TestSheetDrawing)
#include "tst_sheetdrawing.moc"
