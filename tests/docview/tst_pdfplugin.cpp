// The PDF plugin in a document view: coordinates in every presentation mode, one page
// image per refresh, cancelled renders, text selection, search and overlays.

#include "content/searchresults.h"
#include "dialogs/alertmanager.h"
#include "docview/plugins/pdfplugin.h"
#include "pdffixtures.h"
#include "probeview.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QSignalSpy>
#include <QTest>

using namespace pgr;

namespace {

bool near(const QPointF& a, const QPointF& b, double tolerance)
{
    return qAbs(a.x() - b.x()) <= tolerance && qAbs(a.y() - b.y()) <= tolerance;
}

// Waits for the next picture a view shows (`seen`: the pictures counted so far). A page
// rendered already shows before the call that asked for it returns; another one comes
// through the event loop.
bool nextPicture(QSignalSpy& shown, int& seen)
{
    const bool came = shown.count() > seen || shown.wait(10000);
    seen = int(shown.count());
    return came;
}

} // namespace

using test::coverStructure;

class TestPdfPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test starts without a last search: a render draws the last search's hits.
    void init() { SearchResults::getInstance().clean(); }
    void initTestCase();
    void coordinatesRoundTrip_data();
    void coordinatesRoundTrip();
    void onePageImagePerRefresh();
    void newerRenderCancelsOlder();
    void destroyingTheViewDuringARender();
    void turnToThePreparedSpread();
    void pageNumbersAndModes();
    void extremePageShape_data();
    void extremePageShape();
    void searchMixedCase();
    void searchAbsentWord();
    void searchOverlaysCoverTheWord();
    void searchOverlaysOnLargePages();
    void searchBoxesOnlyForThePagesAsked();
    void pagesWithoutHitsAskTheEngineNothing();
    void searchHitsComeWithThePagesShown();
    void aDocumentOpenedAfterASearchHasItsHitsMeasuredByItsRender();
    void selectionByDragging();
    void clickWithoutDragSelectsNothing();
    void overlays();
    void reopenKeepsThePlace();
    void facingFitHeightShowsTheWholeSpread_data();
    void facingFitHeightShowsTheWholeSpread();
    void pageImageFollowsTheScreen();
    void pageImageIsWhatTheViewShows_data();
    void pageImageIsWhatTheViewShows();

private:
    // Opens a document in a hosted view of 1000 x 700 and waits for its first page.
    bool openAndShow(ProbeView& view, const QString& path, DOCPagePresentationMode mode, int physPage = 1);
    // The mixed document shown in single pages, its plugin and PDF layer document; null
    // when it did not show.
    std::shared_ptr<pdflib::Document> showMixedSinglePage(ProbeView& view, PDFPlugin** plugin);

    std::unique_ptr<test::TempDataRoot> root;
    QString mixedPdf;
    QString rotatedPdf;
    QString largePdf;
    QString overlayPdf;
    QString bookPdf;
};

void TestPdfPlugin::initTestCase()
{
    root = std::make_unique<test::TempDataRoot>();
    mixedPdf = root->path() + QStringLiteral("/mixed.pdf");
    QList<test::FixturePage> pages;
    for (int i = 0; i < 6; ++i) {
        test::FixturePage p;
        p.size = QPageSize(i % 2 == 0 ? QPageSize::A4 : QPageSize::A3);
        p.lines << QStringLiteral("Il Gatto nero e il GATTO bianco") << QStringLiteral("seconda riga del testo");
        pages << p;
    }
    QVERIFY(test::writeFixturePdf(mixedPdf, pages));
    rotatedPdf = root->path() + QStringLiteral("/rotated.pdf");
    QVERIFY(test::writeRotatedPdf(rotatedPdf, 90, QStringLiteral("Ruotata"), 4));
    largePdf = root->path() + QStringLiteral("/large.pdf");
    test::FixturePage large;
    large.size = QPageSize(QSizeF(2400, 3000), QPageSize::Point, QString(), QPageSize::ExactMatch);
    for (int l = 0; l < 40; ++l)
        large.lines << QStringLiteral("riga %1").arg(l);
    large.lines << QStringLiteral("parola lontana");
    QVERIFY(test::writeFixturePdf(largePdf, {large}));
    overlayPdf = root->path() + QStringLiteral("/overlay.pdf");
    test::FixturePage overlay;
    overlay.lines << QStringLiteral("sovrapposizione");
    QVERIFY(test::writeFixturePdf(overlayPdf, {overlay}));
    bookPdf = root->path() + QStringLiteral("/book.pdf");
    QVERIFY(test::writeFixturePdf(bookPdf, test::bookPages(5)));
}

