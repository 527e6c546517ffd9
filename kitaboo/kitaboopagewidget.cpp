/*
 * Builds the window around a Kitaboo page and ties its parts together: left bar, splitter with
 * content stack and page view, navigation bar and right bar. The constructor creates and connects
 * the widgets, but a page appears only after setup has found the unit, taken its structure and
 * opened a spread. From then on, signals from the bars, scene and windows lead to page turns,
 * panels and annotation redraws, which share the unit, the page on show and the page cache. Mouse
 * and wheel events over the page pass through eventFilter. Storing and closing open work are
 * separate calls that answer by signal.
 */
#include "kitaboo/kitaboopagewidget.h"

#include "account/apiv5manager.h"
#include "catalog/unit.h"
#include "content/infopopup.h"
#include "dialogs/alertmanager.h"
#include "dialogs/modalmanager.h"
#include "foundation/dbwork.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "foundation/statictables.h"
#include "foundation/uihelpers.h"
#include "kitaboo/kitabooleftbarwidget.h"
#include "kitaboo/kitaboolog.h"
#include "kitaboo/kitaboopagebridge.h"
#include "kitaboo/pagenavigationbar.h"
#include "kitaboo/pagoragraphicsview.h"
#include "library/book.h"
#include "library/chapter.h"
#include "pageview/searchtextwidget.h"
#include "panels/flipbarqml.h"
#include "panels/qmltoc.h"
#include "panels/resourceviewqml.h"
#include "panels/sidepanels.h"
#include "reader/contentstack.h"
#include "rightbar/rightbarwidget.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneWheelEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

// The features of the Kitaboo page's left bar: all but the sync button.
constexpr int leftBarFeatures = KitabooLeftBarWidget::Home | KitabooLeftBarWidget::Back | KitabooLeftBarWidget::Toc |
                                KitabooLeftBarWidget::Blackboard | KitabooLeftBarWidget::Maps |
                                KitabooLeftBarWidget::Flipbar;
// Stops the build when the combined flags change value. 95 is 64 + 16 + 8 + 4 + 2 + 1: six
// features set, with the bit worth 32 left clear.
static_assert(leftBarFeatures == 95);

// Shared by opening a panel and by adjustLeftBarPanelsHeight, so a resize keeps the width the
// panel opened with.
constexpr int panelWidth = 430;

} // namespace

