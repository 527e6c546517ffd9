// The pointer on a sheet view: the choice list of drop-down fields, SWF draggables
// pressed, moved and released (a stand-in row draws each as a fixed-size widget in a
// proxy), their restoring, correcting, solving and resetting, the media-clipping
// tool, the coordinates note of locally placed books and resizing; and the rules that
// all draggables share.
#include "annotation/toolbase.h"
#include "catalog/volume.h"
#include "foundation/developermode.h"
#include "pageview/localsync.h"
#include "sheets/draggablerules.h"
#include "sheets/draggablesolution.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetview.h"
#include "tests/sheets/sheetbench.h"
#include "userdata/annotation.h"
#include "userdata/sheetanswer.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>

using namespace pgr;
using pgr::test::SheetBench;
using pgr::test::SheetFixture;

namespace {

const QString kFirstLabel = QStringLiteral("ad000000-0000-4000-8000-000000000001");
const QString kMovie = QStringLiteral("ad000000-0000-4000-8000-000000000005");
const QString kLostMovie = QStringLiteral("ad000000-0000-4000-8000-000000000006");

// A drop-down field that asks for its list the way the sheet's fields do.
class StandInChoice : public QComboBox
{
    Q_OBJECT
public:
    void ask(const QString& pgrid, const QStringList& options, int index, int fontSize)
    {
        Q_EMIT boxClicked(pgrid, options, index, fontSize);
    }
Q_SIGNALS:
    void boxClicked(const QString& pgrid, const QStringList& options, int index, int fontSize);
};

// An object item that carries an audio file, as the sheet's audio hot spots do.
class StandInAudio : public QGraphicsObject
{
public:
    QRectF boundingRect() const override { return QRectF(0, 0, 60, 30); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->fillRect(boundingRect(), Qt::yellow);
    }
};

// SWF draggables as plain widgets of 30 x 20 document units.
void installMovieRow()
{
    SheetItemKinds::set(SheetItem::SwfDraggable,
                        [](SheetController& controller, SheetView& view, const SheetItem& item, int) -> QGraphicsItem* {
                            auto* movie = new QWidget;
                            movie->setFixedSize(30, 20);
                            QGraphicsProxyWidget* proxy = view.draw(movie, item.pos, movie->size(), item.pgrid, false);
                            if (!proxy) {
                                delete movie;
                                return nullptr;
                            }
                            proxy->setZValue(123245);
                            controller.addSwfDraggable(item, proxy);
                            return proxy;
                        });
}

SheetItem itemOf(SheetView& view, const QString& pgrid)
{
    for (const SheetItem& item : view.getController()->config()->getItems()) {
        if (item.pgrid == pgrid)
            return item;
    }
    return {};
}

QString answerOf(SheetView& view, const QString& pgrid)
{
    return view.getController()->config()->getAnswerText(itemOf(view, pgrid));
}

void store(SheetView& view, const QString& pgrid, const QString& answer)
{
    view.getController()->config()->setAnswerText(itemOf(view, pgrid), answer, QString());
}

QGraphicsProxyWidget* movie(SheetView& view, const QString& pgrid = kMovie)
{
    return view.getController()->draggables().value(pgrid);
}

// The document point of a proxy's top-left corner.
QPointF placeOf(SheetView& view, const QString& pgrid = kMovie)
{
    return view.Widget2Doc(movie(view, pgrid)->pos());
}

QPoint onView(SheetView& view, QPointF documentPoint)
{
    return view.mapFromScene(view.Doc2Widget(documentPoint));
}

// Presses on the movie, carries it so that its corner lands at `to` and lets go.
void dragMovie(SheetView& view, QPointF to, const QString& pgrid = kMovie)
{
    const QPoint from = onView(view, view.Widget2Doc(movie(view, pgrid)->sceneBoundingRect().center()));
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(view.viewport(), onView(view, (view.Widget2Doc(movie(view, pgrid)->pos()) + to) / 2));
    QTest::mouseMove(view.viewport(), onView(view, to));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, onView(view, to));
}

} // namespace