bool TestPdfPlugin::openAndShow(ProbeView& view, const QString& path, DOCPagePresentationMode mode, int physPage)
{
    view.resize(1000, 700);
    view.setPagePresentationMode(mode);
    const bool cover = mode == DOCFacingWithCover || mode == DOCFacingWithCoverContinuous;
    QSignalSpy shown(&view, &ProbeView::pageImageSet);
    int seen = 0;
    if (cover) {
        QFile probe(path);
        view.openDocument(path, coverStructure(4), QStringLiteral("pdf"));
    } else {
        view.openDocument(path, QStringLiteral("pdf"));
    }
    if (view.getPluginType() != QLatin1String("pdf"))
        return false;
    view.goToPhys(physPage);
    return nextPicture(shown, seen);
}

std::shared_ptr<pdflib::Document> TestPdfPlugin::showMixedSinglePage(ProbeView& view, PDFPlugin** plugin)
{
    if (!openAndShow(view, mixedPdf, DOCSinglePage))
        return {};
    *plugin = qobject_cast<PDFPlugin*>(view.getPlugin());
    return *plugin ? (*plugin)->pdfDocument() : nullptr;
}

void TestPdfPlugin::coordinatesRoundTrip_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("phys");
    for (const char* doc : {"mixed", "rotated"}) {
        for (int mode = DOCSinglePage; mode <= DOCFacingWithCoverContinuous; ++mode) {
            for (int phys : {1, 2, 3}) {
                QTest::addRow("%s mode %d page %d", doc, mode, phys) << QString::fromLatin1(doc) << mode << phys;
            }
        }
    }
}

void TestPdfPlugin::coordinatesRoundTrip()
{
    QFETCH(QString, document);
    QFETCH(int, mode);
    QFETCH(int, phys);
    QWidget host;
    ProbeView view(&host);
    QVERIFY(openAndShow(view, document == QLatin1String("mixed") ? mixedPdf : rotatedPdf, DOCPagePresentationMode(mode),
                        phys));
    const QSizeF size = view.getCurrentPageSize();
    QVERIFY(!size.isEmpty());
    if (document == QLatin1String("rotated"))
        QCOMPARE(size.toSize(), QSize(842, 595));
    // Points of the page on show and of the page beside it in a spread (x beyond the
    // page's width or negative), all must come back within half a point.
    const QList<QPointF> points{QPointF(0, 0), QPointF(size.width(), size.height()), QPointF(37.5, 401.25),
                                QPointF(size.width() * 1.5, size.height() / 2), QPointF(-size.width() / 2, 20)};
    for (const QPointF& p : points) {
        const QPointF widget = view.Doc2Widget(p);
        const QPointF back = view.Widget2Doc(widget);
        QVERIFY2(
            near(back, p, 0.5),
            qPrintable(
                QStringLiteral("(%1, %2) came back as (%3, %4)").arg(p.x()).arg(p.y()).arg(back.x()).arg(back.y())));
    }
    // The page lies inside the view: its centre maps into the widget area.
    const QPointF centre = view.Doc2Widget(QPointF(size.width() / 2, size.height() / 2));
    QVERIFY(centre.x() > 0 && centre.x() < 1000 && centre.y() > 0 && centre.y() < 700);
    // The page of the view's rendered image is where Doc2Widget says: its top-left
    // corner is paper (white), the pixel just outside is the background.
    const QImage image = view.last.toImage();
    // With the first page alone on the right of a cover spread, document x starts at the
    // empty place on its left.
    const auto pair = view.getPagePair();
    const bool coverShift = !view.isSinglePageMode() && pair.first.isEmpty() && pair.second.sourcePageNumber() % 2 == 1;
    const QPointF topLeft = view.Doc2Widget(QPointF(coverShift ? size.width() : 0, 0)) * view.renderScale();
    const QPoint inside = (topLeft + QPointF(3, 3)).toPoint();
    if (image.rect().contains(inside))
        QCOMPARE(QColor(image.pixel(inside)), QColor(Qt::white));
}

void TestPdfPlugin::onePageImagePerRefresh()
{
    QWidget host;
    ProbeView view(&host);
    QVERIFY(openAndShow(view, mixedPdf, DOCSinglePage));
    QCOMPARE(view.pixmaps, 1);
    QSignalSpy shown(&view, &ProbeView::pageImageSet);
    int seen = 0;
    for (int i = 0; i < 3; ++i) {
        view.refreshCurrentPage(true);
        QVERIFY(nextPicture(shown, seen));
        QCOMPARE(view.pixmaps, 2 + i);
    }
    // Without force the PDF page is not redrawn.
    view.refreshCurrentPage();
    view.goToNext();
    QVERIFY(nextPicture(shown, seen));
    QCOMPARE(view.pixmaps, 5);
    QCOMPARE(view.getPlugin()->getCurrentPage(), 2);
}