KitabooPageWidget::KitabooPageWidget(QWidget* parent) : KitabooPage(parent)
{
    rightBar = new RightBarWidget(this);
    view = new PagoraGraphicsView(this);
    scene = new QGraphicsScene(this);
    splitter = new QSplitter(this);
    contentStack = new ContentStack(this);
    // The tools layer works on the view, so it is created after it. Being held by a unique_ptr, it
    // is not deleted through Qt's parent chain.
    toolsLayer = std::make_unique<KitabooToolsLayer>(view, this, this);
    pageBridge = new KitabooPageBridge(this);

    navigationBar = new PageNavigationBar(this);
    auto* row = new QHBoxLayout;
    leftBar = new KitabooLeftBarWidget(leftBarFeatures, this);
    auto* column = new QVBoxLayout;
    auto* pageArea = new QFrame(this);
    column->addWidget(view);
    column->addWidget(navigationBar, 0, Qt::AlignHCenter);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    navigationBar->setFixedHeight(50);
    navigationBar->setMinimumWidth(0);
    pageArea->setLayout(column);
    row->addWidget(leftBar);
    row->addWidget(splitter);
    row->addWidget(rightBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    setLayout(row);

    view->setScene(scene);
    splitter->addWidget(contentStack);
    splitter->addWidget(pageArea);
    // A left pane of width 0 is how this class recognises a closed split: toggleBoardsPanel tests
    // it, and showSelectionWidget adds the pane's width to its position.
    splitter->setSizes({0, splitter->width()});
    // The stack starts with an empty unit; setup gives it the real one.
    contentStack->setup(rightBar, pgr::Unit());
    // Runs once the bars, view, scene, stack and tools layer exist, because it connects to each of
    // them without a null check.
    buildConnections();
    setStyleSheet(QStringLiteral("background-color: white;"));
    view->setMouseHandler(toolsLayer.get());

    auto* left = new QShortcut(QKeySequence(Qt::Key_Left), this);
    auto* right = new QShortcut(QKeySequence(Qt::Key_Right), this);
    // With a window-wide context the arrow keys also turn pages while another widget of the same
    // window has the focus.
    left->setContext(Qt::WindowShortcut);
    right->setContext(Qt::WindowShortcut);
    connect(left, &QShortcut::activated, this, [this] { arrowKey(false); });
    connect(right, &QShortcut::activated, this, [this] { arrowKey(true); });
}

// Takes things down in order: windows first, then the tools layer, then the pages, while the scene
// and view they use still exist.
KitabooPageWidget::~KitabooPageWidget()
{
    deleteMapsCallout();
    // Cut before the stack is closed, so that its closing signals do not call closeSplit and other
    // slots on a page being destroyed.
    contentStack->disconnect(this);
    contentStack->closeContentStack();
    toolsLayer->tearDown();
    cleanChapterPagesAndCache();
    // Off the scene before the scene goes: the pages own their items.
    for (CachedPage* page : std::as_const(pageCache))
        delete page;
    pageCache.clear();
}

// Called once, from the constructor; a second call would make most reactions happen twice.
// Connections that depend on the opened unit are made in setup instead.
void KitabooPageWidget::buildConnections()
{
    // Annotations are laid out for a page size, so they come off before the change and go back
    // after the tools layer has the new rectangle. syncCurrentPage sets the scene rectangle again
    // from in here; Qt emits nothing for an unchanged rectangle, which ends the recursion.
    connect(scene, &QGraphicsScene::sceneRectChanged, this, [this](const QRectF& rect) {
        toolsLayer->removeAnnotations();
        syncCurrentPage();
        toolsLayer->updatePageSize(rect);
        if (current)
            toolsLayer->renderAnnotations(current->info);
    });
    connect(scene, &QGraphicsScene::changed, this, [this] { navigationBar->showZoomSliderForEdiContent(width()); });

    connect(navigationBar, &PageNavigationBar::singlePagePressed, this, &KitabooPageWidget::singlePagePressed);
    connect(navigationBar, &PageNavigationBar::doublePagePressed, this, &KitabooPageWidget::doublePagePressed);
    connect(navigationBar, &PageNavigationBar::backLinkActionRequested, this,
            &KitabooPageWidget::backLinkActionRequested);
    // gotoNext does not report the turn itself, so the report is sent here, after the new page has
    // become current.
    connect(navigationBar, &PageNavigationBar::nextPagePressed, this, [this] {
        gotoNext();
        kitabooPageDispatchPageChanged();
    });
    connect(navigationBar, &PageNavigationBar::prevPagePressed, this, [this] {
        gotoPrev();
        kitabooPageDispatchPageChanged();
    });
    connect(navigationBar, &PageNavigationBar::labelChanged, this, &KitabooPageWidget::labelChanged);
    connect(navigationBar, &PageNavigationBar::zoomSliderValueChanged, this, &KitabooPageWidget::zoomValueChanged);
    connect(navigationBar, &PageNavigationBar::annotatedVersionRequested, this,
            &KitabooPageWidget::annotatedVersionRequested);
    connect(navigationBar, &PageNavigationBar::thumbsViewRequested, this, [this] {
        if (chapter)
            Q_EMIT thumbsViewRequested(chapter->unitID());
    });
    // The button brings no resource with it, so the popup is filled in by hand and takes the same
    // path as the right bar's popups, with its own archive name.
    connect(navigationBar, &PageNavigationBar::ediResourceDownload, this, [this] {
        InfoPopup popup;
        popup.setType(QStringLiteral("edi"));
        popup.setText(QStringLiteral("zip"));
        popup.setContents({QStringLiteral("/resources/der")});
        openInfoPopupCallback(popup, QStringLiteral("edi.zip"));
    });

    connect(leftBar, &KitabooLeftBarWidget::backButtonClicked, this, &KitabooPageWidget::backPressed);
    connect(leftBar, &KitabooLeftBarWidget::homeButtonClicked, this, &KitabooPageWidget::homePressed);
    connect(leftBar, &KitabooLeftBarWidget::flipbarButtonClicked, this, &KitabooPageWidget::toggleFlipbarPanel);
    connect(leftBar, &KitabooLeftBarWidget::blackboardButtonClicked, this, &KitabooPageWidget::toggleBoardsPanel);
    connect(leftBar, &KitabooLeftBarWidget::mapsButtonClicked, this, &KitabooPageWidget::toggleMapsPanel);
    connect(leftBar, &KitabooLeftBarWidget::tocButtonClicked, this, &KitabooPageWidget::toggleTocPanel);
    connect(leftBar, &KitabooLeftBarWidget::reportButtonClicked, this, &KitabooPageWidget::reportErrorFormRequested);
    connect(leftBar, &KitabooLeftBarWidget::supportButtonClicked, this, &KitabooPageWidget::openSupportLink);

    connect(contentStack, &ContentStack::contentStackClosed, this, &KitabooPageWidget::closeSplit);
    connect(contentStack, &ContentStack::performClipAnimation, toolsLayer.get(),
            &KitabooToolsLayer::startClipAnimation);
    connect(contentStack, &ContentStack::maximizeButtonClicked, this, &KitabooPageWidget::on_maximizeButton_clicked);
    connect(contentStack, &ContentStack::boardsView, this, &KitabooPageWidget::boardsView);
    connect(rightBar, &RightBarWidget::bookMarksChanged, this, &KitabooPageWidget::manageBookmarks);
    connect(rightBar, &RightBarWidget::openInfopopupActionRequest, this,
            [this](InfoPopup popup) { openInfoPopupCallback(popup, QStringLiteral("extraActivities.zip")); });
    connectTeacherEdition();

    // The selection popup is a child of this widget and would not move with the scrolled page, so
    // it is closed. The annotations are then drawn for the new position.
    for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            hideSelectionWidget();
            if (current)
                toolsLayer->renderAnnotations(current->info);
        });
    }
    connect(view, &PagoraGraphicsView::mousePressed, this, &KitabooPageWidget::viewPressed);
    connect(view, &PagoraGraphicsView::mouseReleased, this, &KitabooPageWidget::viewReleased);
    // A popup for selected text does not outlive a change of tool.
    connect(Globals::getInstance(), &Globals::currentToolChanged, this, &KitabooPageWidget::hideSelectionWidget);
    // The handle is kept so that tearDown can end this one connection to the shared configuration
    // object.
    cacheSizeConnection = connect(pgr::PgConfig::getInstance(), &pgr::PgConfig::pageCacheSizeChanged, this,
                                  &KitabooPageWidget::cachePageSizeChanged);
}

