// Which page or spread the Kitaboo page shows and what follows it: the layout of its
// web view, the navigation bar's label and arrows, bookmarks, the annotated version,
// the reader's position, the page-change report, the popup over selected text, zoom
// and the history of followed links.
#include "content/contentreference.h"
#include "content/history.h"
#include "docview/analyticshooks.h"
#include "foundation/globals.h"
#include "kitaboo/kitaboolog.h"
#include "kitaboo/kitaboopagewidget.h"
#include "kitaboo/pagenavigationbar.h"
#include "kitaboo/pagoragraphicsview.h"
#include "kitaboo/unitconfigkitaboo.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/resource.h"
#include "pageview/searchtextwidget.h"
#include "rightbar/rightbarwidget.h"
#include "dialogs/modalmanager.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QScrollBar>
#include <QSplitter>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace kitaboopages {

// Works out the pixel size of the web view from the page's own proportions, the viewport and the
// zoom. A fit other than FitWidth or FitPage keeps the viewport's size. A 600 x 800 page in a 1000
// x 700 viewport under FitPage gives 525 x 700 as a single page and 1000 x 667 as a spread.
QSize fitSize(QSizeF pageSize, PageModeLayout mode, PageViewLayout fit, QSize viewport, float zoom)
{
    const int W = viewport.width();
    const int H = viewport.height();
    double r = 1;
    // r is height over width of what is shown. A spread is two pages wide, so a 600 x 800 page
    // gives 1.33 alone and 0.67 as a spread. A width of 0 leaves r at 1 and avoids the division.
    if (pageSize.width() != 0)
        r = mode == DoublePage ? pageSize.height() / (2 * pageSize.width()) : pageSize.height() / pageSize.width();
    int w = W;
    int h = H;
    auto byWidth = [&] {
        h = qRound(W * r);
        // A page taller than the viewport gives up ten pixels of width, while its height still
        // comes from the full width: with r = 1.33 in 1000 x 700 the result is 990 x 1333.
        w = h > H ? W - 10 : W;
    };
    if (fit == FitWidth) {
        byWidth();
    } else if (fit == FitPage) {
        // The height the page would have at full width tells which side is the limit. With 1333
        // against 700 the height is, and the width becomes 700 / 1.33 = 525. Otherwise the full
        // width fits and byWidth takes no pixels off.
        if (W * r > H) {
            h = H;
            w = qRound(H / r);
        } else {
            byWidth();
        }
    }
    // The cast cuts the fraction instead of rounding: 525 x 700 at zoom 1.5 becomes 787 x 1050.
    return {int(zoom * float(w)), int(zoom * float(h))};
}

} // namespace kitaboopages

// --- Showing a page or a spread ----------------------------------------------------------

void KitabooPageWidget::gotoPage(pgr::PageInfo page, PageViewLayout layout)
{
    pgr::docview::resetPreviousTool();
    // Annotations and popup belong to the page being left, so they go while current still points
    // to it: hideSelectionWidget unselects the text in current's web page.
    toolsLayer->removeAnnotations();
    hideSelectionWidget();
    // A cached page may have loaded before the annotated version was switched, so it is told the
    // present choice here. A page just created gets it through domChanged.
    if (isPageCached(page)) {
        setCurrentPage(pageCache.value(kitaboopages::pageKey(page)), layout);
        annotatedVersionChanged();
    } else {
        // Shown at once while its page app still loads.
        setCurrentPage(cachePage(page), layout);
    }
    if (chapter)
        pgr::ContentReference::getInstance().setUnitCloudName(chapter->unitCloudName(page));
    refreshCacheNearCurrentPage();
    updateArrowButtons();
    updatePageLabel();
    checkBookmarks();
    if (current)
        toolsLayer->renderAnnotations(current->info);
}

// Takes the same steps as gotoPage for a spread, found in the cache by its pair key. A spread is
// shown with FitPage whatever fit the page before it had, and one of its two sides may be empty.
void KitabooPageWidget::gotoPair(KitabooPagePair pair)
{
    pgr::docview::resetPreviousTool();
    toolsLayer->removeAnnotations();
    hideSelectionWidget();
    if (isPairCached(pair)) {
        setCurrentPage(pageCache.value(kitaboopages::pairKey(pair)), FitPage);
        annotatedVersionChanged();
    } else {
        setCurrentPage(cachePair(pair), FitPage);
    }
    // When the left side of the spread is empty, the unit's cloud name is looked up by the right
    // page.
    if (chapter)
        pgr::ContentReference::getInstance().setUnitCloudName(
            chapter->unitCloudName(pair.first.isEmpty() ? pair.second : pair.first));
    refreshCacheNearCurrentPage();
    updateArrowButtons();
    updatePageLabel();
    checkBookmarks();
    if (current)
        toolsLayer->renderAnnotations(current->info);
}