void TestPdfPlugin::newerRenderCancelsOlder()
{
    QWidget host;
    ProbeView view(&host);
    QVERIFY(openAndShow(view, mixedPdf, DOCSinglePage));
    QSignalSpy shown(&view, &ProbeView::pageImageSet);
    int seen = 0;
    const int before = view.pixmaps;
    // Two page turns in a row: the first render is cancelled or its late image dropped,
    // and the slot it held is free again for the second.
    view.goToNext();
    view.goToNext();
    QVERIFY(nextPicture(shown, seen));
    QCOMPARE(view.pixmaps, before + 1);
    QCOMPARE(view.getPlugin()->getCurrentPage(), 3);
    // The permit is free: the next refresh renders at once, and one image only arrives.
    view.refreshCurrentPage(true);
    QVERIFY(nextPicture(shown, seen));
    QCOMPARE(view.pixmaps, before + 2);
}

void TestPdfPlugin::destroyingTheViewDuringARender()
{
    for (int i = 0; i < 3; ++i) {
        auto host = std::make_unique<QWidget>();
        auto* view = new ProbeView(host.get());
        view->resize(1600, 1200);
        view->setPagePresentationMode(DOCFacing);
        view->openDocument(mixedPdf, QStringLiteral("pdf"));
        view->goToPhys(3);
        host.reset(); // the render may still run
    }
    QCoreApplication::processEvents();
}

void TestPdfPlugin::turnToThePreparedSpread()
{
    QWidget host;
    ProbeView view(&host);
    QVERIFY(openAndShow(view, bookPdf, DOCFacing));
    auto* plugin = qobject_cast<PDFPlugin*>(view.getPlugin());
    QVERIFY(plugin);
    // Once the spread 1-2 shows, the layer prepares the spread 3-4.
    QTRY_COMPARE_WITH_TIMEOUT(plugin->enginePageRenders(), 4, 10000);
    QSignalSpy shown(&view, &ProbeView::pageImageSet);
    int seen = 0;
    const int before = view.pixmaps;
    view.goToNext();
    QVERIFY(nextPicture(shown, seen));
    QCOMPARE(view.pixmaps, before + 1); // one picture per turn
    QCOMPARE(plugin->getCurrentPage(), 3);
    // The turn rendered nothing; the spread 5 is prepared after it, not before.
    QTRY_COMPARE_WITH_TIMEOUT(plugin->enginePageRenders(), 5, 10000);
    QCOMPARE(view.pixmaps, before + 1);
    // Then every page's size is read, so that a page turned to far away is laid out
    // without asking the engine.
    QTRY_VERIFY_WITH_TIMEOUT(plugin->pdfDocument()->allPageSizesKnown(), 10000);
}

void TestPdfPlugin::pageNumbersAndModes()
{
    DOCView view;
    PDFPlugin plugin(&view, nullptr);
    QVERIFY(!plugin.openDocument(root->path() + QStringLiteral("/none.pdf")));
    QVERIFY(plugin.openDocument(mixedPdf));
    QCOMPARE(plugin.getLastPage(), 6);
    QCOMPARE(plugin.getPageCount(), 6);
    plugin.goToPage(0, DOCWholeSpread);
    QCOMPARE(plugin.getCurrentPage(), 1);
    plugin.goToPage(4, DOCWholeSpread);
    plugin.goToPage(-3, DOCWholeSpread);
    plugin.goToPage(7, DOCWholeSpread);
    QCOMPARE(plugin.getCurrentPage(), 4);
    QCOMPARE(plugin.getCurrentPageSize().toSize(), QSize(842, 1191));
    plugin.setPagePresentationMode(DOCSinglePage);
    QCOMPARE(plugin.getPagePresentationMode(), DOCSinglePage);
    plugin.setPagePresentationMode(DOCFacingWithCover);
    QCOMPARE(plugin.getPagePresentationMode(), DOCFacingWithCover);
    plugin.setPagePresentationMode(DOCPagePresentationMode(6));
    QCOMPARE(plugin.getPagePresentationMode(), DOCFacingWithCover);
    plugin.setPageViewMode(DOCPageViewMode(7));
    QCOMPARE(int(plugin.getPageViewMode()), 7);
    QCOMPARE(plugin.getType(), QStringLiteral("pdf"));
    QVERIFY(plugin.hasSearch());
}

void TestPdfPlugin::extremePageShape_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("fit page") << int(DOCFitPage);
    QTest::newRow("fit width") << int(DOCFitWidth);
    QTest::newRow("fit width top") << int(DOCFitWidthTop);
    QTest::newRow("fit height") << int(DOCFitHeight);
}