// --- Set-up and tear-down ------------------------------------------------------------

void KitabooPageWidget::setup(int unitId, int page)
{
    // Opens a unit at a page given by its physical index, as a spread. It can be called again for
    // the same unit, which keeps the cached pages, or for another one. An unknown unit, a missing
    // library or a lookup that throws leaves everything as it was.
    Chapter* found = nullptr;
    try {
        found = Globals::library ? Globals::library->findChapter(unitId) : nullptr;
    } catch (...) {
        found = nullptr;
    }
    if (!found) {
        qCWarning(lcKitaboo) << "No unit" << unitId << "to open on the Kitaboo page; the page stays as it is";
        return;
    }
    // Done while chapter still points to the old unit, since the cached pages belong to it.
    if (chapter && chapter->unitID() != unitId)
        cleanChapterPagesAndCache();
    // The present limit is passed as the default, so a missing setting changes nothing.
    maxCachedPages =
        pgr::PgConfig::getInstance()->findOne(QString::fromLatin1(pgr::keys::pageCacheMaxSize), maxCachedPages);
    qCInfo(lcKitaboo) << "maximum number of V4 pages to cache is set to: " << maxCachedPages;

    chapter = found;
    toolsLayer->setup(chapter);
    // Next, previous, label and spread lookups all go through this copy of the unit's structure,
    // so it must be in place before gotoPair.
    structure = chapter->docStructure();
    pageFolder = chapter->documentAbsolutePath(true).first;
    contentStack->setUnit(chapter->unit());
    Globals::library->setCurrentUnit(chapter->unit());

    KitabooPagePair pair;
    try {
        pair = structure.getPagePairWithPhysIndex(page);
    } catch (const pgr::PageNotFound&) {
        // An unknown page number falls back to the unit's first spread. If there is no spread at
        // all, setup ends here, with the new unit set but no page opened.
        try {
            qCWarning(lcKitaboo) << "Unit" << unitId << "has no page" << page << "- its first spread opens";
            pair = structure.firstPair();
        } catch (const pgr::PageNotFound&) {
            qCWarning(lcKitaboo) << "Unit" << unitId << "has no pages";
            return;
        }
    }
    gotoPair(pair);

    if (Book* book = chapter->book()) {
        rightBar->setVolume(book->volume());
        QmlToc::getInstance(parentWidget())->setVolume(book->volume());
    }
    // Opening another page of the same unit finds the list filled and adds no second listener.
    if (chapterConnections.isEmpty()) {
        chapterConnections.append(connect(chapter, &Chapter::annotatedActiveChanged, this, [this] {
            if (!chapter)
                return;
            navigationBar->setupAnnotatedButton(chapter->hasAnnotatedDocument(), chapter->annotatedActive());
            annotatedVersionChanged();
        }));
    }
    // The signal above reports later changes only, so the button gets its starting state here.
    navigationBar->setupAnnotatedButton(chapter->hasAnnotatedDocument(), chapter->annotatedActive());
    // setup opens a spread, so the double-page button is the one highlighted.
    navigationBar->hilightPageLayoutButtons(true);
    navigationBar->updateHistoryStatus();
    kitabooPageDispatchPageChanged();
    // The dialog needs all of these: the setting at 1 (0 when missing), a signed-in teacher, a
    // volume that has the edi material, and an alert not yet shown for it. The null checks come
    // before the calls that rely on them.
    if (pgr::PgConfig::getInstance()->findOne(QString::fromLatin1(pgr::keys::showEdiModal), 0) == 1 &&
        Globals::apiManager && Globals::apiManager->userIsTeacher() && chapter->book() &&
        chapter->book()->volume().getHasEdi() && !chapter->book()->volume().getEdiAlertShown())
        showFirstTimeEdiDialog();
}