// Makes a page the one on show; page must not be null. The old page leaves the scene first, while
// current still names it, and the new one is then placed, sized and labelled. Sending the
// pageChanged report is left to the callers.
void KitabooPageWidget::setCurrentPage(CachedPage* page, PageViewLayout layout)
{
    if (current)
        disconnectCurrentPage();
    current = page;
    current->info.viewLayout = layout;
    current->timestamp = QDateTime::currentDateTimeUtc();
    // current must already be the new page here: moving a scroll bar fires the listener from
    // buildConnections, which draws the annotations of current.
    view->verticalScrollBar()->setValue(0);
    view->horizontalScrollBar()->setValue(0);
    connectCurrentPage();
    syncCurrentPage();
    updatePageLabel();
    if (!Globals::library)
        return;
    Globals::library->setCurrentPageLayouts(current->info.modeLayout, current->info.viewLayout);
    // The reader's position goes to the settings in the database: stored once the turn
    // is on screen, for the page then on show.
    QTimer::singleShot(0, this, [this, shown = QPointer<CachedPage>(current)] {
        // When the reader turns two pages before the event loop runs, the first timer finds
        // another page on show and stores nothing. The QPointer covers a page deleted in the
        // meantime.
        if (shown && shown == current && Globals::library)
            Globals::library->setCurrentPage(current->info.shownPage());
    });
}

// Puts the page's proxy in the scene, routes its events through eventFilter and repaints it every
// 100 ms. Each call adds a timer connection, so disconnectCurrentPage has to run before the next
// page is connected.
void KitabooPageWidget::connectCurrentPage()
{
    scene->addItem(current->proxy);
    current->proxy->installEventFilter(this);
    repaintTimer.setInterval(100);
    // The timer's lambda holds the proxy weakly, because the page that owns it can be deleted
    // while the timer still runs.
    QPointer<QGraphicsProxyWidget> proxy = current->proxy;
    connect(&repaintTimer, &QTimer::timeout, this, [proxy] {
        if (proxy)
            proxy->update();
    });
    repaintTimer.start();
}

// Undoes connectCurrentPage and needs a non-null current. Without the disconnect, each page turn
// would leave one more repaint listener on the timer.
void KitabooPageWidget::disconnectCurrentPage()
{
    disconnect(&repaintTimer, nullptr, this, nullptr);
    current->proxy->removeEventFilter(this);
    // removeItem hands the proxy back from the scene, so it stays with its cached page and can be
    // added again later.
    if (current->proxy->scene())
        scene->removeItem(current->proxy);
}

// Sizes a page for the present viewport and zoom, whether it is on show or waiting in the cache; a
// null page is ignored. Web view and proxy get the same size, so the page fills its item.
void KitabooPageWidget::syncPage(CachedPage* page)
{
    if (!page)
        return;
    const QSize size = kitaboopages::fitSize(page->info.pageSize, page->info.modeLayout, page->info.viewLayout,
                                             view->viewport()->size(), zoomFactor);
    page->webView->setGeometry(0, 0, size.width(), size.height());
    page->proxy->setGeometry(QRectF(0, 0, size.width(), size.height()));
    page->proxy->setFlag(QGraphicsItem::ItemStopsClickFocusPropagation);
    page->webView->update();
    page->proxy->update();
}

void KitabooPageWidget::syncCurrentPage()
{
    if (!current)
        return;
    syncPage(current);
    // The scene takes the page's size, which sets how far the view can scroll. A changed rectangle
    // fires sceneRectChanged, whose listener in buildConnections redraws the annotations.
    scene->setSceneRect(0, 0, current->webView->width(), current->webView->height());
    scene->update();
}

// --- Next, previous, modes, labels and links ------------------------------------------------

void KitabooPageWidget::gotoNext()
{
    if (!current)
        return;
    // The structure throws PageNotFound at the end of the unit, and the page on show then stays. A
    // single page hands its fit on to the next one. The pageChanged report is sent by the callers.
    try {
        if (current->info.modeLayout == SinglePage)
            gotoPage(structure.nextValidPage(current->info.pages.first), current->info.viewLayout);
        else
            gotoPair(structure.nextValidPair(current->info.pages));
    } catch (const pgr::PageNotFound&) {
        qCDebug(lcKitaboo) << "No page after the page on show";
    }
}