// A page box 1 point wide and 100,000,000 high is laid out within the sizes a PDF page
// may have: the page shows in every fit mode, and view points convert to page points of
// the page's own order of size and back, where annotations can be stored.
void TestPdfPlugin::extremePageShape()
{
    QFETCH(int, mode);
    const QString path = root->path() + QStringLiteral("/needle.pdf");
    QVERIFY(test::writeSizedPdf(path, QSizeF(1, 100000000)));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Coordinate conversion failed|no place")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^PDF page 1 of .* taken as")));
    ProbeView view;
    view.resize(1000, 700);
    view.setPagePresentationMode(DOCSinglePage);
    view.setPageViewMode(DOCPageViewMode(mode));
    QSignalSpy shown(&view, &ProbeView::pageImageSet);
    int seen = 0;
    view.openDocument(path, QStringLiteral("pdf"));
    QCOMPARE(view.getPluginType(), QStringLiteral("pdf"));
    view.goToPhys(1);
    QVERIFY(nextPicture(shown, seen));
    QCOMPARE(view.getCurrentPageSize(), QSizeF(pdflib::Document::kMinPageSide, pdflib::Document::kMaxPageSide));
    QVERIFY(!view.last.isNull());
    QVERIFY(view.last.width() <= pdflib::View::kMaxBufferSide && view.last.height() <= pdflib::View::kMaxBufferSide);
    for (const QPointF& point : {QPointF(0, 0), QPointF(500, 350), QPointF(999, 699)}) {
        const QPointF doc = view.Widget2Doc(point);
        QVERIFY2(qAbs(doc.x()) <= 1e5 && qAbs(doc.y()) <= 1e5,
                 qPrintable(QStringLiteral("(%1, %2)").arg(doc.x()).arg(doc.y())));
        QVERIFY(near(view.Doc2Widget(doc), point, 0.5));
    }
}

void TestPdfPlugin::searchMixedCase()
{
    QWidget host;
    ProbeView view(&host);
    QVERIFY(openAndShow(view, mixedPdf, DOCSinglePage));
    QSignalSpy finished(&view, &DOCView::searchFinished);
    view.doSearch(QStringLiteral("gatto"));
    QCOMPARE(finished.size(), 1);
    auto& results = SearchResults::getInstance();
    QCOMPARE(results.getLastSearch(), QStringLiteral("gatto"));
    QCOMPARE(results.getLastSearchedUnit(), 0);
    // Two hits ("Gatto", "GATTO") on each of the six pages: one entry per hit.
    QCOMPARE(results.getSearchResult(), (QList<int>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}));
}

void TestPdfPlugin::searchAbsentWord()
{
    QWidget host;
    ProbeView view(&host);
    QVERIFY(openAndShow(view, mixedPdf, DOCSinglePage));
    QVERIFY(!view.getPlugin()->doSearch(QStringLiteral("cane")));
    auto& results = SearchResults::getInstance();
    QCOMPARE(results.getLastSearch(), QStringLiteral("cane"));
    QCOMPARE(results.getLastSearchedUnit(), 0);
    QVERIFY(results.empty());

    // Through the view: the message box tells the user, and nothing else changes.
    QSignalSpy finished(&view, &DOCView::searchFinished);
    pgr::test::ScriptedResponder answers;
    view.doSearch(QStringLiteral("cane"));
    QCOMPARE(answers.operations(), QStringList{QStringLiteral("searchWithoutResults")});
    QCOMPARE(answers.boxes.first().text, QStringLiteral("Nessun risultato per la ricerca: cane"));
    QCOMPARE(answers.boxes.first().iconPath, AlertManager::iconPath);
    QCOMPARE(finished.size(), 0);

    // No overlays before a search or after the results were cleared.
    results.clean();
    QVERIFY(view.getPlugin()->getSearchOverlays(1).isEmpty());
}

void TestPdfPlugin::searchOverlaysCoverTheWord()
{
    QWidget host;
    ProbeView view(&host);
    QVERIFY(openAndShow(view, mixedPdf, DOCSinglePage));
    QVERIFY(view.getPlugin()->doSearch(QStringLiteral("GATTO")));
    const QList<QRectF> rects = view.getPlugin()->getSearchOverlays(1);
    QCOMPARE(rects.size(), 2);
    QVERIFY(view.getPlugin()->getSearchOverlays(2).size() == 2);
    const double s = view.renderScale();
    const QRectF line = view.Doc2Widget(test::fixtureLineBox(0, 31));
    QRectF previous;
    for (const QRectF& rect : rects) {
        QVERIFY(rect.height() < 0); // hangs up from its bottom-left corner
        const QRectF widget(rect.normalized().topLeft() / s, rect.normalized().size() / s);
        QVERIFY2(line.adjusted(-2, -2, 2, 2).contains(widget), qPrintable(QStringLiteral("%1 %2 %3 %4")
                                                                              .arg(widget.x())
                                                                              .arg(widget.y())
                                                                              .arg(widget.width())
                                                                              .arg(widget.height())));
        QVERIFY(widget.width() > 20 && widget.height() > 5);
        QVERIFY(!widget.intersects(previous));
        previous = widget;
    }
}