// Changes the number only and drops no page by itself. The next setup replaces it when the
// configuration holds a value.
void KitabooPageWidget::setMaxCachedPages(int max)
{
    maxCachedPages = max;
}

// Puts the page out of use without destroying it. The configuration listener is cut here as well,
// and setup does not connect it again.
void KitabooPageWidget::tearDown()
{
    closeAllPanels();
    toolsLayer->tearDown();
    cleanChapterPagesAndCache();
    hideSelectionWidget();
    // Only this page's own listener: other pages keep theirs.
    disconnect(cacheSizeConnection);
}

// Stores the annotations on the page and then the contents of the stack's windows, without waiting
// for an answer from either.
void KitabooPageWidget::storeWithoutAsking()
{
    toolsLayer->storePendingWork();
    contentStack->storeWithoutAsking();
}

// Answers through windowsClosed: false when the annotations could not be stored, in which case the
// windows are not touched, otherwise whatever the content stack reports. No signal is sent if the
// page is gone by then.
void KitabooPageWidget::closeWindows()
{
    // The page's editors hold the user's work as the windows do: it goes into this
    // user's records while they are open, or the page stays with it.
    const QPointer<KitabooPageWidget> self(this);
    if (!toolsLayer->storePendingWorkOrTell()) {
        qCWarning(lcKitaboo) << "the page's annotations could not be stored: the page stays";
        if (self)
            Q_EMIT self->windowsClosed(false);
        return;
    }
    contentStack->closeAndAnswer([self](bool closed) {
        if (self)
            Q_EMIT self->windowsClosed(closed);
    });
}

