// Picture draggables on a sheet view over a stand-in page of 2 scene units per
// document unit: carried onto the targets of the picture-drops sheet, restored from
// their stored answers, corrected, laid out in their solution targets and reset.
#include "sheetitems/sheetimgdraggable.h"
#include "sheetitems/sheetitemrows.h"
#include "sheets/draggablemoves.h"
#include "sheets/draggablerules.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetview.h"
#include "tests/sheets/sheetbench.h"

#include <QGraphicsScene>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>

using namespace pgr;
using pgr::test::SheetBench;
using pgr::test::SheetFixture;

namespace {

// The pictures of the picture-drops sheet: "carta.png" (50 x 30) at (20, 20 + 40 (n - 1))
// with the targets 0, 1, 2 and 2; the SWF source (target 0); a picture without target.
QString card(int n)
{
    return QStringLiteral("ae000000-0000-4000-8000-00000000000%1").arg(n);
}
const QString kMovie = card(5);
const QString kLoose = card(6);

// The pictures of the solutions sheet.
QString bar(int n)
{
    return QStringLiteral("af000000-0000-4000-8000-00000000000%1").arg(n);
}

const QRectF kT0(200, 20, 100, 40);
const QRectF kT1(200, 50, 100, 50);
const QRectF kT2(200, 120, 160, 80);

} // namespace

class TestPictureDraggables : public QObject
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
    SheetImgDraggable* picture(const QString& pgrid) const { return bench->drawn<SheetImgDraggable>(pgrid); }
    QPointF placeOf(const QString& pgrid) const { return view().Widget2Doc(picture(pgrid)->pos()); }
    QSizeF sizeOf(const QString& pgrid) const
    {
        return view().Widget2Doc(QRectF(QPointF(), DraggableMoves::sceneRect(picture(pgrid)).size())).size();
    }
    // Carries a picture so that its corner lands at a document point, and lets it go.
    void carry(const QString& pgrid, QPointF to) { bench->carry(picture(pgrid), to); }
    static QString placed(int target, QPointF at) { return draggables::writeAnswer(target, at); }
    // Neither picture covers the other (their margins of a unit aside).
    bool apart(const QString& one, const QString& other) const
    {
        return !DraggableMoves::sceneRect(picture(one))
                    .adjusted(2, 2, -2, -2)
                    .intersects(DraggableMoves::sceneRect(picture(other)));
    }
    // Waits for the glide back of a picture, if it runs.
    static bool settles(SheetImgDraggable* draggable)
    {
        QSignalSpy finished(draggable->animation(), &QAbstractAnimation::finished);
        return draggable->animation()->state() != QAbstractAnimation::Running || finished.wait();
    }

private Q_SLOTS:
    void cleanup() { bench.reset(); }

    void drawnAtTheStart();
    void drops();
    void acrossTheEdgeOfAMultipleTarget_data();
    void acrossTheEdgeOfAMultipleTarget();
    void heldTargetCentresThenSendsBack();
    void withoutTargetsItStays();
    void pressesRaiseIt();
    void restores_data();
    void restores();
    void correctAndReset();
    void solutionLayout();
};

void TestPictureDraggables::drawnAtTheStart()
{
    QVERIFY(open(SheetFixture::pictureDropsSheet()));
    SheetImgDraggable* first = picture(card(1));
    QVERIFY(first);
    QCOMPARE(first->pixmap().size(), QSize(50, 30));
    QVERIFY(first->flags().testFlag(QGraphicsItem::ItemIsMovable));
    QVERIFY(first->flags().testFlag(QGraphicsItem::ItemIsSelectable));
    QCOMPARE(first->scale(), 2.0);
    QCOMPARE(placeOf(card(1)), QPointF(20, 20));
    // Measured with the half-unit margin of a selectable picture all round.
    QCOMPARE(sizeOf(card(1)), QSizeF(51, 31));
    // Shown: the answer is written in full; the size on the scene is recorded.
    QCOMPARE(answer(card(1)), QStringLiteral("-1,20,20"));
    QCOMPARE(view().getDragSize(card(1)), QSize(102, 62));
    // The SWF source has no row here: its answer stays empty.
    QCOMPARE(answer(kMovie), QString());
    test::keepPicture(view().grab().toImage(), QStringLiteral("picturedraggables_drawn"));
}

