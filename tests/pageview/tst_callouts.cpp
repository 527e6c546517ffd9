/*
 * Checks the callouts that open over a page: how CalloutWidget reads its settings from a map,
 * chooses a corner and shows audio strips or a document, how DocItemView draws and reports the
 * boxes on that document, and how MapsCalloutWidget lists a book's maps. Tests that need pages
 * build their own PageViewFixture and mostly a PageView over it, then follow one path: make the
 * callout, draw() it, openContent(), click, and read the signals from spies. The current tool and
 * deferred deletions are shared by the whole program, so cleanup() settles both after each test.
 */
#include "catalog/toolconfig.h"
#include "content/contentreference.h"
#include "foundation/globals.h"
#include "library/chapter.h"
#include "library/library.h"
#include "pageview/calloutwidget.h"
#include "pageview/docitemview.h"
#include "pageview/mapscalloutwidget.h"
#include "pageview/pageview.h"
#include "pageview/pgraudioplayerwidget.h"
#include "pageviewfixture.h"
#include "pdffixtures.h"
#include "tests/support/stubtoolslayer.h"
#include "tests/support/testsupport.h"
#include "userdata/map.h"

#include <QDir>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using pgr::test::SampleBook;

namespace {

// A layer at half a document unit per pixel, its page origin at the scene's.
class HalfScaleLayer : public pgr::test::StubToolsLayer
{
public:
    // The two conversions must stay exact inverses. At this scale a callout 300 pixels wide covers
    // 150 document units, which the placement test relies on.
    QPointF Doc2Widget(QPointF point) override { return point * 2; }
    QPointF Widget2Doc(QPointF point) override { return point / 2; }
};

pgr::PageInfo pageNamed(const QString& pgrid, int source)
{
    // Labels follow the fixture's book: source 1 gives index 0, label 12 and the left side, source
    // 2 gives index 1, label 13 and the right side.
    return pgr::PageInfo(source - 1, source, 0, pgrid, QString::number(source + 11), false,
                         source % 2 == 1 ? pgr::Left : pgr::Right);
}

} // namespace

// The callout window, the document inside it, its audio strips and the maps callout.
class TestCallouts : public QObject
{
    Q_OBJECT

    std::unique_ptr<PageView> makeView(DOCPagePresentationMode mode = DOCFacing, QSize size = QSize(1000, 700),
                                       DOCPageViewMode fit = DOCFitPage)
    {
        // The view is returned without being shown; its size and modes are set before a unit is
        // opened, so the first layout already uses them.
        auto view = std::make_unique<PageView>();
        view->resize(size);
        view->setPagePresentationMode(mode);
        view->setPageViewMode(fit);
        return view;
    }

    // A file of the unit, written for the occasion.
    static QString unitFile(PageViewFixture& fx, const QString& name, const QByteArray& content = "x")
    {
        // An empty path tells the caller that the file could not be written. The default content
        // is a single byte, enough for a file that has to exist but not for one that has to play.
        const QString path = fx.book.unitFolder(SampleBook::unitA()) + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return {};
        return path;
    }