void KitabooPageWidget::gotoPrev()
{
    if (!current)
        return;
    try {
        if (current->info.modeLayout == SinglePage)
            gotoPage(structure.prevValidPage(current->info.pages.first), current->info.viewLayout);
        else
            gotoPair(structure.prevValidPair(current->info.pages));
    } catch (const pgr::PageNotFound&) {
        qCDebug(lcKitaboo) << "No page before the page on show";
    }
}

// Above zoom 1 the arrow keys scroll sideways by 30 pixels a press; otherwise they turn the page.
// The neighbour is checked first so that pageChanged goes out only when there is a page to turn
// to.
void KitabooPageWidget::arrowKey(bool next)
{
    if (zoomFactor > 1) {
        QScrollBar* bar = view->horizontalScrollBar();
        bar->setValue(bar->value() + (next ? 30 : -30));
        return;
    }
    if (!current)
        return;
    const bool single = current->info.modeLayout == SinglePage;
    bool present = false;
    try {
        if (single)
            present = next ? structure.isNextPagePresent(current->info.pages.first)
                           : structure.isPreviousPagePresent(current->info.pages.first);
        else
            present = next ? structure.isNextPagePairPresent(current->info.pages)
                           : structure.isPreviousPagePairPresent(current->info.pages);
    } catch (const pgr::PageNotFound&) {
        // A page the structure does not know counts as having no neighbour.
        present = false;
    }
    if (!present)
        return;
    if (next)
        gotoNext();
    else
        gotoPrev();
    kitabooPageDispatchPageChanged();
}

// Leaves a spread for one of its pages, the one shownPage names, fitted to the width. In single
// mode, or with nothing on show, the press does nothing.
void KitabooPageWidget::singlePagePressed()
{
    if (!current || current->info.modeLayout != DoublePage)
        return;
    gotoPage(current->info.shownPage(), FitWidth);
    navigationBar->hilightPageLayoutButtons(false);
}

void KitabooPageWidget::doublePagePressed()
{
    if (!current || current->info.modeLayout == DoublePage)
        return;
    try {
        // In single mode the page on show sits in pages.first, and completePair finds the spread
        // around it. If there is none, the return keeps the page and the button highlight as they
        // were.
        gotoPair(structure.completePair(current->info.pages.first));
    } catch (const pgr::PageNotFound&) {
        qCWarning(lcKitaboo) << "No spread holds the page on show";
        return;
    }
    navigationBar->hilightPageLayoutButtons(true);
}

void KitabooPageWidget::labelChanged(QString label)
{
    if (!current)
        return;
    if (!structure.isLabelValid(label)) {
        // The bar still holds what the reader typed, so the label of the page on show is written
        // back over it.
        updatePageLabel();
        return;
    }
    try {
        const KitabooPagePair& pages = current->info.pages;
        if (current->info.modeLayout == DoublePage) {
            // The spread on show is compared in the form "12 - 13", so an unchanged label does not
            // load the spread again.
            if (label != QStringLiteral("%1 - %2").arg(pages.first.label(), pages.second.label()))
                gotoPair(structure.getPagePairWithLabel(label));
        } else if (label != pages.first.label()) {
            gotoPage(structure.getPageWithLabel(label), current->info.viewLayout);
        }
    } catch (const pgr::PageNotFound&) {
        updatePageLabel();
        return;
    }
    kitabooPageDispatchPageChanged();
}

void KitabooPageWidget::backLinkActionRequested()
{
    const QPair<int, int> link = pgr::History::getInstance().popLink();
    // A negative unit id means there was no link to go back to.
    if (link.first < 0)
        return;
    qCDebug(lcKitaboo) << "Entry unitId" << link.first << (chapter ? chapter->unitID() : -1) << link.second;
    setup(link.first, link.second);
    // Going back is a single step: the rest of the history is dropped. setup has already refreshed
    // the button, but before this clear, so the bar is updated once more.
    pgr::History::getInstance().clear();
    navigationBar->updateHistoryStatus();
}

