#include "content/contentreference.h"
#include "content/searchresults.h"
#include "docview/docplugin.h"
#include "docview/plugins/pdfplugin.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "legends/legendcontroller.h"
#include "library/chapter.h"
#include "library/library.h"
#include "pageview/pageview.h"
#include "pageviewfixture.h"
#include "userdata/legend.h"
#include "userdata/toggle.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using pgr::test::SampleBook;

// The page view: which page a unit opens at, the reader position it writes, and what
// the page cycle draws over the pages (items, boxes and toggles, search hits, legend
// icons).
class TestPageView : public QObject
{
    Q_OBJECT

private:
    QString setting(const QString& key) { return pgr::PgConfig::getInstance()->findOne(key, QStringLiteral("-")); }

    // A page view in facing mode, fit page, sized like a reading area.
    std::unique_ptr<PageView> makeView(DOCPagePresentationMode mode = DOCFacing)
    {
        auto view = std::make_unique<PageView>();
        view->resize(1000, 700);
        view->setPagePresentationMode(mode);
        view->setPageViewMode(DOCFitPage);
        return view;
    }

    // The picture on show: the key of the pixmap at the bottom of the view's scene.
    static qint64 pagePicture(PageView& view)
    {
        for (QGraphicsItem* item : view.scene()->items()) {
            auto* pixmap = dynamic_cast<QGraphicsPixmapItem*>(item);
            if (pixmap && pixmap->zValue() == 0)
                return pixmap->pixmap().cacheKey();
        }
        return 0;
    }