class TestSheetInput : public QObject
{
    Q_OBJECT

    std::unique_ptr<SheetBench> bench;

    // The drop-targets sheet on the stand-in page: 2 scene units per document unit.
    bool openDropSheet()
    {
        bench = std::make_unique<SheetBench>();
        if (!bench->install())
            return false;
        bench->view->standIn = true;
        installMovieRow();
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        return bench->open(SheetFixture::dropTargetsSheet()) && bench->view->getController();
    }

private Q_SLOTS:
    void cleanup()
    {
        if (DeveloperMode::getInstance()->isModeEnabled())
            DeveloperMode::getInstance()->setModeEnabled(false);
        bench.reset();
    }

    void answersReadOnlyNumbers_data();
    void answersReadOnlyNumbers();
    void answersAreWrittenInTheCLocale();
    void solutionGrid_data();
    void solutionGrid();
    void besideOthers_data();
    void besideOthers();
    void occupancyCountsOnlyNumbers();

    void choiceListFollowsTheField_data();
    void choiceListFollowsTheField();
    void choiceListPicksAndHides();

    void movieFollowsThePointer();
    void movieDrops_data();
    void movieDrops();
    void heldTargetSendsTheMovieBack();
    void movieComesBack_data();
    void movieComesBack();
    void correctSolveReset();
    void handlersGoWithTheirDrawing();

    void mediaClippingStoresAudioOnly();
    void localBookShowsCoordinates();
    void explorableSheetKeepsTheHand();
};

// The rules ---------------------------------------------------------------------

void TestSheetInput::answersReadOnlyNumbers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("target");

    QTest::newRow("never placed") << "" << true << QPointF() << -1;
    QTest::newRow("a target alone") << "1" << true << QPointF() << 1;
    QTest::newRow("a point: its target") << "210,30" << false << QPointF(210, 30) << 0;
    QTest::newRow("a point off the targets") << "120.5,300" << false << QPointF(120.5, 300) << -1;
    QTest::newRow("target and point") << "2,120.5,300" << false << QPointF(120.5, 300) << 2;
    // A first field that is no number names no target: the point decides.
    QTest::newRow("no number first") << "x,205,130" << false << QPointF(205, 130) << 2;
    QTest::newRow("damaged point") << "1,a,b" << true << QPointF() << 1;
    QTest::newRow("not finite") << "0,inf,5" << true << QPointF() << 0;
    // Numbers far off every sheet: placed there, on no target.
    QTest::newRow("x 1e300") << "1e300,5" << false << QPointF(1e300, 5) << -1;
    QTest::newRow("x 1e163") << "1e163,5" << false << QPointF(1e163, 5) << -1;
    QTest::newRow("y -1e300") << "5,-1e300" << false << QPointF(5, -1e300) << -1;
    QTest::newRow("one field no number") << "zero" << true << QPointF() << -1;
}

void TestSheetInput::answersReadOnlyNumbers()
{
    QFETCH(QString, answer);
    QFETCH(bool, atStart);
    QFETCH(QPointF, point);
    QFETCH(int, target);
    SheetBench local;
    QVERIFY(local.install());
    SheetConfig config(local.fixture.sheet(SheetFixture::dropTargetsSheet()), local.fixture.unit);
    const draggables::StoredPlace place = draggables::readAnswer(answer, config);
    QCOMPARE(place.atStart, atStart);
    QCOMPARE(place.target, target);
    if (!atStart)
        QCOMPARE(place.point, point);
}

void TestSheetInput::answersAreWrittenInTheCLocale()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString written = draggables::writeAnswer(0, QPointF(120, 12.5));
    const QString rounded = draggables::writeAnswer(-1, QPointF(1234.567, 300));
    QLocale::setDefault(before);
    QCOMPARE(written, QStringLiteral("0,120,12.5"));
    QCOMPARE(rounded, QStringLiteral("-1,1234.57,300"));
}