void TestPictureDraggables::drops()
{
    QVERIFY(open(SheetFixture::pictureDropsSheet()));
    // Partly over T0, free beside the SWF source's empty answer: centred in it.
    carry(card(1), QPointF(280, 5));
    QCOMPARE(placeOf(card(1)), kT0.center() - QPointF(25, 15));
    QCOMPARE(answer(card(1)), placed(0, kT0.center() - QPointF(25, 15)));
    QCOMPARE(picture(card(1))->getCurrentTarget(), 0);
    // Wholly inside: where it was dropped.
    carry(card(1), QPointF(205, 25));
    QCOMPARE(placeOf(card(1)), QPointF(205, 25));
    QCOMPARE(answer(card(1)), placed(0, {205, 25}));
    test::keepPicture(view().grab().toImage(), QStringLiteral("picturedraggables_on_target"));

    // Over T0, which the first holds, and T1: into T1, centred.
    carry(card(2), QPointF(205, 35));
    QCOMPARE(placeOf(card(2)), kT1.center() - QPointF(25, 15));
    QCOMPARE(answer(card(2)), placed(1, kT1.center() - QPointF(25, 15)));
    QCOMPARE(picture(card(2))->animation()->state(), QAbstractAnimation::Stopped);

    // The multiple T2 takes two, the second never over the first: let go over it, it
    // lies beside it.
    carry(card(3), QPointF(205, 125));
    carry(card(4), QPointF(210, 130));
    QCOMPARE(answer(card(3)), placed(2, {205, 125}));
    QCOMPARE(picture(card(4))->getCurrentTarget(), 2);
    QCOMPARE(answer(card(4)), placed(2, placeOf(card(4))));
    QVERIFY(apart(card(3), card(4)));
    QVERIFY(view().Doc2Widget(kT2).contains(DraggableMoves::sceneRect(picture(card(4)))));
}

// Pictures let go across the edge of a multiple target lie side by side in it, as the
// solution lays them, and come back there from their stored answers.
void TestPictureDraggables::acrossTheEdgeOfAMultipleTarget_data()
{
    QTest::addColumn<QPointF>("first");
    QTest::addColumn<QPointF>("second");
    // T2 is (200, 120, 160 x 80); the cards 50 x 30.
    QTest::newRow("both over the lower edge") << QPointF(250, 185) << QPointF(250, 185);
    QTest::newRow("both over the left edge") << QPointF(180, 150) << QPointF(185, 155);
    QTest::newRow("inside, then across the top over it") << QPointF(205, 125) << QPointF(210, 110);
}

void TestPictureDraggables::acrossTheEdgeOfAMultipleTarget()
{
    QFETCH(QPointF, first);
    QFETCH(QPointF, second);
    QVERIFY(open(SheetFixture::pictureDropsSheet()));
    carry(card(3), first);
    carry(card(4), second);
    for (const QString& pgrid : {card(3), card(4)}) {
        QCOMPARE(picture(pgrid)->getCurrentTarget(), 2);
        QCOMPARE(picture(pgrid)->animation()->state(), QAbstractAnimation::Stopped);
        QCOMPARE(answer(pgrid), placed(2, placeOf(pgrid)));
        QVERIFY(view().Doc2Widget(kT2).contains(DraggableMoves::sceneRect(picture(pgrid))));
    }
    QVERIFY2(apart(card(3), card(4)), qPrintable(answer(card(3)) + " " + answer(card(4))));
    test::keepPicture(view().grab().toImage(), QStringLiteral("picturedraggables_side_by_side"));
    // Drawn again (the sheet opened anew), both come back to where they lay.
    const QString stored3 = answer(card(3));
    const QString stored4 = answer(card(4));
    QVERIFY(open(SheetFixture::pictureDropsSheet()));
    QCOMPARE(answer(card(3)), stored3);
    QCOMPARE(answer(card(4)), stored4);
    QVERIFY(apart(card(3), card(4)));
}