    static QString jpgFile(PageViewFixture& fx, const QString& name)
    {
        QImage picture(200, 150, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        // unitFile() makes the folder and a placeholder file, which the picture then overwrites
        // under the same name.
        const QString path = unitFile(fx, name);
        return !path.isEmpty() && picture.save(path, "JPG") ? path : QString();
    }

    static QMap<QString, QVariant> audioCallout(const QList<QVariant>& entries)
    {
        // The position and pgrid are fixed because the audio tests vary only the entries, which
        // become the callout's strips.
        return {{"type", "audio"}, {"pgrid", "c1"}, {"x", 100}, {"y", 400}, {"calloutItems", entries}};
    }

    // Opens the sample unit's PDF, fitted by page into a callout's view of 800 x 500, with
    // `items` as the boxes of its pages.
    static void openDocItems(DocItemView& view, const PageViewFixture& fx, DOCPagePresentationMode mode,
                             const QList<QList<QMap<QString, QVariant>>>& items)
    {
        // Size and modes come before the document, so the pages are laid out once for the final
        // view. The outer list of items has one list for each page, in page order.
        view.resize(800, 500);
        view.setPagePresentationMode(mode);
        view.setPageViewMode(DOCFitPage);
        view.openDocument(fx.book.unitFolder(SampleBook::unitA()) + "/doc/u01.pdf", "pdf", items);
    }

private Q_SLOTS:
    // In test mode QStandardPaths hands out separate locations, so files written through it stay
    // out of the real user's folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup()
    {
        // audioStrip() leaves another tool selected, which would change how later strips react to
        // the pointer.
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        // Widgets released with deleteLater() wait for an event loop that may not run between two
        // tests. Sending the deferred deletions here keeps one test's callouts from living on into
        // the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cornerNames_data()
    {
        // A text that is not recognised ends at the top right corner, and so does an empty one.
        // Matching respects case: Bottom_Left is not taken for bottom_left.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("corner");
        QTest::newRow("top_left") << "top_left" << int(CalloutWidget::TOP_LEFT);
        QTest::newRow("topleft") << "topleft" << int(CalloutWidget::TOP_LEFT);
        QTest::newRow("top-right") << "top-right" << int(CalloutWidget::TOP_RIGHT);
        QTest::newRow("bottom-left") << "bottom-left" << int(CalloutWidget::BOTTOM_LEFT);
        QTest::newRow("bottomleft") << "bottomleft" << int(CalloutWidget::BOTTOM_LEFT);
        QTest::newRow("bottom_right") << "bottom_right" << int(CalloutWidget::BOTTOM_RIGHT);
        // Only the underscore form names the lower right corner.
        QTest::newRow("bottom-right") << "bottom-right" << int(CalloutWidget::TOP_RIGHT);
        QTest::newRow("case") << "Bottom_Left" << int(CalloutWidget::TOP_RIGHT);
        QTest::newRow("unknown") << "middle" << int(CalloutWidget::TOP_RIGHT);
        QTest::newRow("empty") << "" << int(CalloutWidget::TOP_RIGHT);
    }

    void cornerNames()
    {
        QFETCH(QString, text);
        QFETCH(int, corner);
        // No layer is needed here, since the corner is read from the map alone when the callout is
        // constructed.
        CalloutWidget callout({{"calloutPosition", text}}, nullptr, QPoint());
        QCOMPARE(int(callout.getMode()), corner);
    }

    void sizeAndAnchor_data()
    {
        // The expected widths come from a least width of 200 plus 20 around it: 0, -5, text and a
        // missing value all end at 220, while 300 gives 320.
        QTest::addColumn<QVariant>("width");
        QTest::addColumn<int>("shown");
        QTest::newRow("0") << QVariant(0) << 220;
        QTest::newRow("200") << QVariant(200) << 220;
        QTest::newRow("-5") << QVariant(-5) << 220;
        QTest::newRow("300") << QVariant(300) << 320;
        QTest::newRow("text") << QVariant("wide") << 220;
        QTest::newRow("missing") << QVariant() << 220;
    }

    void sizeAndAnchor()
    {
        QFETCH(QVariant, width);
        QFETCH(int, shown);
        // The height has no such minimum at this value: 100 becomes 120, although a width of 100
        // would have been raised to 200.
        QMap<QString, QVariant> map{{"calloutHeight", 100}, {"x", 10}, {"y", 20}, {"iconWidth", 31}};
        // The row without a width leaves the key out altogether, so an absent key is tested and
        // not just an invalid value.
        if (width.isValid())
            map.insert("calloutWidth", width);
        CalloutWidget callout(map, nullptr, QPoint());
        QCOMPARE(callout.getCalloutSize(CalloutWidget::TOP_RIGHT), QSize(shown, 120));
        // Half of the icon's width is taken in whole numbers: 31 / 2 is 15, so the handle is at 10
        // + 15 = 25. The lower corner's handle is 30 below y, at 20 + 30 = 50.
        QCOMPARE(callout.getPageItemHandle(CalloutWidget::TOP_LEFT), QPointF(25, 20));
        QCOMPARE(callout.getPageItemHandle(CalloutWidget::BOTTOM_LEFT), QPointF(25, 50));
    }

    // The corner check compares document units with document units.
    void cornerCheckedOnThePage()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        // A4 at 2 pixels per point: single page, fit width at 1190 pixels.
        auto view = makeView(DOCSinglePage, QSize(1190, 1700), DOCFitWidth);
        // The frame takes room from the viewport, so its width is added on both sides to leave the
        // page exactly 1190 pixels.
        view->resize(1190 + 2 * view->frameWidth(), 1700);
        QVERIFY(view->openUnit(fx.book.a, 1));
        // This guards the scale of 2 that the numbers below depend on; with another scale the
        // corner checks would fail for a misleading reason.
        QCOMPARE(view->Widget2Doc(QSizeF(100, 100)), QSizeF(50, 50));

        // 220 pixels are 110 points, the pointer's half 12.5: the callout starts at
        // 300 + 30 / 2 - 12.5 and ends well inside the page's 595.
        QMap<QString, QVariant> fits{{"x", 300}, {"y", 400}, {"calloutPosition", "top_right"}};
        CalloutWidget kept(fits, view.get(), QPoint(600, 800));
        // The callout is never drawn in this test, so it gets its final size by hand before
        // checkPos() looks at it.
        kept.setFixedSize(kept.getCalloutSize(kept.getMode()));
        kept.checkPos();
        QCOMPARE(kept.getMode(), CalloutWidget::TOP_RIGHT);
        // The x is 302.5 cut to 302. The callout stands above its item: 220 pixels of height are
        // 110 points, and 400 - 110 = 290.
        QCOMPARE(kept.getCalloutPos(CalloutWidget::TOP_RIGHT), QPoint(302, 290));

        // From x = 540 the callout would start at 542.5 and end at 652.5, beyond the page's 595,
        // so it changes to the left side and keeps its place above the item.
        QMap<QString, QVariant> edge{{"x", 540}, {"y", 400}, {"calloutPosition", "top_right"}};
        CalloutWidget moved(edge, view.get(), QPoint(1080, 800));
        moved.setFixedSize(moved.getCalloutSize(moved.getMode()));
        moved.checkPos();
        QCOMPARE(moved.getMode(), CalloutWidget::TOP_LEFT);

        // Too near the top: below the icon; a negative x: a right corner.
        QMap<QString, QVariant> top{{"x", -80}, {"y", 60}, {"calloutPosition", "top_left"}};
        CalloutWidget lowered(top, view.get(), QPoint(0, 120));
        lowered.setFixedSize(lowered.getCalloutSize(lowered.getMode()));
        lowered.checkPos();
        QCOMPARE(lowered.getMode(), CalloutWidget::BOTTOM_RIGHT);
    }

    void audioStripsUpToTheFirstMissingFile()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a, 1));
        // Files a and c exist, while b is named but never written. The missing one stands in the
        // middle, so that an entry follows it.
        const QString a = unitFile(fx, "media/a.mp3");
        const QString c = unitFile(fx, "media/c.mp3");
        const QString b = fx.book.unitFolder(SampleBook::unitA()) + "/media/b.mp3";
        const QList<QVariant> entries{QVariantMap{{"source", a}, {"pgrid", "pa"}},
                                      QVariantMap{{"source", b}, {"pgrid", "pb"}},
                                      QVariantMap{{"source", c}, {"pgrid", "pc"}}};
        CalloutWidget* callout = new CalloutWidget(audioCallout(entries), view.get(), QPoint(100, 100));
        // The spy is connected before draw() and openContent(), so a report from either step is
        // counted.
        QSignalSpy missing(callout, &CalloutWidget::calloutResourceNotFound);
        QVERIFY(callout->draw());
        callout->openContent();
        // Three entries give two strips and a single report, and the callout stays hidden although
        // one of its files could be played.
        QCOMPARE(callout->getAudioPlayers().size(), 2);
        QVERIFY(!callout->isVisible());
        QCOMPARE(missing.count(), 1);
        // The report names the file relative to the unit's folder, although the entry gave an
        // absolute path.
        QCOMPARE(missing.first().at(0).toString(), QStringLiteral("media/b.mp3"));
    }

    void entriesWithoutSourceGetNoStrip()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a, 1));
        view->show();
        const QString a = unitFile(fx, "media/a.mp3");
        // The first entry has no source at all, which differs from a source whose file is missing:
        // it is skipped without a report. The other two share one file under different pgrids and
        // still get a strip each.
        const QList<QVariant> entries{QVariantMap{{"pgrid", "none"}}, QVariantMap{{"source", a}, {"pgrid", "pa"}},
                                      QVariantMap{{"source", a}, {"pgrid", "pb"}}};
        CalloutWidget* callout = new CalloutWidget(audioCallout(entries), view.get(), QPoint(100, 100));
        QSignalSpy missing(callout, &CalloutWidget::calloutResourceNotFound);
        QSignalSpy audio(callout, &CalloutWidget::openAudioRequested);
        QVERIFY(callout->draw());
        // The unit and page given here are what the play request carries later, so this has to
        // come before the click.
        callout->configure(fx.book.a, view->getPage());
        callout->openContent();
        QCOMPARE(missing.count(), 0);
        QVERIFY(callout->isVisible());
        // Without width and height in the map the callout has its least size, 200 + 20 in both
        // directions.
        QCOMPARE(callout->size(), QSize(220, 220));
        const QList<PGRAudioPlayerWidget*> strips = callout->getAudioPlayers();
        QCOMPARE(strips.size(), 2);
        // Ids count the strips and not the entries: the skipped entry uses up no number, so the
        // second entry gets id 0.
        QCOMPARE(strips.at(0)->getId(), 0);
        QCOMPARE(strips.at(1)->getId(), 1);
        QCOMPARE(strips.at(1)->getPgrId(), QStringLiteral("pb"));
        QVERIFY(strips.at(0)->isVisible() && strips.at(1)->isVisible());
        // A strip's press is the callout's play request, with the unit and page it was given.
        QTest::mouseClick(strips.at(1), Qt::LeftButton);
        QCOMPARE(audio.count(), 1);
        QCOMPARE(audio.first().at(1).toString(), QStringLiteral("pb"));
        QCOMPARE(audio.first().at(2).toMap().value("page").toString(), view->getPage().pgrId());
        pgr::test::keepPicture(view->grab().toImage(), QStringLiteral("callout_audio"));
        pgr::test::keepPicture(callout->grab().toImage(), QStringLiteral("callout_audio_window"));
    }

    void documentCalloutFitsItsWidthWithContentHeight()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a, 1));
        const QString jpg = jpgFile(fx, "callouts/scheda.jpg");
        QVERIFY(!jpg.isEmpty());
        // A content height of 0 counts as none and leaves the document fitted by page; 400 makes
        // it fit the width instead.
        for (int height : {0, 400}) {
            QMap<QString, QVariant> map{{"type", "box"}, {"pgrid", "doc"}, {"x", 100}, {"y", 400},
                                        {"calloutWidth", 300}, {"calloutHeight", 200}, {"imgAbsolutePath", jpg},
                                        {"imgSuffix", "jpg"}, {"contentHeight", height}};
            auto* callout = new CalloutWidget(map, view.get(), QPoint(100, 100));
            // The drawn item is held here because the loop makes a new callout each round; the old
            // one must be gone before the next is drawn.
            std::unique_ptr<QGraphicsWidget> proxy(callout->draw());
            QVERIFY(proxy);
            callout->openContent();
            QVERIFY(callout->isVisible());
            QVERIFY(callout->form().docItemFrame->isVisible());
            QVERIFY(!callout->form().mediaPlayer->isVisible());
            QCOMPARE(callout->form().docItemView->getPageViewMode(), height ? DOCFitWidth : DOCFitPage);
            // The suffix jpg in the map is opened by the plugin named jpeg, so the two names are
            // not interchangeable.
            QCOMPARE(callout->form().docItemView->getPluginType(), QStringLiteral("jpeg"));
        }
        // A waiting cursor set while the documents open would still be in force here if it had not
        // been restored.
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    void docItemBoxes_data()
    {
        QTest::addColumn<QVariantMap>("item");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("colour");
        // A box without settings is 30 by 30 in opaque white. The alpha never falls below 5 of 255
        // in these rows, so even an alpha of 0 leaves a faint box, and 0.5 gives 127.5 cut to 127.
        QTest::newRow("defaults") << QVariantMap{{"pgrid", "b"}} << QSize(30, 30) << QColor(255, 255, 255, 255);
        QTest::newRow("alpha 0") << QVariantMap{{"pgrid", "b"}, {"boxAlpha", "0"}, {"boxColor", "ff0000"}}
                                 << QSize(30, 30) << QColor(255, 0, 0, 5);
        QTest::newRow("alpha 0.5") << QVariantMap{{"pgrid", "b"}, {"boxAlpha", "0.5"}, {"width", 40}, {"height", 10}}
                                   << QSize(40, 10) << QColor(255, 255, 255, 127);
        // Beyond 0 to 1: at the nearest end; no number: as 0.
        QTest::newRow("alpha 1e300") << QVariantMap{{"pgrid", "b"}, {"boxAlpha", "1e300"}} << QSize(30, 30)
                                     << QColor(255, 255, 255, 255);
        QTest::newRow("alpha minus infinite")
            << QVariantMap{{"pgrid", "b"}, {"boxAlpha", "-inf"}} << QSize(30, 30) << QColor(255, 255, 255, 5);
        QTest::newRow("alpha no number") << QVariantMap{{"pgrid", "b"}, {"boxAlpha", "nan"}} << QSize(30, 30)
                                         << QColor(255, 255, 255, 5);
    }

    void docItemBoxes()
    {
        QFETCH(QVariantMap, item);
        QFETCH(QSize, size);
        QFETCH(QColor, colour);
        QCOMPARE(DocItemView::boxSize(item), size);
        QCOMPARE(DocItemView::boxColour(item), colour);
        // None of the rows has x or y, so this checks that a missing position counts as the
        // origin.
        QCOMPARE(DocItemView::getPos(item), QPoint(0, 0));
    }

    // The boxes of a two-page document: the page under the press goes with the item;
    // an item without pgrid is not drawn; the program's cursor stays its own.
    void docItemViewClicks()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        DocItemView view;
        QSignalSpy requested(&view, &DocItemView::openPageItemRequested);
        // The item with the empty pgrid comes first, so the count of two below shows that it is
        // skipped without stopping the items after it.
        const QList<QMap<QString, QVariant>> first{{{"pgrid", ""}, {"x", 10}, {"y", 10}},
                                                   {{"pgrid", "left"}, {"x", 100}, {"y", 100}, {"width", 100}}};
        const QList<QMap<QString, QVariant>> second{{{"pgrid", "right"}, {"x", 100}, {"y", 100}, {"width", 100}}};
        openDocItems(view, fx, DOCFacing, {first, second});
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        // The keys come from a map and are therefore sorted by name; left and right also happen to
        // be in page order.
        QCOMPARE(view.drawnItemData().keys(), (QList<QString>{"left", "right"}));
        QCOMPARE(view.drawnItems().size(), 2);
        const QPair<pgr::PageInfo, pgr::PageInfo> pair = view.getPagePair();
        QCOMPARE(pair.second.sourcePageNumber(), 2);
        QGraphicsItem* box = view.drawnItems().last();
        // Each drawn box carries its pgrid as data 0, which lets a test tell the boxes apart.
        QCOMPARE(box->data(0).toString(), QStringLiteral("right"));
        // Mouse events go to the viewport, so the box's centre is converted from scene to viewport
        // coordinates first.
        const QPoint at = view.mapFromScene(box->sceneBoundingRect().center());
        QTest::mouseMove(view.viewport(), at);
        // The pointing hand is set on the viewport alone. An override cursor would apply to the
        // whole program and would have to be taken back.
        QCOMPARE(view.viewport()->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first().at(0).value<pgr::PageInfo>().sourcePageNumber(), 2);
        QCOMPARE(requested.first().at(1).toMap().value("pgrid").toString(), QStringLiteral("right"));
        // This press lands beside both boxes and must request nothing, so the count stays at 1.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(requested.count(), 1);
        QTest::mouseMove(view.viewport(), QPoint(5, 5));
        QCOMPARE(view.viewport()->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        // The next spread has no items: the boxes of the last one are gone.
        view.goToNext();
        // Items were given for the first two pages only, so the spread of pages 3 and 4 has
        // nothing to draw.
        QVERIFY(view.drawnItems().isEmpty());
        QVERIFY(view.drawnItemData().isEmpty());
    }

    // A callout's box of a hostile size is drawn as an area of its colour, stretched:
    // a picture of 20000 x 20000 would take more than a gigabyte at every redraw.
    void docItemHugeBoxDrawnAsArea()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        DocItemView view;
        const QList<QMap<QString, QVariant>> items{
            {{"pgrid", "huge"}, {"x", 0}, {"y", 0}, {"width", 20000}, {"height", 20000}, {"boxColor", "00ff00"}}};
        openDocItems(view, fx, DOCSinglePage, {items});
        QCOMPARE(view.drawnItems().size(), 1);
        auto* box = dynamic_cast<QGraphicsPixmapItem*>(view.drawnItems().first());
        QVERIFY(box);
        // At four bytes a pixel the full picture would need 1.6 billion bytes. The pixmap may have
        // 16 pixels at most, and the item is scaled up to the wanted area.
        QVERIFY(box->pixmap().width() * box->pixmap().height() <= 16);
        QCOMPARE(box->pixmap().toImage().pixelColor(0, 0), QColor(0, 255, 0));
        // The difference of two converted points gives the size in pixels without the page's
        // offset in the view. Less than one pixel of deviation is allowed for rounding.
        const QPointF far = view.Doc2Widget(QPointF(20000, 20000)) - view.Doc2Widget(QPointF(0, 0));
        QVERIFY(qAbs(box->sceneBoundingRect().width() - far.x()) < 1);
        QVERIFY(qAbs(box->sceneBoundingRect().height() - far.y()) < 1);
    }

    // A box of a callout on the right page of a spread asks for the right page.
    void boxOfARightCalloutCarriesTheRightPage()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto view = makeView();
        // Facing pages put 3 and 4 in one spread, labels 14 and 15, so the right page differs from
        // the page that was asked for.
        QVERIFY(view->openUnit(fx.book.a, 3));
        const QString jpg = jpgFile(fx, "callouts/scheda.jpg");
        const QMap<QString, QVariant> map{
            {"type", "box"},  {"pgrid", "doc"}, {"x", 100}, {"y", 400}, {"page", "right"},
            {"imgAbsolutePath", jpg}, {"imgSuffix", "jpg"},
            {"calloutItems", QList<QVariant>{QVariantMap{{"pgrid", "bx"}, {"x", 10}, {"y", 10}, {"width", 80},
                                                         {"height", 60}, {"browser", "https://example.org"}}}}};
        QSignalSpy requested(view.get(), &PageView::openPageItemRequested);
        view->openCallout("callout", map, QPoint(700, 300));
        CalloutWidget* callout = view->openCalloutWidget();
        QVERIFY(callout && callout->isVisible());
        DocItemView* doc = callout->form().docItemView;
        QCOMPARE(doc->drawnItems().size(), 1);
        // The box belongs to the document view inside the callout, which has a scene of its own,
        // so the point is converted by that view and not by the page view.
        const QPoint at = doc->mapFromScene(doc->drawnItems().first()->sceneBoundingRect().center());
        QTest::mouseClick(doc->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first().at(0).value<pgr::PageInfo>().pgrId(), view->getPagePair().second.pgrId());
        // The box had a browser entry and no type; the request arrives with type browser and the
        // address as its asset.
        QCOMPARE(requested.first().at(1).toMap().value("type").toString(), QStringLiteral("browser"));
        QCOMPARE(requested.first().at(1).toMap().value("asset").toString(), QStringLiteral("https://example.org"));
        // The click closed its own callout: it goes once the click is over.
        QVERIFY(!view->calloutItem());
        QVERIFY(!view->openCalloutWidget());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    void audioStrip()
    {
        PGRAudioPlayerWidget strip;
        strip.setMedia("/u/media/a.mp3");
        strip.setPgrId("pa");
        QSignalSpy selected(&strip, &PGRAudioPlayerWidget::selected);
        QSignalSpy capture(&strip, &PGRAudioPlayerWidget::mediaCaptureClicked);
        // The right button selects the strip as the left one does.
        QTest::mouseClick(&strip, Qt::RightButton);
        QCOMPARE(selected.count(), 1);
        const QVariantMap info = selected.first().at(2).toMap();
        // The keys are present even though the strip was given no unit or page; the chapter's
        // pgrid is then empty, and the title is the path of the file.
        QCOMPARE(info.keys(), (QList<QString>{"chapter_caption", "chapter_displayTitle", "chapter_pgrid", "page",
                                               "page_number", "pgrid", "title"}));
        QCOMPARE(info.value("title").toString(), QStringLiteral("/u/media/a.mp3"));
        QVERIFY(info.value("chapter_pgrid").toString().isEmpty());

        // Only the exact lower case name turns the border red; MediaClipping leaves it black.
        for (const char* tool : {"select", "MediaClipping", "mediaclipping"}) {
            Globals::getInstance()->setCurrentTool(QLatin1String(tool));
            // The strip is never shown, so no real pointer can enter it. The events are sent to it
            // directly.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(&strip, &enter);
            const bool red = qstrcmp(tool, "mediaclipping") == 0;
            QCOMPARE(strip.styleSheet(), red ? QStringLiteral("border: 3px dashed #FF0000")
                                             : QStringLiteral("border: 3px dashed #000000"));
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(&strip, &leave);
            QCOMPARE(strip.styleSheet(), QStringLiteral("border: 3px dashed #000000"));
        }
        // Three tools with one enter and one leave each make six signals, whichever tool is
        // selected.
        QCOMPARE(capture.count(), 6);
        QCOMPARE(capture.last().at(0).toString(), QStringLiteral("/u/media/a.mp3"));
    }

    void mapsCallout()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        // The three maps share the template tpl, which is also the item's pgrid, so they differ
        // only in the book and sheet that decide whether they are listed.
        const auto addMap = [](const QString& pgrid, const QString& title, const QString& isbn, const QString& sheet) {
            pgr::Map map;
            map.setPgrId(pgrid);
            map.setTitle(title);
            map.setVolumeIsbn(isbn);
            map.setSheetPgrId(sheet);
            map.setTemplateName("tpl");
            return map.save();
        };
        QVERIFY(addMap("m1", "Il ciclo dell'acqua", SampleBook::isbn(), ""));
        QVERIFY(addMap("m2", "Bozza", SampleBook::isbn(), "TEMPORARY"));
        QVERIFY(addMap("m3", "Di un altro libro", "9780000000000", ""));
        HalfScaleLayer layer;
        const QMap<QString, QVariant> item{{"pgrid", "tpl"}, {"assetAbsolutePath", "/b/mappa.sme"}, {"x", 40},
                                           {"y", 100}, {"page", "right"}};
        MapsCalloutWidget callout(item, &layer);
        // Only m1 is left: m2 is marked TEMPORARY in its sheet, and m3 belongs to another book
        // than the one the fixture selected.
        QCOMPARE(callout.form().mapsList->count(), 1);
        QCOMPARE(callout.form().mapsList->item(0)->text(), QStringLiteral("Il ciclo dell'acqua"));
        QCOMPARE(callout.getCalloutSize(), QSize(300, 74));
        QCOMPARE(callout.size(), QSize(300, 74));
        QCOMPARE(callout.form().openTemplateMapButton->text(), QStringLiteral("Apri la mappa del libro"));

        const pgr::PageInfo left = pageNamed("p12", 1);
        const pgr::PageInfo right = pageNamed("p13", 2);
        // The item says that it is on the right page, so of this pair the requests below have to
        // carry p13.
        callout.setup(false, {left, right}, QSizeF(595, 842), QSize(1000, 700));
        QSignalSpy maps(&callout, &MapsCalloutWidget::mapRequested);
        QSignalSpy templates(&callout, &MapsCalloutWidget::mapTemplateRequested);
        callout.show();
        QListWidget* list = callout.form().mapsList;
        // The list handles clicks in its viewport, and visualItemRect() gives the row's place in
        // those same coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(0)).center());
        QCOMPARE(maps.count(), 1);
        QCOMPARE(maps.first().at(0).value<pgr::PageInfo>().pgrId(), QStringLiteral("p13"));
        QCOMPARE(maps.first().at(1).toString(), QStringLiteral("m1"));
        QVERIFY(!callout.isVisible());

        // The request closed the callout, so it is shown again before the next click; the same
        // goes for the last part of this test.
        callout.show();
        QLabel* line = callout.form().openTemplateMapButton;
        // The click is sent to the callout itself at the label's place, so the label's centre is
        // first converted to the callout's coordinates.
        QTest::mouseClick(&callout, Qt::LeftButton, Qt::NoModifier, line->mapTo(&callout, line->rect().center()));
        QCOMPARE(templates.count(), 1);
        QCOMPARE(templates.first().at(1).toString(), QStringLiteral("tpl"));
        QCOMPARE(templates.first().at(2).toString(), QStringLiteral("/b/mappa.sme"));
        QVERIFY(!callout.isVisible());
        // The dark panel elsewhere does nothing.
        callout.show();
        QTest::mouseClick(&callout, Qt::LeftButton, Qt::NoModifier, QPoint(150, 70));
        // The count is still the 1 of the click before, so this press asked for nothing.
        QCOMPARE(templates.count(), 1);
    }

    void mapsCalloutPlacement_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QPoint>("position");
        // At x = 400 the callout ends where the item begins: 400 - 150 = 250. At x = 40 that would
        // be -110, off the page, so it goes to the other side and starts at 40. In both rows y is
        // 100 - 20 = 80.
        QTest::newRow("room on the left") << 400 << int(MapsCalloutWidget::LeftOfItem) << QPoint(250, 80);
        QTest::newRow("no room") << 40 << int(MapsCalloutWidget::RightOfItem) << QPoint(40, 80);
    }

    void mapsCalloutPlacement()
    {
        QFETCH(int, x);
        QFETCH(int, mode);
        QFETCH(QPoint, position);
        PageViewFixture fx;
        QVERIFY(fx.ok());
        HalfScaleLayer layer;
        MapsCalloutWidget callout({{"pgrid", "tpl"}, {"x", x}, {"y", 100}}, &layer);
        // 300 pixels are 150 units.
        QCOMPARE(callout.Widget2Doc(QSizeF(callout.getCalloutSize())).width(), 150.0);
        QCOMPARE(int(callout.getCalloutMode()), mode);
        QCOMPARE(callout.getCalloutPos(callout.getCalloutMode()), position);
        // The callout is never shown here, so isVisible() would be false either way; isVisibleTo()
        // tells whether the frame would appear along with it.
        QCOMPARE(callout.form().frame_r->isVisibleTo(&callout), mode == MapsCalloutWidget::LeftOfItem);
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
QTEST_MAIN(TestCallouts)
#include "tst_callouts.moc"