void TestSheetInput::solutionGrid_data()
{
    QTest::addColumn<QList<QSizeF>>("sizes");
    QTest::addColumn<QRectF>("target");
    QTest::addColumn<QList<QPointF>>("places");

    const QRectF small(10, 20, 100, 70);
    QTest::newRow("three into two rows") << QList<QSizeF>{{40, 30}, {50, 30}, {60, 30}} << small
                                         << QList<QPointF>{small.topLeft(), small.topLeft() + QPointF(60, 0),
                                                           small.topLeft() + QPointF(0, 30)};
    const QRectF wide(0, 0, 400, 100);
    QTest::newRow("two rows, two columns")
        << QList<QSizeF>{{100, 40}, {100, 40}, {100, 40}} << wide << QList<QPointF>{{0, 0}, {100, 0}, {0, 40}};
    // A row wider than the target makes one more row.
    QTest::newRow("too wide") << QList<QSizeF>{{80, 20}, {80, 20}, {80, 20}} << QRectF(0, 0, 100, 40)
                              << QList<QPointF>{{0, 0}, {0, 20}, {0, 40}};
    QTest::newRow("lone: centred") << QList<QSizeF>{{40, 20}} << QRectF(0, 0, 100, 40) << QList<QPointF>{{30, 10}};
    // The first is taller than the target: no row fits, the corner.
    QTest::newRow("first too tall") << QList<QSizeF>{{40, 90}, {40, 20}} << QRectF(5, 5, 100, 70)
                                    << QList<QPointF>{{5, 5}, {5, 5}};
    QTest::newRow("lone and too tall") << QList<QSizeF>{{40, 90}} << QRectF(0, 0, 100, 70) << QList<QPointF>{{30, -10}};
}

void TestSheetInput::solutionGrid()
{
    QFETCH(QList<QSizeF>, sizes);
    QFETCH(QRectF, target);
    QFETCH(QList<QPointF>, places);
    for (int i = 0; i < sizes.size(); ++i)
        QCOMPARE(draggables::gridPlace(sizes, i, target, sizes.at(i)), places.at(i));
}

void TestSheetInput::besideOthers_data()
{
    QTest::addColumn<QRectF>("target");
    QTest::addColumn<QSizeF>("own");
    QTest::addColumn<QList<QRectF>>("others");
    QTest::addColumn<QPointF>("place");

    // A column a little taller than its pictures, as the sample's: 150 x 52, pictures
    // of 46 x 46.
    const QRectF column(100, 200, 150, 52);
    const QSizeF picture(46, 46);
    QTest::newRow("alone: centred") << column << picture << QList<QRectF>() << QPointF(152, 203);
    // The first centred by its own drop, the second beside it in the grid's first cell.
    QTest::newRow("one centred") << column << picture << QList<QRectF>{{{152, 203}, picture}} << QPointF(100, 200);
    QTest::newRow("two in the grid") << column << picture << QList<QRectF>{{{100, 200}, picture}, {{146, 200}, picture}}
                                     << QPointF(192, 200);
    // One centred, one at the corner: no cell of the grid is free, the place right of
    // the centred one is.
    QTest::newRow("off the grid") << column << picture << QList<QRectF>{{{152, 203}, picture}, {{100, 200}, picture}}
                                  << QPointF(198, 200);
    // Stored places a little off their cells (six significant digits, whole units): still
    // side by side, not over each other.
    QTest::newRow("places a unit off") << column << picture << QList<QRectF>{{{101, 200.0004}, picture}}
                                       << QPointF(146, 200);
    // A taller target: the second row when the first is full.
    const QRectF square(0, 0, 100, 100);
    const QSizeF tile(50, 50);
    QTest::newRow("second row") << square << tile << QList<QRectF>{{{0, 0}, tile}, {{50, 0}, tile}, {{0, 50}, tile}}
                                << QPointF(50, 50);
    // Full: beside the others past its edge, never over one of them.
    QTest::newRow("full") << column << picture
                          << QList<QRectF>{{{100, 200}, picture}, {{146, 200}, picture}, {{192, 200}, picture}}
                          << QPointF(100, 246);
    // Larger than the target: centred over it, as alone.
    QTest::newRow("larger than the target")
        << QRectF(0, 0, 40, 40) << QSizeF(60, 60) << QList<QRectF>() << QPointF(-10, -10);
}

