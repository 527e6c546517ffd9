// Page display, navigation, modes and zoom of the document view.

#include "content/searchresults.h"
#include "docview/docplugin.h"
#include "docview/docview.h"
#include "docview/docviewlog.h"
#include "dialogs/alertmanager.h"

#include <QDebug>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QPainter>
#include <QResizeEvent>

// Chooses the page or spread to show, tells the plugin to show it and takes the finished picture
// or widget into the scene. Navigation looks up a page or pair in docStructure, and displayPage
// stores it before calling the plugin. That order matters, because the plugin may answer at once
// through setPage, which reads the current page and pair to grey out an empty half and to note
// what the picture shows. A forced refresh after a zoom change runs through displayPage again. A
// lookup that finds no page ends in the pageNotFound signal, while plugin failures during display
// are logged.
int DOCView::renderScale() const
{
    // Any ratio above 1 counts as 2, so 1.5 also gives 2. setPage shows such a picture at half
    // scale to make up for it.
    return (devicePixelRatioF() > 1.0 && render2x) ? 2 : 1;
}

float DOCView::zoomScale() const
{
    // Step 1 is the plain size and each further step adds an eighth: step 5 gives 1.5 and step 9
    // gives 2.
    return 1.0f + (zoomStep - 1.0f) * 0.125f;
}

QSize DOCView::zoomedSize() const
{
    const float scale = zoomScale();
    const QSize visible = visibleSize();
    // Fractions are cut off: a width of 801 at step 2 is 901.125 and becomes 901.
    return QSize(int(visible.width() * scale), int(visible.height() * scale));
}

void DOCView::setSceneSize(double width, double height)
{
    // An explicit rectangle keeps the scene from growing with its items, so the scroll range
    // follows the page.
    docScene->setSceneRect(0, 0, width, height);
}

void DOCView::setPagePresentationMode(DOCPagePresentationMode mode)
{
    // The mode is kept even while no plugin is there to receive it.
    presentationMode = mode;
    if (!plugin) {
        qCInfo(lcDocview) << "plugin is null";
        return;
    }
    plugin->setPagePresentationMode(mode);
}

void DOCView::setPageViewMode(DOCPageViewMode mode)
{
    viewMode = mode;
    if (!plugin)
        return;
    plugin->setPageViewMode(mode);
    // In a spread the left page stands for the current one, as in displayPage for a pair.
    if (!isSinglePageMode())
        currentPage = currentPair.first;
}

void DOCView::setBackgroundColor(int r, int g, int b)
{
    backgroundColor = {r, g, b};
    if (plugin)
        plugin->setBackgroundColor(r, g, b);
}

void DOCView::displayPage(pgr::PageInfo page)
{
    if (!plugin)
        return;
    // Looked up before any member changes: if this throws, the previous page and pair stay
    // current.
    const QPair<pgr::PageInfo, pgr::PageInfo> pair = docStructure.completePair(page);
    currentPage = page;
    currentPair = pair;
    // An empty page gives way to the half of its pair that has one, the left first. If both are
    // empty it stays empty.
    if (currentPage.isEmpty())
        currentPage = !currentPair.first.isEmpty() ? currentPair.first : currentPair.second;
    qCDebug(lcDocview) << "currentPage.sourcePageNumber" << currentPage.sourcePageNumber()
                       << currentPage.chapterPageIndex();
    try {
        // The plugin has to know the new page before it is told to redraw.
        plugin->goToPage(currentPage.sourcePageNumber(), DOCWholeSpread);
        plugin->refreshCurrentPage();
    } catch (const std::exception& error) {
        // A failure of the format's library must not cross the event loop.
        qCWarning(lcDocview) << "Page display failed:" << error.what();
    }
    qCInfo(lcDocview) << "displayingCurrentPage " << (currentPage.isEmpty() ? "true" : "false") << currentPage.pgrId();
    // Sent even when the plugin failed, because the current page has changed all the same.
    Q_EMIT pageChanged(currentPage);
}

// In facing mode spreads begin with an odd page on the left, in facing-with-cover mode
// with an even one: the mode follows the parity of the page that stands on the left.
static DOCPagePresentationMode modeForLeft(int sourcePageNumber)
{
    // Page 7 on the left gives DOCFacing, page 8 gives DOCFacingWithCover. Comparing with 0 rather
    // than 1 also covers negative odd numbers, whose remainder is -1.
    return (sourcePageNumber % 2 != 0) ? DOCFacing : DOCFacingWithCover;
}