// Saves without closing and answers with windowsSaved. Unlike closeWindows, it goes on to the
// windows even when the annotations could not be stored.
void KitabooPageWidget::saveWindows()
{
    const QPointer<KitabooPageWidget> self(this);
    toolsLayer->storePendingWorkOrTell();
    // The page may have been deleted during the call above, so members are not used before this
    // check.
    if (!self)
        return;
    contentStack->saveAndAnswer([self] {
        if (self)
            Q_EMIT self->windowsSaved();
    });
}

// --- Side panels ------------------------------------------------------------------------

void KitabooPageWidget::toggleTocPanel()
{
    QmlToc* toc = QmlToc::getInstance(parentWidget());
    // Read before closeLeftPanels hides every left panel; afterwards the toggle could not tell
    // open from closed.
    const bool wasVisible = toc->isVisible();
    closeLeftPanels();
    if (wasVisible)
        return;
    placeLeftPanel(toc, panelWidth);
    toc->show();
}

// Puts a panel 50 pixels right of this page's left edge, at its top and with its full height.
void KitabooPageWidget::placeLeftPanel(QWidget* panel, int width) const
{
    const QPoint place(50, 0);
    QWidget* host = panel->parentWidget();
    // The panel moves in its own parent's coordinates, and mapTo is valid only for an ancestor of
    // this page. With the page at (0, 40) in the host, the panel goes to (50, 40); without such a
    // host the plain offset is used.
    panel->move(host && host->isAncestorOf(this) ? mapTo(host, place) : place);
    panel->resize(width, frameSize().height());
    SidePanels::of(panel)->keepAboveTheBar(panel);
}

void KitabooPageWidget::toggleFlipbarPanel()
{
    FlipbarQml* menu = FlipbarQml::getInstance(parentWidget());
    const bool wasVisible = menu->isVisible();
    closeLeftPanels();
    if (wasVisible)
        return;
    placeLeftPanel(menu, panelWidth);
    // Refreshed before it is shown, so the panel does not open with old contents.
    menu->doRefresh();
    menu->show();
    menu->raise();
    leftBar->highlightButton(KitabooLeftBarWidget::Flipbar);
}

// Hides the three left panels and clears the bar's highlight. Each toggle calls this first, so one
// left panel is open at a time.
void KitabooPageWidget::closeLeftPanels()
{
    leftBar->highlightButton(KitabooLeftBarWidget::Features(0));
    QmlToc::getInstance(parentWidget())->hide();
    FlipbarQml::getInstance(parentWidget())->hide();
    ResourceViewQml* resources = ResourceViewQml::getInstance(parentWidget());
    // Removes only this page's listeners, since the panel is a shared instance; otherwise they
    // would pile up from one opening to the next.
    disconnect(resources, nullptr, this, nullptr);
    resources->hide();
}

void KitabooPageWidget::closeAllPanels()
{
    contentStack->closeContentStack();
    closeLeftPanels();
    rightBar->closePopups();
}