void TestSheetInput::besideOthers()
{
    QFETCH(QRectF, target);
    QFETCH(QSizeF, own);
    QFETCH(QList<QRectF>, others);
    QFETCH(QPointF, place);
    QCOMPARE(draggables::besideOthers(target, own, others), place);
}

void TestSheetInput::occupancyCountsOnlyNumbers()
{
    SheetBench local;
    QVERIFY(local.install());
    SheetConfig config(local.fixture.sheet(SheetFixture::dropTargetsSheet()), local.fixture.unit);
    const QList<SheetItem> items = config.getDraggableItems();
    QCOMPARE(items.size(), 6);
    // A fresh sheet holds nothing: target 0 takes the first drop.
    QVERIFY(!draggables::isHeldByAnother(config, items.at(0).pgrid, 0));
    config.setAnswerText(items.at(1), QStringLiteral("x,210,30"), QString());
    QVERIFY(!draggables::isHeldByAnother(config, items.at(0).pgrid, 0));
    config.setAnswerText(items.at(1), QStringLiteral("0,210,30"), QString());
    QVERIFY(draggables::isHeldByAnother(config, items.at(0).pgrid, 0));
    // Its own answer does not hold a target against itself.
    QVERIFY(!draggables::isHeldByAnother(config, items.at(1).pgrid, 0));
}

// The choice list ---------------------------------------------------------------

void TestSheetInput::choiceListFollowsTheField_data()
{
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("upwards");
    QTest::addColumn<bool>("atRightEdge");

    // The field is drawn at twice its size.
    QTest::newRow("font 12") << 12 << 24.0 << false << false;
    QTest::newRow("no font size: 10") << -1 << 20.0 << false << false;
    QTest::newRow("near the bottom") << 12 << 24.0 << true << false;
    QTest::newRow("near the right edge") << 12 << 24.0 << false << true;
    QTest::newRow("both") << 12 << 24.0 << true << true;
}

void TestSheetInput::choiceListFollowsTheField()
{
    QFETCH(int, fontSize);
    QFETCH(double, points);
    QFETCH(bool, upwards);
    QFETCH(bool, atRightEdge);
    QVERIFY(openDropSheet());
    SheetView& view = *bench->view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QPoint corner(atRightEdge ? view.width() - 100 : 60, upwards ? view.height() - 60 : 150);
    const QPoint at = view.Widget2Doc(view.mapToScene(corner)).toPoint();
    auto* field = new StandInChoice;
    field->resize(140, 28);
    QGraphicsProxyWidget* proxy = view.draw(field, at, QSize(140, 28), QStringLiteral("scelta"), false);
    QVERIFY(proxy);
    connect(field, &StandInChoice::boxClicked, &view, &SheetView::on_boxClicked);

    field->ask(QStringLiteral("scelta"), {QStringLiteral("uno"), QStringLiteral("due"), QStringLiteral("tre")}, 0,
               fontSize);
    QListWidget* list = view.getComboList();
    QVERIFY(list && list->isVisible());
    QCOMPARE(list->font().family(), QStringLiteral("IBM Plex Sans"));
    QCOMPARE(list->font().pointSizeF(), points);
    QCOMPARE(list->width(), 280); // the field's width on the scene
    QCOMPARE(list->count(), 3);
    QVERIFY(list->selectedItems().isEmpty());
    QCOMPARE(list->property("pgrid").toString(), QStringLiteral("scelta"));

    const QPoint fieldOnView = view.mapFromScene(proxy->scenePos());
    if (upwards)
        QCOMPARE(list->y() + list->height(), fieldOnView.y() + 56);
    else
        QCOMPARE(list->y(), fieldOnView.y());
    if (atRightEdge)
        QCOMPARE(list->x() + list->width(), view.width());
    else
        QCOMPARE(list->x(), fieldOnView.x());
    test::keepPicture(view.grab().toImage(), QStringLiteral("sheetinput_choicelist_") + QTest::currentDataTag());
}