void TestPdfPlugin::searchOverlaysOnLargePages()
{
    QWidget host;
    ProbeView view(&host);
    QVERIFY(openAndShow(view, largePdf, DOCSinglePage));
    QVERIFY(view.getPlugin()->doSearch(QStringLiteral("lontana")));
    const QList<QRectF> rects = view.getPlugin()->getSearchOverlays(1);
    QCOMPARE(rects.size(), 1);
    // The word lies on line 40 of a page 3000 points high, far beyond 1000 points.
    const QRectF widget(rects.first().normalized().topLeft() / view.renderScale(),
                        rects.first().normalized().size() / view.renderScale());
    const QRectF expected = view.Doc2Widget(test::fixtureLineBox(40, 14));
    QVERIFY2(
        expected.adjusted(-2, -2, 2, 2).contains(widget),
        qPrintable(
            QStringLiteral("%1 %2 %3 %4").arg(widget.x()).arg(widget.y()).arg(widget.width()).arg(widget.height())));
}

void TestPdfPlugin::searchBoxesOnlyForThePagesAsked()
{
    QWidget host;
    ProbeView view(&host);
    PDFPlugin* plugin = nullptr;
    const std::shared_ptr<pdflib::Document> doc = showMixedSinglePage(view, &plugin);
    QVERIFY(doc);
    const int texts = doc->pageTextReads();
    const int boxes = doc->textBoxReads();
    // The search reads every page's text once and measures no hit.
    QVERIFY(plugin->doSearch(QStringLiteral("gatto")));
    QCOMPARE(doc->pageTextReads(), texts + 6);
    QCOMPARE(doc->textBoxReads(), boxes);
    // A page drawn: its own two hits are measured together, in one pass of the engine,
    // on its text already read.
    const QList<QRectF> rects = plugin->getSearchOverlays(3);
    QCOMPARE(rects.size(), 2);
    QCOMPARE(doc->pageTextReads(), texts + 6);
    QCOMPARE(doc->textBoxReads(), boxes + 1);
    // Drawn again: the boxes are kept.
    QCOMPARE(plugin->getSearchOverlays(3), rects);
    QCOMPARE(doc->textBoxReads(), boxes + 1);
    // Another search starts afresh, from the texts in memory.
    QVERIFY(plugin->doSearch(QStringLiteral("riga")));
    QCOMPARE(plugin->getSearchOverlays(3).size(), 1);
    QCOMPARE(doc->pageTextReads(), texts + 6);
    QCOMPARE(doc->textBoxReads(), boxes + 2);
}

void TestPdfPlugin::pagesWithoutHitsAskTheEngineNothing()
{
    QWidget host;
    ProbeView view(&host);
    PDFPlugin* plugin = nullptr;
    const std::shared_ptr<pdflib::Document> doc = showMixedSinglePage(view, &plugin);
    QVERIFY(doc);
    // The last search found its hits on the first page only (its texts are not read yet).
    SearchResults::getInstance().setSearchResults(0, QStringLiteral("gatto"), {1});
    const int texts = doc->pageTextReads();
    const int boxes = doc->textBoxReads();
    for (int page : {2, 3, 6})
        QVERIFY(plugin->getSearchOverlays(page).isEmpty());
    QCOMPARE(doc->pageTextReads(), texts);
    QCOMPARE(doc->textBoxReads(), boxes);
    QCOMPARE(plugin->getSearchOverlays(1).size(), 2);
    SearchResults::getInstance().clean();
}

void TestPdfPlugin::selectionByDragging()
{
    QWidget host;
    ProbeView view(&host);
    QVERIFY(openAndShow(view, mixedPdf, DOCSinglePage));
    QSignalSpy shown(&view, &ProbeView::pageImageSet);
    int seen = 0;
    QSignalSpy selected(&view, qOverload<PageInfo, QPointF, QSize, QString>(&DOCView::textSelected));
    const QRectF line = test::fixtureLineBox(1, 22);
    const QPoint from = view.mapFromScene(view.Doc2Widget(QPointF(line.left() + 1, line.center().y())));
    const QPoint to = view.mapFromScene(view.Doc2Widget(QPointF(line.right() + 30, line.center().y())));
    const int before = view.pixmaps;
    // Nothing is highlighted: the press draws nothing, and the drag right after it is
    // not skipped for a render of the press.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view.viewport(), to);
    QVERIFY(nextPicture(shown, seen)); // the drag shows its highlight
    QCOMPARE(view.pixmaps, before + 1);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(view.getSelectedText().trimmed(), QStringLiteral("seconda riga del testo"));
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().at(3).toString(), view.getSelectedText());
    QCOMPARE(selected.first().at(0).value<PageInfo>().sourcePageNumber(), 1);

    // Clearing removes the highlight; the text stays until the next release.
    view.clearSelectedText();
    QVERIFY(nextPicture(shown, seen));
    QCOMPARE(view.pixmaps, before + 2);
    QCOMPARE(view.getSelectedText().trimmed(), QStringLiteral("seconda riga del testo"));
    // A press on the highlighted page takes the highlight away with a render.
    view.clearSelectedText(); // nothing left to take away: no render
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view.viewport(), to);
    QVERIFY(nextPicture(shown, seen));
    QCOMPARE(view.pixmaps, before + 3);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, to);
    QVERIFY(nextPicture(shown, seen));
    QCOMPARE(view.pixmaps, before + 4);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
}