void DOCView::displayPage(QPair<pgr::PageInfo, pgr::PageInfo> pair)
{
    qCInfo(lcDocview) << "displaying " << pair.first.toString() << " -- " << pair.second.toString();
    if (!plugin)
        return;
    // This is an empty page when only the right half exists.
    currentPage = pair.first;
    currentPair = pair;
    // These refer to the parameter, not to currentPair, so they stay unchanged if the member is
    // set again while the plugin works.
    const pgr::PageInfo& left = pair.first;
    const pgr::PageInfo& right = pair.second;
    try {
        showSpread(left, right);
    } catch (const std::exception& error) {
        qCWarning(lcDocview) << "Page display failed:" << error.what();
    }
    Q_EMIT pagePairChanged(currentPair);
}

void DOCView::showSpread(const pgr::PageInfo& left, const pgr::PageInfo& right)
{
    if (left.isEmpty() && !right.isEmpty()) {
        // The modes are swapped compared with modeForLeft: page 1 alone on the right needs cover
        // mode, page 2 needs DOCFacing. The mode goes straight to the plugin, and presentationMode
        // keeps the user's choice.
        const int number = right.sourcePageNumber();
        // The right page stands alone: cover mode puts an odd page on the right.
        plugin->setPagePresentationMode((number % 2 != 0) ? DOCFacingWithCover : DOCFacing);
        qCInfo(lcDocview) << "******* DISPLAY PAGE ONE" << number;
        plugin->goToPage(number, DOCRightPageOnly);
    } else if (!left.isEmpty() && right.isEmpty()) {
        const int number = left.sourcePageNumber();
        plugin->setPagePresentationMode(modeForLeft(number));
        qCInfo(lcDocview) << "******* DISPLAY PAGE TWO" << number;
        plugin->goToPage(number, DOCLeftPageOnly);
    } else {
        // Reached when both halves have a page or neither has; the left one supplies the number in
        // both cases.
        const int number = left.sourcePageNumber();
        plugin->setPagePresentationMode(modeForLeft(number));
        qCInfo(lcDocview) << "******* DISPLAY PAGE THREE" << number;
        plugin->goToPage(number, DOCWholeSpread);
    }
    plugin->refreshCurrentPage();
}

void DOCView::refreshCurrentPage(bool force)
{
    // Unless forced, "pdf" plugins are not redrawn here.
    if (!force && (!plugin || plugin->getType() == QLatin1String("pdf")))
        return;
    // Still needed, since a forced call skips the test above.
    if (!plugin)
        return;
    try {
        // Showing the page again also repeats the pageChanged or pagePairChanged signal, although
        // the page is the same.
        if (isSinglePageMode())
            displayPage(currentPage);
        else
            displayPage(currentPair);
    } catch (const pgr::PageNotFound&) {
        Q_EMIT pageNotFound();
    }
}

template <typename Lookup> void DOCView::navigate(Lookup lookup)
{
    try {
        // Lookup and display run as one step: when the lookup throws, displayPage is not reached
        // and the current page stays. Exceptions other than PageNotFound go on to the caller.
        lookup();
    } catch (const pgr::PageNotFound&) {
        Q_EMIT pageNotFound();
    }
}

void DOCView::goToPhys(int sourcePageNumber)
{
    // The type of the lookup's result picks the displayPage overload, and with it the signal:
    // pageChanged for a page, pagePairChanged for a pair.
    navigate([&] {
        if (isSinglePageMode())
            displayPage(docStructure.getPageWithPhysIndex(sourcePageNumber));
        else
            displayPage(docStructure.getPagePairWithPhysIndex(sourcePageNumber));
    });
}

void DOCView::goToPgrId(QString pgrid)
{
    navigate([&] {
        if (isSinglePageMode())
            displayPage(docStructure.getPageWithPgrId(pgrid));
        else
            displayPage(docStructure.getPagePairWithPgrId(pgrid));
    });
}

void DOCView::goToLabel(QString label)
{
    navigate([&] {
        if (isSinglePageMode())
            displayPage(docStructure.getPageWithLabel(label));
        else
            displayPage(docStructure.getPagePairWithLabel(label));
    });
}

void DOCView::goToNext()
{
    // The step starts from the stored page or pair, so it relies on displayPage having kept the
    // one for the current mode up to date.
    navigate([&] {
        if (isSinglePageMode())
            displayPage(docStructure.next(currentPage));
        else
            displayPage(docStructure.nextPair(currentPair));
    });
}

