// The pointer on a sheet drawn with this folder's answer items, over a stand-in page
// of 2 scene units per document unit: tick boxes pressed, the choice list of a
// drop-down field, and text draggables carried onto their targets, restored,
// corrected, solved and reset.
#include "sheetitems/sheetdraggable.h"
#include "sheetitems/sheetitemrows.h"
#include "sheetitems/sheetselect.h"
#include "sheets/draggablemoves.h"
#include "sheets/draggablerules.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetview.h"
#include "sheets/sheetviewwidget.h"
#include "tests/sheetitems/mainsheet.h"
#include "tests/sheets/sheetbench.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace pgr;
using pgr::test::SheetBench;
using pgr::test::SheetFixture;

namespace {

// The labels of the drop-targets sheet: "uno" (solution 0), "due" (1), "tre" and
// "quattro" (2); the first SWF source (solution 0).
QString label(int n)
{
    return QStringLiteral("ad000000-0000-4000-8000-00000000000%1").arg(n);
}
const QString kMovie = QStringLiteral("ad000000-0000-4000-8000-000000000005");

const QRectF kT0(200, 20, 100, 40);
const QRectF kT1(200, 50, 100, 50);
const QRectF kT2(200, 120, 160, 80);

} // namespace

class TestSheetPointer : public QObject
{
    Q_OBJECT

    std::unique_ptr<SheetBench> bench;

    bool open(const QString& sheet)
    {
        if (!bench) {
            bench = std::make_unique<SheetBench>();
            if (!bench->install())
                return false;
            bench->view->standIn = true;
            installSheetItemRows();
            bench->view->show();
            if (!QTest::qWaitForWindowExposed(bench->view.get()))
                return false;
        }
        const bool opened = bench->open(sheet) && bench->view->getController();
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        return opened;
    }
    SheetView& view() const { return *bench->view; }
    SheetConfig& config() const { return bench->config(); }
    SheetItem itemOf(const QString& pgrid) const { return bench->itemOf(pgrid); }
    QString answer(const QString& pgrid) const { return bench->answer(pgrid); }
    void store(const QString& pgrid, const QString& text) { bench->store(pgrid, text); }
    QGraphicsItem* drawn(const QString& pgrid) const { return bench->drawn(pgrid); }
    SheetDraggable* word(const QString& pgrid) const { return bench->drawn<SheetDraggable>(pgrid); }
    QPointF placeOf(const QString& pgrid) const { return view().Widget2Doc(word(pgrid)->pos()); }
    // Its size as the draggables measure it, in document units.
    QSizeF sizeOf(const QString& pgrid) const
    {
        return view().Widget2Doc(QRectF(QPointF(), DraggableMoves::sceneRect(word(pgrid)).size())).size();
    }
    // Carries a word so that its corner lands at a document point, and lets it go.
    void carry(const QString& pgrid, QPointF to) { bench->carry(word(pgrid), to); }
    QString placed(int target, QPointF at) const { return draggables::writeAnswer(target, at); }
    // A word centred in a target from a place between two scene units may be half a
    // unit off: its rectangle is measured in whole scene units.
    static bool near(QPointF a, QPointF b) { return qAbs(a.x() - b.x()) <= 0.5 && qAbs(a.y() - b.y()) <= 0.5; }

private Q_SLOTS:
    void cleanup() { bench.reset(); }

    void tickBoxPresses();
    void choiceListPicksTheFieldsEntry();

    void wordLooks_data();
    void wordLooks();
    void wordDrops();
    void heldTargetSendsTheWordBack();
    void wordsWithoutTargetsStay();
    void wordComesBack_data();
    void wordComesBack();
    void correctSolveReset();
    void draggingScrollsTheSheet();
    void draggedWordStaysUnderThePointer();
};

