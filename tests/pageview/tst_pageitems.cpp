/*
 * Drives a PageView with simulated mouse presses and checks what comes out of it: signals, drawn
 * items, cursor shape, callouts and stored toggle records. A test usually calls openView(), which
 * builds a sample book from the item markup and opens its first unit at page 1; it then finds
 * items by pgrid, clicks their centre and compares signal spies. Files are written into the unit's
 * folder when a test needs contents to be present, and left out when it needs them missing. The
 * current tool, the map importer, the legend window opener and the legend store are shared by the
 * whole process, so they must be put back between tests.
 */
#include "catalog/toolconfig.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "foundation/globals.h"
#include "foundation/zipmanager.h"
#include "legends/legendcontroller.h"
#include "legends/mapimporter.h"
#include "library/chapter.h"
#include "library/library.h"
#include "pageview/calloutwidget.h"
#include "pageview/mapscalloutwidget.h"
#include "pageview/pageview.h"
#include "pageviewfixture.h"
#include "userdata/map.h"
#include "userdata/toggle.h"

#include <QDir>
#include <QGraphicsProxyWidget>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using pgr::test::SampleBook;

namespace {

// The items of the first page: a link, two audio items, a sheet whose files are
// missing, an audio callout, a map template, and a toggle with its box.
const QString clickItems = QStringLiteral(
    R"(<link pgrid="ln1" x="100" y="100" icon="video"><external pgrid="ext1">scheda.pdf</external></link>
      <audio pgrid="au1" x="200" y="100">a.mp3</audio>
      <audio pgrid="au2" x="300" y="100">A.MP3</audio>
      <link pgrid="ex1" x="100" y="300" icon="sheet"><sheet pgrid="s1" img="bg.jpg"><audio>b.mp3</audio></sheet></link>
      <link pgrid="co1" x="100" y="500" icon="audio"><callout position="bottom-left" width="200" height="100"><audio pgrid="ca1">lettura.mp3</audio></callout></link>
      <link pgrid="mp1" x="300" y="500" icon="map"><map pgrid="tpl1" href="maps/mappa.sme"/></link>
      <link pgrid="tg" x="400" y="300" icon="toggle"><toggle pgrid="toggle1">B1</toggle></link>
      <box pgrid="box1" id="B1" x="400" y="400" width="100" height="40" boxColor="FF0000" boxAlpha="0.5" visible="true"/>
      <legend pgrid="lg" x="500" y="100"/>)");

// Imports by remembering what it was asked.
class StandInImporter : public pgr::MapImporter
{
public:
    // Nothing is unpacked here: the fixed id that comes back is what mapTemplates() expects to
    // find in the view's map signal.
    QString importSME(const QString& path, const QString& isbn, const QString& pgrid) override
    {
        asked << QStringList{path, isbn, pgrid};
        return QStringLiteral("new-map");
    }
    QList<QStringList> asked;
};

} // namespace

// Clicks on the items of a page: what tells a click, what each item opens, missing
// files, the media-clip tool, and the requests that come from inside a callout.
class TestPageItems : public QObject
{
    Q_OBJECT

    std::unique_ptr<PageViewFixture> fx;
    // Declared after the fixture, so that it is also destroyed before it: the view shows a unit
    // that belongs to the fixture's book.
    std::unique_ptr<PageView> view;
    QStringList order;

    // Fixture and current unit come first because the view reads its items while opening. The
    // sample items sit on the first page, which is the left one of the spread in facing mode.
    void openView(DOCPagePresentationMode mode = DOCFacing)
    {
        fx = std::make_unique<PageViewFixture>(QStringLiteral("3.1"), clickItems);
        QVERIFY(fx->ok());
        pgr::ContentReference::getInstance().setUnit(fx->book.a.getId());
        view = std::make_unique<PageView>();
        view->resize(1000, 700);
        view->setPagePresentationMode(mode);
        view->setPageViewMode(DOCFitPage);
        QVERIFY(view->openUnit(fx->book.a, 1));
        // Both connections append to one list, so a test can check the order between two signals,
        // which separate spies cannot tell. It is emptied here so that a test starts with no
        // entries of an earlier one.
        order.clear();
        connect(view.get(), &PageView::pageLinkClicked, this, [this] { order << "pageLinkClicked"; });
        connect(view.get(), &PageView::openPageItemRequested, this, [this] { order << "openPageItemRequested"; });
    }