void DOCView::goToPrev()
{
    navigate([&] {
        if (isSinglePageMode())
            displayPage(docStructure.prev(currentPage));
        else
            displayPage(docStructure.prevPair(currentPair));
    });
}

void DOCView::goToFirst()
{
    navigate([&] {
        if (isSinglePageMode())
            displayPage(docStructure.first());
        else
            displayPage(docStructure.firstPair());
    });
}

void DOCView::goToLast()
{
    navigate([&] {
        if (isSinglePageMode())
            displayPage(docStructure.last());
        else
            displayPage(docStructure.lastPair());
    });
}

bool DOCView::isFirst() const
{
    // A structure without pages throws PageNotFound here; callers ask only with a document open.
    if (isSinglePageMode())
        return currentPage.sourcePageNumber() == docStructure.first().sourcePageNumber();
    const auto first = docStructure.firstPair();
    // Both halves must match, so a spread that shares just one page with the first spread does not
    // count as first.
    return currentPair.first.sourcePageNumber() == first.first.sourcePageNumber() &&
           currentPair.second.sourcePageNumber() == first.second.sourcePageNumber();
}

bool DOCView::isLast() const
{
    if (isSinglePageMode())
        return currentPage.sourcePageNumber() == docStructure.last().sourcePageNumber();
    const auto last = docStructure.lastPair();
    return currentPair.first.sourcePageNumber() == last.first.sourcePageNumber() &&
           currentPair.second.sourcePageNumber() == last.second.sourcePageNumber();
}

QSizeF DOCView::getCurrentPageSize() const
{
    // onRightPage takes this width as the border between the two pages.
    return plugin ? plugin->getCurrentPageSize() : QSizeF(0, 0);
}

bool DOCView::supportZoom() const
{
    return plugin ? plugin->hasZoom() : false;
}

bool DOCView::supportSearch() const
{
    return plugin ? plugin->hasSearch() : false;
}

void DOCView::doSearch(QString text)
{
    if (!plugin)
        return;
    bool found = false;
    try {
        // If the plugin throws, found stays false and the user gets the same message as for a
        // search without hits.
        found = plugin->doSearch(text);
    } catch (const std::exception& error) {
        qCWarning(lcDocview) << "Search failed:" << error.what();
    }
    if (found) {
        // The plugin knows pages, not units: the hits are named as this view's unit's, so
        // that the screens of that unit mark them (and those of another unit do not).
        pgr::SearchResults& results = pgr::SearchResults::getInstance();
        // Text and hits are read back from the shared results and stored again unchanged; only the
        // unit they belong to is set anew.
        results.setSearchResults(searchedUnit(), results.getLastSearch(), results.getSearchResult());
        Q_EMIT searchFinished();
        return;
    }
    AlertManager::showBox(AlertManager::request(QStringLiteral("searchWithoutResults"),
                                                QStringLiteral("Nessun risultato per la ricerca: ") + text));
    if (plugin)
        plugin->refreshCurrentPage();
}

void DOCView::setZoom(int zoomValue, bool preserveTool)
{
    const int scale = renderScale();
    const QSize visible = visibleSize();
    // With the step unchanged only the scene is fitted to the present view size; the page is not
    // redrawn and the drag mode stays.
    if (float(zoomValue) == zoomStep) {
        setSceneSize(visible.width() * scale * zoomScale(), visible.height() * scale * zoomScale());
        return;
    }
    // Must come before the scene size below, because zoomScale() reads it.
    zoomStep = float(zoomValue);
    if (!preserveTool) {
        // At step 1 the items on the page react to the mouse; at other steps dragging pans the
        // page and the items get no mouse input. With preserveTool the current behaviour is left
        // alone.
        if (zoomValue == 1) {
            setDragMode(QGraphicsView::NoDrag);
            setInteractive(true);
        } else {
            setDragMode(QGraphicsView::ScrollHandDrag);
            setInteractive(false);
        }
    }
    // A visible area of 800 x 600 at render scale 1 and step 5 gives a scene of 1200 x 900.
    setSceneSize(visible.width() * scale * zoomScale(), visible.height() * scale * zoomScale());
    // Forced, since a "pdf" plugin would otherwise not redraw at the new zoom.
    refreshCurrentPage(true);
}

int DOCView::getZoom()
{
    return int(zoomStep);
}