void TestSheetPointer::tickBoxPresses()
{
    QVERIFY(open(SheetFixture::mainSheet()));
    SheetView& v = view();
    const QString box = QStringLiteral("f1000000-0000-4000-8000-000000000001"); // A, at (40, 520), 20 x 20
    const QPoint on = v.mapFromScene(v.Doc2Widget(QPointF(50, 530)));
    const int items = v.scene()->items().size();
    // The picture on show is marked: a new one may take the memory of the one it
    // replaces, so its address would not tell them apart.
    constexpr int kShownBefore = 0x5eed;
    QGraphicsItem* before = v.itemAt(on);
    QVERIFY(before);
    before->setData(kShownBefore, true);
    QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, on);
    QCOMPARE(answer(box), QStringLiteral("Y"));
    QCOMPARE(config().getAnswerFlag(itemOf(box)), QStringLiteral("U"));
    // The pictures of the box are drawn anew once: as many items as before, new ones.
    QCOMPARE(v.scene()->items().size(), items);
    QVERIFY(v.itemAt(on));
    QVERIFY(!v.itemAt(on)->data(kShownBefore).toBool());
    QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, on);
    QCOMPARE(answer(box), QString());
    QCOMPARE(v.scene()->items().size(), items);
    test::keepPicture(v.grab().toImage(), QStringLiteral("sheetpointer_tickbox"));
}

void TestSheetPointer::choiceListPicksTheFieldsEntry()
{
    QVERIFY(open(SheetFixture::mainSheet()));
    SheetView& v = view();
    const QString select = QStringLiteral("d1000000-0000-4000-8000-000000000001"); // uno, due, tre, quattro
    auto* proxy = qgraphicsitem_cast<QGraphicsProxyWidget*>(drawn(select));
    QVERIFY(proxy);
    auto* field = qobject_cast<SheetSelect*>(proxy->widget());
    QVERIFY(field);
    QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::NoModifier,
                      v.mapFromScene(proxy->sceneBoundingRect().center()));
    QListWidget* list = v.getComboList();
    QVERIFY(list && list->isVisible());
    QCOMPARE(list->count(), 4);
    QCOMPARE(list->font().pointSizeF(), 24.0); // the selectable's font size 12, twice
    QCOMPARE(list->width(), int(proxy->sceneBoundingRect().width()));
    test::keepPicture(v.grab().toImage(), QStringLiteral("sheetpointer_choicelist"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(2)).center());
    QVERIFY(!list->isVisible());
    QCOMPARE(field->currentIndex(), 3);
    QCOMPARE(field->currentText(), QStringLiteral("tre"));
    QCOMPARE(answer(select), QStringLiteral("3"));
    QCOMPARE(config().getAnswerFlag(itemOf(select)), QStringLiteral("U"));
    // The choice is there at the next opening.
    config().saveAnswers();
    QVERIFY(open(SheetFixture::mainSheet()));
    auto* again = qgraphicsitem_cast<QGraphicsProxyWidget*>(drawn(select));
    QVERIFY(again);
    QCOMPARE(qobject_cast<SheetSelect*>(again->widget())->currentIndex(), 3);
}

void TestSheetPointer::wordLooks_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("points");

    const QColor standard = QGraphicsTextItem().defaultTextColor();
    QTest::newRow("bold") << QVariantMap{{"text", "uno"}, {"fontWeight", "bold"}, {"fontSize", "14"}} << true << false
                          << standard << 14;
    QTest::newRow("italic") << QVariantMap{{"text", "due"}, {"fontWeight", "italic"}, {"fontSize", "10"}} << false
                            << true << standard << 10;
    QTest::newRow("red") << QVariantMap{{"text", "tre"}, {"fontColor", "0xff0000"}, {"fontSize", "10"}} << false
                         << false << QColor(Qt::red) << 10;
    QTest::newRow("a colour name") << QVariantMap{{"text", "tre"}, {"fontColor", "blue"}} << false << false
                                   << QColor(Qt::blue) << 8;
    QTest::newRow("no font size: 8") << QVariantMap{{"text", "quattro"}} << false << false << standard << 8;
}