void TestPdfPlugin::searchHitsComeWithThePagesShown()
{
    QWidget host;
    ProbeView view(&host);
    PDFPlugin* plugin = nullptr;
    const std::shared_ptr<pdflib::Document> doc = showMixedSinglePage(view, &plugin);
    QVERIFY(doc);
    QVERIFY(plugin->doSearch(QStringLiteral("gatto")));

    // A page turned to after the search: its hits are measured by its render, in one pass
    // of the engine, right after its picture (which never waits for them), and the view is
    // told; the neighbours prepared after it come with theirs. (Counted per page: whatever
    // else the engine measures meanwhile is not this test's business.)
    QSignalSpy shown(&view, &ProbeView::pageImageSet);
    int seen = 0;
    QSignalSpy measured(&view, &ProbeView::hitsMeasured);
    int picturesAtNotice = -1;
    int measuredAtNotice = -1;
    bool readyAtNotice = false;
    int hitsAtNotice = -1;
    connect(&view, &ProbeView::hitsMeasured, this, [&] {
        if (picturesAtNotice >= 0)
            return;
        picturesAtNotice = view.pixmaps;
        measuredAtNotice = doc->textBoxReads(4);
        readyAtNotice = plugin->searchOverlaysReady(4);
        hitsAtNotice = int(plugin->getSearchOverlays(4).size());
        measuredAtNotice = doc->textBoxReads(4) - measuredAtNotice;
    });
    const int pictures = view.pixmaps;
    view.goToPhys(4);
    QVERIFY(nextPicture(shown, seen));
    QVERIFY(measured.count() > 0 || measured.wait(10000));
    QCOMPARE(picturesAtNotice, pictures + 1); // the picture came first
    QVERIFY(readyAtNotice);
    QCOMPARE(hitsAtNotice, 2);
    QCOMPARE(measuredAtNotice, 0); // drawing them asked nothing of the engine
    QCOMPARE(doc->textBoxReads(4), 1);
    QTRY_COMPARE_WITH_TIMEOUT(doc->textBoxReads(3), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(doc->textBoxReads(5), 1, 10000);
    // Drawing the hits of a prepared neighbour asks nothing more of the engine.
    QCOMPARE(plugin->getSearchOverlays(3).size(), 2);
    QCOMPARE(plugin->getSearchOverlays(5).size(), 2);
    for (int page : {3, 4, 5})
        QCOMPARE(doc->textBoxReads(page), 1);
}

void TestPdfPlugin::aDocumentOpenedAfterASearchHasItsHitsMeasuredByItsRender()
{
    // The last search found hits on the first page only (in an earlier view of the book).
    SearchResults::getInstance().setSearchResults(0, QStringLiteral("gatto"), {1});
    QWidget host;
    ProbeView view(&host);
    QSignalSpy measured(&view, &ProbeView::hitsMeasured);
    std::shared_ptr<pdflib::Document> doc;
    int picturesAtNotice = -1;
    int boxesAtNotice = -1;
    int textsAtNotice = -1;
    connect(&view, &ProbeView::hitsMeasured, this, [&] {
        if (doc)
            return;
        doc = qobject_cast<PDFPlugin*>(view.getPlugin())->pdfDocument();
        picturesAtNotice = view.pixmaps;
        boxesAtNotice = doc->textBoxReads(1);
        textsAtNotice = doc->pageTextReads();
    });
    QVERIFY(openAndShow(view, mixedPdf, DOCFacing));
    QVERIFY(measured.count() > 0 || measured.wait(10000));
    QVERIFY(doc);
    QCOMPARE(view.getPlugin()->getPageCount(), 6);
    // The first spread (pages 1 and 2) showed first; then its render measured the hits of
    // page 1 and said so, and the page without hits had nothing read.
    QCOMPARE(picturesAtNotice, 1);
    QCOMPARE(boxesAtNotice, 1);
    QCOMPARE(textsAtNotice, 1);
    auto* plugin = qobject_cast<PDFPlugin*>(view.getPlugin());
    QVERIFY(plugin->searchOverlaysReady(1));
    QVERIFY(plugin->searchOverlaysReady(2));
    QCOMPARE(plugin->getSearchOverlays(1).size(), 2);
    QCOMPARE(doc->textBoxReads(1), 1);
    // Nor for the neighbours prepared after the picture, which have no hits either.
    QTRY_COMPARE_WITH_TIMEOUT(plugin->enginePageRenders(), 4, 10000);
    QCOMPARE(doc->pageTextReads(), 1);
    SearchResults::getInstance().clean();
}

void TestPdfPlugin::clickWithoutDragSelectsNothing()
{
    QWidget host;
    ProbeView view(&host);
    QVERIFY(openAndShow(view, mixedPdf, DOCSinglePage));
    QSignalSpy selected(&view, qOverload<PageInfo, QPointF, QSize, QString>(&DOCView::textSelected));
    const QPoint at = view.mapFromScene(view.Doc2Widget(test::fixtureLineBox(0, 5).center()));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(view.getSelectedText(), QString());
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().at(3).toString(), QString());
}

