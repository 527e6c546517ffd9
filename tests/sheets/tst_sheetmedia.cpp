// What the sheet view lays over a sheet itself (audio hot spots, links, videos and
// their placeholders), the requests of action boxes and links, and the info popups
// of a volume shown in the view.
#include "content/contentreference.h"
#include "events/ieventlistener.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "media/mediafilestorage.h"
#include "players/videoplayer.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetmediaitems.h"
#include "sheets/sheetview.h"
#include "tests/sheets/sheetbench.h"
#include "tests/sheets/sheetextras.h"
#include "tests/support/fulldisk.h"
#include "userdata/annotation.h"
#include "userdata/sheetanswer.h"

#include <QDir>
#include <QFile>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace pgr;
using pgr::test::SheetBench;
using pgr::test::SheetFixture;

namespace {

// Turns a point given in the sheet's document units into a viewport position for the synthetic
// mouse events. Doc2Widget applies the current scale and gives scene coordinates, and mapFromScene
// then allows for the scroll position, so a test can name the same document point at either zoom.
QPoint onView(SheetView& view, QPointF documentPoint)
{
    return view.mapFromScene(view.Doc2Widget(documentPoint));
}

// Matches on data slot 0, where an item carries the pgrid it was laid for, and keeps the order of
// getSheetItems. Callers depend on that order: audioIconAndHotSpot takes the first match as the
// icon and the last as the hot spot. The list is empty when nothing carries the pgrid.
QList<QGraphicsItem*> itemsOf(SheetView& view, const QString& pgrid)
{
    QList<QGraphicsItem*> found;
    for (QGraphicsItem* item : view.getSheetItems()) {
        if (item->data(0).toString() == pgrid)
            found.append(item);
    }
    return found;
}

// Tells the hot spot from the other items by its non-empty "assetPath" property. Items that are
// not QGraphicsObjects give null here, and an object without the property gives an invalid
// QVariant that reads as an empty string, so both are passed over. Returns null when there is
// none, hence the check in the caller.
QGraphicsObject* hotSpot(SheetView& view)
{
    for (QGraphicsItem* item : view.getSheetItems()) {
        QGraphicsObject* object = item->toGraphicsObject();
        if (object && !object->property("assetPath").toString().isEmpty())
            return object;
    }
    return nullptr;
}

// Counts the video plays reported, by video pgrid.
class PlayCounter : public analytics::IEventListener
{
    Q_OBJECT
public:
    // One entry for each report, in order of arrival. Comparing the whole list with a single pgrid
    // therefore catches a second report as well as one for the wrong video.
    QStringList plays;
    // A payload without "pgrid" still adds an entry, an empty one, so a malformed report is
    // counted too and not lost.
    void videoPlay(QVariantMap payload) override { plays.append(payload.value(QStringLiteral("pgrid")).toString()); }
};

// The fixture with the extra sheets, opened in a stand-in page at `scale`.
struct MediaBench : SheetBench
{
    // Must succeed before anything is opened: the sheets come first, then the view's settings,
    // then the selected book and unit. On false the later steps have not run, so callers wrap it
    // in QVERIFY. The default scale of 2 is the reason the 160 by 90 video is expected at 320 by
    // 180 in several tests.
    bool setUp(double scale = 2.0)
    {
        if (!install() || !test::addExtraSheets(fixture))
            return false;
        view->standIn = true;
        view->scale = scale;
        // The selection lives in a process-wide instance that outlasts a bench, so each setUp sets
        // it again and does not count on what the test before left there.
        ContentReference::getInstance().setSelectedBook(SheetFixture::isbn());
        ContentReference::getInstance().setUnit(fixture.unit.getId());
        return true;
    }
};

} // namespace

// Each test builds its own MediaBench, so sheets and views do not carry over. What does outlast a
// test is process-wide: the CPU architecture, the current tool, the event listener and
// Globals::mediaFiles. init() and cleanup() look after the first two, and a test that sets one of
// the others has to clear it itself before its locals go.
class TestSheetMedia : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row. Fixing a 64-bit name makes sheets get
    // real video players whatever machine runs the tests; placeholderOn32BitSystems replaces it
    // afterwards with "i386".
    void init() { SheetView::setCpuArchitecture(QStringLiteral("x86_64")); }
    // QtTest calls this even when a check in the test failed and returned early, so "pen" or
    // "mediaclipping" cannot leak into the next test.
    void cleanup()
    {
        SheetView::setCpuArchitecture(QString());
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    }

    void audioIconAndHotSpot_data();
    void audioIconAndHotSpot();
    void linksOneEntryTwoIcons();
    void linkPressOpensItsMap();
    void linkCursorComesAndGoes_data();
    void linkCursorComesAndGoes();
    void pageUpdatesMoveTheOneVideoPlayer();
    void placeholderOn32BitSystems();
    void aVideoPlayIsReportedOnce();
    void theVideoViewComesWithTheVideo();
    void framesCapturedOnlyWhenClipping();
    void videoPage();
    void answersNotStoredKeepTheSheet_data();
    void answersNotStoredKeepTheSheet();
    void requests_data();
    void requests();
    void unitNotOnDiskIsAskedFor();
    void infoPopupPages();
    void helpPopupFromTheGuideFolder();
    void periodicTableHasNoController();
    void missingOrEscapingBackground_data();
    void missingOrEscapingBackground();
    void infoPopupIgnoresDrops();
};