void TestSheetPointer::wordLooks()
{
    QFETCH(QVariantMap, properties);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QColor, colour);
    QFETCH(int, points);
    QVERIFY(open(SheetFixture::dropTargetsSheet()));
    SheetItem item;
    item.kind = SheetItem::TextDraggable;
    item.pgrid = QStringLiteral("parola");
    item.properties = properties;
    SheetDraggable word(item, &config(), &view());
    QCOMPARE(word.toPlainText(), properties.value(QStringLiteral("text")).toString());
    QCOMPARE(word.font().family(), QStringLiteral("IBM Plex Sans"));
    QCOMPARE(word.font().pointSize(), points);
    QCOMPARE(word.font().bold(), bold);
    QCOMPARE(word.font().italic(), italic);
    QCOMPARE(word.defaultTextColor(), colour);
    QVERIFY(word.flags().testFlag(QGraphicsItem::ItemIsMovable));
    QVERIFY(word.flags().testFlag(QGraphicsItem::ItemIsSelectable));
}

void TestSheetPointer::wordDrops()
{
    QVERIFY(open(SheetFixture::dropTargetsSheet()));
    const QString uno = label(1);
    // Drawn at its start, its answer written in full; its size on the scene recorded.
    QCOMPARE(placeOf(uno), QPointF(20, 20));
    QCOMPARE(answer(uno), QStringLiteral("-1,20,20"));
    QVERIFY(view().getDragSize(uno).width() > 0);
    QCOMPARE(view().getDragSize(uno), word(uno)->sceneBoundingRect().toAlignedRect().size());
    const QSizeF size = sizeOf(uno);
    QVERIFY(size.height() < kT0.height());

    // Wholly inside T0, which is free (the SWF sources' answers are empty): it stays.
    carry(uno, QPointF(205, 25));
    QCOMPARE(placeOf(uno), QPointF(205, 25));
    QCOMPARE(answer(uno), placed(0, {205, 25}));
    QCOMPARE(word(uno)->getCurrentTarget(), 0);
    test::keepPicture(view().grab().toImage(), QStringLiteral("sheetpointer_word_on_target"));
    // Dropped again inside the target it holds: it keeps it.
    carry(uno, QPointF(210, 30));
    QCOMPARE(answer(uno), placed(0, {210, 30}));
    // Partly over T0: centred in it.
    carry(uno, QPointF(280, 5));
    const QPointF centredInT0 = kT0.center() - QPointF(size.width(), size.height()) / 2;
    QCOMPARE(placeOf(uno), centredInT0);
    QCOMPARE(answer(uno), placed(0, centredInT0));

    // Over T0, held by the movie, and T1: into T1, centred as it is not wholly inside.
    store(kMovie, QStringLiteral("0,210,25"));
    carry(uno, QPointF(205, 35));
    const QPointF centredInT1 = kT1.center() - QPointF(size.width(), size.height()) / 2;
    QVERIFY(near(placeOf(uno), centredInT1));
    QCOMPARE(answer(uno), placed(1, placeOf(uno)));
    // Over the held T0 and wholly inside T1: where it was dropped.
    carry(uno, QPointF(205, 52));
    QCOMPARE(placeOf(uno), QPointF(205, 52));
    QCOMPARE(answer(uno), placed(1, {205, 52}));

    // The multiple T2 takes two; the second, let go over the first, lies beside it.
    carry(label(3), QPointF(205, 125));
    carry(label(4), QPointF(210, 130));
    QCOMPARE(answer(label(3)), placed(2, {205, 125}));
    QCOMPARE(word(label(4))->getCurrentTarget(), 2);
    QCOMPARE(answer(label(4)), placed(2, placeOf(label(4))));
    const QRectF third = DraggableMoves::sceneRect(word(label(3)));
    const QRectF fourth = DraggableMoves::sceneRect(word(label(4)));
    QVERIFY2(!third.adjusted(2, 2, -2, -2).intersects(fourth), qPrintable(answer(label(4))));
    QVERIFY(view().Doc2Widget(kT2).contains(fourth));
}

