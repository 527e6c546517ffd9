// Saved annotations on the pages on show: what each page update reads and where it
// draws it, page references of document points, the "delete" command, and annotations
// stored or deleted outside a tool.

#include "annotation/penitem.h"
#include "annotation/toolbase.h"
#include "layerfixture.h"
#include "userdata/intentresource.h"

#include <QGraphicsRectItem>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTest>

using namespace pgr;

namespace {
// Warnings logged while the object lives.
class WarningLog
{
public:
    WarningLog()
    {
        // The list is static and outlives the object, so it is emptied here; otherwise warnings
        // from an earlier log would count against the next one.
        lines().clear();
        // Qt takes a plain function as handler, so the lambda may capture nothing and has to reach
        // the list through the static lines(). While it is installed, messages of other levels are
        // dropped, not printed.
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg || type == QtCriticalMsg)
                lines().append(text);
        });
    }
    // Puts the earlier handler back even when a failed check returns from the test early.
    ~WarningLog() { qInstallMessageHandler(previous); }
    static QStringList& lines()
    {
        // Built on first use and shared by all logs, so two logs alive at once would clear and
        // fill the same list.
        static QStringList all;
        return all;
    }

private:
    QtMessageHandler previous;
};
} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each row of a _data()
// table, so no test sees records or items of another. Document coordinates run 600 wide per page,
// with the fold at 600, and are drawn at half scale, which puts the fold at view x 300.
class TestSavedAnnotations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void spreadDrawsEachPageAtItsPlace();
    void singlePageShowsThePartnersOverflow_data();
    void singlePageShowsThePartnersOverflow();
    void endsLookUpNoNeighbour();
    void softDeletedIsNotDrawn();
    void withoutReloadFlagNothingIsRead();
    void clippingDrawsNothing();
    void pageRefOff_data();
    void pageRefOff();
    void zoomedScrolledSpreadKeepsTheFold();
    void deleteCommandErasesEverythingOnShow();
    void deleteCommandReportsNothing_data();
    void deleteCommandReportsNothing();
    void pageTurnWhileEditingKeepsTheRecord();
    void typeWithoutConfigurationIsDrawnAndPressable();
    void createdOutsideAToolNeedsAConfiguration();
    void noteStoredFromViewPositions();
    void deletingWithoutWidget();

private:
    // Returns the scene points of the stroke with this id, or an empty list when no such stroke is
    // drawn.
    QList<QPointF> shownPoints(const QString& pgrid);
    // Members are destroyed in reverse order of declaration, so the view would go before the
    // fixture even without cleanup().
    std::unique_ptr<test::LayerFixture> fixture;
    std::unique_ptr<test::RecordingAnalytics> analytics;
    std::unique_ptr<test::LayerView> view;
};

void TestSavedAnnotations::init()
{
    // The fixture comes first and the view last, so the view is built with the data and the
    // analytics recorder already in place.
    fixture = std::make_unique<test::LayerFixture>();
    analytics = std::make_unique<test::RecordingAnalytics>();
    view = std::make_unique<test::LayerView>();
}

void TestSavedAnnotations::cleanup()
{
    // Reverse order of init(): the view is gone before the recorder and the fixture it was built
    // upon.
    view.reset();
    analytics.reset();
    fixture.reset();
}

QList<QPointF> TestSavedAnnotations::shownPoints(const QString& pgrid)
{
    // A missing item becomes an empty list, so the caller's comparison fails with a message
    // instead of crashing on a null pointer.
    PenItem* item = test::strokeItem(*view, pgrid);
    return item ? item->getPoints() : QList<QPointF>();
}