// Keeps open panels as high as the page after a resize. Hidden ones are skipped: placeLeftPanel
// gives them the right height when they open.
void KitabooPageWidget::adjustLeftBarPanelsHeight(int height)
{
    const QList<QWidget*> panels{FlipbarQml::getInstance(parentWidget()), QmlToc::getInstance(parentWidget()),
                                 ResourceViewQml::getInstance(parentWidget())};
    for (QWidget* panel : panels) {
        if (panel->isVisible()) {
            panel->resize(panelWidth, height);
            SidePanels::of(this)->keepAboveTheBar(panel);
        }
    }
}

void KitabooPageWidget::toggleBoardsPanel()
{
    if (!chapter || !current)
        return;
    // A copy, not a reference: toggling the blackboard can alter the page on show before the page
    // is opened again below.
    const KitabooPagePair remembered = current->info.pages;
    const bool open = contentStack->toggleBlackboard(chapter->unit());
    // The handle shows whether printing is already forwarded, so repeated toggling does not send
    // each print event twice.
    if (!printForward)
        printForward = connect(contentStack, &ContentStack::printEvent, this, &KitabooPageWidget::printEvent);
    if (!open) {
        contentStack->closeContentStack();
        return;
    }
    // Applies only when the split is closed. With it already open, the mode on show is the split's
    // single page, and storing that would lose the layout to return to.
    if (splitter->sizes().value(0) == 0) {
        navigationBar->setSplitMode(true);
        const int w = width();
        splitter->setSizes({w / 2, w / 2});
        layoutBeforeSplit = current->info.modeLayout;
    }
    // Half the width shows one page instead of a spread: the left one, or the right one when the
    // left side is empty, as in (empty, 1).
    gotoPage(remembered.first.isEmpty() ? remembered.second : remembered.first, FitPage);
    setupScrollbar(true);
}

void KitabooPageWidget::on_maximizeButton_clicked()
{
    const int w = splitter->width();
    // Switches between the stack at full width and two halves: 1200 becomes 1200 and 0, then 600
    // and 600. A right pane of 0 means the page is hidden, so its editors are closed and its
    // annotations are drawn again on return.
    if (splitter->sizes().value(1) != 0) {
        splitter->setSizes({w, 0});
        toolsLayer->closeEditorsWidget();
    } else {
        splitter->setSizes({w / 2, w / 2});
        if (current)
            toolsLayer->renderAnnotations(current->info);
    }
}

// Locking hides the bars but does not stop the page from scrolling: the wheel in eventFilter and
// the arrow keys still set their values.
void KitabooPageWidget::setupScrollbar(bool locked)
{
    const Qt::ScrollBarPolicy policy = locked ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    view->setHorizontalScrollBarPolicy(policy);
    view->setVerticalScrollBarPolicy(policy);
}

void KitabooPageWidget::openSupportLink()
{
    if (!Globals::apiManager || !Globals::apiManager->online()) {
        AlertManager::networkIsDownMessage();
        return;
    }
    const QUrl url(SUPPORT_URL);
    // Only a web page goes to the system's handler.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        qCWarning(lcKitaboo) << "The support address is no web page:" << url.toString();
        return;
    }
    qCInfo(lcKitaboo) << "Clicked support button";
    QDesktopServices::openUrl(url);
}

// Takes the callout off the scene and deletes it with its widget; it does nothing when none is
// open. Deletion waits for the event loop, because the call can come from a mouse press that is
// still being handled.
void KitabooPageWidget::deleteMapsCallout()
{
    if (!mapsCallout)
        return;
    if (QWidget* widget = mapsCallout->widget())
        widget->deleteLater();
    scene->removeItem(mapsCallout);
    mapsCallout->deleteLater();
    mapsCallout = nullptr;
}

// Reads the annotations again and then refreshes the right bar's counter through clipsChanged.
void KitabooPageWidget::reloadUserData()
{
    if (toolsLayer)
        toolsLayer->reloadAnnotations();
    clipsChanged();
}

void KitabooPageWidget::clipsChanged()
{
    rightBar->updateCounter();
}

void KitabooPageWidget::pauseAllVideos()
{
    contentStack->pauseAllOpenedVideosExcept(QString());
}

