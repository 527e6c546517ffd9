// Text selection, text search and PDF overlays of the PDF plugin.

#include "content/searchresults.h"
#include "docview/docview.h"
#include "docview/docviewlog.h"
#include "docview/plugins/pdfconv.h"
#include "docview/plugins/pdfplugin.h"

#include <QDebug>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>

#include <limits>

using namespace pgr;

namespace {
// Search mode: stop at the end of every page and deliver the positions of every hit.
constexpr int kSearchMode = pdflib::TextSearch::PageStop | pdflib::TextSearch::Highlight;
// Buffer pixels added around a drag so that the first and last letters are caught.
constexpr double kDragMargin = 5;
} // namespace

void PDFPlugin::mousePressEvent(QPointF scenePos, QSize, int)
{
    selecting = true;
    pressPoint = scenePos;
    libView->clearSelection();
}

void PDFPlugin::mouseMoveEvent(QPointF scenePos, QSize, int)
{
    if (!selecting || !document || renderPermit.available() == 0)
        return; // a drag step is skipped, not queued, while a render runs
    const double s = scale();
    int page = libView->getPageNumberFromScreenPt(pressPoint * s);
    if (page < 1)
        page = libView->getCurrentPage();
    const QPointF a = libView->convScreenPtToPagePt(pressPoint * s - QPointF(kDragMargin, kDragMargin), page);
    const QPointF b = libView->convScreenPtToPagePt(scenePos * s + QPointF(kDragMargin, kDragMargin), page);
    if (!libView->selectByStruct(page, a, page, b))
        return;
    if (!renderPermit.tryAcquire(1, 5000)) {
        qCWarning(lcDocview) << "QSemaphore: PDFPlugin resource not acquired!";
        return;
    }
    startRender();
}

void PDFPlugin::mouseReleaseEvent(QPointF, QSize, int)
{
    selecting = false;
    if (!document) {
        selectedText.clear();
        return;
    }
    selectedText = libView->getSelection(-1).text;
}

void PDFPlugin::clearSelectedText()
{
    if (!document)
        return;
    libView->clearSelection();
    // Every page turn and scroll clears the selection: the page is drawn again only when
    // the picture on show (or on its way) has a selection to take away.
    if (!selectionRendered)
        return;
    if (!acquirePermit())
        return;
    startRender();
}

void PDFPlugin::forEachHit(const QString& text, int first, int last, bool boxes,
                           const std::function<void(const QString&, const pdflib::Highlight&)>& onHit)
{
    pdflib::TextSearch search;
    search.begin(document, text, boxes ? kSearchMode : int(pdflib::TextSearch::PageStop), first, last);
    for (;;) {
        QString match;
        pdflib::Highlight highlight;
        const auto result = search.run(&match, &highlight);
        if (result == pdflib::TextSearch::Done)
            return;
        if (result == pdflib::TextSearch::Found)
            onHit(match, highlight);
    }
}

bool PDFPlugin::doSearch(QString text)
{
    qCDebug(lcDocview) << "perform search on PDF text, searching for: " << text;
    if (!document)
        return false;
    SearchResults::getInstance().clean();
    searchQuadsText.clear();
    searchQuadsByPage.clear();
    // Only the pages of the hits are wanted here: the boxes of a page are found when the
    // page is shown (a long book has thousands of hits on pages nobody turns to).
    QList<int> pages;
    forEachHit(text, -1, -1, false, [&](const QString& match, const pdflib::Highlight& highlight) {
        qCDebug(lcDocview) << "found: " << match;
        qCDebug(lcDocview) << "The current highlight is from page: " << highlight.page;
        pages.append(highlight.page);
    });
    SearchResults::getInstance().setSearchResults(0, text, pages);
    followLastSearch();
    return !pages.isEmpty();
}

const QList<pdflib::Quad>& PDFPlugin::searchQuads(const QString& text, int page)
{
    if (text != searchQuadsText) {
        searchQuadsText = text;
        searchQuadsByPage.clear();
    }
    auto found = searchQuadsByPage.find(page);
    if (found != searchQuadsByPage.end())
        return found.value();
    QList<pdflib::Quad> quads;
    if (document && document->hasPage(page)) {
        forEachHit(text, page, page, true, [&](const QString&, const pdflib::Highlight& highlight) {
            qCDebug(lcDocview) << "Search results found in page: " << page;
            qCDebug(lcDocview) << "  found " << highlight.quads.size() << " quads in this result.";
            quads += highlight.quads;
        });
    }
    return searchQuadsByPage.insert(page, quads).value();
}