void TestSavedAnnotations::spreadDrawsEachPageAtItsPlace()
{
    // Points of a right page are stored from that page's own left edge: 100 here plus the 600 of
    // the left page gives document x 700.
    test::LayerFixture::storeStroke(QStringLiteral("onR"), QStringLiteral("R1"), {{100, 0}, {110, 0}});
    // The last argument names the page the stroke runs over onto: 650 on L1 lies 50 past the fold,
    // on R1.
    test::LayerFixture::storeStroke(QStringLiteral("onL"), QStringLiteral("L1"), {{650, 0}, {640, 0}},
                                    QStringLiteral("R1"));
    test::LayerFixture::storeStroke(QStringLiteral("other book"), QStringLiteral("L1"), {{1, 1}, {2, 2}});
    QSqlQuery query;
    // The ISBN is changed directly in the table, leaving a stroke with a matching page but another
    // book. The count of two items below shows that the page reference alone does not get it
    // drawn.
    QVERIFY(query.exec(QStringLiteral("UPDATE ZANNOTATION SET ZVOLUMEISBN='x' WHERE ZPGRID='other book'")));
    view->openSpread();
    // Document x 700 and 650, drawn at half scale.
    QCOMPARE(shownPoints(QStringLiteral("onR")), (QList<QPointF>{{350, 0}, {355, 0}}));
    QCOMPARE(shownPoints(QStringLiteral("onL")), (QList<QPointF>{{325, 0}, {320, 0}}));
    QCOMPARE(view->getItems().size(), 2);
}

// storedX counts from the left edge of the page in "ref", shownDocX from that of the page on show.
// Begun on L1, 650 appears on R1 at 650 - 600 = 50; begun on R1, -100 appears on L1 at -100 + 600
// = 500. A page's own stroke is not shifted, even where it runs past the edge.
void TestSavedAnnotations::singlePageShowsThePartnersOverflow_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("overflow");
    QTest::addColumn<double>("storedX");
    QTest::addColumn<double>("shownDocX");
    QTest::newRow("on R: begun on L") << "R1"
                                      << "L1"
                                      << "R1" << 650.0 << 50.0;
    QTest::newRow("on L: begun on R") << "L1"
                                      << "R1"
                                      << "L1" << -100.0 << 500.0;
    QTest::newRow("on L: its own") << "L1"
                                   << "L1"
                                   << "R1" << 650.0 << 650.0;
}

void TestSavedAnnotations::singlePageShowsThePartnersOverflow()
{
    QFETCH(QString, page);
    QFETCH(QString, ref);
    QFETCH(QString, overflow);
    QFETCH(double, storedX);
    QFETCH(double, shownDocX);
    test::LayerFixture::storeStroke(QStringLiteral("s"), ref, {{storedX, 10}, {storedX, 20}}, overflow);
    // A stroke of the partner that stays on it is not shown.
    test::LayerFixture::storeStroke(QStringLiteral("stays"), ref == page ? QStringLiteral("R1") : ref,
                                    {{5, 5}, {6, 6}});
    view->openSpread(DOCSinglePage);
    view->goToPgrId(page);
    // Makes sure the page was really turned to, since a wrong page would make the checks below
    // meaningless.
    QCOMPARE(view->getPage().pgrId(), page);
    QCOMPARE(shownPoints(QStringLiteral("s")), (QList<QPointF>{{shownDocX / 2, 5}, {shownDocX / 2, 10}}));
    QVERIFY(!test::strokeItem(*view, QStringLiteral("stays")));
}

void TestSavedAnnotations::endsLookUpNoNeighbour()
{
    test::LayerFixture::storeStroke(QStringLiteral("first"), QStringLiteral("L1"), {{1, 1}, {2, 2}});
    test::LayerFixture::storeStroke(QStringLiteral("last"), QStringLiteral("R2"), {{1, 1}, {2, 2}});
    // Installed before the view opens, so the log covers the updates of both the first page, which
    // has nothing before it, and the last, which has nothing after it.
    WarningLog log;
    view->openSpread(DOCSinglePage);
    QVERIFY(test::strokeItem(*view, QStringLiteral("first")));
    view->goToLast();
    QCOMPARE(view->getPage().pgrId(), QStringLiteral("R2"));
    QVERIFY(test::strokeItem(*view, QStringLiteral("last")));
    // A failed lookup may still draw the page correctly, so the log is checked as well; its text
    // becomes the failure message.
    QVERIFY2(WarningLog::lines().isEmpty(), qPrintable(WarningLog::lines().join(QLatin1Char('\n'))));
}