// --- Events ------------------------------------------------------------------------------

void KitabooPageWidget::resizeEvent(QResizeEvent* event)
{
    IPagoraView::resizeEvent(event);
    // The popup's place was worked out for the old size, so it is closed instead of moved.
    hideSelectionWidget();
    adjustLeftBarPanelsHeight(event->size().height());
    syncCurrentPage();
    // The overlay is a plain child outside the layout, so its size has to follow by hand.
    if (animationOverlay)
        animationOverlay->resize(event->size());
}

void KitabooPageWidget::showEvent(QShowEvent* event)
{
    IPagoraView::showEvent(event);
    // The side panels the left bar opens leave the navigation bar free.
    SidePanels::of(this)->keepClearOf(navigationBar);
    // The web view of a proxy is a window of its own: set up while this page was off
    // screen, its page would stay hidden to the web engine and paint nothing.
    if (current && current->webView) {
        current->webView->hide();
        current->webView->show();
    }
}

// The web view passes focus and cursor handling to an inner child widget, which focusInEvent and
// eventFilter need. The result is null with no page on show or while that child does not exist, so
// callers check it.
QWidget* KitabooPageWidget::webViewInnerWidget() const
{
    if (!current || !current->webView)
        return nullptr;
    return current->webView->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

// Hands the focus on to the web page, so that keys typed after the page gets the focus reach its
// document.
void KitabooPageWidget::focusInEvent(QFocusEvent* event)
{
    IPagoraView::focusInEvent(event);
    if (QWidget* inner = webViewInnerWidget())
        inner->setFocus(Qt::OtherFocusReason);
}

// Watches the proxy of the page on show to set the cursor and to scroll by wheel. It returns
// false, so the event still goes on to the proxy.
bool KitabooPageWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (!current || watched != current->proxy)
        return IPagoraView::eventFilter(watched, event);
    if (event->type() == QEvent::GraphicsSceneHoverMove) {
        const QString tool = Globals::getInstance()->getCurrentTool().getName();
        QWidget* inner = webViewInnerWidget();
        const QCursor pageCursor = inner ? inner->cursor() : QCursor();
        QCursor cursor = pageCursor;
        // These four tools leave the cursor to the web page. Other tools show their own picture,
        // and one without a picture falls back to the page's cursor through CursorNotSet.
        if (!QStringList{QStringLiteral("select"), QStringLiteral("image"), QStringLiteral("media"),
                         QStringLiteral("audio")}
                 .contains(tool)) {
            try {
                cursor = getKitabooCursor();
            } catch (const CursorNotSet&) {
                cursor = pageCursor;
            }
        }
        current->proxy->setCursor(cursor);
    } else if (event->type() == QEvent::GraphicsSceneWheel) {
        auto* wheel = static_cast<QGraphicsSceneWheelEvent*>(event);
        QScrollBar* bar =
            wheel->orientation() == Qt::Vertical ? view->verticalScrollBar() : view->horizontalScrollBar();
        // A usual wheel notch is 120 units, so it moves the page by 30 pixels. The minus makes a
        // turn away from the user scroll up.
        bar->setValue(bar->value() - wheel->delta() / 4);
        wheel->accept();
    }
    // Reached by every event of the proxy, not just the two handled above, so work added here runs
    // very often.
    syncCurrentPage();
    return false;
}

void KitabooPageWidget::viewPressed(QPointF pos)
{
    lastPressPosition = pos;
    QGraphicsItem* item = view->itemAt(pos.toPoint());
    // A press on the callout itself keeps it open, and so does one where the view has no item at
    // all; a press on another item closes it.
    if (item && item != mapsCallout.data())
        deleteMapsCallout();
}