void TestSheetInput::choiceListPicksAndHides()
{
    QVERIFY(openDropSheet());
    SheetView& view = *bench->view;
    auto* field = new StandInChoice;
    field->resize(140, 28);
    QVERIFY(view.draw(field, QPoint(40, 300), QSize(140, 28), QStringLiteral("scelta"), false));
    connect(field, &StandInChoice::boxClicked, &view, &SheetView::on_boxClicked);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy chosen(&view, &SheetView::comboItemselected);
    QSignalSpy hidden(&view, &SheetView::comboListHidden);

    const QStringList options{QStringLiteral("uno"), QStringLiteral("due"), QStringLiteral("tre")};
    field->ask(QStringLiteral("scelta"), options, 2, 12);
    QListWidget* list = view.getComboList();
    QCOMPARE(list->currentRow(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(2)).center());
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.first(), (QList<QVariant>{QStringLiteral("scelta"), 3}));
    QVERIFY(!list->isVisible());
    QCOMPARE(hidden.count(), 0);

    // A press anywhere on the sheet hides it and says for which field.
    field->ask(QStringLiteral("scelta"), options, 0, 12);
    QVERIFY(list->isVisible());
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(700, 1000));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(700, 1000));
    QVERIFY(!list->isVisible());
    QCOMPARE(hidden.count(), 1);
    QCOMPARE(hidden.first().first().toString(), QStringLiteral("scelta"));
    // So does a resize.
    field->ask(QStringLiteral("scelta"), options, 0, 12);
    view.resize(780, 1000);
    QVERIFY(!list->isVisible());
    QCOMPARE(hidden.count(), 2);
    QCOMPARE(hidden.last().first().toString(), QStringLiteral("scelta"));
    QCOMPARE(chosen.count(), 1);
}

// SWF draggables -----------------------------------------------------------------

void TestSheetInput::movieFollowsThePointer()
{
    QVERIFY(openDropSheet());
    SheetView& view = *bench->view;
    QGraphicsProxyWidget* proxy = movie(view);
    QVERIFY(proxy);
    QCOMPARE(proxy->property("pgrid").toString(), kMovie);
    QCOMPARE(view.getDragSize(kMovie), QSize(60, 40));
    QCOMPARE(placeOf(view), QPointF(20, 200));
    QCOMPARE(answerOf(view, kMovie), QString()); // drawn, not rewritten

    const QPoint grab = onView(view, QPointF(30, 205));
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, grab);
    const QPoint step = onView(view, QPointF(100, 150));
    QTest::mouseMove(view.viewport(), step);
    // Its corner is under the pointer.
    QCOMPARE(view.mapFromScene(proxy->pos()), step);
    QCOMPARE(answerOf(view, kMovie), QString());
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, step);
    // Lying off every target it glides back; the place it lay at is stored once there.
    QPropertyAnimation* glide = view.getController()->solution(kMovie)->animation();
    QCOMPARE(glide->state(), QAbstractAnimation::Running);
    QSignalSpy finished(glide, &QAbstractAnimation::finished);
    QVERIFY(finished.wait());
    QCOMPARE(answerOf(view, kMovie), QStringLiteral("-1,20,200"));
}

void TestSheetInput::movieDrops_data()
{
    QTest::addColumn<QString>("otherAnswer"); // the first label's
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QPointF>("place");

    // T0 (200, 20, 100 x 40) and T1 (200, 50, 100 x 50) single and overlapping, T2
    // (200, 120, 160 x 80) multiple; the movie is 30 x 20.
    QTest::newRow("wholly inside: stays") << "" << QPointF(210, 25) << "0,210,25" << QPointF(210, 25);
    QTest::newRow("partly: centred") << "" << QPointF(280, 10) << "0,235,30" << QPointF(235, 30);
    QTest::newRow("held T0, free T1: in T1") << "0,210,25" << QPointF(210, 35) << "1,235,65" << QPointF(235, 65);
    // Taken by T1, which holds it whole, it stays where it was dropped.
    QTest::newRow("held T0, inside T1") << "0,210,25" << QPointF(210, 52) << "1,210,52" << QPointF(210, 52);
    QTest::newRow("T0 beside a label not placed") << "" << QPointF(210, 35) << "0,210,35" << QPointF(210, 35);
    QTest::newRow("a multiple target held") << "2,205,125" << QPointF(205, 125) << "2,205,125" << QPointF(205, 125);
}