void TestSavedAnnotations::softDeletedIsNotDrawn()
{
    Annotation record = test::LayerFixture::storeStroke(QStringLiteral("s"), QStringLiteral("L1"), {{1, 1}, {2, 2}});
    view->openSpread();
    // The stroke must be seen first, so that its absence later can be put down to the removal.
    QVERIFY(test::strokeItem(*view, QStringLiteral("s")));
    record.remove();
    // Asks for a fresh read, so that the empty view comes from what the database now holds.
    view->forceReloadAnnotations();
    view->refreshCurrentPage(true);
    QVERIFY(view->getItems().isEmpty());
}

void TestSavedAnnotations::withoutReloadFlagNothingIsRead()
{
    view->openSpread(); // no annotations: drawing added no item, so the flag stays clear
    test::LayerFixture::storeStroke(QStringLiteral("behind"), QStringLiteral("L1"), {{1, 1}, {2, 2}});
    view->refreshCurrentPage(true);
    // The record is in the database and the page was refreshed, yet nothing shows: the refresh did
    // not read.
    QVERIFY(view->getItems().isEmpty());
    view->forceReloadAnnotations();
    view->refreshCurrentPage(true);
    QVERIFY(test::strokeItem(*view, QStringLiteral("behind")));
    // Drawing added an item: the next update reads again.
    test::LayerFixture::storeStroke(QStringLiteral("second"), QStringLiteral("L1"), {{1, 1}, {2, 2}});
    view->refreshCurrentPage(true);
    QVERIFY(test::strokeItem(*view, QStringLiteral("second")));
}

void TestSavedAnnotations::clippingDrawsNothing()
{
    // An ordinary record with two points on a page on show; its type alone keeps it from becoming
    // an item.
    test::LayerFixture::storeStroke(QStringLiteral("c"), QStringLiteral("L1"), {{1, 1}, {20, 20}}, QString(),
                                    QStringLiteral("clipping"));
    view->openSpread();
    QVERIFY(view->getItems().isEmpty());
}

void TestSavedAnnotations::pageRefOff_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("page");
    QTest::addColumn<double>("offset");
    QTest::newRow("left page up to the fold") << 1 << 599.9 << "L1" << 0.0;
    QTest::newRow("right page from the fold") << 1 << 600.0 << "R1" << -600.0;
    QTest::newRow("cover spread: right page for a left x") << 0 << 10.0 << "R1" << -600.0;
    QTest::newRow("cover spread: right page for a right x") << 0 << 900.0 << "R1" << -600.0;
    QTest::newRow("last page alone on the left") << 2 << 900.0 << "L1" << 0.0;
}

void TestSavedAnnotations::pageRefOff()
{
    QFETCH(int, first);
    QFETCH(double, x);
    QFETCH(QString, page);
    QFETCH(double, offset);
    // Opens the usual pair, which rows with first 1 keep; the other rows replace it with a pair
    // whose one side is an empty PageInfo.
    view->openSpread();
    if (first == 0)
        view->displayPage(qMakePair(PageInfo(), test::spreadStructure().getPageWithPgrId(QStringLiteral("R1"))));
    else if (first == 2)
        view->displayPage(qMakePair(test::spreadStructure().getPageWithPgrId(QStringLiteral("L1")), PageInfo()));
    const auto ref = view->getPageRefOff(QPointF(x, 10));
    QCOMPARE(ref.first, page);
    QCOMPARE(ref.second, QPointF(offset, 0));
    // The short form must name the same page as the pair returned above.
    QCOMPARE(view->getPageRef(QPointF(x, 10)), page);
}