void TestPdfPlugin::overlays()
{
    QWidget host;
    ProbeView view(&host);
    QVERIFY(openAndShow(view, mixedPdf, DOCSinglePage));
    auto* plugin = qobject_cast<PDFPlugin*>(view.getPlugin());
    QVERIFY(plugin);
    auto overlayItems = [&] {
        QList<QGraphicsPixmapItem*> found;
        for (QGraphicsItem* item : view.scene()->items()) {
            auto* pixmapItem = dynamic_cast<QGraphicsPixmapItem*>(item);
            if (pixmapItem && pixmapItem != view.pageItem())
                found << pixmapItem;
        }
        return found;
    };
    view.addOverlay(QPoint(50, 60), root->path() + QStringLiteral("/none.pdf"));
    view.addOverlay(QPoint(50, 60), QString());
    // Shown before its image arrives: visible as soon as it does.
    view.addOverlay(QPoint(50, 60), overlayPdf);
    view.showOverlay(overlayPdf);
    view.addOverlay(QPoint(50, 60), overlayPdf);
    QTRY_COMPARE_WITH_TIMEOUT(overlayItems().size(), 1, 10000);
    QGraphicsPixmapItem* item = overlayItems().first();
    QTRY_VERIFY_WITH_TIMEOUT(item->isVisible(), 10000);
    QVERIFY(near(item->pos(), view.Doc2Widget(QPointF(50, 60)), 0.01));
    // White became transparent.
    const QImage image = item->pixmap().toImage();
    QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
    view.hideOverlay(QString());
    QVERIFY(!item->isVisible());
    view.showOverlay(QString());
    QVERIFY(item->isVisible());
}

void TestPdfPlugin::reopenKeepsThePlace()
{
    QWidget host;
    ProbeView view(&host);
    QVERIFY(openAndShow(view, mixedPdf, DOCSinglePage, 3));
    view.setZoom(2);
    QSignalSpy ok(&view, &DOCView::openDocumentOk);
    QSignalSpy changed(&view, &DOCView::pageChanged);
    view.reopen(rotatedPdf);
    QCOMPARE(view.getPluginType(), QStringLiteral("pdf"));
    QCOMPARE(view.getPage().sourcePageNumber(), 3);
    QCOMPARE(view.getZoom(), 2);
    QCOMPARE(view.getDocStructure().getPages().size(), 6);
    QCOMPARE(ok.size(), 0);
    QCOMPARE(changed.size(), 0);
    // The caller shows the page again, now from the other file.
    QSignalSpy shown(&view, &ProbeView::pageImageSet);
    int seen = 0;
    view.refreshCurrentPage(true);
    QVERIFY(nextPicture(shown, seen));
    QCOMPARE(view.getCurrentPageSize().toSize(), QSize(842, 595));
}

void TestPdfPlugin::facingFitHeightShowsTheWholeSpread_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("phys");
    QTest::newRow("facing, pages 1 and 2") << int(DOCFacing) << 1;
    QTest::newRow("facing, pages 3 and 4") << int(DOCFacing) << 4;
    QTest::newRow("facing, page 5 alone on the left") << int(DOCFacing) << 5;
    QTest::newRow("cover, page 1 alone on the right") << int(DOCFacingWithCover) << 1;
    QTest::newRow("cover, pages 2 and 3") << int(DOCFacingWithCover) << 3;
}

void TestPdfPlugin::facingFitHeightShowsTheWholeSpread()
{
    QFETCH(int, mode);
    QFETCH(int, phys);
    QWidget host;
    ProbeView view(&host);
    view.setPageViewMode(DOCFitHeight);
    QVERIFY(openAndShow(view, bookPdf, DOCPagePresentationMode(mode), phys));
    const QSizeF page = view.getCurrentPageSize();
    const double s = view.renderScale();
    const QImage image = view.last.toImage();
    // As high as the zoomed view, as wide as two pages at that height.
    QCOMPARE(image.height(), int(s * view.zoomedSize().height()));
    QVERIFY(qAbs(image.width() - image.height() * 2 * page.width() / page.height()) <= 2);
    // Both places of the spread lie whole in the image: the left edge of the left place
    // and the right edge of the right place, in the coordinates of the page that
    // anchors the spread.
    // A page alone on the right anchors at the empty place on its left when it is odd
    // (facing with cover), at its own left edge when even (facing).
    const auto pair = view.getPagePair();
    const bool rightAlone = pair.first.isEmpty();
    const double leftEdge = rightAlone && pair.second.sourcePageNumber() % 2 == 0 ? -page.width() : 0;
    const QPointF topLeft = view.Doc2Widget(QPointF(leftEdge, 0)) * s;
    const QPointF bottomRight = view.Doc2Widget(QPointF(leftEdge + 2 * page.width(), page.height())) * s;
    QVERIFY2(topLeft.x() >= -1 && topLeft.y() >= -1,
             qPrintable(QStringLiteral("left edge at %1, %2").arg(topLeft.x()).arg(topLeft.y())));
    QVERIFY2(bottomRight.x() <= image.width() + 1 && bottomRight.y() <= image.height() + 1,
             qPrintable(QStringLiteral("right edge at %1 of %2").arg(bottomRight.x()).arg(image.width())));
    // The outer corners of the pages on show are paper.
    const QPoint insideLeft = (topLeft + QPointF(3, 3)).toPoint();
    const QPoint insideRight = (bottomRight - QPointF(3, 3)).toPoint();
    if (!pair.first.isEmpty())
        QCOMPARE(QColor(image.pixel(insideLeft)), QColor(Qt::white));
    if (!pair.second.isEmpty())
        QCOMPARE(QColor(image.pixel(insideRight)), QColor(Qt::white));
}