void TestSheetInput::movieDrops()
{
    QFETCH(QString, otherAnswer);
    QFETCH(QPointF, to);
    QFETCH(QString, stored);
    QFETCH(QPointF, place);
    QVERIFY(openDropSheet());
    SheetView& view = *bench->view;
    store(view, kFirstLabel, otherAnswer);
    dragMovie(view, to);
    QCOMPARE(answerOf(view, kMovie), stored);
    QCOMPARE(placeOf(view), place);
    QCOMPARE(view.getController()->solution(kMovie)->getCurrentTarget(),
             stored.section(QLatin1Char(','), 0, 0).toInt());
}

void TestSheetInput::heldTargetSendsTheMovieBack()
{
    QVERIFY(openDropSheet());
    SheetView& view = *bench->view;
    dragMovie(view, QPointF(210, 25));
    QCOMPARE(answerOf(view, kMovie), QStringLiteral("0,210,25"));
    // The second movie on T0 alone, which the first holds.
    dragMovie(view, QPointF(250, 30), kLostMovie);
    QPropertyAnimation* glide = view.getController()->solution(kLostMovie)->animation();
    QCOMPARE(glide->state(), QAbstractAnimation::Running);
    QCOMPARE(glide->duration(), 500);
    QCOMPARE(answerOf(view, kLostMovie), QString());
    QSignalSpy finished(glide, &QAbstractAnimation::finished);
    QVERIFY(finished.wait());
    QCOMPARE(answerOf(view, kLostMovie), QStringLiteral("-1,20,260"));
    QCOMPARE(placeOf(view, kLostMovie), QPointF(20, 260));
    // Dropped back onto the target it holds, the first keeps it.
    dragMovie(view, QPointF(220, 30));
    QCOMPARE(answerOf(view, kMovie), QStringLiteral("0,220,30"));
}

void TestSheetInput::movieComesBack_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QPointF>("place");
    QTest::addColumn<int>("target");

    QTest::newRow("empty: at the start") << "" << QPointF(20, 200) << -1;
    QTest::newRow("a target: at the start") << "1" << QPointF(20, 200) << 1;
    QTest::newRow("a point") << "120.5,300" << QPointF(120.5, 300) << -1;
    QTest::newRow("a point on T2") << "205,130" << QPointF(205, 130) << 2;
    QTest::newRow("target and point") << "2,120.5,300" << QPointF(120.5, 300) << 2;
    QTest::newRow("no number first") << "x,210,30" << QPointF(210, 30) << 0;
    QTest::newRow("damaged") << "1,a,b" << QPointF(20, 200) << 1;
    QTest::newRow("far off the sheet") << "1e300,5" << QPointF(1e300, 5) << -1;
}

void TestSheetInput::movieComesBack()
{
    QFETCH(QString, answer);
    QFETCH(QPointF, place);
    QFETCH(int, target);
    QVERIFY(openDropSheet());
    SheetView& view = *bench->view;
    store(view, kMovie, answer);
    view.getController()->config()->saveAnswers();
    // A new opening reads the stored answer.
    QVERIFY(bench->open(SheetFixture::dropTargetsSheet()));
    QCOMPARE(placeOf(view), place);
    QCOMPARE(view.getController()->solution(kMovie)->getCurrentTarget(), target);
    QCOMPARE(answerOf(view, kMovie), answer);
}