void TestSavedAnnotations::zoomedScrolledSpreadKeepsTheFold()
{
    // Zoomed in and scrolled to the right, a stroke on the left page near the fold is
    // still the left page's: document points already carry the scroll position.
    view->openSpread();
    // The view is made much smaller than the scene set below, since a scroll bar without range
    // would stay at 0.
    view->resize(200, 150);
    view->graphicsScene()->setSceneRect(0, 0, 1200, 800);
    view->horizontalScrollBar()->setValue(200);
    // Checks that the scroll took effect; without it the stroke would prove nothing.
    QCOMPARE(view->getPanValue().x(), 200);
    Globals::getInstance()->setCurrentTool(fixture->tool(QStringLiteral("pen")));
    // View x 80 is scene x 280: document x 560, on the left page.
    view->stroke({{80, 50}, {90, 50}});
    // value(0) gives a blank record when nothing was stored, so the comparisons fail instead of
    // reading past the end. Were the scroll added twice, view x 80 would become scene 480 and
    // document 960, on the right page.
    const Annotation record = Annotation().findAll().value(0);
    QCOMPARE(record.getRef(), QStringLiteral("L1"));
    // The stroke ends at view x 90, document x 580, still short of the fold at 600, so no second
    // page is named.
    QCOMPARE(record.getOverflowRef(), QString());
    QCOMPARE(record.getPoints().first().x(), 560.0);
}

void TestSavedAnnotations::deleteCommandErasesEverythingOnShow()
{
    test::LayerFixture::storeStroke(QStringLiteral("a"), QStringLiteral("L1"), {{1, 1}, {2, 2}});
    test::LayerFixture::storeStroke(QStringLiteral("b"), QStringLiteral("R1"), {{1, 1}, {2, 2}});
    test::LayerFixture::storeStroke(QStringLiteral("elsewhere"), QStringLiteral("L2"), {{1, 1}, {2, 2}});
    view->openSpread();
    // A page item with a tag is left alone.
    auto* pageItem = new QGraphicsRectItem(0, 0, 5, 5);
    pageItem->setData(0, QStringLiteral("icon-tag"));
    view->graphicsScene()->addItem(pageItem);
    // Starts from the pen, so that ending on "select" below is a change made by the command.
    Globals::getInstance()->setCurrentTool(fixture->tool(QStringLiteral("pen")));

    ToolConfig command;
    command.setName(QStringLiteral("delete"));
    // The command is passed like a tool, by its name, and has done its work when this call
    // returns, so the results can be checked at once.
    Globals::getInstance()->setCurrentTool(command);

    QVERIFY(view->getItems().isEmpty());
    QCOMPARE(pageItem->scene(), view->graphicsScene());
    // The rows stay in the table and are marked "D"; the stroke on L2, which is not on show, keeps
    // its "C".
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("a")).first().getRecStatus(), QStringLiteral("D"));
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("b")).first().getRecStatus(), QStringLiteral("D"));
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("elsewhere")).first().getRecStatus(), QStringLiteral("C"));
    // The view and Globals each hold a current tool, and both must have moved on from the command.
    QCOMPARE(view->getToolName(), QStringLiteral("select"));
    QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
    // Both strokes are covered by one report, not one report per stroke.
    QCOMPARE(analytics->erasings.size(), 1);
    QCOMPARE(analytics->erasings.first().source, QStringLiteral("delete"));
    QList<QVariant> erased = analytics->erasings.first().erased;
    // The test does not depend on the order in which strokes are erased, so the entries are sorted
    // by page, L1 before R1.
    std::sort(erased.begin(), erased.end(), [](const QVariant& a, const QVariant& b) {
        return a.toMap().value(QStringLiteral("page")).toString() < b.toMap().value(QStringLiteral("page")).toString();
    });
    const QVariantMap left{{QStringLiteral("unit"), QStringLiteral("unit-1")},
                           {QStringLiteral("isbn"), test::LayerFixture::kIsbn},
                           {QStringLiteral("page"), QStringLiteral("L1")}};
    QVariantMap right = left;
    right.insert(QStringLiteral("page"), QStringLiteral("R1"));
    QCOMPARE(erased, (QList<QVariant>{left, right}));
    // Gone for good: the next update draws nothing.
    view->refreshCurrentPage(true);
    QVERIFY(view->getItems().isEmpty());
}

void TestSavedAnnotations::deleteCommandReportsNothing_data()
{
    QTest::addColumn<bool>("disc");
    QTest::newRow("disc edition") << true;
    QTest::newRow("no analytics listener") << false;
}