void TestPictureDraggables::heldTargetCentresThenSendsBack()
{
    QVERIFY(open(SheetFixture::pictureDropsSheet()));
    store(card(2), QStringLiteral("0,210,25"));
    // Partly over T0 alone, which another holds: centred there, then back to its start.
    carry(card(1), QPointF(280, 5));
    SheetImgDraggable* first = picture(card(1));
    QPropertyAnimation* glide = first->animation();
    QCOMPARE(glide->state(), QAbstractAnimation::Running);
    QCOMPARE(glide->duration(), 500);
    QCOMPARE(glide->startValue().toPointF(), view().Doc2Widget(kT0.center() - QPointF(25, 15)));
    QCOMPARE(glide->endValue().toPointF(), view().Doc2Widget(QPointF(20, 20)));
    QCOMPARE(first->getCurrentTarget(), -1);
    QVERIFY(settles(first));
    QCOMPARE(placeOf(card(1)), QPointF(20, 20));
    QCOMPARE(answer(card(1)), QStringLiteral("-1,20,20"));
}

void TestPictureDraggables::withoutTargetsItStays()
{
    QVERIFY(open(SheetFixture::noTargetsSheet()));
    // A picture of a sheet without targets, built on the answer of its only word.
    const QString word = QStringLiteral("a8000000-0000-4000-8000-000000000001");
    SheetItem item = itemOf(word);
    item.kind = SheetItem::ImageDraggable;
    item.properties.insert(QStringLiteral("asset"), bench->fixture.unitFolder() + QStringLiteral("/img/carta.png"));
    auto* draggable = new SheetImgDraggable(item, &config(), &view());
    view().draw(draggable, item.pos, QSize(50, 30), word, false);
    view().removeCheckBoxes(draggable);
    draggable->show();
    QCOMPARE(answer(word), QStringLiteral("-1,40,40"));
    bench->carry(draggable, QPointF(150, 260.5));
    QCOMPARE(view().Widget2Doc(draggable->pos()), QPointF(150, 260.5));
    QCOMPARE(answer(word), QStringLiteral("-1,150,260.5"));
    QCOMPARE(draggable->animation()->state(), QAbstractAnimation::Stopped);
}

void TestPictureDraggables::pressesRaiseIt()
{
    QVERIFY(open(SheetFixture::pictureDropsSheet()));
    SheetImgDraggable* first = picture(card(1));
    const double before = first->zValue();
    QCOMPARE(before, 100.0);
    const QPoint on = view().mapFromScene(first->pos() + QPointF(6, 6));
    for (int n = 1; n <= 3; ++n) {
        QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, on);
        QCOMPARE(first->zValue(), before + 20 * n);
        QVERIFY(settles(first));
    }
}

void TestPictureDraggables::restores_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QPointF>("place");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("rewritten");

    QTest::newRow("a target: at the start") << "2" << QPointF(20, 20) << 2 << "2,20,20";
    QTest::newRow("a point: the target under it") << "210,30" << QPointF(210, 30) << 0 << "0,210,30";
    QTest::newRow("a point off the targets") << "10,20" << QPointF(10, 20) << -1 << "-1,10,20";
    QTest::newRow("nothing that reads: unmoved") << "a,b,c" << QPointF(20, 20) << -1 << "-1,20,20";
    QTest::newRow("target and point") << "1,205,60" << QPointF(205, 60) << 1 << "1,205,60";
}

void TestPictureDraggables::restores()
{
    QFETCH(QString, stored);
    QFETCH(QPointF, place);
    QFETCH(int, target);
    QFETCH(QString, rewritten);
    QVERIFY(open(SheetFixture::pictureDropsSheet()));
    store(card(1), stored);
    config().saveAnswers();
    QVERIFY(open(SheetFixture::pictureDropsSheet()));
    QCOMPARE(placeOf(card(1)), place);
    QCOMPARE(picture(card(1))->getCurrentTarget(), target);
    QCOMPARE(answer(card(1)), rewritten);
}