bool PDFPlugin::searchOverlaysReady(int page) const
{
    const SearchResults& results = SearchResults::getInstance();
    const QString text = results.getLastSearch();
    if (text.isNull() || !document || !results.getSearchResult().contains(page))
        return true;
    if (text == searchQuadsText && searchQuadsByPage.contains(page))
        return true;
    return document->hasPageHitBoxes(page, text);
}

QList<QRectF> PDFPlugin::getSearchOverlays(int page)
{
    const SearchResults& results = SearchResults::getInstance();
    const QString text = results.getLastSearch();
    // Pages without hits are known from the search itself: nothing to measure, and the
    // engine (busy with a render meanwhile) is not asked.
    if (text.isNull() || !document || !results.getSearchResult().contains(page))
        return {};
    QList<QRectF> rects;
    for (const pdflib::Quad& quad : searchQuads(text, page)) {
        // Bounds start from the extremes so that pages of any size are measured right.
        double xmin = std::numeric_limits<double>::max();
        double ymin = std::numeric_limits<double>::max();
        double xmax = std::numeric_limits<double>::lowest();
        double ymax = std::numeric_limits<double>::lowest();
        for (const QPointF& corner : quad.p) {
            xmin = std::min(xmin, corner.x());
            xmax = std::max(xmax, corner.x());
            ymin = std::min(ymin, corner.y());
            ymax = std::max(ymax, corner.y());
        }
        // The conversion follows the layout of the moment (zoom, mode), so it is not kept.
        const QPointF p1 = libView->convPagePtToScreenPt(QPointF(xmin, ymin), -1);
        const QPointF p2 = libView->convPagePtToScreenPt(QPointF(xmax, ymax), -1);
        rects.append(QRectF(p1.x(), p1.y(), p2.x() - p1.x(), p2.y() - p1.y()));
    }
    return rects;
}

void PDFPlugin::addOverlay(const QPoint& docPos, const QString& _path)
{
    if (_path.isEmpty() || overlayConverters.contains(_path))
        return;
    auto* converter = new PDFConv(pdflib::SinglePage, this);
    if (!converter->openPdfDocument(_path)) {
        delete converter;
        return;
    }
    overlayConverters.insert(_path, converter);
    overlayPositions.insert(_path, docPos);
    overlayVisible.insert(_path, false);
    connect(converter, qOverload<QString, QImage>(&PDFConv::converted), this, &PDFPlugin::doUpdateOverlay,
            Qt::QueuedConnection);
    refreshOverlay();
}

void PDFPlugin::refreshOverlay()
{
    const QSize size = view->zoomedSize();
    for (auto it = overlayConverters.cbegin(); it != overlayConverters.cend(); ++it)
        it.value()->doConvertPage(it.key(), 1, size.width(), size.height(), true);
}

void PDFPlugin::doUpdateOverlay(QString _path, QImage image)
{
    if (_path.isEmpty() || image.isNull() || !document)
        return;
    try {
        const QPointF pos = Doc2Widget(QPointF(overlayPositions.value(_path)));
        QGraphicsPixmapItem* item = overlayItems.value(_path);
        if (!item) {
            item = new QGraphicsPixmapItem(QPixmap::fromImage(image));
            view->scene()->addItem(item);
            item->setPos(pos);
            overlayItems.insert(_path, item);
            item->hide();
        } else {
            item->setPos(pos);
            item->setPixmap(QPixmap::fromImage(image));
        }
    } catch (const std::exception& error) {
        qCWarning(lcDocview) << "Overlay update failed for" << _path << error.what();
        return;
    }
    for (auto it = overlayItems.cbegin(); it != overlayItems.cend(); ++it)
        it.value()->setVisible(overlayVisible.value(it.key(), false));
}

void PDFPlugin::setOverlayVisible(const QString& id, bool visible)
{
    if (!id.isEmpty()) {
        overlayVisible.insert(id, visible);
        if (QGraphicsPixmapItem* item = overlayItems.value(id))
            item->setVisible(visible);
        return;
    }
    // The empty id stands for every overlay that already has its picture.
    for (auto it = overlayItems.cbegin(); it != overlayItems.cend(); ++it) {
        overlayVisible.insert(it.key(), visible);
        it.value()->setVisible(visible);
    }
}

void PDFPlugin::showOverlay(const QString& id)
{
    setOverlayVisible(id, true);
}

void PDFPlugin::hideOverlay(const QString& id)
{
    setOverlayVisible(id, false);
}