// Either condition silences the report, while the deletion itself still takes place.
void TestSavedAnnotations::deleteCommandReportsNothing()
{
    QFETCH(bool, disc);
    test::LayerFixture::storeStroke(QStringLiteral("a"), QStringLiteral("L1"), {{1, 1}, {2, 2}});
    view->openSpread();
    if (disc)
        Globals::dvdMode = true;
    else
        Globals::listener = nullptr;
    ToolConfig command;
    command.setName(QStringLiteral("delete"));
    Globals::getInstance()->setCurrentTool(command);
    // Static state that would leak into later tests, so it is reset before the checks, which
    // return early on failure.
    Globals::dvdMode = false;
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("a")).first().getRecStatus(), QStringLiteral("D"));
    QVERIFY(analytics->erasings.isEmpty());
}

void TestSavedAnnotations::pageTurnWhileEditingKeepsTheRecord()
{
    view->openSpread();
    Globals::getInstance()->setCurrentTool(fixture->tool(QStringLiteral("pen"), QStringLiteral("cc0000")));
    // From view x 350 to 400 the stroke lies right of the fold at 300, so it belongs to R1.
    view->stroke({{350, 100}, {400, 100}});
    const Annotation stored = Annotation().findAll().first();
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    // Halfway along the stroke, so the select tool takes hold of it and hands it to an editing
    // tool.
    view->press({375, 100});
    view->release({375, 100});
    QVERIFY(view->getCurrentTool()->getEditMode());

    view->goToNext();
    QCOMPARE(view->getPagePair().first.pgrId(), QStringLiteral("L2"));
    // The edited stroke's page is no longer on show, so the tool must have let go of it.
    QVERIFY(!view->getCurrentTool()->getCurrItem());
    // In edit mode a new colour could be applied to the edited stroke. Chosen after the page turn,
    // it must leave the stored one at cc0000.
    Globals::getInstance()->setCurrentTool(fixture->tool(QStringLiteral("pen"), QStringLiteral("0000ff")));

    const Annotation after = Annotation().findAll().first();
    QCOMPARE(after.getRef(), QStringLiteral("R1"));
    QCOMPARE(after.getPoints(), stored.getPoints());
    QCOMPARE(after.getColor(), QStringLiteral("cc0000"));
    QCOMPARE(view->getToolName(), QStringLiteral("pen"));
    // The rebuilt tool draws on the new pages.
    view->stroke({{50, 50}, {60, 60}});
    // View x 50 is on the left side, which is now L2; a tool still tied to the old pages would
    // have stored L1.
    QCOMPARE(Annotation().findByRefAndIsbn(QStringLiteral("L2"), test::LayerFixture::kIsbn).size(), 1);
}

void TestSavedAnnotations::typeWithoutConfigurationIsDrawnAndPressable()
{
    QSqlQuery query;
    // Takes away the configuration row, so the look has to come from the record and from defaults.
    QVERIFY(query.exec(QStringLiteral("DELETE FROM ZTOOLCONFIG WHERE ZNAME='hiliter'")));
    Annotation record = test::LayerFixture::storeStroke(QStringLiteral("h"), QStringLiteral("L1"),
                                                        {{200, 200}, {300, 200}}, QString(), QStringLiteral("hiliter"));
    record.setColor(QStringLiteral("33cc00"));
    QVERIFY(record.save());
    view->openSpread();
    PenItem* item = test::strokeItem(*view, QStringLiteral("h"));
    QVERIFY(item);
    // The item still gets a configuration bearing the type's name, which the press below needs to
    // choose the tool.
    QCOMPARE(item->getConfig().getName(), QStringLiteral("hiliter"));
    QCOMPARE(item->pen().color(), QColor(QStringLiteral("#33cc00")));
    QCOMPARE(item->pen().width(), 10);

    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    // The stroke runs from (200, 200) to (300, 200) in the document, so (125, 100) in the view is
    // its middle.
    view->press({125, 100});
    QCOMPARE(view->getToolName(), QStringLiteral("hiliter"));
    QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("hiliter"));
    QCOMPARE(view->getCurrentTool()->getCurrItem(), item);
    view->release({125, 100});
}