void TestSheetPointer::heldTargetSendsTheWordBack()
{
    QVERIFY(open(SheetFixture::dropTargetsSheet()));
    const QString uno = label(1);
    carry(uno, QPointF(205, 125));
    QCOMPARE(answer(uno), placed(2, {205, 125}));
    // Over T0 alone, which the movie holds.
    store(kMovie, QStringLiteral("0,210,25"));
    carry(uno, QPointF(205, 22));
    QPropertyAnimation* glide = word(uno)->animation();
    QCOMPARE(glide->state(), QAbstractAnimation::Running);
    QCOMPARE(glide->duration(), 500);
    QCOMPARE(word(uno)->getCurrentTarget(), -1);
    // Half-way its answer still names the target it left.
    QSignalSpy finished(glide, &QAbstractAnimation::finished);
    QTRY_VERIFY(glide->currentTime() >= 250 || !finished.isEmpty());
    if (finished.isEmpty())
        QCOMPARE(answer(uno), placed(2, {205, 125}));
    QVERIFY(!finished.isEmpty() || finished.wait());
    QCOMPARE(placeOf(uno), QPointF(20, 20));
    QCOMPARE(answer(uno), QStringLiteral("-1,20,20"));
}

void TestSheetPointer::wordsWithoutTargetsStay()
{
    QVERIFY(open(SheetFixture::noTargetsSheet()));
    const QString word1 = QStringLiteral("a8000000-0000-4000-8000-000000000001"); // at (40, 40)
    carry(word1, QPointF(150, 260.5));
    QCOMPARE(placeOf(word1), QPointF(150, 260.5));
    QCOMPARE(answer(word1), QStringLiteral("-1,150,260.5"));
    QCOMPARE(word(word1)->animation()->state(), QAbstractAnimation::Stopped);
}

void TestSheetPointer::wordComesBack_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QPointF>("place");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("rewritten");

    QTest::newRow("empty: at the start") << "" << QPointF(20, 20) << -1 << "-1,20,20";
    QTest::newRow("a target: at the start") << "1" << QPointF(20, 20) << 1 << "1,20,20";
    QTest::newRow("a point") << "120.5,300" << QPointF(120.5, 300) << -1 << "-1,120.5,300";
    QTest::newRow("a point on T2") << "205,130" << QPointF(205, 130) << 2 << "2,205,130";
    QTest::newRow("target and point") << "2,120.5,300" << QPointF(120.5, 300) << 2 << "2,120.5,300";
    QTest::newRow("no number first") << "x,210,30" << QPointF(210, 30) << 0 << "0,210,30";
    QTest::newRow("damaged: at the start") << "1,a,b" << QPointF(20, 20) << 1 << "1,20,20";
    // Each drawing writes the place back with six digits: the second shows it so.
    QTest::newRow("digits") << "0,1234.567,12.5" << QPointF(1234.57, 12.5) << 0 << "0,1234.57,12.5";
}

void TestSheetPointer::wordComesBack()
{
    QFETCH(QString, stored);
    QFETCH(QPointF, place);
    QFETCH(int, target);
    QFETCH(QString, rewritten);
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(open(SheetFixture::dropTargetsSheet()));
    store(label(1), stored);
    config().saveAnswers();
    QVERIFY(open(SheetFixture::dropTargetsSheet()));
    QLocale::setDefault(before);
    QCOMPARE(placeOf(label(1)), place);
    QCOMPARE(word(label(1))->getCurrentTarget(), target);
    QCOMPARE(answer(label(1)), rewritten);
}