void TestPictureDraggables::correctAndReset()
{
    QVERIFY(open(SheetFixture::pictureDropsSheet()));
    // Right: the second on T1. Wrong: the first on T2; the loose one (no target) on T0.
    carry(card(2), QPointF(205, 62));
    carry(card(1), QPointF(205, 125));
    carry(kLoose, QPointF(205, 25));
    QCOMPARE(picture(kLoose)->getCurrentTarget(), 0);
    view().doCorrect();
    QCOMPARE(picture(card(2))->animation()->state(), QAbstractAnimation::Stopped);
    QCOMPARE(answer(card(2)), placed(1, {205, 62}));
    QVERIFY(settles(picture(card(1))));
    QVERIFY(settles(picture(kLoose)));
    QCOMPARE(answer(card(1)), QStringLiteral("-1,20,20"));
    QCOMPARE(answer(kLoose), QStringLiteral("-1,20,260"));

    view().doReset();
    for (int n = 1; n <= 4; ++n) {
        QVERIFY(settles(picture(card(n))));
        QCOMPARE(placeOf(card(n)), QPointF(20, 20 + 40 * (n - 1)));
        QCOMPARE(answer(card(n)), placed(-1, QPointF(20, 20 + 40 * (n - 1))));
    }
}

void TestPictureDraggables::solutionLayout()
{
    QVERIFY(open(SheetFixture::pictureSolutionsSheet()));
    SheetView& v = view();
    const QSizeF bars = sizeOf(bar(1));
    QCOMPARE(bars, QSizeF(101, 41));
    v.doResolve();
    // Three bars in 400 x 100: two rows of two columns, filled row by row, each cell as
    // large as the bars measure (the half-unit margin of a selectable picture included).
    const QPointF corner = QPointF(50, 20) + QPointF(0.5, 0.5);
    QCOMPARE(placeOf(bar(1)) - corner, QPointF(0, 0));
    QCOMPARE(placeOf(bar(2)) - corner, QPointF(bars.width(), 0));
    QCOMPARE(placeOf(bar(3)) - corner, QPointF(0, bars.height()));
    QCOMPARE(answer(bar(1)), placed(0, corner));
    QCOMPARE(answer(bar(3)).section(QLatin1Char(','), 0, 0), QStringLiteral("0"));
    // The rule itself on the sizes without margin.
    const QList<QSizeF> three(3, QSizeF(100, 40));
    const QRectF t0(0, 0, 400, 100);
    QCOMPARE(draggables::gridPlace(three, 0, t0, three.at(0)), QPointF(0, 0));
    QCOMPARE(draggables::gridPlace(three, 1, t0, three.at(1)), QPointF(100, 0));
    QCOMPARE(draggables::gridPlace(three, 2, t0, three.at(2)), QPointF(0, 40));
    // A lone one is centred: the card in T3, the PDF card in T1.
    QCOMPARE(placeOf(bar(4)), QPointF(345, 155));
    QCOMPARE(answer(bar(4)), placed(3, {345, 155}));
    const QRectF pdf = v.Widget2Doc(DraggableMoves::sceneRect(picture(bar(8))));
    QVERIFY(!pdf.isEmpty());
    QVERIFY(qAbs(pdf.center().x() - 100) <= 0.5 && qAbs(pdf.center().y() - 170) <= 0.5);
    // Taller than their target: both at its corner.
    QCOMPARE(placeOf(bar(5)), QPointF(200.5, 140.5));
    QCOMPARE(placeOf(bar(6)), QPointF(200.5, 140.5));
    // A solution past the targets: back to the start.
    QVERIFY(settles(picture(bar(7))));
    QCOMPARE(placeOf(bar(7)), QPointF(300, 360));
    QCOMPARE(answer(bar(7)), QStringLiteral("-1,300,360"));
    test::keepPicture(v.grab().toImage(), QStringLiteral("picturedraggables_solved"));
}

QTEST_MAIN(TestPictureDraggables)
#include "tst_picturedraggables.moc"