void TestPdfPlugin::pageImageFollowsTheScreen()
{
    // Run at the platform's scale and, registered again with QT_SCALE_FACTOR=2, on a
    // high-density screen.
    const double ratio = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    QWidget host;
    ProbeView view(&host);
    QVERIFY(openAndShow(view, bookPdf, DOCSinglePage));
    QCOMPARE(view.devicePixelRatioF(), ratio);
    const int s = ratio > 1 ? 2 : 1;
    QCOMPARE(view.renderScale(), s);
    // The buffer is the zoomed view times the render scale; the scene keeps widget units.
    QCOMPARE(view.last.size(), view.zoomedSize() * s);
    QCOMPARE(view.pageItem()->scale(), 1.0 / s);
    QCOMPARE(view.scene()->sceneRect().size().toSize(), view.zoomedSize());
    // Corners of the page where Doc2Widget puts them: paper just inside, background
    // just outside the long sides.
    const QSizeF page = view.getCurrentPageSize();
    const QImage image = view.last.toImage();
    const QPointF topLeft = view.Doc2Widget(QPointF(0, 0)) * s;
    const QPointF bottomRight = view.Doc2Widget(QPointF(page.width(), page.height())) * s;
    QCOMPARE(QColor(image.pixel((topLeft + QPointF(2 * s, 2 * s)).toPoint())), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel((bottomRight - QPointF(2 * s, 2 * s)).toPoint())), QColor(Qt::white));
    const QPoint outside = (topLeft - QPointF(2 * s, -10 * s)).toPoint();
    if (image.rect().contains(outside))
        QVERIFY(QColor(image.pixel(outside)) != QColor(Qt::white));
}

void TestPdfPlugin::pageImageIsWhatTheViewShows_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("lineWidth");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("scrollBar"); // single pages to the width, with the scroll bar on
    QTest::newRow("no frame, spread") << int(QFrame::NoFrame) << 0 << int(DOCFacing) << false;
    QTest::newRow("panel frame, spread") << int(QFrame::StyledPanel) << 1 << int(DOCFacing) << false;
    QTest::newRow("thick frame, single page") << int(QFrame::Box) << 4 << int(DOCSinglePage) << false;
    QTest::newRow("panel frame, page to the width") << int(QFrame::StyledPanel) << 1 << int(DOCSinglePage) << true;
}

void TestPdfPlugin::pageImageIsWhatTheViewShows()
{
    QFETCH(int, frame);
    QFETCH(int, lineWidth);
    QFETCH(int, mode);
    QFETCH(bool, scrollBar);
    QWidget host;
    host.resize(1000, 700);
    ProbeView view(&host);
    view.setFrameShape(QFrame::Shape(frame));
    view.setLineWidth(lineWidth);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    if (scrollBar)
        view.setPageViewMode(DOCFitWidth);
    QVERIFY(openAndShow(view, bookPdf, DOCPagePresentationMode(mode)));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const int s = view.renderScale();
    // The picture is as wide as what the view shows (the frame and the scroll bar are not
    // drawn over its last columns) and, but for a page to the width, as high.
    const QSize shown = view.viewport()->size();
    QVERIFY(shown.width() < 1000 || frame == QFrame::NoFrame);
    QCOMPARE(view.zoomedSize(), shown);
    QCOMPARE(view.last.width(), shown.width() * s);
    QCOMPARE(view.scene()->sceneRect().width(), double(shown.width()));
    if (scrollBar) {
        QVERIFY(view.last.height() > shown.height() * s);
    } else {
        QCOMPARE(view.last.height(), shown.height() * s);
        QCOMPARE(view.scene()->sceneRect().height(), double(shown.height()));
    }
    // What the view shows is the picture from its first pixel to its last.
    if (s == 1) {
        const QImage onScreen = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage picture = view.last.toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(onScreen.size(), shown);
        QCOMPARE(onScreen, picture.copy(QRect(QPoint(0, 0), shown)));
    }
}

QTEST_MAIN(TestPdfPlugin)
#include "tst_pdfplugin.moc"