// The icon and hot spot are 29 document units wide, so the rows lead to expected widths of 29 and
// 58. An item that ignored the scale would pass the first row and fail the second.
void TestSheetMedia::audioIconAndHotSpot_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("zoom 1") << 1.0;
    QTest::newRow("zoom 2") << 2.0;
}

void TestSheetMedia::audioIconAndHotSpot()
{
    QFETCH(double, scale);
    MediaBench bench;
    QVERIFY(bench.setUp(scale));
    QVERIFY(bench.open(test::mediaSheet()));
    SheetView& view = *bench.view;
    // The sheet's single audio yields two items under one pgrid: the visible icon and the nearly
    // transparent object that takes the mouse.
    const QList<QGraphicsItem*> audio = itemsOf(view, test::mediaAudioPgrid());
    QCOMPARE(audio.size(), 2);
    QGraphicsObject* spot = hotSpot(view);
    QVERIFY(spot);
    // The hot spot, found by its property, has to be the very item that comes last under the
    // audio's pgrid, after its icon.
    QCOMPARE(audio.last(), spot);
    QGraphicsItem* icon = audio.first();
    // Both 29 document units wide at the document point (100, 200).
    const double wide = view.Doc2Widget(QPointF(29, 29)).x() - view.Doc2Widget(QPointF(0, 0)).x();
    QCOMPARE(wide, 29 * scale);
    // Bounding rectangles may differ by a fraction after scaling, so less than one unit of
    // difference is allowed: at zoom 2 anything strictly between 57 and 59 passes.
    QVERIFY(qAbs(icon->sceneBoundingRect().width() - wide) < 1.0);
    QVERIFY(qAbs(spot->sceneBoundingRect().width() - wide) < 1.0);
    QCOMPARE(icon->pos(), view.Doc2Widget(QPointF(100, 200)));
    QCOMPARE(spot->pos(), view.Doc2Widget(QPointF(100, 200)));
    // Almost transparent, so the icon below shows through, yet still a visible item: Qt delivers
    // no hover or press to a hidden one, and the click further down depends on getting it.
    QCOMPARE(spot->opacity(), 0.1);
    QVERIFY(spot->isVisible());
    QVERIFY(spot->acceptHoverEvents());
    QCOMPARE(spot->property("assetPath").toString(), bench.fixture.unitFolder() + QStringLiteral("/audio/lettura.mp3"));

    // A press on the hot spot asks for the audio with the page and the unit.
    const PageInfo page(0, 12, 0, QStringLiteral("p-1"), QStringLiteral("12"), false, Left);
    // Opens the same sheet again, this time with page data, which the request's map has to carry:
    // "p-1" and "12" below come from this PageInfo. The items fetched above belong to the earlier
    // opening, so from here on the test works by coordinates and does not touch them.
    QVERIFY(view.openSheet(bench.fixture.unit, test::mediaSheet(), page));
    view.show();
    // Synthetic clicks need a window that is really on screen; without this wait the press could
    // come before the view is laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy asked(&view, &SheetView::openAudioRequested);
    // The spot covers (100, 200) to (129, 229) in document units, so (110, 210) is well inside it
    // at any scale.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onView(view, QPointF(110, 210)));
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().at(0).toString(), bench.fixture.unitFolder() + QStringLiteral("/audio/lettura.mp3"));
    QCOMPARE(asked.first().at(1).toString(), test::mediaAudioPgrid());
    // The third argument joins two sources: the page keys come from the PageInfo passed to
    // openSheet, the chapter keys from the unit.
    const QVariantMap map = asked.first().at(2).toMap();
    QCOMPARE(map.value(QStringLiteral("page")).toString(), QStringLiteral("p-1"));
    QCOMPARE(map.value(QStringLiteral("page_number")).toString(), QStringLiteral("12"));
    QCOMPARE(map.value(QStringLiteral("chapter_pgrid")).toString(), SheetFixture::unitPgrid());
    QCOMPARE(map.value(QStringLiteral("chapter_displayTitle")).toString(), QStringLiteral("Schede di prova"));
}