void DOCView::setPage(QPixmap pixmap)
{
    if (!isSinglePageMode() && (currentPair.first.isEmpty() || currentPair.second.isEmpty())) {
        // Grey over the half of the spread that has no page.
        const int half = pixmap.width() / 2;
        // Paints on this method's own copy of the picture. The painter ends with this block,
        // before the pixmap is handed on.
        QPainter painter(&pixmap);
        const QColor grey(229, 229, 229);
        painter.setPen(grey);
        painter.setBrush(grey);
        // An outlined rectangle covers one pixel more than its width, hence the -1: in a picture
        // 1000 wide the left half fills columns 0 to 499 and the right half 500 to 999.
        if (currentPair.first.isEmpty())
            painter.drawRect(0, 0, half - 1, pixmap.height() - 1);
        else
            painter.drawRect(half, 0, half - 1, pixmap.height() - 1);
    }
    pageImage->setPixmap(pixmap);
    // Notes which page the picture shows; pictureIsCurrent compares this with the current page.
    picturePage = currentPage;
    picturePair = currentPair;
    const bool halved = renderScale() == 2;
    // A picture rendered at double size is shown at half scale, so it keeps its size on the page
    // but has finer detail.
    pageImage->setScale(halved ? 0.5 : 1.0);
    pageImage->update();
    const int d = halved ? 2 : 1;
    setSceneSize(pixmap.width() / d, pixmap.height() / d);
    qCDebug(lcDocview) << "QPixmap::setPage Pixmap" << pixmap.size() << docScene->sceneRect() << render2x;
    docScene->update();
    viewport()->update();
}

bool DOCView::pictureIsCurrent() const
{
    // False between the moment displayPage stores a new page and the arrival of its picture in
    // setPage.
    if (isSinglePageMode())
        return picturePage.pgrId() == currentPage.pgrId();
    return picturePair.first.pgrId() == currentPair.first.pgrId() &&
           picturePair.second.pgrId() == currentPair.second.pgrId();
}

void DOCView::setPage(QSize size)
{
    const int scale = renderScale();
    // Only the scene size changes here, not the picture: 1600 x 1200 at render scale 2 gives 800 x
    // 600. A later setPage with a pixmap sets the size again.
    setSceneSize(size.width() / scale, size.height() / scale);
    docScene->update();
    qCInfo(lcDocview) << "DOCView::setPage" << size;
    viewport()->update();
}

void DOCView::setPage(QWidget* widget)
{
    qCDebug(lcDocview) << "QWidget::setPage" << (parentWidget() ? parentWidget()->size() : QSize());
    // The white picture replaces the last page's image, which would otherwise stay in the scene
    // with the widget.
    QPixmap white(visibleSize());
    white.fill(Qt::white);
    pageImage->setPixmap(white);
    // Released before the null test, so passing null leaves a blank white page without a widget.
    releasePageProxy();
    if (!widget)
        return;
    // The scene owns the proxy, and proxy and widget are destroyed together, so the caller must
    // not delete the widget separately.
    pageProxy = docScene->addWidget(widget);
    pageProxy->setFlag(QGraphicsItem::ItemStopsClickFocusPropagation);
    pageProxy->setPos(0, 0);
    pageProxy->setVisible(true);
    const QRectF rect(0, 0, int(pageProxy->size().width()), int(pageProxy->size().height()));
    setSceneSize(rect.width(), rect.height());
    docScene->update();
    qCInfo(lcDocview) << "currPageProxy SIZE" << docScene->items().size() << rect << pageProxy->size()
                      << docScene->sceneRect();
    viewport()->update();
}

void DOCView::resizeEvent(QResizeEvent* event)
{
    // Positions sent with textSelected are in view coordinates and no longer fit once the size
    // changes.
    Q_EMIT selectionCleared();
    QGraphicsView::resizeEvent(event);
    if (!plugin)
        return;
    const QSize visible = visibleSize();
    // A widget page has no new picture to set the scene size, so it is set here.
    if (pageProxy) {
        setSceneSize(visible.width(), visible.height());
        qCInfo(lcDocview) << "DocViewResizeEvent" << docScene->sceneRect();
    }
    try {
        plugin->resizeEvent(visible);
    } catch (const std::exception& error) {
        qCWarning(lcDocview) << "Page resize failed:" << error.what();
    }
}

void DOCView::scrollContentsBy(int dx, int dy)
{
    // Content moves under the reported selection position. Only the signal is sent; the plugin's
    // own selection is not cleared here.
    Q_EMIT selectionCleared();
    QGraphicsView::scrollContentsBy(dx, dy);
}