    QGraphicsItem* drawn(PageView& view, const QString& pgrid)
    {
        for (QGraphicsItem* item : view.drawnItems()) {
            if (item->data(0).toString() == pgrid)
                return item;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { pgr::SearchResults::getInstance().clean(); }

    void opensAtTheRightPage_data()
    {
        QTest::addColumn<int>("storedUnit"); // 0: unit A, 1: unit B, -1: nothing stored
        QTest::addColumn<QString>("storedPage");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("caught");
        QTest::newRow("stored unit, page 3") << 0 << "3" << 3 << false;
        QTest::newRow("another unit stored") << 1 << "3" << 1 << false;
        QTest::newRow("stored page not in the unit") << 0 << "99" << 1 << true;
        QTest::newRow("stored page not a number") << 0 << "x" << 1 << true;
        QTest::newRow("nothing stored") << -1 << "" << 1 << true;
    }
    void opensAtTheRightPage()
    {
        QFETCH(int, storedUnit);
        QFETCH(QString, storedPage);
        QFETCH(int, expected);
        QFETCH(bool, caught);
        PageViewFixture fx;
        QVERIFY(fx.ok());
        pgr::PgConfig* config = pgr::PgConfig::getInstance();
        if (storedUnit >= 0) {
            config->setConfig("last_viewed_unit", storedUnit == 0 ? fx.book.a.getId() : fx.book.b.getId());
            config->setConfig("last_viewed_page", storedPage);
        }
        auto view = makeView(DOCSinglePage);
        if (caught)
            QTest::ignoreMessage(QtInfoMsg, "CATCH");
        QVERIFY(view->openUnit(fx.book.a));
        QCOMPARE(view->getPage().sourcePageNumber(), expected);
        // Opening by the stored page writes no position at once.
        if (storedUnit == 1)
            QCOMPARE(setting("last_viewed_unit"), QString::number(fx.book.b.getId()));
    }

    void requestedPageWritesThePositionAtOnce()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        pgr::PgConfig::getInstance()->setConfig("last_viewed_unit", fx.book.b.getId());
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a, 4));
        QCOMPARE(view->getPagePair().second.sourcePageNumber(), 4); // spread 14-15 holds source page 4? no: 3-4
        QCOMPARE(setting("last_viewed_unit"), QString::number(fx.book.a.getId()));
        QCOMPARE(setting("last_viewed_volume"), QString::number(fx.book.volume.getId()));
        QCOMPARE(setting("last_viewed_page_first_view"), QStringLiteral("true"));
        QCOMPARE(setting("last_viewed_unit_first_view"), QStringLiteral("true"));
        // Written once: later calls leave the flags alone.
        pgr::PgConfig::getInstance()->setConfig("last_viewed_unit_first_view", "false");
        view->goToPhys(6);
        QCOMPARE(setting("last_viewed_unit_first_view"), QStringLiteral("false"));
        // The deferred write stores the left page of the spread on show.
        QTRY_COMPARE(setting("last_viewed_page"), QStringLiteral("5"));
    }

    // The last viewed unit and page are kept as one pair: a unit opened at no page and
    // read on is stored with the page it was left at, so it opens there again, and
    // another unit opens on its own first page rather than at that page number.
    void theLastViewedUnitAndPageGoTogether()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        QVERIFY(fx.giveUnitBPages(6));
        pgr::PgConfig* config = pgr::PgConfig::getInstance();
        config->setConfig("last_viewed_unit", fx.book.a.getId());
        config->setConfig("last_viewed_page", 1);
        {
            auto view = makeView();
            QVERIFY(view->openUnit(fx.book.b));
            QCOMPARE(view->getPagePair().second.sourcePageNumber(), 1);
            view->goToNext();
            view->goToNext();
            QCOMPARE(view->getPagePair().first.sourcePageNumber(), 4);
            QTRY_COMPARE(setting("last_viewed_page"), QStringLiteral("4"));
            QCOMPARE(setting("last_viewed_unit"), QString::number(fx.book.b.getId()));
        }
        {
            auto view = makeView();
            QVERIFY(view->openUnit(fx.book.b));
            QCOMPARE(view->getPagePair().first.sourcePageNumber(), 4);
        }
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a));
        QCOMPARE(view->getPagePair().first.sourcePageNumber(), 1); // spread 12-13
        QTRY_COMPARE(setting("last_viewed_unit"), QString::number(fx.book.a.getId()));
        QCOMPARE(setting("last_viewed_page"), QStringLiteral("1"));
    }

    void requestedPageMissingIsReported()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto view = makeView();
        QVERIFY(!view->openUnit(fx.book.a, 99));
        // The view lives on and opens the unit normally afterwards.
        QVERIFY(view->openUnit(fx.book.a, 2));
        QCOMPARE(view->getPagePair().first.sourcePageNumber(), 1);
    }

    void pageItemsOfEveryPageGatheredOnOpening()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a, 1));
        const auto items = view->unitPageItems();
        QCOMPARE(items.size(), 8);
        QCOMPARE(items.value("p13").size(), 1);
        QVERIFY(items.value("p19").isEmpty());
    }

    void boxesFollowTheirToggle()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        {
            auto view = makeView();
            QVERIFY(view->openUnit(fx.book.a, 1));
            QGraphicsItem* box = drawn(*view, "box1");
            QVERIFY(box);
            QVERIFY(!box->isVisible()); // "visible" false and no toggle record
            QCOMPARE(view->drawnItemData().value("box1").value("togglePgrId").toString(), QStringLiteral("toggle1"));
            view->toggleBox(QStringLiteral("B1"));
            box = drawn(*view, "box1");
            QVERIFY(box->isVisible());
            const pgr::Toggle record = pgr::Toggle().findByPgrAndVolumeIsbn("toggle1", SampleBook::isbn());
            QVERIFY(record.isVisible());
            QCOMPARE(record.getUnitId(), fx.book.a.getId());
            // An id with a blank after the comma does not match; an unknown id changes nothing.
            view->toggleBox(QStringLiteral("X, B1"));
            QVERIFY(drawn(*view, "box1")->isVisible());
        }
        // A new view of the unit shows the stored state.
        auto again = makeView();
        QVERIFY(again->openUnit(fx.book.a, 1));
        QVERIFY(drawn(*again, "box1")->isVisible());
        again->toggleBox(QStringLiteral("B1"));
        QVERIFY(!drawn(*again, "box1")->isVisible());
        QVERIFY(!pgr::Toggle().findByPgrAndVolumeIsbn("toggle1", SampleBook::isbn()).isVisible());
    }

    void extraIconsByVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("extraShown");
        QTest::addColumn<bool>("extraMicroShown");
        QTest::newRow("2.0 leaves both out") << "2.0" << false << false;
        QTest::newRow("3.0 only the small one") << "3.0" << true << false;
    }
    void extraIconsByVersion()
    {
        QFETCH(QString, version);
        QFETCH(bool, extraShown);
        QFETCH(bool, extraMicroShown);
        PageViewFixture fx(version);
        QVERIFY(fx.ok());
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a, 1));
        QCOMPARE(drawn(*view, "extra1") != nullptr, extraShown);
        QCOMPARE(drawn(*view, "extra2") != nullptr, extraMicroShown);
        QVERIFY(drawn(*view, "v1")); // an item is named by its content's pgrid
        QVERIFY(!drawn(*view, "box1") || view->drawnItemData().value("box1").value("type") == "box");
    }

    void svgIconsSizedInDocumentUnits()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a, 1));
        const auto shownWidth = [&](const char* pgrid) {
            QGraphicsItem* item = drawn(*view, pgrid);
            return item ? item->boundingRect().width() * item->scale() : -1.0;
        };
        const auto docWidth = [&](double units) {
            return view->Doc2Widget(QPointF(units, units)).x() - view->Doc2Widget(QPointF(0, 0)).x();
        };
        QVERIFY(qAbs(shownWidth("v1") - docWidth(29)) < 0.01); // 36 x 36 counts as 29 x 29
        QVERIFY(qAbs(shownWidth("v2") - docWidth(37)) < 0.01); // 37 x 36 keeps its size
    }

    // A click area's box of any size is drawn as an area of its colour: one pixel
    // stretched over it, never a picture of the box's size (20000 x 20000 units would
    // take more than a gigabyte at every redraw).
    void hugeBoxesDrawnAsAreas()
    {
        PageViewFixture fx(
            QStringLiteral("3.1"),
            QStringLiteral(R"(<link x="10" y="20" box="20000,20000"><external pgrid="huge">a.pdf</external></link>
                              <link x="100" y="100" box="40,20"><external pgrid="small">b.pdf</external></link>)"));
        QVERIFY(fx.ok());
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a, 1));
        const auto docSize = [&](double w, double h) {
            const QPointF far = view->Doc2Widget(QPointF(w, h)) - view->Doc2Widget(QPointF(0, 0));
            return QSizeF(far.x(), far.y());
        };
        for (const auto& [pgrid, size] : {std::pair{"huge", QSize(20000, 20000)}, std::pair{"small", QSize(40, 20)}}) {
            auto* item = dynamic_cast<QGraphicsPixmapItem*>(drawn(*view, pgrid));
            QVERIFY2(item, pgrid);
            QVERIFY(item->pixmap().width() * item->pixmap().height() <= 16);
            const QSizeF shown = item->sceneBoundingRect().size();
            const QSizeF expected = docSize(size.width(), size.height());
            QVERIFY2(qAbs(shown.width() - expected.width()) < 1 && qAbs(shown.height() - expected.height()) < 1,
                     qPrintable(QStringLiteral("%1: %2 x %3").arg(pgrid).arg(shown.width()).arg(shown.height())));
            QCOMPARE(view->drawnItemData().value(pgrid).value("iconWidth").toInt(), size.width());
        }
        // The small area still tells its place to a click.
        QSignalSpy opened(view.get(), &PageView::openPageItemRequested);
        const QPoint at = view->mapFromScene(drawn(*view, "small")->sceneBoundingRect().center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().at(1).toMap().value("pgrid").toString(), QStringLiteral("small"));
    }

    // An icon's box of any size is drawn as a picture no larger than the view shows,
    // yet as large on screen as its box; the pictures kept for the next page updates
    // stay within their budget, on this page and after turning it.
    void hugeIconsDrawnWithinTheView()
    {
        PageViewFixture fx(
            QStringLiteral("3.1"),
            QStringLiteral(R"(<link x="10" y="20" icon="video" box="20000,20000"><video pgrid="huge">c.mp4</video></link>
                              <link x="100" y="100" icon="video" box="20000,500"><video pgrid="wide">c.mp4</video></link>)"));
        QVERIFY(fx.ok());
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a, 1));
        const QSize shown = (QSizeF(view->size()) * view->devicePixelRatioF()).toSize();
        for (const auto& [pgrid, size] : {std::pair{"huge", QSize(20000, 20000)}, std::pair{"wide", QSize(20000, 500)}}) {
            auto* item = dynamic_cast<QGraphicsPixmapItem*>(drawn(*view, pgrid));
            QVERIFY2(item, pgrid);
            const QSize pixels = item->pixmap().size();
            QVERIFY2(pixels.width() <= shown.width() && pixels.height() <= shown.height(),
                     qPrintable(QStringLiteral("%1: %2 x %3").arg(pgrid).arg(pixels.width()).arg(pixels.height())));
            const double expected =
                view->Doc2Widget(QPointF(size.width(), size.width())).x() - view->Doc2Widget(QPointF(0, 0)).x();
            const double width = item->sceneBoundingRect().width();
            QVERIFY2(qAbs(width - expected) < 1, qPrintable(QStringLiteral("%1: %2").arg(pgrid).arg(width)));
        }
        QVERIFY(DOCPlugin::keptIconBytes() <= DOCPlugin::kKeptIconBytes);
        view->goToPhys(2);
        QVERIFY(DOCPlugin::keptIconBytes() <= DOCPlugin::kKeptIconBytes);
    }

    void rightPageShiftedByHalfTheZoomedWidth()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a, 2));
        QGraphicsItem* right = drawn(*view, "v3");
        QVERIFY(right);
        const double expected = view->Doc2Widget(QPointF(100, 120)).x() - view->Doc2Widget(QPointF(0, 0)).x() +
                                view->zoomedSize().width() * 0.5;
        QCOMPARE(right->x(), expected);
    }

    // The page under a view point: the left page up to its width in document units, the
    // right page beyond; the current page in single-page mode.
    void pageUnderAPoint()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a, 2));
        const QPair<pgr::PageInfo, pgr::PageInfo> pair = view->getPagePair();
        QVERIFY(pair.first.pgrId() != pair.second.pgrId());
        const double width = view->getCurrentPageSize().width();
        const QPointF left = view->Doc2Widget(QPointF(width - 1, 10));
        const QPointF right = view->Doc2Widget(QPointF(width + 1, 10));
        QCOMPARE(view->pageAt(left).pgrId(), pair.first.pgrId());
        QCOMPARE(view->pageAt(right).pgrId(), pair.second.pgrId());
        QVERIFY(!view->onRightPage(left));
        QVERIFY(view->onRightPage(right));

        auto single = makeView(DOCSinglePage);
        QVERIFY(single->openUnit(fx.book.a, 2));
        QCOMPARE(single->pageAt(right).pgrId(), single->getPage().pgrId());
    }

    void searchHitsYellowOnTheirPage()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a, 1));
        QSignalSpy finished(view.get(), &DOCView::searchFinished);
        view->doSearch(QStringLiteral("fotosintesi"));
        QCOMPARE(finished.count(), 1);
        view->refreshCurrentPage(true);
        // Drawn once the render measured them, right after its picture.
        QTRY_COMPARE(view->drawnSearchRects().size(), 2); // both on the right page (source page 2)
        const QList<QGraphicsRectItem*> hits = view->drawnSearchRects();
        for (QGraphicsRectItem* hit : hits) {
            QCOMPARE(hit->brush().color(), QColor(Qt::yellow));
            QCOMPARE(hit->opacity(), 0.3);
            QCOMPARE(hit->pen().style(), Qt::NoPen);
            QVERIFY(hit->sceneBoundingRect().left() >= view->zoomedSize().width() / 2 - 1);
            // On the page: at a device pixel ratio of 2 the double-size render's pixels are halved.
            QVERIFY(view->sceneRect().contains(hit->sceneBoundingRect()));
        }
        // Another spread shows none.
        view->goToNext();
        QVERIFY(view->drawnSearchRects().isEmpty());
    }

    void searchHitsFollowThePictureAndComeWithAPreparedSpread()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto view = makeView();
        view->show();
        // Every page of the unit has hits of the last search, made before the unit opened.
        pgr::SearchResults::getInstance().setSearchResults(0, QStringLiteral("gatto"), {1, 2, 3, 4, 5, 6});
        QVERIFY(view->openUnit(fx.book.a, 1));
        auto* plugin = qobject_cast<PDFPlugin*>(view->getPlugin());
        QVERIFY(plugin);
        const std::shared_ptr<pgr::pdflib::Document> doc = plugin->pdfDocument();
        // The page update did not wait for the hits: they are drawn once the render has
        // measured them after its picture, each page's once, in one pass (a page of the
        // fixture has one hit on each of its 12 lines).
        QTRY_COMPARE(view->drawnSearchRects().size(), 24);
        QCOMPARE(doc->textBoxReads(1), 1);
        QCOMPARE(doc->textBoxReads(2), 1);
        QCOMPARE(plugin->getSearchOverlays(1).size() + plugin->getSearchOverlays(2).size(), 24);
        QCOMPARE(doc->textBoxReads(1), 1);
        // The neighbouring spread is prepared with its hits: turning to it draws them with
        // the page update itself. (A page's read is counted as its measuring starts; the
        // preparation is over once the boxes are kept.)
        QTRY_VERIFY(doc->hasPageHitBoxes(3, QStringLiteral("gatto")));
        QTRY_VERIFY(doc->hasPageHitBoxes(4, QStringLiteral("gatto")));
        QCOMPARE(doc->textBoxReads(3), 1);
        QCOMPARE(doc->textBoxReads(4), 1);
        view->goToNext();
        QCOMPARE(view->getCurrentPages(), qMakePair(3, 4));
        QCOMPARE(view->drawnSearchRects().size(), 24);
        QCOMPARE(doc->textBoxReads(3), 1);
        QCOMPARE(doc->textBoxReads(4), 1);
    }

    // After a page turn the picture of the pages before stays on show until the new
    // pages' picture arrives (one rendered while the turn builds the page's items shows
    // as the turn ends); the view tells which of the two is on show.
    void pictureOfThePagesOnShow()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto view = makeView();
        view->show();
        QVERIFY(view->openUnit(fx.book.a, 1));
        QTRY_VERIFY(view->pictureIsCurrent());
        const qint64 before = pagePicture(*view);
        view->goToNext();
        QCOMPARE(view->getCurrentPages(), qMakePair(3, 4));
        QCOMPARE(view->pictureIsCurrent(), pagePicture(*view) != before);
        QTRY_VERIFY(view->pictureIsCurrent());
        QVERIFY(pagePicture(*view) != before);
    }

    void pageTextsReadOnceAfterOpening()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto view = makeView();
        view->show();
        QVERIFY(view->openUnit(fx.book.a, 1));
        // A second opening while the first reading may still run stops it cleanly.
        QVERIFY(view->openUnit(fx.book.a, 3));
        QTRY_VERIFY(view->waitForPageTexts(0)); // started with the first picture, then done
        QSignalSpy finished(view.get(), &DOCView::searchFinished);
        view->doSearch(QStringLiteral("fotosintesi"));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(pgr::SearchResults::getInstance().getSearchResult(), (QList<int>{2, 2}));
    }

    void legendIconsFollowTheUsersText()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        QVERIFY(fx.writeVolume(
            2, R"(<link x="40" y="500" openpage="0,0">a</link><link x="40" y="300" openpage="0,1">b</link>)"));
        LegendController::getInstance().create(fx.book.volume.getId());
        QVERIFY(LegendController::getInstance().available());
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a, 1));
        QGraphicsItem* left = drawn(*view, "0");
        QGraphicsItem* right = drawn(*view, "1");
        QVERIFY(left && right);
        QCOMPARE(view->drawnItemData().value("0").value("type").toString(), QStringLiteral("legend"));
        const double width = view->Doc2Widget(QPointF(67, 17)).x() - view->Doc2Widget(QPointF(0, 0)).x();
        QVERIFY(qAbs(left->boundingRect().width() * left->scale() - width) < 0.01);
        QVERIFY(right->x() >= view->zoomedSize().width() / 2);
        // The plain icon is white inside, the one with a text orange.
        const auto centre = [](QGraphicsItem* item) {
            const QImage image = static_cast<QGraphicsPixmapItem*>(item)->pixmap().toImage();
            return image.pixelColor(image.width() / 2, image.height() / 4);
        };
        QVERIFY(centre(left).red() > 240 && centre(left).blue() > 200);

        pgr::Legend text;
        text.setPgrId("L0");
        text.setColor("#ff0000");
        text.setIsbn(SampleBook::isbn());
        text.setLegendId("0");
        text.setText("le mie note");
        QVERIFY(text.save());
        view->on_UpdateLegendIcon(0);
        left = drawn(*view, "0");
        QVERIFY(left);
        QVERIFY(centre(left).blue() < 100); // legenda-tracciati-on: filled orange
        QVERIFY(!view->getRefreshLegendStatus());
    }

    void legendRefreshClearedInSinglePageModeToo()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        QVERIFY(fx.writeVolume(2, R"(<link x="40" y="500" openpage="0,0">a</link>)"));
        LegendController::getInstance().create(fx.book.volume.getId());
        auto view = makeView(DOCSinglePage);
        QVERIFY(view->openUnit(fx.book.a, 1));
        view->on_UpdateLegendIcon(0);
        QVERIFY(!view->getRefreshLegendStatus());
        LegendController::getInstance().create(fx.book.volume.getId() + 0); // keep the store for others
    }

    void contentsCheckOfTheItemsOnShow()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a, 1));
        pgr::ContentReference::getInstance().setUnit(fx.book.a.getId());
        view->previewContentsReady();
        // "s1" is listed by two items and checked once; the QTI test of the second too.
        QCOMPARE(view->drawnItemData().value("q1").value("contents").toList().size(), 2);
        QCOMPARE(view->lastContentsCheck().value("s1").toStringList(), (QStringList{"a", "bg"}));
        QCOMPARE(view->lastContentsCheck().value("q1").toStringList(), QStringList{"t"});
    }

    void replayOfAnAudioRequest()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a, 1));
        QSignalSpy audio(view.get(), &PageView::openAudioRequested);
        view->addResouceMissing("lettura");
        view->setPendingAction("audio",
                               {{"asset", "lettura.mp3"}, {"pgrid", "aud1"}, {"assetAbsolutePath", "/x/lettura.mp3"}});
        view->refreshPageView();
        QCOMPARE(audio.count(), 1);
        QCOMPARE(audio.first().at(0).toString(), QStringLiteral("/x/lettura.mp3"));
        QCOMPARE(audio.first().at(1).toString(), QStringLiteral("aud1"));
        const auto info = audio.first().at(2).toMap();
        QCOMPARE(info.value("title").toString(), QStringLiteral("lettura.mp3"));
        QCOMPARE(info.value("chapter_pgrid").toString(), fx.book.a.getDirName());
        QCOMPARE(info.value("isbn").toString(), SampleBook::isbn());
        QVERIFY(view->pendingActionType().isEmpty());
        QVERIFY(view->missingResourceNames().isEmpty());
    }

    void failedMapImportAsksForTheArchive()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a, 1));
        QSignalSpy missing(view.get(), &PageView::resource404NotFound);
        view->setPendingAction("map",
                               {{"asset", "maps/mappa.sme"}, {"pgrid", "map1"}, {"assetAbsolutePath", "/no.sme"}});
        view->on_mapTemplateRequested(view->getPage(), "map1", "/no.sme");
        view->setPendingAction("map", {{"asset", "maps/ALTRA.SME"}});
        view->on_mapTemplateRequested(view->getPage(), "map2", "/no.sme");
        QCOMPARE(view->missingResourceNames(), (QList<QString>{"maps/mappa", "maps/ALTRA.SME"}));
        view->askFromMissingResourcesRequest();
        QCOMPARE(missing.count(), 1);
        QCOMPARE(missing.first().at(0).value<QList<QString>>().size(), 2);
    }

    void keysTurnPages()
    {
        PageViewFixture fx;
        QVERIFY(fx.ok());
        auto view = makeView();
        QVERIFY(view->openUnit(fx.book.a, 1));
        QTest::keyClick(view.get(), Qt::Key_Left); // first spread: nothing
        QCOMPARE(view->getPagePair().first.sourcePageNumber(), 1);
        QTest::keyClick(view.get(), Qt::Key_End);
        QCOMPARE(view->getPagePair().first.sourcePageNumber(), 7);
        QTest::keyClick(view.get(), Qt::Key_Right);
        QCOMPARE(view->getPagePair().first.sourcePageNumber(), 7);
        QTest::keyClick(view.get(), Qt::Key_Home);
        QCOMPARE(view->getPagePair().first.sourcePageNumber(), 1);
    }
};

QTEST_MAIN(TestPageView)
#include "tst_pageview.moc"