void TestSheetPointer::correctSolveReset()
{
    QVERIFY(open(SheetFixture::dropTargetsSheet()));
    SheetView& v = view();
    // "due" (solution 1) on T1, "uno" (solution 0) on T2: correcting sends "uno" back.
    carry(label(2), QPointF(205, 60));
    carry(label(1), QPointF(205, 125));
    QCOMPARE(word(label(2))->getCurrentTarget(), 1);
    QCOMPARE(word(label(1))->getCurrentTarget(), 2);
    v.doCorrect();
    QCOMPARE(word(label(2))->animation()->state(), QAbstractAnimation::Stopped);
    QCOMPARE(answer(label(2)), placed(1, {205, 60}));
    QSignalSpy back(word(label(1))->animation(), &QAbstractAnimation::finished);
    QVERIFY(back.wait());
    QCOMPARE(answer(label(1)), QStringLiteral("-1,20,20"));

    // Solve: "due" alone in T1 is centred; "tre" and "quattro" share T2 in a grid;
    // "uno" shares T0 with the movie, which has no size (no row draws it here).
    v.doResolve();
    const QSizeF due = sizeOf(label(2));
    QCOMPARE(placeOf(label(2)), kT1.center() - QPointF(due.width(), due.height()) / 2);
    const QRectF t2 = v.Doc2Widget(kT2);
    const QList<QSizeF> shared{QSizeF(v.getDragSize(label(3))), QSizeF(v.getDragSize(label(4)))};
    QCOMPARE(word(label(3))->pos(), draggables::gridPlace(shared, 0, t2, shared.at(0)));
    QCOMPARE(word(label(4))->pos(), draggables::gridPlace(shared, 1, t2, shared.at(1)));
    QCOMPARE(placeOf(label(3)), kT2.topLeft());
    QCOMPARE(answer(label(3)).section(QLatin1Char(','), 0, 0), QStringLiteral("2"));
    QCOMPARE(answer(label(4)).section(QLatin1Char(','), 0, 0), QStringLiteral("2"));
    QCOMPARE(placeOf(label(1)), kT0.topLeft());
    QCOMPARE(answer(label(1)), placed(0, kT0.topLeft()));
    test::keepPicture(v.grab().toImage(), QStringLiteral("sheetpointer_solved"));

    // Reset: all back.
    v.doReset();
    for (int n = 1; n <= 4; ++n) {
        QSignalSpy home(word(label(n))->animation(), &QAbstractAnimation::finished);
        QVERIFY(word(label(n))->animation()->state() != QAbstractAnimation::Running || home.wait());
        QCOMPARE(placeOf(label(n)), QPointF(20, 20 + 40 * (n - 1)));
        QVERIFY(answer(label(n)).startsWith(QStringLiteral("-1,20,")));
    }
}