// Gives the picture cursor of the current tool, from a table built on the first call. Tools
// missing from the table throw CursorNotSet, which the caller has to catch.
QCursor KitabooPageWidget::getKitabooCursor()
{
    struct Picture
    {
        const char* file;
        // Whether the hot spot is the middle of the picture or a point on its left edge.
        bool centred;
    };
    static const QHash<QString, Picture> pictures{
        {QStringLiteral("hand"), {":/cursors/Drag.png", true}},
        {QStringLiteral("gum"), {":/cursors/Eraser.png", false}},
        {QStringLiteral("box"), {":/cursors/Cross.png", true}},
        {QStringLiteral("circle"), {":/cursors/Cross.png", true}},
        {QStringLiteral("line"), {":/cursors/Cross.png", true}},
        {QStringLiteral("arrow"), {":/cursors/Cross.png", true}},
        {QStringLiteral("clipping"), {":/cursors/Cross.png", true}},
        {QStringLiteral("pen"), {":/cursors/Pen.png", false}},
        {QStringLiteral("hiliter"), {":/cursors/Hilighter.png", false}},
        {QStringLiteral("textarea"), {":/cursors/Textarea.png", true}},
        {QStringLiteral("note"), {":/cursors/Note.png", true}},
        {QStringLiteral("linker"), {":/cursors/Linker.png", true}},
        {QStringLiteral("mediaclipping"), {":/cursors/Mediaclipping.png", true}},
    };
    const auto it = pictures.constFind(Globals::getInstance()->getCurrentTool().getName());
    if (it == pictures.constEnd())
        throw CursorNotSet();
    const QPixmap pixmap = get2xPixmap(QString::fromLatin1(it->file));
    // Without coordinates Qt puts the hot spot in the middle. The eraser, pen and highlighter
    // pictures point with their left edge, 24 pixels down.
    return it->centred ? QCursor(pixmap) : QCursor(pixmap, 0, 24);
}

// Describes the view as a name, a platform name and a payload. The four book fields are present
// only when the library holds the book; the other fields are filled in even with no unit or page
// open.
QVariantMap KitabooPageWidget::getViewInfo()
{
    QVariantMap payload;
    const QString isbn = currentIsbn();
    Book* book = !isbn.isEmpty() && Globals::library ? Globals::library->getBook(isbn) : nullptr;
    if (book) {
        payload.insert(QStringLiteral("book_isbn"), book->isbn());
        payload.insert(QStringLiteral("book_title"), book->title());
        payload.insert(QStringLiteral("book_format"), book->format());
        payload.insert(QStringLiteral("book_version"), book->version());
    }
    payload.insert(QStringLiteral("chapter_title"), chapter ? chapter->displayTitle() : QString());
    payload.insert(QStringLiteral("page"), current ? current->info.shownPage().label() : QString());
    // With no page on show the mode is reported as "single".
    payload.insert(QStringLiteral("page_view_mode"), current && current->info.modeLayout == DoublePage
                                                         ? QStringLiteral("double")
                                                         : QStringLiteral("single"));
    // Uses the same limit as arrowKey: zoom 1 counts as not zoomed.
    payload.insert(QStringLiteral("is_zoom_active"), zoomFactor > 1);
    payload.insert(QStringLiteral("currently_selected_tool"), Globals::getInstance()->getCurrentTool().getName());
    payload.insert(QStringLiteral("is_internal_server_active"), true);
    return {{QStringLiteral("name"), QStringLiteral("page_view")},
            {QStringLiteral("platform_specific_name"), QStringLiteral("KitabooPageWidget")},
            {QStringLiteral("payload"), payload}};
}

// Empty when no unit is open or the unit has no book; getViewInfo then skips the library lookup.
QString KitabooPageWidget::currentIsbn() const
{
    return chapter && chapter->book() ? chapter->book()->isbn() : QString();
}

// With no unit open the reports carry a default-made event info, so callers need no check of their
// own.
ChapterEventInfo KitabooPageWidget::currentEventInfo() const
{
    return chapter ? chapter->getChapterEventInfo() : ChapterEventInfo();
}