void TestSheetInput::correctSolveReset()
{
    QVERIFY(openDropSheet());
    SheetView& view = *bench->view;
    dragMovie(view, QPointF(210, 25));
    dragMovie(view, QPointF(205, 130), kLostMovie);
    QCOMPARE(answerOf(view, kLostMovie), QStringLiteral("2,205,130"));
    // Correct: the movie on its solution target stays; the other (solution 7) flies back.
    view.doCorrect();
    QCOMPARE(answerOf(view, kMovie), QStringLiteral("0,210,25"));
    QPropertyAnimation* glide = view.getController()->solution(kLostMovie)->animation();
    QSignalSpy back(glide, &QAbstractAnimation::finished);
    QVERIFY(back.wait());
    QCOMPARE(answerOf(view, kLostMovie), QStringLiteral("-1,20,260"));

    // Solve: T0 is shared with the first label, which has no size here (its row is not
    // installed): the movie is second in the grid, below an empty row, at the corner.
    dragMovie(view, QPointF(100, 300));
    QSignalSpy settled(view.getController()->solution(kMovie)->animation(), &QAbstractAnimation::finished);
    QVERIFY(settled.wait());
    view.doResolve();
    QCOMPARE(placeOf(view), QPointF(200, 20));
    QCOMPARE(answerOf(view, kMovie), QStringLiteral("0,200,20"));
    // A solution past the targets sends it to its start.
    QCOMPARE(view.getController()->solution(kLostMovie)->animation()->state(), QAbstractAnimation::Running);

    // Reset: everything back.
    view.doReset();
    QSignalSpy reset(view.getController()->solution(kMovie)->animation(), &QAbstractAnimation::finished);
    QVERIFY(reset.wait());
    QCOMPARE(placeOf(view), QPointF(20, 200));
    QCOMPARE(answerOf(view, kMovie), QStringLiteral("-1,20,200"));
}

void TestSheetInput::handlersGoWithTheirDrawing()
{
    QVERIFY(openDropSheet());
    SheetView& view = *bench->view;
    QPointer<DraggableSolution> first = view.getController()->solution(kMovie);
    QVERIFY(first);
    view.refreshCurrentPage(true);
    QVERIFY(first.isNull());
    QVERIFY(view.getController()->solution(kMovie));
    // Nothing for a pgrid without a handler.
    view.getController()->saveDraggablePosition(kFirstLabel);
    view.getController()->showSolution(QStringLiteral("nessuno"));
}

// Tools, notes and resizing ------------------------------------------------------

void TestSheetInput::mediaClippingStoresAudioOnly()
{
    bench = std::make_unique<SheetBench>();
    QVERIFY(bench->install());
    bench->view->standIn = true;
    const QString audio = bench->fixture.unitFolder() + QStringLiteral("/audio/lettura.mp3");
    SheetItemKinds::set(SheetItem::Box, [&audio](SheetController&, SheetView& view, const SheetItem& item, int) {
        auto* box = new StandInAudio;
        box->setProperty("assetPath", audio);
        view.draw(box, item.pos, QSize(60, 30), item.pgrid, false);
        return static_cast<QGraphicsItem*>(box);
    });
    QLineEdit* input = nullptr;
    SheetItemKinds::set(SheetItem::LineInput,
                        [&input](SheetController&, SheetView& view, const SheetItem& item, int) -> QGraphicsItem* {
                            input = new QLineEdit;
                            return view.draw(input, item.pos, item.size, item.pgrid, false);
                        });
    QVERIFY(bench->open(SheetFixture::mainSheet()));
    SheetView& view = *bench->view;
    Globals::getInstance()->setCurrentTool(QStringLiteral("mediaclipping"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.getToolName(), QStringLiteral("mediaclipping"));
    const auto clips = [&audio] {
        QList<Annotation> found;
        for (const Annotation& clip : Annotation().findAll()) {
            if (clip.getLink() == audio)
                found.append(clip);
        }
        return found;
    };
    // The first box of the main sheet: x 40, y 30.
    const QPoint onBox = onView(view, QPointF(50, 40));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onBox);
    QCOMPARE(clips().size(), 1);
    QCOMPARE(clips().first().getRef(), QStringLiteral("audio"));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onBox);
    QCOMPARE(clips().size(), 1);
    // The text field: no clip, and the press reaches no tool nor the field.
    const int stored = Annotation().findAll().size();
    QVERIFY(input);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onView(view, QPointF(50, 390)));
    QCOMPARE(Annotation().findAll().size(), stored);
    QVERIFY(!input->hasFocus());
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
}