// While a word is dragged the view reports its rectangle in the viewport at every move;
// when the sheet scrolls under the still pointer the word moves with the pointer.
void TestSheetPointer::draggingScrollsTheSheet()
{
    QVERIFY(open(SheetFixture::dropTargetsSheet()));
    SheetView& v = view();
    QSignalSpy scrolls(&v, &SheetView::updateScollContent);
    SheetDraggable* uno = word(label(1));
    const QPointF grip(6, 6);
    const QPoint from = v.mapFromScene(uno->pos() + grip);
    QTest::mousePress(v.viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QCOMPARE(v.getCurrentDraggableItem(), uno);
    for (const QPoint& to : {from + QPoint(10, 100), QPoint(from.x() + 10, v.height() - 100)}) {
        QTest::mouseMove(v.viewport(), to);
        QCOMPARE(scrolls.last().first().toRect(), v.mapFromScene(uno->sceneBoundingRect()).boundingRect());
    }
    QCOMPARE(scrolls.size(), 2);
    const QPointF before = uno->pos();
    v.followScrollWhileDragging(30);
    QCOMPARE(uno->pos(), before + QPointF(0, 30));
    QTest::mouseRelease(v.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(from.x() + 10, v.height() - 100));
    QVERIFY(!v.getCurrentDraggableItem());
    // No word held: nothing follows.
    const QPointF dropped = uno->pos();
    v.followScrollWhileDragging(30);
    QCOMPARE(uno->pos(), dropped);
}

// In the sheet window, as the hand drags: the pointer stays where it is on the screen
// while the sheet scrolls. Near the lower edge of what shows each move scrolls the sheet
// a step, near the upper edge back; the word stays under the pointer all along, and
// settles where it is let go.
void TestSheetPointer::draggedWordStaysUnderThePointer()
{
    bench = std::make_unique<SheetBench>();
    QVERIFY(bench->install());
    bench->view.reset();
    installSheetItemRows();
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    SheetViewWidget window;
    window.openContent(bench->fixture.unit, {SheetFixture::dropTargetsSheet(), QStringLiteral("sheet")}, QString());
    window.show();
    window.resize(520, 460);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const Ui_SheetViewWidget& ui = window.form();
    SheetView* v = ui.sheetView;
    QScrollBar* bar = ui.scrollArea_2->verticalScrollBar();
    QWidget* port = ui.scrollArea_2->viewport();
    const auto quattro = [v]() -> SheetDraggable* {
        for (QGraphicsItem* item : v->getSheetItems()) {
            if (item->data(0).toString() == label(4))
                return dynamic_cast<SheetDraggable*>(item);
        }
        return nullptr;
    };
    // Laid out for the sheet's width once its scroll bar took its room.
    QTRY_VERIFY(bar->isVisible() && bar->maximum() > 200 && quattro() &&
                quattro()->pos() == v->Doc2Widget(QPointF(20, 140)));
    SheetDraggable* word = quattro();
    const QPointF grip(6, 6);
    QPoint pointer = v->viewport()->mapToGlobal(v->mapFromScene(word->pos() + grip));
    const auto at = [v, &pointer] { return v->viewport()->mapFromGlobal(pointer); };
    // The word's corner lies under the pointer, to the pixel.
    const auto underThePointer = [v, word, &at, grip] {
        return (word->pos() + grip - v->mapToScene(at())).manhattanLength() <= 1;
    };
    QTest::mousePress(v->viewport(), Qt::LeftButton, Qt::NoModifier, at());
    QCOMPARE(bar->value(), 0);

    pointer.setY(port->mapToGlobal(QPoint(0, port->height() - 4)).y());
    for (int move = 1; move <= 5; ++move) {
        QTest::mouseMove(v->viewport(), at());
        QVERIFY2(underThePointer(), qPrintable(QString::number(move)));
        QVERIFY2(bar->value() <= move * 24, qPrintable(QString::number(bar->value())));
    }
    QVERIFY(bar->value() > 0);
    const int scrolled = bar->value();
    pgr::test::keepPicture(window.grab().toImage(), QStringLiteral("sheetpointer_drag_scrolled"));
    // Away from the edges nothing scrolls.
    pointer.setY(port->mapToGlobal(port->rect().center()).y());
    QTest::mouseMove(v->viewport(), at());
    QCOMPARE(bar->value(), scrolled);
    QVERIFY(underThePointer());
    // Near the upper edge the sheet comes back, step by step.
    pointer.setY(port->mapToGlobal(QPoint(0, 4)).y());
    for (int move = 1; move <= 20 && bar->value() > 0; ++move) {
        QTest::mouseMove(v->viewport(), at());
        QVERIFY(underThePointer());
        QVERIFY(bar->value() >= scrolled - move * 24);
    }
    QCOMPARE(bar->value(), 0);
    // Onto T2, where it shows, and let go there.
    pointer = v->viewport()->mapToGlobal(v->mapFromScene(v->Doc2Widget(kT2.topLeft() + QPointF(10, 10)) + grip));
    QTest::mouseMove(v->viewport(), at());
    QVERIFY(underThePointer());
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, Qt::NoModifier, at());
    QCOMPARE(word->getCurrentTarget(), 2);
    QVERIFY(v->Doc2Widget(kT2).intersects(word->sceneBoundingRect()));
}

QTEST_MAIN(TestSheetPointer)
#include "tst_sheetpointer.moc"