void TestSheetMedia::linksOneEntryTwoIcons()
{
    MediaBench bench;
    QVERIFY(bench.setUp());
    QVERIFY(bench.open(test::mediaSheet()));
    SheetView& view = *bench.view;
    // Two links on this sheet share one pgrid. The id list names it once, while each link still
    // gets its own icon, the second at (300, 300).
    QCOMPARE(view.getSheetLinkIds(), QStringList{test::mediaLinkPgrid()});
    const QList<QGraphicsItem*> icons = itemsOf(view, test::mediaLinkPgrid());
    QCOMPARE(icons.size(), 2);
    QCOMPARE(icons.at(1)->pos(), view.Doc2Widget(QPointF(300, 300)));
    // Page updates keep one entry and two icons, and one link object: the one the later
    // link replaced went, as do those of every earlier update.
    QCOMPARE(view.findChildren<PlainSheetLink*>().size(), 1);
    // Several updates in a row make a leftover add up: one link object kept per update would give
    // four children at the end and not one.
    for (int update = 0; update < 3; ++update)
        view.refreshCurrentPage(true);
    // Objects released with deleteLater go only when their DeferredDelete event is handled. No
    // event loop runs between these statements, so the events are sent by hand before the children
    // are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(view.getSheetLinkIds().size(), 1);
    QCOMPARE(itemsOf(view, test::mediaLinkPgrid()).size(), 2);
    QCOMPARE(view.findChildren<PlainSheetLink*>().size(), 1);
    // An info popup has no links.
    QVERIFY(test::writeCreditsPopup(bench.fixture));
    InfoPopup popup;
    popup.setType(QStringLiteral("crediti"));
    view.openInfoPopup(bench.fixture.volume, popup, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(view.findChildren<PlainSheetLink*>().isEmpty());
}

void TestSheetMedia::linkPressOpensItsMap()
{
    MediaBench bench;
    QVERIFY(bench.setUp());
    QVERIFY(bench.open(test::mediaSheet()));
    SheetView& view = *bench.view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy requests(&view, &SheetView::openSheetItemRequested);
    // The last link with the pgrid answers, whichever icon is pressed; no tick boxes here.
    QVERIFY(!bench.view->getController() || bench.view->getController()->getCheckBox().isEmpty());
    // Each press lands ten units inside one of the two icons: this one on the first, the press at
    // (310, 310) on the one at (300, 300).
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onView(view, QPointF(310, 210)));
    QCOMPARE(requests.count(), 1);
    QVariantMap map = requests.first().at(1).toMap();
    QCOMPARE(map.value(QStringLiteral("type")).toString(), QStringLiteral("browser"));
    QCOMPARE(map.value(QStringLiteral("asset")).toString(), QStringLiteral("http://www.example.org/"));
    QVERIFY(map.contains(QStringLiteral("assetAbsolutePath")));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onView(view, QPointF(310, 310)));
    QCOMPARE(requests.count(), 2);
    // Both icons have to give the same map, key for key, since they stand for the same pgrid.
    QCOMPARE(requests.at(1).at(1).toMap(), map);

    // On a sheet with tick boxes too.
    QVERIFY(bench.open(SheetFixture::mainSheet()));
    // Drops the two requests already recorded, so the count of one below belongs to the press on
    // the main sheet alone.
    requests.clear();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onView(view, QPointF(505, 305)));
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.first().at(1).toMap().value(QStringLiteral("type")).toString(), QStringLiteral("external"));
}

// The two rows differ in more than the tool's name: with the pen the moves arrive while the left
// button is held, as in a stroke, and with select no button is down.
void TestSheetMedia::linkCursorComesAndGoes_data()
{
    QTest::addColumn<QString>("tool");
    QTest::newRow("select") << QStringLiteral("select");
    QTest::newRow("pen") << QStringLiteral("pen");
}