void TestSheetInput::localBookShowsCoordinates()
{
    bench = std::make_unique<SheetBench>();
    QVERIFY(bench->install());
    bench->fixture.volume.setBook(QStringLiteral("local"));
    QVERIFY(bench->fixture.volume.save());
    bench->view->standIn = true;
    bench->view->pageSize = QSizeF(300, 700);
    SheetItemKinds::set(SheetItem::LineInput,
                        [](SheetController&, SheetView& view, const SheetItem& item, int) -> QGraphicsItem* {
                            return view.draw(new QLineEdit, item.pos, item.size, item.pgrid, false);
                        });
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    QVERIFY(bench->open(SheetFixture::mainSheet()));
    SheetView& view = *bench->view;
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    const auto noteFor = [&view](QPoint at) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        const auto* note = view.findChild<QLabel*>(QStringLiteral("coordinatesNote"));
        return note && note->isVisible() ? note->text() : QString();
    };
    // A press on a sheet of a local book shows nothing while the authors' click
    // coordinates are off.
    QCOMPARE(noteFor(onView(view, QPointF(120, 200))), QString());
    QVERIFY(!localSync::getInstance()->coordinatesDialog());

    DeveloperMode::getInstance()->setModeEnabled(true);
    QVERIFY(DeveloperMode::getInstance()->isClickCoordsEnabled());
    QCOMPARE(noteFor(onView(view, QPointF(120, 200))), QStringLiteral("x=\"120\" y=\"200\""));
    // Past the page's width: a point of the right page.
    const QPoint right(view.viewport()->width() - 5, onView(view, QPointF(0, 200)).y());
    const QPointF doc = view.Widget2Doc(view.mapToScene(right));
    QVERIFY(doc.x() >= 300);
    QCOMPARE(noteFor(right),
             QStringLiteral("x=\"%1\" y=\"%2\"").arg(QPointF(doc.x() - 300, doc.y()).toPoint().x()).arg(200));
    // The note lies over the sheet, inside it, and is no window of its own: a press into
    // a field leaves the focus there, and what is typed goes into the field.
    QPointer<QLabel> note = view.findChild<QLabel*>(QStringLiteral("coordinatesNote"));
    QVERIFY(note && !note->isWindow());
    QVERIFY(view.rect().contains(note->geometry()));
    QVERIFY(!localSync::getInstance()->coordinatesDialog());
    // The first line of the main sheet, at (40, 380).
    auto* proxy = qgraphicsitem_cast<QGraphicsProxyWidget*>(view.itemAt(onView(view, QPointF(50, 390))));
    QLineEdit* input = proxy ? qobject_cast<QLineEdit*>(proxy->widget()) : nullptr;
    QVERIFY(input);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onView(view, QPointF(50, 390)));
    QCOMPARE(note->text(), QStringLiteral("x=\"50\" y=\"390\""));
    QCOMPARE(QApplication::activeWindow(), &view);
    QVERIFY(input->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("casa"));
    QCOMPARE(input->text(), QStringLiteral("casa"));
    test::keepPicture(view.grab().toImage(), QStringLiteral("sheetinput_coordinates_note"));
    // It goes with its sheet.
    DeveloperMode::getInstance()->setModeEnabled(false);
    bench.reset();
    QVERIFY(note.isNull());
}

void TestSheetInput::explorableSheetKeepsTheHand()
{
    bench = std::make_unique<SheetBench>();
    QVERIFY(bench->install());
    QVERIFY(bench->open(SheetFixture::capitalsSheet()));
    bench->view->show();
    QVERIFY(QTest::qWaitForWindowExposed(bench->view.get()));
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    bench->view->resize(700, 900);
    QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("hand"));
    QVERIFY(bench->open(SheetFixture::mainSheet()));
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    bench->view->resize(800, 1000);
    QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
}

QTEST_MAIN(TestSheetInput)
#include "tst_sheetinput.moc"