// Follows a link to a page by name, possibly into another unit. The page is looked up in the
// book's table of contents and then in the target unit's structure; a failure at either step
// leaves the reader where they are.
void KitabooPageWidget::jumpToPage(QString pageName)
{
    if (!chapter || !chapter->book() || !current)
        return;
    Chapter* target = nullptr;
    pgr::PageInfo targetPage;
    try {
        UnitConfigKitaboo config(chapter->book()->isbn());
        if (!config.openVolume()) {
            qCWarning(lcKitaboo) << "kitaboo jumpToPage: the book's table of contents cannot be read";
            return;
        }
        const QPair<QString, QString> found = config.findPage(pageName);
        target = found.first.isEmpty() || !Globals::library ? nullptr : Globals::library->findChapter(found.first);
        if (target)
            targetPage = target->docStructure().getPageWithPgrId(found.second);
    } catch (...) {
        target = nullptr;
    }
    if (!target || targetPage.isEmpty()) {
        qCWarning(lcKitaboo) << "kitaboo jumpToPage: no page named" << pageName << "- the page stays";
        return;
    }
    // The target unit's pages come in its "base" archive: one not on the disk (or
    // out of date, or waiting for a sync) is asked for or explained, not opened blank.
    PageContent content;
    content.setup(PageContent::PageJump, pageName, target->resource(QStringLiteral("base")), QString(), QVariantMap(),
                  false);
    // A false answer means the jump must not go on, so panels, history and page are left
    // untouched.
    if (!handleClick(content))
        return;
    qCInfo(lcKitaboo) << "kitaboo jumpToPage" << pageName << chapter->displayTitle() << target->displayTitle();
    if (target->unitID() != chapter->unitID())
        closeAllPanels();
    // Taken before setup replaces current: both the report and the history entry need the page
    // being left.
    const pgr::PageInfo shown = current->info.shownPage();
    Book* book = chapter->book();
    Q_EMIT pageLinkClicked(book->isbn(), currentEventInfo(), shown, pageName, QStringLiteral("openpage"),
                           book->format(), QString::number(book->version(), 'g', 6));
    // Pushed before the jump, so that backLinkActionRequested can hand this unit and page number
    // to setup.
    pgr::History::getInstance().pushLink(chapter->unitID(), shown.sourcePageNumber());
    setup(target->unitID(), targetPage.sourcePageNumber());
    navigationBar->updateHistoryStatus();
}

// --- Page state -------------------------------------------------------------------------

QPair<pgr::PageInfo, pgr::PageInfo> KitabooPageWidget::currentPagePair() const
{
    return current ? current->info.pages : pgr::PagePair();
}

int KitabooPageWidget::getUnitId() const
{
    return chapter ? chapter->unitID() : -1;
}

void KitabooPageWidget::updatePageLabel()
{
    if (!current)
        return;
    const KitabooPagePair& pages = current->info.pages;
    // Both labels are shown only for a full spread. One with an empty side shows the label of its
    // one page.
    if (current->info.modeLayout == DoublePage && !pages.first.isEmpty() && !pages.second.isEmpty())
        navigationBar->updatePageLabel(pages.first.label(), pages.second.label());
    else
        navigationBar->updatePageLabel(current->info.shownPage().label());
}

void KitabooPageWidget::updateArrowButtons()
{
    if (!current)
        return;
    try {
        if (current->info.modeLayout == SinglePage) {
            navigationBar->setNextPageEnabled(structure.isNextPagePresent(current->info.pages.first));
            navigationBar->setPrevPageEnabled(structure.isPreviousPagePresent(current->info.pages.first));
        } else {
            navigationBar->setNextPageEnabled(structure.isNextPagePairPresent(current->info.pages));
            navigationBar->setPrevPageEnabled(structure.isPreviousPagePairPresent(current->info.pages));
        }
    } catch (const pgr::PageNotFound&) {
        // Either check can throw after the other arrow has been set, so both are switched off
        // here.
        navigationBar->setNextPageEnabled(false);
        navigationBar->setPrevPageEnabled(false);
    }
}

// Kept apart from gotoPage and gotoPair, so that each user action sends its own report after the
// turn, with current already on the new page.
void KitabooPageWidget::kitabooPageDispatchPageChanged()
{
    if (current)
        Q_EMIT pageChanged(currentIsbn(), currentEventInfo(), current->info.shownPage());
}

// Answers "right" only for a spread whose left side is empty; a single page, a full spread and no
// page at all give "left".
QString KitabooPageWidget::getCurrentPageSide() const
{
    const bool rightOnly = current && current->info.modeLayout == DoublePage && current->info.pages.first.isEmpty();
    return rightOnly ? QStringLiteral("right") : QStringLiteral("left");
}

void KitabooPageWidget::checkBookmarks()
{
    if (current && Globals::library)
        rightBar->setBookmarkIcon(Globals::library->hasBoomark(current->info.shownPage()));
}