void TestSheetMedia::linkCursorComesAndGoes()
{
    QFETCH(QString, tool);
    MediaBench bench;
    QVERIFY(bench.setUp());
    QVERIFY(bench.open(test::mediaSheet()));
    SheetView& view = *bench.view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    Globals::getInstance()->setCurrentTool(tool);
    QVERIFY(!QGuiApplication::overrideCursor());
    const Qt::MouseButton held = tool == QLatin1String("pen") ? Qt::LeftButton : Qt::NoButton;
    // The stroke starts at (250, 150), off the link, so the hand cursor can come only from the
    // moves that follow.
    if (held != Qt::NoButton)
        QTest::mousePress(view.viewport(), held, Qt::NoModifier, onView(view, QPointF(250, 150)));
    // Sends the move straight to the viewport with the held button filled in. Delivery is
    // synchronous, so the override cursor can be read on the next line without waiting for events.
    const auto move = [&view, held](QPointF at) {
        QMouseEvent event(QEvent::MouseMove, onView(view, at), view.viewport()->mapToGlobal(onView(view, at)), held,
                          held, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &event);
    };
    move(QPointF(305, 205));
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    // Qt keeps override cursors on a stack. Two moves over the icon followed by one outside must
    // leave that stack empty; a hand pushed on every move would need as many restores and would
    // still be there at the check.
    move(QPointF(310, 210));
    move(QPointF(250, 250));
    QVERIFY(!QGuiApplication::overrideCursor());
    if (held != Qt::NoButton)
        QTest::mouseRelease(view.viewport(), held, Qt::NoModifier, onView(view, QPointF(250, 250)));
    // Leaving the view over a link takes the hand back too.
    move(QPointF(305, 205));
    QVERIFY(QGuiApplication::overrideCursor());
    // This event goes to the view itself, unlike the moves, which go to its viewport.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &leave);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestSheetMedia::pageUpdatesMoveTheOneVideoPlayer()
{
    MediaBench bench;
    QVERIFY(bench.setUp());
    QVERIFY(bench.open(test::mediaSheet()));
    SheetView& view = *bench.view;
    QCOMPARE(view.getVideoPlayers().size(), 1);
    // A QPointer turns null once the player is deleted. That is how the end of the test tells a
    // player really gone from one merely dropped from the list.
    QPointer<VideoPlayer> player = view.getVideoPlayers().first();
    QCOMPARE(player->metadata().getPgrid(), test::mediaVideoPgrid());
    QCOMPARE(player->pos(), view.Doc2Widget(QPointF(50, 400)).toPoint());
    QCOMPARE(player->size(), QSize(320, 180));
    QVERIFY(view.getVideoPlaceholders().isEmpty());
    // Halves the zoom behind the view's back, so that the update has something to move: the size
    // goes from 320 by 180 to 160 by 90, and the position becomes the plain document point (50,
    // 400).
    static_cast<test::StandInPagePlugin*>(view.getPlugin())->scale = 1.0;
    // Scrolls to the end first, so that the value 0 checked afterwards shows the update going back
    // to the top.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    view.refreshCurrentPage(true);
    // Compares pointers, not just the count: a player deleted and made anew would also give a list
    // of one.
    QCOMPARE(view.getVideoPlayers(), QList<VideoPlayer*>{player.data()});
    QCOMPARE(player->pos(), QPoint(50, 400));
    QCOMPARE(player->size(), QSize(160, 90));
    QCOMPARE(view.verticalScrollBar()->value(), 0);
    // The next sheet lets it go.
    QVERIFY(bench.open(SheetFixture::emptySheet()));
    QVERIFY(player.isNull());
    QVERIFY(view.getVideoPlayers().isEmpty());
}

void TestSheetMedia::placeholderOn32BitSystems()
{
    MediaBench bench;
    QVERIFY(bench.setUp());
    MediaFileStorage storage;
    // The global is a bare pointer to a local of this test, so it has to be cleared before the
    // storage goes out of scope.
    Globals::mediaFiles = &storage;
    // Replaces the name set by init(), and does so before the sheet opens, so the video is laid as
    // a placeholder from the start.
    SheetView::setCpuArchitecture(QStringLiteral("i386"));
    QVERIFY(bench.open(test::mediaSheet()));
    SheetView& view = *bench.view;
    QVERIFY(view.getVideoPlayers().isEmpty());
    QCOMPARE(view.getVideoPlaceholders().size(), 1);
    auto* placeholder = qobject_cast<PlainVideoPlaceholder*>(view.getVideoPlaceholders().first());
    QVERIFY(placeholder);
    const QString book = bench.fixture.unitFolder() + QStringLiteral("/video/filmato.mp4");
    // The placeholder works on a copy: the ending is kept, the path differs from the book's own
    // file, and the copy exists on disk as soon as the sheet is open.
    QVERIFY(placeholder->file().endsWith(QLatin1String(".mp4")));
    QVERIFY(placeholder->file() != book);
    QVERIFY(QFile::exists(placeholder->file()));
    QCOMPARE(placeholder->geometry(), QRect(view.Doc2Widget(QPointF(50, 400)).toPoint(), QSize(320, 180)));
    view.refreshCurrentPage(true);
    QCOMPARE(view.getVideoPlaceholders(), QList<QWidget*>{placeholder});
    // A page update only places the panel again: no copy is made for it.
    QVERIFY(QFile::remove(placeholder->file()));
    view.refreshCurrentPage(true);
    QCOMPARE(view.getVideoPlaceholders(), QList<QWidget*>{placeholder});
    QVERIFY(!QFile::exists(placeholder->file()));
    // Locals are destroyed in reverse order, so the storage, declared after the bench, would go
    // before the view. Dropping the view by hand keeps it from outliving the storage and the
    // global pointer it was opened with.
    bench.view.reset();
    Globals::mediaFiles = nullptr;
}

void TestSheetMedia::aVideoPlayIsReportedOnce()
{
    PlayCounter counter;
    Globals::setupEventListener(&counter);
    // The guard sits between the counter and the bench on purpose. On any way out, including a
    // failed check, the bench goes first, then the listener is unset, and only then is the counter
    // destroyed.
    const auto unset = qScopeGuard([] { Globals::setupEventListener(nullptr); });
    MediaBench bench;
    QVERIFY(bench.setUp());
    QVERIFY(bench.open(test::mediaSheet()));
    SheetView& view = *bench.view;
    // value(0) gives null on an empty list where first() would assert, so a missing player shows
    // up as an ordinary failed check.
    VideoPlayer* player = view.getVideoPlayers().value(0);
    QVERIFY(player);
    // The player's play reaches the listener once, from the player alone.
    player->playEventTrigger();
    QCOMPARE(counter.plays, QStringList{test::mediaVideoPgrid()});
}

void TestSheetMedia::theVideoViewComesWithTheVideo()
{
    // The sheet lays the player over its page as it opens; the player's QML view, with
    // its engine, is made when the video loads, once the page's picture is there.
    MediaBench bench;
    QVERIFY(bench.setUp());
    // Holds the page's picture back until deliverPicture is called. That opens a gap in which the
    // player exists but its view must not, and the checks before the delivery look into that gap.
    bench.view->delayedPicture = true;
    QVERIFY(bench.open(test::mediaSheet()));
    SheetView& view = *bench.view;
    QPointer<VideoPlayer> player = view.getVideoPlayers().value(0);
    QVERIFY(player);
    QVERIFY(!player->view());
    QVERIFY(player->findChildren<QQuickWidget*>().isEmpty());
    bench.view->standInPlugin()->deliverPicture();
    // The view may take some turns of the event loop to appear, so the check is retried. The
    // pointer is tested first in each try, in case the player goes in the meantime.
    QTRY_VERIFY(player && player->view());
    QVERIFY(player->view()->engine()->property("pgrGuarded").toBool());
    QCOMPARE(player->metadata().getPgrid(), test::mediaVideoPgrid());
    QVERIFY(player->rootItem());
    // A page update keeps the one view.
    QQuickWidget* shown = player->view();
    view.refreshCurrentPage(true);
    bench.view->standInPlugin()->deliverPicture();
    // Gives a second view, were one queued by the update, the chance to appear before the children
    // are counted.
    QCoreApplication::processEvents();
    // The same player, laid over the page again.
    QVERIFY(player);
    QCOMPARE(player->findChildren<QQuickWidget*>(), QList<QQuickWidget*>{shown});
}

void TestSheetMedia::framesCapturedOnlyWhenClipping()
{
    MediaBench bench;
    QVERIFY(bench.setUp());
    QVERIFY(bench.open(test::mediaSheet()));
    SheetView& view = *bench.view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    VideoPlayer* player = view.getVideoPlayers().value(0);
    QVERIFY(player);
    // Reads the stored annotations afresh on each call and counts only those of this video with
    // the reference "video", so clips of other kinds do not disturb the result.
    const auto clips = [] {
        int found = 0;
        for (const Annotation& clip : Annotation().findAll())
            found +=
                clip.getLink().endsWith(QLatin1String("/video/filmato.mp4")) && clip.getRef() == QLatin1String("video");
        return found;
    };
    // Emitting the signal by hand spares real playback. Under a tool other than clipping the frame
    // must leave no annotation behind.
    Q_EMIT player->capture();
    QCOMPARE(clips(), 0);
    Globals::getInstance()->setCurrentTool(QStringLiteral("mediaclipping"));
    // The tool was set on Globals, not on the view. This makes sure the view follows it before the
    // second capture is judged.
    QCOMPARE(view.getToolName(), QStringLiteral("mediaclipping"));
    Q_EMIT player->capture();
    QCOMPARE(clips(), 1);
}

void TestSheetMedia::videoPage()
{
    MediaBench bench;
    QVERIFY(bench.setUp());
    SheetView& view = *bench.view;
    QVERIFY(bench.open(SheetFixture::mainSheet()));
    QVERIFY(view.getController());
    // Watches the main sheet's controller: a video page has none of the sheet's exercises, so the
    // old controller has to be gone once deferred deletions are handled.
    QPointer<SheetController> controller = view.getController();
    view.openVideo(bench.fixture.unit, test::mediaVideoPgrid());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(controller.isNull());
    QCOMPARE(view.getViewMode(), QStringLiteral("video"));
    // The video's pgrid takes the place of the sheet's. Correction, solution and reset stay on
    // offer, unlike in an info popup, where infoPopupPages expects all three to be off.
    QCOMPARE(view.getSheetPgrId(), test::mediaVideoPgrid());
    QVERIFY(!view.noCorrection() && !view.noSolution() && !view.noReset());
    QCOMPARE(view.getVideoPlayers().size(), 1);
    QCOMPARE(view.getVideoUrl(),
             QUrl::fromLocalFile(bench.fixture.unitFolder() + QStringLiteral("/video/filmato.mp4")));

    // A video whose file is missing is asked for and not opened.
    QSignalSpy missing(&view, &SheetView::resource404NotFound);
    // The request fails after a video page was already open: the missing file is named in the
    // signal, and the former player goes all the same, leaving the list empty.
    view.openVideo(bench.fixture.unit, QStringLiteral("aa000000-0000-4000-8000-000000000001"));
    QCOMPARE(missing.count(), 1);
    QCOMPARE(missing.first().first().toStringList(), QStringList{QStringLiteral("assente")});
    QVERIFY(view.getVideoPlayers().isEmpty());
}

// One row for each way to leave a sheet. The word chooses the branch in the test's open lambda.
void TestSheetMedia::answersNotStoredKeepTheSheet_data()
{
    QTest::addColumn<QString>("opening");
    QTest::newRow("another sheet") << "sheet";
    QTest::newRow("a video page") << "video";
    QTest::newRow("an info popup") << "infopopup";
}

// The view opens something else only once the answers of the sheet on show are stored:
// while they cannot be (a database that refuses writes), the sheet stays on show as it
// is, fields and answers, and the rows as they were. With room again the same opening
// stores them and shows what it asked for.
void TestSheetMedia::answersNotStoredKeepTheSheet()
{
    QFETCH(QString, opening);
    MediaBench bench;
    QVERIFY(bench.setUp());
    SheetView& view = *bench.view;
    QVERIFY(bench.open(SheetFixture::mainSheet()));
    const QString input = QStringLiteral("e1000000-0000-4000-8000-000000000001");
    bench.store(input, QStringLiteral("la risposta scritta"));
    const QPointer<SheetController> controller = view.getController();
    // The items are kept as pointers, so the later comparison shows that the refused opening left
    // the sheet as it was and did not rebuild an equal one.
    const QList<QGraphicsItem*> items = view.getSheetItems();
    QVERIFY(!items.isEmpty());
    // Taken before writes are refused and compared once they are allowed again, so any row changed
    // by the refused opening would show.
    const QStringList rows = test::databaseRows();
    // Answers whether the view really moved on. openSheet says so itself; for the other two
    // openings the view mode reached afterwards is the evidence.
    const auto open = [&] {
        if (opening == QLatin1String("sheet"))
            return view.openSheet(bench.fixture.unit, SheetFixture::emptySheet(), PageInfo());
        if (opening == QLatin1String("video")) {
            view.openVideo(bench.fixture.unit, test::mediaVideoPgrid());
            return view.getViewMode() == QLatin1String("video");
        }
        InfoPopup popup;
        popup.setType(QStringLiteral("crediti"));
        view.openInfoPopup(bench.fixture.volume, popup, 0);
        return view.getViewMode() == QLatin1String("infopopup");
    };
    // Held by a pointer so that the refusal can be ended in the middle of the test with reset(),
    // not only at the end of the scope.
    auto refused = std::make_unique<test::WritesRefused>();
    QVERIFY(refused->isValid());
    QVERIFY(!open());
    // Without this, a controller already marked for deletion would still look alive in the next
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(controller && controller == view.getController());
    QCOMPARE(view.getSheetPgrId(), SheetFixture::mainSheet());
    QCOMPARE(view.getViewMode(), QString());
    QCOMPARE(view.getSheetItems(), items);
    QCOMPARE(bench.answer(input), QStringLiteral("la risposta scritta"));
    refused.reset();
    QCOMPARE(test::databaseRows(), rows);

    QVERIFY(open());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(controller.isNull());
    // The controller is gone by now, so the answer is read from the database: it must have been
    // written before the sheet was let go.
    QCOMPARE(SheetAnswer().findByPgrIdOfBookOnly(input, SheetFixture::isbn()).value(0).getUserAnswer(),
             QStringLiteral("la risposta scritta"));
}

// Each row holds a request, the number of signals expected and the map they carry. An automatic
// index loses its "u" and finds its asset under a key named after the type. An "external" request
// passes with unit 99, while "openpage" with 99, or with "x", emits nothing.
void TestSheetMedia::requests_data()
{
    QTest::addColumn<QVariantMap>("request");
    QTest::addColumn<int>("emitted");
    QTest::addColumn<QVariantMap>("expected");
    const QString index = QStringLiteral("openAutomaticIndex");
    QTest::newRow("automatic index") << QVariantMap{{"type", index}, {"asset", "indice"}, {"u", "3"}} << 1
                                     << QVariantMap{{"type", index}, {index, "indice"}};
    QTest::newRow("browser without asset")
        << QVariantMap{{"type", "browser"}, {"asset", ""}} << 1
        << QVariantMap{{"type", "browser"}, {"asset", ""}, {"assetAbsolutePath", ""}};
    QTest::newRow("external") << QVariantMap{{"type", "external"}, {"asset", "scheda.pdf"}, {"u", "99"}} << 1
                              << QVariantMap{{"type", "external"},
                                             {"asset", "scheda.pdf"},
                                             {"u", "99"},
                                             {"assetAbsolutePath", ""}};
    QTest::newRow("own unit") << QVariantMap{{"type", "opensheet"}, {"u", -100}} << 1
                              << QVariantMap{{"type", "opensheet"}, {"u", "-100"}, {"assetAbsolutePath", ""}};
    QTest::newRow("first unit") << QVariantMap{{"type", "openpage"}, {"u", "0"}, {"p", "1"}} << 1
                                << QVariantMap{{"type", "openpage"}, {"u", "0"}, {"p", "1"}, {"assetAbsolutePath", ""}};
    QTest::newRow("no such unit") << QVariantMap{{"type", "openpage"}, {"u", "99"}} << 0 << QVariantMap();
    QTest::newRow("no number") << QVariantMap{{"type", "openpage"}, {"u", "x"}} << 0 << QVariantMap();
}

void TestSheetMedia::requests()
{
    QFETCH(QVariantMap, request);
    QFETCH(int, emitted);
    QFETCH(QVariantMap, expected);
    MediaBench bench;
    QVERIFY(bench.setUp());
    QVERIFY(test::writeVolumeXml(bench.fixture, QString()));
    QVERIFY(bench.open(SheetFixture::mainSheet()));
    SheetView& view = *bench.view;
    QSignalSpy requests(&view, &SheetView::openSheetItemRequested);
    QSignalSpy cached(&view, &SheetView::cacheVariantMap);
    // Calls the slot directly, so no box or link has to be pressed and the request is exactly the
    // map of the row.
    view.on_openSheetItemRequested(request);
    QCOMPARE(requests.count(), emitted);
    // None of the rows names a unit that is known but not on disk, so nothing may be put aside for
    // later; that case has its own test below.
    QCOMPARE(cached.count(), 0);
    // With no signal recorded there is no first entry to read, and first() on the empty spy would
    // assert.
    if (!emitted)
        return;
    QVariantMap map = requests.first().at(1).toMap();
    // The path of an empty asset is the unit's asset folder, whatever it is here.
    if (expected.contains(QStringLiteral("assetAbsolutePath")))
        expected.insert(QStringLiteral("assetAbsolutePath"), map.value(QStringLiteral("assetAbsolutePath")));
    QCOMPARE(map, expected);
}

void TestSheetMedia::unitNotOnDiskIsAskedFor()
{
    MediaBench bench;
    QVERIFY(bench.setUp());
    QVERIFY(test::writeVolumeXml(bench.fixture, QString()));
    // A unit the volume knows but whose files were never put on disk. That sets it apart from the
    // "no such unit" row, where the number leads to nothing at all.
    Unit second;
    second.setPgrid(QStringLiteral("5b7e2c10-3f4a-4d8e-9b21-7c6d5e4f3a29"));
    second.setDirName(second.getPgrid());
    second.setName(QStringLiteral("u02"));
    second.setArchiveFileName(QStringLiteral("u02.zip"));
    second.setUnitOrder(2);
    QVERIFY(bench.fixture.volume.addUnit(second));
    QVERIFY(bench.open(SheetFixture::mainSheet()));
    SheetView& view = *bench.view;
    QSignalSpy requests(&view, &SheetView::openSheetItemRequested);
    QSignalSpy cached(&view, &SheetView::cacheVariantMap);
    QSignalSpy missing(&view, &SheetView::resource404NotFound);
    // Checks the order of the two signals: when the request is cached, the unit must not have been
    // asked for yet. A failed QCOMPARE here leaves only the lambda, but it still marks the test as
    // failed.
    QObject::connect(&view, &SheetView::cacheVariantMap, &view, [&missing] { QCOMPARE(missing.count(), 0); });
    // "u" counts from zero, so "1" means the second unit, the one just added with order 2.
    view.on_openSheetItemRequested({{"type", "opensheet"}, {"u", "1"}, {"asset", "x"}});
    QCOMPARE(requests.count(), 0);
    QCOMPARE(cached.count(), 1);
    QCOMPARE(cached.first().first().toMap().value(QStringLiteral("u")).toString(), QStringLiteral("1"));
    QCOMPARE(missing.count(), 1);
    // The whole unit is asked for under the name "base", and the second argument says which unit
    // it is.
    QCOMPARE(missing.first().first().toStringList(), QStringList{QStringLiteral("base")});
    QCOMPARE(missing.first().at(1).value<Unit>().getPgrid(), second.getPgrid());
}

void TestSheetMedia::infoPopupPages()
{
    MediaBench bench;
    QVERIFY(bench.setUp());
    QVERIFY(test::writeVolumeXml(bench.fixture, QStringLiteral("<popup id=\"crediti\"><sheet img=\"crediti1.jpg\"/>"
                                                               "<sheet><img>crediti2.jpg</img></sheet></popup>")));
    const QString picture = bench.fixture.unitFolder() + QStringLiteral("/doc/sfondo2.jpg");
    QVERIFY(QFile::copy(picture, bench.fixture.bookFolder() + QStringLiteral("/crediti1.jpg")));
    QVERIFY(QFile::copy(picture, bench.fixture.bookFolder() + QStringLiteral("/crediti2.jpg")));
    SheetView& view = *bench.view;
    QVERIFY(bench.open(SheetFixture::mainSheet()));
    // The main sheet has a video, so the empty list checked after the popup opens shows that the
    // player was removed.
    QCOMPARE(view.getVideoPlayers().size(), 1);
    InfoPopup popup;
    popup.setType(QStringLiteral("crediti"));
    QSignalSpy notFound(&view, &SheetView::sheetNotFoundError);
    // The index chooses the page to show, here the second, while the answer lists all pages of the
    // popup whatever the index.
    const QList<QPair<QString, QString>> pages = view.openInfoPopup(bench.fixture.volume, popup, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QDir book(bench.fixture.bookFolder());
    // Every page is answered; a page named by its child "img" is answered by its attribute.
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages.at(0), qMakePair(book.absoluteFilePath(QStringLiteral("crediti1.jpg")), QString()));
    QCOMPARE(pages.at(1).second, QString());
    QCOMPARE(notFound.count(), 0);
    QCOMPARE(view.getViewMode(), QStringLiteral("infopopup"));
    QVERIFY(view.getVideoPlayers().isEmpty());
    QVERIFY(view.getController());
    QVERIFY(view.noCorrection() && view.noSolution() && view.noReset() && view.hiddenPDF());
    QVERIFY(!view.getPluginType().isEmpty());
    // Without a unit of its own, a request for the sheet's unit goes nowhere.
    QSignalSpy requests(&view, &SheetView::openSheetItemRequested);
    // -100 stands for the unit of the sheet on show. The "own unit" row of requests_data emits a
    // signal for it; here there is no such unit, so nothing may come.
    view.on_openSheetItemRequested({{"type", "opensheet"}, {"u", "-100"}});
    QCOMPARE(requests.count(), 0);
    // A page outside the popup shows the first.
    QCOMPARE(view.openInfoPopup(bench.fixture.volume, popup, 7).size(), 2);
    QCOMPARE(notFound.count(), 0);
}

void TestSheetMedia::helpPopupFromTheGuideFolder()
{
    MediaBench bench;
    QVERIFY(bench.setUp());
    // The volume is given no popup of its own here, so the help pages cannot come from it: their
    // paths lie in the common guide folder.
    QVERIFY(test::writeVolumeXml(bench.fixture, QString()));
    const QString guide = ResourceManager().getPagoraWorkingDir(false).absolutePath() + QStringLiteral("/common/guida");
    QVERIFY(QDir().mkpath(guide));
    // Only the first guide is put in place. The answer still has ten pages, since it lists paths
    // without dropping those whose file is missing.
    QVERIFY(QFile::copy(bench.fixture.unitFolder() + QStringLiteral("/doc/sfondo.pdf"), guide + "/help1.pdf"));
    SheetView& view = *bench.view;
    InfoPopup popup;
    popup.setType(QStringLiteral("aiuto"));
    QSignalSpy notFound(&view, &SheetView::sheetNotFoundError);
    const QList<QPair<QString, QString>> pages = view.openInfoPopup(bench.fixture.volume, popup, 0);
    QCOMPARE(pages.size(), 10);
    QCOMPARE(pages.first().first, QDir(guide).absoluteFilePath(QStringLiteral("help1.pdf")));
    // The pages follow their numbers, from help1 to help10; sorted as text, help10 would come
    // right after help1.
    QCOMPARE(pages.last().first, QDir(guide).absoluteFilePath(QStringLiteral("help10.pdf")));
    const QString shown = view.getPluginType();
    QVERIFY(!shown.isEmpty());
    QVERIFY(!view.missingGuideNote());
    // A help page whose guide is missing (it comes with the publisher's installation)
    // says which, in the page's place: no error, no page.
    view.openInfoPopup(bench.fixture.volume, popup, 4);
    QCOMPARE(notFound.count(), 0);
    QVERIFY(view.missingGuideNote());
    QVERIFY(view.getPluginType().isEmpty());
    auto* text = view.missingGuideNote()->findChild<QLabel*>(QStringLiteral("missingGuideText"));
    QVERIFY(text);
    QVERIFY2(text->text().contains(QStringLiteral("«help5.pdf»")), qPrintable(text->text()));
    // The note fills the whole view, standing where the page would be.
    QCOMPARE(view.missingGuideNote()->geometry(), view.rect());
    // The next page with its guide shows the guide again.
    view.openInfoPopup(bench.fixture.volume, popup, 0);
    QVERIFY(!view.missingGuideNote());
    QCOMPARE(view.getPluginType(), shown);
    // The guide folder lies in the working directory, outside the book. QFile::copy does not
    // overwrite, so a help1.pdf left behind would make the copy above fail the next time.
    QVERIFY(QDir(guide).removeRecursively());
}

void TestSheetMedia::periodicTableHasNoController()
{
    MediaBench bench;
    QVERIFY(bench.setUp());
    QVERIFY(test::writeVolumeXml(bench.fixture,
                                 QStringLiteral("<popup id=\"tavola\"><sheet img=\"tavola-periodica.jpg\"/></popup>")));
    QVERIFY(QFile::copy(bench.fixture.unitFolder() + QStringLiteral("/doc/sfondo2.jpg"),
                        bench.fixture.bookFolder() + QStringLiteral("/tavola-periodica.jpg")));
    // The periodic table is recognised by its file name, inside a path too. The match heeds case:
    // the capitalised spelling is refused, while the lower-case "tavola-periodica.jpg" is the one
    // this test's popup uses.
    QVERIFY(SheetView::canHazPeriodicTable(QStringLiteral("a/tavolaperiodica.pdf")));
    QVERIFY(!SheetView::canHazPeriodicTable(QStringLiteral("Tavola-Periodica.pdf")));
    SheetView& view = *bench.view;
    InfoPopup popup;
    popup.setType(QStringLiteral("tavola"));
    QCOMPARE(view.openInfoPopup(bench.fixture.volume, popup, 0).size(), 1);
    QVERIFY(!view.getController());
    // Nothing is checked after these calls: they only have to return without a controller to work
    // on.
    view.doCorrect();
    view.doResolve();
    view.doReset();
}

// Both names end in the same error signal but report differently. The missing file gives its
// absolute path in the book folder, and the escaping name comes back just as the XML wrote it,
// "../../x.pdf".
void TestSheetMedia::missingOrEscapingBackground_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("escapes");
    QTest::newRow("missing") << QStringLiteral("manca.jpg") << false;
    QTest::newRow("outside the book") << QStringLiteral("../../x.pdf") << true;
}