void TestSavedAnnotations::createdOutsideAToolNeedsAConfiguration()
{
    view->openSpread();
    Annotation right;
    right.setPgrId(QStringLiteral("dropped"));
    right.setAnnotationType(QStringLiteral("pen"));
    right.setVolumeIsbn(test::LayerFixture::kIsbn);
    right.setRef(QStringLiteral("R1"));
    // Counted from R1's own edge: 10 + 600 = 610, drawn at 305 after halving.
    right.setPoints({{10, 10}, {20, 10}});
    view->on_createAnnotation(right);
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("dropped")).size(), 1);
    QCOMPARE(shownPoints(QStringLiteral("dropped")), (QList<QPointF>{{305, 5}, {310, 5}}));

    // A copy that differs in id and type alone, so the refusal is due to "box", which has no
    // configuration in this fixture. Saved annotations are treated differently: those are drawn
    // without one.
    Annotation unknown = right;
    unknown.setPgrId(QStringLiteral("no configuration"));
    unknown.setAnnotationType(QStringLiteral("box"));
    view->on_createAnnotation(unknown);
    QVERIFY(Annotation().findByPgrId(QStringLiteral("no configuration")).isEmpty());
}

void TestSavedAnnotations::noteStoredFromViewPositions()
{
    ContentReference::getInstance().setUnitCloudName(QStringLiteral("unit-1:Unità 1"));
    view->openSpread();
    Annotation note;
    note.setPgrId(QStringLiteral("note"));
    note.setAnnotationType(QStringLiteral("note"));
    // A view position, not a page one: (350, 50) is (700, 100) in the document and (100, 100) on
    // R1. The stored record gains a second point, 100 further along both axes.
    note.setPoints({{350, 50}});
    view->persistAnnotation(note);
    Annotation stored = Annotation().findByPgrId(QStringLiteral("note")).value(0);
    QCOMPARE(stored.getRef(), QStringLiteral("R1"));
    QCOMPARE(stored.getUnitPgrId(), QStringLiteral("unit-1:Unità 1"));
    QCOMPARE(stored.getPoints(), (QList<QPointF>{{100, 100}, {200, 200}}));
    QCOMPARE(analytics->created.size(), 0);
    // The reference is shared by the whole process, so the name is cleared for the tests that
    // follow.
    ContentReference::getInstance().setUnitCloudName(QString());

    Annotation empty;
    empty.setPgrId(QStringLiteral("empty"));
    empty.setAnnotationType(QStringLiteral("note"));
    // Without a point there is no page to assign, and nothing is stored.
    view->persistAnnotation(empty);
    QVERIFY(Annotation().findByPgrId(QStringLiteral("empty")).isEmpty());
}

void TestSavedAnnotations::deletingWithoutWidget()
{
    view->openSpread();
    Annotation pen = test::LayerFixture::storeStroke(QStringLiteral("p"), QStringLiteral("L1"), {{1, 1}, {2, 2}});
    // With no widget for it, a pen record is left as it was, status "C"; the linker below is
    // deleted by the same call.
    view->do_deleteAnnotation(pen);
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("p")).first().getRecStatus(), QStringLiteral("C"));

    Annotation link = test::LayerFixture::storeStroke(QStringLiteral("l"), QStringLiteral("L1"), {{1, 1}}, QString(),
                                                      QStringLiteral("linker"));
    IntentResource intent;
    // The intent is tied to the link by carrying the same id.
    intent.setPgrid(QStringLiteral("l"));
    intent.setIntentToUpload(true);
    intent.setType(QStringLiteral("resources"));
    QVERIFY(intent.save());
    QCOMPARE(IntentResource().findById(QStringLiteral("l")).size(), 1);
    view->do_deleteAnnotation(link);
    // The intent's row is really gone, whereas the link's own row stays behind marked "D".
    QVERIFY(IntentResource().findById(QStringLiteral("l")).isEmpty());
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("l")).first().getRecStatus(), QStringLiteral("D"));
}

QTEST_MAIN(TestSavedAnnotations)
#include "tst_savedannotations.moc"