    // Looks an item up by the pgrid kept under data key 0, and gives null when no such item is
    // drawn. For a link that key is the pgrid of its content: the first link is found as "ext1",
    // not "ln1". Tests look items up again after a click or redraw instead of keeping the pointer.
    QGraphicsItem* drawn(const QString& pgrid) const
    {
        for (QGraphicsItem* item : view->drawnItems()) {
            if (item->data(0).toString() == pgrid)
                return item;
        }
        return nullptr;
    }

    // Where an item shows in the view.
    QPoint at(const QString& pgrid) const
    {
        QGraphicsItem* item = drawn(pgrid);
        return item ? view->mapFromScene(item->sceneBoundingRect().center()) : QPoint(-1, -1);
    }

    // A release point with a negative x stands for "where it was pressed", so the default gives a
    // plain click. Passing a second point gives a press and a release at different places.
    void click(QPoint point, QPoint release = QPoint(-1, -1))
    {
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, release.x() < 0 ? point : release);
    }

    // Writes a one-byte file under unit A's folder, making the folders on the way, and returns its
    // path. An empty string comes back if the file can't be opened or written. These tests need
    // the file to exist, not to hold real media.
    QString unitFile(const QString& name)
    {
        const QString path = fx->book.unitFolder(SampleBook::unitA()) + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1 ? path : QString();
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { Globals::getInstance()->setCurrentTool(QStringLiteral("select")); }
    // The view goes before the fixture whose book it shows. The importer and the opener are
    // replaced by empty ones because tests install objects that point to their own local
    // variables.
    void cleanup()
    {
        view.reset();
        fx.reset();
        pgr::MapImporter::install(nullptr);
        PageView::installLegendWindowOpener({});
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        // Objects released with deleteLater() normally wait for the event loop; sending these
        // events by hand deletes them now, before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // An override cursor would apply to the whole application, so no test may end with one
        // still set.
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    void clickOnALink()
    {
        openView();
        QSignalSpy opened(view.get(), &PageView::openPageItemRequested);
        QSignalSpy analytics(view.get(), &PageView::pageLinkClicked);
        QVERIFY(drawn("ext1"));
        click(at("ext1"));
        // The analytics signal must come before the request to open the item.
        QCOMPARE(order, (QStringList{"pageLinkClicked", "openPageItemRequested"}));
        QCOMPARE(analytics.first().at(3).toString(), QStringLiteral("ext1"));
        QCOMPARE(analytics.first().at(5).toString(), QStringLiteral("pagora"));
        const QVariantMap request = opened.first().at(1).toMap();
        QCOMPARE(request.value("type").toString(), QStringLiteral("external"));
        QVERIFY(request.contains("iconPos"));
        QCOMPARE(request.value("page").toString(), QStringLiteral("left"));
        QVERIFY2(request.value("assetAbsolutePath").toString().endsWith("scheda.pdf"),
                 qPrintable(request.value("assetAbsolutePath").toString()));
        // The request carries the page that holds the item, here the left one, in agreement with
        // the "left" value checked above.
        QCOMPARE(opened.first().at(0).value<pgr::PageInfo>().pgrId(), view->getPagePair().first.pgrId());
    }

    void noClick_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a pixel away") << "away";
        QTest::newRow("at the corner") << "corner";
        QTest::newRow("with the pen") << "pen";
        QTest::newRow("another button") << "right";
        QTest::newRow("a Kitaboo book") << "kitaboo";
    }

    // Each row spoils one condition of a click, and all of them must end with neither the
    // analytics signal nor the open request.
    void noClick()
    {
        QFETCH(QString, how);
        openView();
        QSignalSpy analytics(view.get(), &PageView::pageLinkClicked);
        QSignalSpy opened(view.get(), &PageView::openPageItemRequested);
        const QPoint point = at("ext1");
        if (how == "away") {
            // Press and release must hit the very same point: a single pixel to the right is
            // enough for the click not to count.
            click(point, point + QPoint(1, 0));
        } else if (how == "corner") {
            // The item moved under the view's corner: a press there is no press.
            drawn("ext1")->setPos(view->mapToScene(QPoint(0, 0)) - QPointF(2, 2));
            // The item's origin now lies 2 scene units above and to the left of the corner, so it
            // is the position (0, 0) that is refused and not a lack of an item there.
            click(QPoint(0, 0));
        } else if (how == "pen") {
            Globals::getInstance()->setCurrentTool(QStringLiteral("pen"));
            QCOMPARE(view->getToolName(), QStringLiteral("pen"));
            click(point);
        } else if (how == "right") {
            QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, point);
        } else {
            Book* book = Globals::library->findChapter(fx->book.a)->book();
            QVERIFY(book);
            pgr::Volume volume = fx->book.volume;
            volume.setBookFormat("kitaboo");
            QVERIFY(volume.save());
            // The view is already open when the format changes. The library is read again so that
            // the click meets the saved value.
            fx->reloadLibrary();
            click(point);
        }
        QCOMPARE(analytics.count(), 0);
        QCOMPARE(opened.count(), 0);
    }

    // Hovering an item shows the hand on the view alone; the page picture takes it back
    // and the tool's cursor shows again.
    void handOverItems()
    {
        openView();
        view->show();
        // Taken before the pointer reaches an item, as the value the cursor has to return to.
        const Qt::CursorShape tool = view->viewport()->cursor().shape();
        // From elsewhere: a move to where the pointer already is is no move.
        QTest::mouseMove(view->viewport(), QPoint(1, 1));
        QTest::mouseMove(view->viewport(), at("ext1"));
        QCOMPARE(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
        // The hand has to be set on the viewport itself; an override cursor would show it over
        // every window of the program.
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        // Between two icons, on the page.
        QTest::mouseMove(view->viewport(), at("ext1") + QPoint(40, 0));
        QCOMPARE(view->viewport()->cursor().shape(), tool);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        QTest::mouseMove(view->viewport(), at("ext1"));
        click(at("ext1"));
        // The click gives the tool's cursor back even though the pointer has not left the icon.
        QCOMPARE(view->viewport()->cursor().shape(), tool);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    // The pointer leaves the view from over an item: the rest of the program keeps its
    // own cursors.
    void handStaysInTheView()
    {
        openView();
        view->show();
        QTest::mouseMove(view->viewport(), QPoint(1, 1));
        QTest::mouseMove(view->viewport(), at("ext1"));
        QCOMPARE(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
        QWidget other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QTest::mouseMove(&other, QPoint(5, 5));
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        // Another tool chosen: its cursor shows at the next move, not the hand.
        Globals::getInstance()->setCurrentTool(QStringLiteral("pen"));
        QTest::mouseMove(view->viewport(), at("ext1"));
        QVERIFY(view->viewport()->cursor().shape() != Qt::PointingHandCursor);
    }

    // Items whose contents are not on disk ask for them and are opened once they are.
    void missingContentsAskFirst()
    {
        // The sheet needs two files, b.mp3 and bg.jpg, and neither exists yet. The first click
        // must therefore only report them, with no analytics and no opening.
        openView();
        QSignalSpy missing(view.get(), &PageView::resource404NotFound);
        QSignalSpy analytics(view.get(), &PageView::pageLinkClicked);
        QSignalSpy opened(view.get(), &PageView::openPageItemRequested);
        const QPoint point = at("s1");
        click(point);
        QCOMPARE(missing.count(), 1);
        // Names are reported without their endings, so b.mp3 becomes "b" and bg.jpg becomes "bg".
        // The lists are compared in order.
        QCOMPARE(missing.first().at(0).value<QList<QString>>(), (QList<QString>{"b", "bg"}));
        // For a sheet the view remembers where the click was and no action type, so the retry is a
        // click at that point. Audio and callouts are remembered by type instead.
        QCOMPARE(view->pendingClickPoint(), std::optional<QPointF>(point));
        QVERIFY(view->pendingActionType().isEmpty());
        QCOMPARE(analytics.count(), 0);
        QCOMPARE(opened.count(), 0);

        // The download brought the files: the same click opens the sheet.
        Chapter* chapter = Globals::library->findChapter(fx->book.a);
        for (const QString& name : {QStringLiteral("b.mp3"), QStringLiteral("bg.jpg")}) {
            // The chapter is asked where it expects each file, so the files land exactly where the
            // view will look. Each one is closed at the end of its turn of the loop, before the
            // refresh.
            const QString path = chapter->assetAbsolutePath(name).first;
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        // The refresh replays the remembered click. The missing count stays at 1 and one request
        // goes out, after which both pending values are empty.
        view->refreshPageView();
        QCOMPARE(missing.count(), 1);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().at(1).toMap().value("type").toString(), QStringLiteral("sheet"));
        QVERIFY(view->pendingActionType().isEmpty());
        QVERIFY(!view->pendingClickPoint());
    }

    void missingAudioNames_data()
    {
        QTest::addColumn<QString>("pgrid");
        QTest::addColumn<QString>("name");
        QTest::newRow("lower case ending") << "au1" << "a";
        QTest::newRow("upper case ending") << "au2" << "A.MP3";
    }

    // Only the lower-case ending is taken off: a.mp3 is asked for as "a", while A.MP3 keeps its
    // full name.
    void missingAudioNames()
    {
        QFETCH(QString, pgrid);
        QFETCH(QString, name);
        openView();
        QSignalSpy missing(view.get(), &PageView::resource404NotFound);
        QSignalSpy audio(view.get(), &PageView::openAudioRequested);
        click(at(pgrid));
        QCOMPARE(audio.count(), 0);
        QCOMPARE(missing.count(), 1);
        QCOMPARE(missing.first().at(0).value<QList<QString>>(), QList<QString>{name});
        QCOMPARE(view->pendingActionType(), QStringLiteral("audio"));
        // The names have already gone out with the signal, so the list of those still to be asked
        // for is empty again.
        QVERIFY(view->missingResourceNames().isEmpty());
    }

    void presentAudioPlays()
    {
        openView();
        // Written after the view opened and with no refresh: for a plain audio item the file found
        // at the time of the click counts.
        const QString path = unitFile("a.mp3");
        // Makes sure that the chapter resolves the name to the file just written; otherwise a
        // failure below could come from the lookup and not from the click.
        QVERIFY(Globals::library->findChapter(fx->book.a)->assetAbsolutePath("a.mp3").first == path);
        QSignalSpy audio(view.get(), &PageView::openAudioRequested);
        click(at("au1"));
        QCOMPARE(audio.count(), 1);
        QCOMPARE(audio.first().at(0).toString(), path);
        const QVariantMap info = audio.first().at(2).toMap();
        // Here "page" is the page's pgrid, whereas the request for a link says "left" under the
        // same key.
        QCOMPARE(info.value("page").toString(), view->getPagePair().first.pgrId());
        QCOMPARE(info.value("title").toString(), QStringLiteral("a.mp3"));
    }

    void mediaClipToolOnAudio()
    {
        openView();
        Globals::getInstance()->setCurrentTool(QStringLiteral("mediaclipping"));
        QCOMPARE(view->getToolName(), QStringLiteral("mediaclipping"));
        QSignalSpy missing(view.get(), &PageView::resource404NotFound);
        QSignalSpy analytics(view.get(), &PageView::pageLinkClicked);
        // With this tool a missing file is still asked for, but the click is not reported to
        // analytics.
        click(at("au1"));
        QCOMPARE(missing.count(), 1);
        QCOMPARE(missing.first().at(0).value<QList<QString>>(), QList<QString>{"a"});
        QCOMPARE(analytics.count(), 0);
        QVERIFY(view->missingResourceNames().isEmpty());
        // A toggle does nothing with this tool.
        QSignalSpy opened(view.get(), &PageView::openPageItemRequested);
        click(at("toggle1"));
        QCOMPARE(pgr::Toggle().findAll().size(), 0);
        QCOMPARE(opened.count(), 0);
        QCOMPARE(analytics.count(), 0);
    }

    // The box starts visible, so the first click stores a record and hides it. The second flips
    // that same record back, which is why the count stays at 1.
    void toggleFlipsItsBox()
    {
        openView();
        QVERIFY(drawn("box1")->isVisible());
        click(at("toggle1"));
        QCOMPARE(pgr::Toggle().findAll().size(), 1);
        QVERIFY(!drawn("box1")->isVisible());
        click(at("toggle1"));
        QVERIFY(drawn("box1")->isVisible());
        QCOMPARE(pgr::Toggle().findAll().size(), 1);
    }

    void legendIconsOpenTheirWindow()
    {
        // The steps of openView() are repeated here because the volume's links must be written and
        // the legend store filled before the unit is opened.
        fx = std::make_unique<PageViewFixture>(QStringLiteral("3.1"), clickItems);
        QVERIFY(fx->ok());
        QVERIFY(fx->writeVolume(2, R"(<link x="40" y="500" openpage="0,0">a</link><link x="40" y="300" openpage="0,1">b</link>)"));
        LegendController::getInstance().create(fx->book.volume.getId());
        view = std::make_unique<PageView>();
        view->resize(1000, 700);
        QVERIFY(view->openUnit(fx->book.a, 1));
        QVERIFY(drawn("1"));
        // Until the legend window is built, a click only says so.
        click(at("1"));
        QList<int> opened;
        // The lambda refers to a local list, so it must not be called after this test; cleanup()
        // installs an empty opener in its place.
        PageView::installLegendWindowOpener([&opened](int id) { opened << id; });
        click(at("1"));
        // Exactly one entry: the click made before the opener was installed is not replayed.
        QCOMPARE(opened, QList<int>{1});
        // The store forgets the volume for the next cases.
        try {
            // Any exception is swallowed, since what matters is the state left behind: the store
            // must report itself unavailable.
            LegendController::getInstance().create(-1);
        } catch (...) {
        }
        QVERIFY(!LegendController::getInstance().available());
    }

    // A callout whose audio is missing closes, asks for the file, and opens once it came.
    void calloutWithMissingAudio()
    {
        openView();
        QSignalSpy missing(view.get(), &PageView::resource404NotFound);
        QSignalSpy seen(view.get(), &PageView::calloutView);
        click(at("ca1"));
        QCOMPARE(missing.count(), 1);
        QCOMPARE(missing.first().at(0).value<QList<QString>>(), QList<QString>{"lettura"});
        QCOMPARE(view->pendingActionType(), QStringLiteral("callout"));
        QVERIFY(!view->calloutItem());
        QCOMPARE(seen.count(), 1);
        // The callout's signal names the link, "co1", although the item was found and clicked as
        // "ca1", the audio inside the callout.
        QCOMPARE(seen.first().at(3).toString(), QStringLiteral("co1"));

        unitFile("lettura.mp3");
        // The pending "callout" action is replayed here with no new click. The missing count of 1
        // below shows that the file is not asked for twice.
        view->refreshPageView();
        QVERIFY(view->calloutItem());
        QVERIFY(view->openCalloutWidget()->isVisible());
        QCOMPARE(view->openCalloutWidget()->getAudioPlayers().size(), 1);
        QCOMPARE(missing.count(), 1);
    }

    // The open callout survives a redraw, rebuilt at its icon point; clicks inside it or
    // on its item keep it; elsewhere they close it.
    void calloutLifecycle()
    {
        openView();
        unitFile("lettura.mp3");
        view->refreshPageView(); // the items read again, with the callout's audio found
        view->show();
        click(at("ca1"));
        // A guarded pointer, because the redraw replaces this widget: it turns null by itself once
        // the widget is deleted, as the end of the test checks.
        QPointer<QGraphicsWidget> first = view->calloutItem();
        QVERIFY(first);
        QCOMPARE(first->data(1).toString(), QStringLiteral("callout"));
        QCOMPARE(first->zValue(), 1000.0);
        // Asked for below on the left, where it would leave the page: below on the right.
        QCOMPARE(view->openCalloutWidget()->getMode(), CalloutWidget::BOTTOM_RIGHT);
        // Position and icon point are kept so that the rebuilt callout can be compared with the
        // first one.
        const QPointF place = first->pos();
        const QPoint icon = view->openCalloutMaps().value("callout").toMap().value("iconPos").toPoint();

        view->refreshCurrentPage(true);
        QVERIFY(view->calloutItem());
        // A different object is expected, not the old one moved. If the first is already deleted,
        // data() is null and the check still holds.
        QVERIFY(view->calloutItem() != first.data());
        QCOMPARE(view->calloutItem()->pos(), place);
        QCOMPARE(view->openCalloutMaps().value("callout").toMap().value("iconPos").toPoint(), icon);

        // Inside the window: it stays.
        QGraphicsWidget* shown = view->calloutItem();
        // The point is given in the callout's own coordinates and taken through the scene to the
        // view, so it stays inside wherever the callout was placed.
        click(view->mapFromScene(shown->mapToScene(QPointF(5, 100))));
        QCOMPARE(view->calloutItem(), shown);
        // On the page: it goes, for good.
        click(at("ext1") + QPoint(40, 0));
        QVERIFY(!view->calloutItem());
        QVERIFY(view->openCalloutMaps().isEmpty());
        // With no entry left in the open callouts, a redraw has nothing to rebuild.
        view->refreshCurrentPage(true);
        QVERIFY(!view->calloutItem());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
    }

    void mapTemplates()
    {
        openView();
        StandInImporter importer;
        // The importer is a local object and the view uses it through this pointer, so cleanup()
        // has to install null before another test clicks a map.
        pgr::MapImporter::install(&importer);
        Chapter* chapter = Globals::library->findChapter(fx->book.a);
        const QString archive = chapter->assetAbsolutePath("maps/mappa.sme").first;
        QDir().mkpath(QFileInfo(archive).absolutePath());
        const QString source = unitFile("map.json");
        ZipWriter zip(archive);
        // The archive must exist on disk or the click would ask for it as missing. Its contents
        // don't matter, because the importer above never opens it.
        QVERIFY(zip.open() && zip.addFile("map.json", source) && zip.commit());

        // No map of the user: imported at once.
        QSignalSpy maps(view.get(), qOverload<pgr::PageInfo, QString, QString>(&PageView::mapRequested));
        click(at("tpl1"));
        QCOMPARE(importer.asked.size(), 1);
        QCOMPARE(importer.asked.first(), (QStringList{archive, SampleBook::isbn(), "tpl1"}));
        QCOMPARE(maps.count(), 1);
        QCOMPARE(maps.first().at(1).toString(), QStringLiteral("new-map"));
        QVERIFY(!view->mapsCalloutItem());

        // One of the user's own: the maps callout lists it.
        pgr::Map own;
        // The book's ISBN and the template name "tpl1" tie this map to the clicked template.
        own.setPgrId("m1");
        own.setTitle("La mia mappa");
        own.setVolumeIsbn(SampleBook::isbn());
        own.setTemplateName("tpl1");
        QVERIFY(own.save());
        click(at("tpl1"));
        // Still 1: a map of the user's own for this template means the second click lists maps and
        // imports nothing.
        QCOMPARE(importer.asked.size(), 1);
        QGraphicsWidget* proxy = view->mapsCalloutItem();
        QVERIFY(proxy);
        QCOMPARE(proxy->data(1).toString(), QStringLiteral("maps_callout"));
        // The view hands out the callout as a plain graphics widget. The list of maps belongs to
        // the widget embedded in the proxy, and qobject_cast gives null if that is of another
        // type.
        auto* callout = qobject_cast<MapsCalloutWidget*>(static_cast<QGraphicsProxyWidget*>(proxy)->widget());
        QVERIFY(callout);
        QCOMPARE(callout->listedMaps(), QList<QString>{"m1"});
        QSignalSpy chosen(view.get(), qOverload<pgr::PageInfo, QString>(&PageView::mapRequested));
        // Emitted in the callout's place, to check that the view passes the choice on through its
        // own signal.
        Q_EMIT callout->mapRequested(view->getPagePair().first, "m1");
        QCOMPARE(chosen.count(), 1);
    }

    // An empty "expected" map means that no request may go out at all; "closes" tells whether the
    // callout is gone afterwards.
    void calloutRequests_data()
    {
        QTest::addColumn<QVariantMap>("request");
        QTest::addColumn<QVariantMap>("expected");
        QTest::addColumn<bool>("closes");
        // The fields are u, p and item, and a dot splits the last: "a,b,3.2" gives u "a", p "b",
        // item "3", subitem "2".
        QTest::newRow("popup of three") << QVariantMap{{"openpopup", "a,b,3.2"}}
                                        << QVariantMap{{"type", "openpopup"}, {"asset", "a,b,3.2"}, {"u", "a"},
                                                       {"p", "b"}, {"item", "3"}, {"subitem", "2"}}
                                        << false;
        // With four fields the first is skipped, so "x,a,b,3" gives u "a", p "b" and item "3".
        // Without a dot the subitem is "0".
        QTest::newRow("popup of four") << QVariantMap{{"openpopup", "x,a,b,3"}}
                                       << QVariantMap{{"type", "openpopup"}, {"asset", "x,a,b,3"}, {"u", "a"},
                                                      {"p", "b"}, {"item", "3"}, {"subitem", "0"}}
                                       << false;
        // Two fields are too few: nothing is requested and the callout stays open.
        QTest::newRow("popup of two") << QVariantMap{{"openpopup", "a,b"}} << QVariantMap() << false;
        QTest::newRow("browser before pdf")
            << QVariantMap{{"pdf", "doc.pdf"}, {"browser", "https://example.org"}}
            << QVariantMap{{"type", "browser"}, {"asset", "https://example.org"}, {"assetAbsolutePath", ""}} << true;
        // An empty browser value doesn't count, so the pdf is taken and goes out as type
        // "external". In the row above, a filled one wins over the pdf.
        QTest::newRow("pdf") << QVariantMap{{"pdf", "doc.pdf"}, {"browser", ""}}
                             << QVariantMap{{"type", "external"}, {"asset", "doc.pdf"}} << true;
        QTest::newRow("page") << QVariantMap{{"openpage", "2,14"}}
                              << QVariantMap{{"type", "openpage"}, {"asset", "2,14"}} << false;
        // The index has a signal of its own, yet a request with empty type and asset still goes
        // out and the callout closes.
        QTest::newRow("index only") << QVariantMap{{"openAutomaticIndex", "video"}}
                                    << QVariantMap{{"type", ""}, {"asset", ""}, {"assetAbsolutePath", ""}} << true;
    }

    void calloutRequests()
    {
        QFETCH(QVariantMap, request);
        QFETCH(QVariantMap, expected);
        QFETCH(bool, closes);
        openView();
        unitFile("lettura.mp3");
        // The callout's items must be read again after the file is written, or the click would
        // close the callout and ask for the audio.
        view->refreshPageView();
        click(at("ca1"));
        QVERIFY(view->calloutItem());
        QSignalSpy opened(view.get(), &PageView::openPageItemRequested);
        QSignalSpy index(view.get(), &PageView::autoMaticIndexActionRequest);
        // The callout was opened from the left page, so passing the right one shows that the
        // request carries the page it was given.
        const pgr::PageInfo page = view->getPagePair().second;
        view->handleCalloutItemRequest(page, request);
        if (expected.isEmpty()) {
            QCOMPARE(opened.count(), 0);
        } else {
            QCOMPARE(opened.count(), 1);
            QCOMPARE(opened.first().at(0).value<pgr::PageInfo>().pgrId(), page.pgrId());
            QVariantMap got = opened.first().at(1).toMap();
            // The absolute path is kept out of the comparison: removed where the row doesn't list
            // it, set to an empty string where the row lists it as empty.
            if (!expected.contains("assetAbsolutePath"))
                got.remove("assetAbsolutePath");
            else if (expected.value("assetAbsolutePath").toString().isEmpty())
                got.insert("assetAbsolutePath", "");
            QCOMPARE(got, expected);
        }
        QCOMPARE(index.count(), request.contains("openAutomaticIndex") ? 1 : 0);
        QCOMPARE(!view->calloutItem(), closes);
    }
};

QTEST_MAIN(TestPageItems)
#include "tst_pageitems.moc"