void TestSheetMedia::missingOrEscapingBackground()
{
    QFETCH(QString, name);
    QFETCH(bool, escapes);
    MediaBench bench;
    QVERIFY(bench.setUp());
    QVERIFY(test::writeVolumeXml(bench.fixture,
                                 QStringLiteral("<popup id=\"crediti\"><sheet img=\"%1\"/></popup>").arg(name)));
    // The file the escaping name would reach exists: it is still not opened.
    const QString outside = QDir(bench.fixture.bookFolder()).absoluteFilePath(QStringLiteral("../../x.pdf"));
    QVERIFY(QFile::copy(bench.fixture.unitFolder() + QStringLiteral("/doc/sfondo.pdf"), outside));
    SheetView& view = *bench.view;
    InfoPopup popup;
    popup.setType(QStringLiteral("crediti"));
    QSignalSpy notFound(&view, &SheetView::sheetNotFoundError);
    // Listens for a document opened after all. The count of zero and the empty plugin type
    // together show that no page was put up.
    QSignalSpy opened(&view, &DOCView::openDocumentOk);
    view.openInfoPopup(bench.fixture.volume, popup, 0);
    QCOMPARE(notFound.count(), 1);
    QCOMPARE(notFound.first().first().toString(),
             escapes ? name : QDir(bench.fixture.bookFolder()).absoluteFilePath(name));
    QCOMPARE(opened.count(), 0);
    QVERIFY(view.getPluginType().isEmpty());
    // This file lies above the book folder, and QFile::copy would refuse to write over it in a
    // later run.
    QFile::remove(outside);
}

void TestSheetMedia::infoPopupIgnoresDrops()
{
    MediaBench bench;
    QVERIFY(bench.setUp());
    QVERIFY(test::writeCreditsPopup(bench.fixture));
    SheetView& view = *bench.view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    InfoPopup popup;
    popup.setType(QStringLiteral("crediti"));
    view.openInfoPopup(bench.fixture.volume, popup, 0);
    QCOMPARE(view.getViewMode(), QStringLiteral("infopopup"));
    QMimeData data;
    data.setText(QStringLiteral("clip"));
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Set by hand before the drop, so that a refusal can come only from the view's own handling of
    // the event.
    drop.setAccepted(true);
    // Hands the event straight to the view, so no drag has to be started with the real mouse.
    bench.view->drop(&drop);
    QVERIFY(!drop.isAccepted());
}

// Creates the application object that the views need before the first test runs. The moc output is
// included after it because the Q_OBJECT classes are declared in a source file and not in a
// header.
QTEST_MAIN(TestSheetMedia)
#include "tst_sheetmedia.moc"