void KitabooPageWidget::manageBookmarks()
{
    if (!current || !Globals::library)
        return;
    const pgr::PageInfo shown = current->info.shownPage();
    const bool added = Globals::library->manageBookMarks(shown);
    Q_EMIT bookmarkClicked(currentIsbn(), currentEventInfo(), shown.pgrId(), shown.label(), added);
    // The icon is read back from the library instead of being set from the returned flag.
    checkBookmarks();
}

// Passes the unit's annotated state to the script of the page on show. Units without an annotated
// document are skipped.
void KitabooPageWidget::annotatedVersionChanged()
{
    if (!chapter || !current || !chapter->hasAnnotatedDocument())
        return;
    current->webPage->runJavaScript(
        QStringLiteral("setAnnotated(%1)")
            .arg(chapter->annotatedActive() ? QStringLiteral("true") : QStringLiteral("false")));
}

void KitabooPageWidget::annotatedVersionRequested()
{
    if (!chapter)
        return;
    const bool active = chapter->annotatedActive();
    startAnnotatedAnimation(!active);
    // The change reaches the page through annotatedActiveChanged, which setup connects to
    // annotatedVersionChanged.
    chapter->setAnnotatedActive(!active);
}

void KitabooPageWidget::startAnnotatedAnimation(bool value)
{
    // A second switch during an animation replaces the overlay that is still running.
    if (animationOverlay)
        animationOverlay->deleteLater();
    animationOverlay = new ModalManager(this);
    ModalManager* overlay = animationOverlay;
    connect(overlay, &ModalManager::finished, this, [this, overlay] {
        overlay->deleteLater();
        // An older overlay that finishes late must not clear the pointer to the newer one.
        if (animationOverlay == overlay)
            animationOverlay = nullptr;
    });
    overlay->startAnnotatedAnimation(value);
}

// Called when a page's document has changed. Key and mode together find the cached page, and a
// mode other than "double" counts as single. The page may have left the cache by then, which is
// only logged.
void KitabooPageWidget::domChanged(QString pageKey, QString mode)
{
    const kitaboopages::CacheKey key{pageKey, mode == QLatin1String("double") ? DoublePage : SinglePage};
    CachedPage* page = pageCache.value(key);
    if (!page) {
        qCWarning(lcKitaboo) << "domChanged for a page not in the cache:" << pageKey << mode;
        return;
    }
    // The state goes to the page on show; a page that loaded in the background gets it when
    // gotoPage or gotoPair takes it from the cache.
    annotatedVersionChanged();
    syncPage(page);
    Q_EMIT pageDomChanged(pageKey, mode);
}

// --- Selected text and zoom -------------------------------------------------------------------

void KitabooPageWidget::viewReleased(QPointF pos)
{
    if (current && current->webView->hasSelection())
        showSelectionWidget(pos, current->webView->selectedText().trimmed());
    else
        hideSelectionWidget();
}

void KitabooPageWidget::showSelectionWidget(QPointF pos, QString textSelected)
{
    // pos is relative to the page view, so the width of the splitter's left pane is added: with a
    // pane of 500 and a release at x = 200 the popup stands at 675.
    const int x0 = splitter->sizes().value(0);
    hideSelectionWidget();
    selectionWidget = new SearchTextwidget(this);
    connect(selectionWidget, &SearchTextwidget::addNodeRequest, this, &KitabooPageWidget::manageSelection);
    selectionWidget->move(x0 + qRound(pos.x()) - 25, qRound(pos.y()));
    selectionWidget->showWithText(textSelected);
}

void KitabooPageWidget::hideSelectionWidget()
{
    if (!selectionWidget)
        return;
    // Text is unselected only when a popup was open, so calling this on every scroll or resize
    // leaves other selections alone.
    if (current)
        clearSelectedText();
    selectionWidget->deleteLater();
    selectionWidget = nullptr;
}

void KitabooPageWidget::clearSelectedText()
{
    if (current)
        current->webPage->triggerAction(QWebEnginePage::Unselect);
}

void KitabooPageWidget::zoomValueChanged(int zoomSliderValue)
{
    hideSelectionWidget();
    // Slider value 1 is zoom 1, and each further step adds zoomStep: value 3 gives 1 + 2 *
    // zoomStep.
    zoomFactor = float(zoomSliderValue - 1) * zoomStep + 1;
    // Annotations come off before the page changes size and are drawn again once the tools layer
    // knows the new zoom.
    toolsLayer->removeAnnotations();
    syncCurrentPage();
    toolsLayer->updateZoomFactor(zoomFactor);
    if (current)
        toolsLayer->renderAnnotations(current->info);
}
