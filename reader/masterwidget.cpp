/*
 * Runs the reading screen: a left bar, a splitter holding the content stack beside the page view,
 * and a right bar. The children's signals end in slots here, which resize the split, hand the
 * request to another child or emit it for the host. openUnit puts a unit on show and stores it in
 * m_unit, which the later requests read. A request that lacks a file leaves its page, item and
 * requester behind, so that it can be repeated after the download. Leaving, closing and saving
 * wait for the content stack's answer, which may come after the call has returned.
 */
#include "reader/masterwidget.h"

#include "account/apiv5manager.h"
#include "catalog/unitresource.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "contentwindows/glossarywindowinterface.h"
#include "dialogs/alertmanager.h"
#include "events/eventsink.h"
#include "foundation/globals.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "media/pgaudioplayer.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "panels/resourceviewqml.h"
#include "panels/sidepanels.h"
#include "reader/contentstack.h"
#include "reader/readerlog.h"
#include "rightbar/rightbarwidget.h"
#include "sync/dbsync.h"
#include "sync/unitresourcesync.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>

namespace {

// Being local to the function, the builder is constructed at the first call, so a registration
// made during static initialisation finds it ready.
MasterWidget::LeftBarBuilder& masterLeftBarBuilder()
{
    static MasterWidget::LeftBarBuilder builder;
    return builder;
}

// The bar of a page built without the panels' one: an empty column.
class PlainLeftBar : public LeftBar
{
public:
    using LeftBar::LeftBar;
    void setVolume(const pgr::Volume&, int) override {}
    // With this bar, map nodes that the content stack does not take are dropped.
    void on_addNodeRequest(QList<QString>) override {}
    void closeAll() override {}
};

} // namespace

// Register the builder before a reading screen is constructed: the bar is built once, in
// buildForm, and screens that already exist keep theirs.
void MasterWidget::setLeftBarBuilder(LeftBarBuilder builder)
{
    masterLeftBarBuilder() = std::move(builder);
}

LeftBar* MasterWidget::buildLeftBar(QWidget* parent)
{
    // An empty builder counts as false and gives the plain bar. A registered one must return a
    // bar, as the result is used at once.
    LeftBar* bar = masterLeftBarBuilder() ? masterLeftBarBuilder()(parent) : new PlainLeftBar(parent);
    bar->setObjectName(QStringLiteral("leftBar"));
    return bar;
}

MasterWidget::MasterWidget(QWidget* parent) : ReadingPage(parent)
{
    // The form comes first because the steps after it use the children it creates, and
    // wireChildren comes last, so that signals the children send during the set-up do not run this
    // screen's slots.
    buildForm();
    m_pageView->setPagePresentationMode(DOCFacing);
    collapse();
    m_contentStack->setup(m_rightBar, m_unit);
    m_contentStack->wireToolsViewToRightBar(m_pageView);
    // Audio and clip confirmations of the page view and the content stack reach the
    // main window through the screen's requests, not through the screen.
    m_pageView->setRequests(requests());
    m_contentStack->setRequests(requests());
    wireChildren();
}

MasterWidget::~MasterWidget() = default;

void MasterWidget::buildForm()
{
    setObjectName(QStringLiteral("MasterWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(800, 540);
    setMinimumWidth(50);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_leftBar = buildLeftBar(this);
    m_leftBar->setMinimumWidth(50);
    m_leftBar->setSizePolicy(m_leftBar->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    layout->addWidget(m_leftBar);

    m_central = new QWidget(this);
    m_central->setObjectName(QStringLiteral("central"));
    m_central->setStyleSheet(QStringLiteral("background-color:#ffffff;"));
    auto* centralLayout = new QHBoxLayout(m_central);
    centralLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    centralLayout->setSpacing(0);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, m_central);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setStyleSheet(
        QStringLiteral("QSplitter::handle {\nborder: 1px solid #E8E8E8;\nborder-top: none;\nborder-bottom: none;\n}"));
    m_splitter->setFrameShape(QFrame::NoFrame);
    m_splitter->setLineWidth(1);
    // Without opaque resizing the panes take their new size when the handle is released, so the
    // page is not laid out again at each step of a drag.
    m_splitter->setOpaqueResize(false);
    m_splitter->setHandleWidth(4);
    m_contentStack = new ContentStack(m_splitter);
    m_contentStack->setObjectName(QStringLiteral("contentStack"));
    m_contentStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pageView = new PageViewWidget(m_splitter);
    m_pageView->setObjectName(QStringLiteral("pageView"));
    m_pageView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // This order fixes the indexes used wherever sizes are read or set: 0 is the content stack, 1
    // is the page view.
    m_splitter->addWidget(m_contentStack);
    m_splitter->addWidget(m_pageView);
    centralLayout->addWidget(m_splitter);
    // The stretch of 1 gives the centre the width left over by the two bars.
    layout->addWidget(m_central, 1);

    m_rightBar = new RightBarWidget(this);
    m_rightBar->setObjectName(QStringLiteral("rightBar"));
    m_rightBar->setMinimumWidth(50);
    layout->addWidget(m_rightBar);
}

// Call it once for each screen: a second call would double the connections, and each signal would
// then run its slot twice.
void MasterWidget::wireChildren()
{
    LeftBar* leftBar = m_leftBar;
    connect(leftBar, &LeftBar::homeActionRequested, this, &MasterWidget::on_leftBar_homeActionRequested);
    connect(leftBar, &LeftBar::backActionRequested, this, &MasterWidget::on_leftBar_backActionRequested);
    connect(leftBar, &LeftBar::toggleBlackboardActionRequested, this,
            &MasterWidget::on_leftBar_toggleBlackboardActionRequested);
    connect(leftBar, &LeftBar::closeSplitRequested, this, &MasterWidget::on_leftBar_closeSplitRequested);

    RightBarWidget* bar = m_rightBar;
    connect(bar, &RightBarWidget::searchActionRequested, this, &MasterWidget::on_rightBar_searchActionRequested);
    connect(bar, &RightBarWidget::glossaryRequested, this, &MasterWidget::on_rightBar_glossaryRequested);
    connect(bar, &RightBarWidget::clipDeleted, this, &MasterWidget::refreshCurrentPage);
    connect(bar, &RightBarWidget::openPageRequested, this, &MasterWidget::on_LegendMenuPageRequested);
    connect(bar, &RightBarWidget::openInfopopupActionRequest, this, &MasterWidget::on_infopopupActionRequested);
    connect(bar, &RightBarWidget::autoMaticIndexActionRequest, this, &MasterWidget::on_automaticIndexActionRequested);
    connect(bar, &RightBarWidget::mediaNavigatorView, this, &MasterWidget::mediaNavigatorView);
    connect(bar, &RightBarWidget::resource404NotFound, this,
            qOverload<QList<QString>, pgr::Unit>(&MasterWidget::on_resource404NotFound));
    connect(bar, &RightBarWidget::updateView, m_pageView, &PageViewWidget::doUpdateView);
    connect(bar, &RightBarWidget::forceCloseCallout, m_pageView, &PageViewWidget::doCloseCallout);
    connect(bar, &RightBarWidget::startMediaLoading, this, &MasterWidget::startMediaLoading);
    connect(bar, &RightBarWidget::stopMediaLoading, this, &MasterWidget::stopMediaLoading);
    connect(bar, &RightBarWidget::bookMarksChanged, this, &MasterWidget::on_bookmarksChanged);

    // The first connection below uses a lambda to add the third argument: a click by the reader is
    // a fresh request, so refreshing is false. The repeat after a download passes its own value.
    PageViewWidget* view = m_pageView;
    connect(view, &PageViewWidget::openPageItemRequested, this,
            [this](pgr::PageInfo page, QVariantMap item) { on_pageView_openPageItemRequested(page, item, false); });
    connect(view, &PageViewWidget::openUnitAtPageRequested, this, &MasterWidget::on_pageView_openUnitAtPageRequested);
    connect(view, &PageViewWidget::searchFinished, this, &MasterWidget::on_pageView_searchFinished);
    connect(view, &PageViewWidget::currentPageBookmarked, this, &MasterWidget::on_pageView_currentPageBookmarked);
    connect(view, qOverload<QList<QString>>(&PageViewWidget::addNodeRequest), this,
            qOverload<QList<QString>>(&MasterWidget::on_pageView_addNodeRequest));
    connect(view, qOverload<pgr::PageInfo, QList<QString>>(&PageViewWidget::addNodeRequest), this,
            qOverload<pgr::PageInfo, QList<QString>>(&MasterWidget::on_pageView_addNodeRequest));
    connect(view, &PageViewWidget::mapRequested, this, &MasterWidget::on_pageView_mapRequested);
    connect(view, &PageViewWidget::pageLinkClicked, this, &MasterWidget::pageLinkClicked);
    connect(view, &PageViewWidget::calloutView, this, &MasterWidget::calloutView);
    connect(view, &PageViewWidget::resourceNotFound, this, &MasterWidget::on_pageNotFound);
    connect(view, &PageViewWidget::resource404NotFound, this,
            qOverload<QList<QString>, pgr::Unit>(&MasterWidget::on_resource404NotFound));
    connect(view, &PageViewWidget::autoMaticIndexActionRequest, this, &MasterWidget::on_automaticIndexActionRequested);
    connect(view, &PageViewWidget::pageChanged, this, &MasterWidget::on_pageChanged);
    connect(view, &PageViewWidget::kitabooResourceUpdateRequested, this, &MasterWidget::kitabooResourceUpdateRequested);
    if (analytics::IEventListener* listener = analytics::reportingListener())
        connect(view, &PageViewWidget::pageSearch, listener, &analytics::IEventListener::searchPage);
    // The lambda reads m_unit when the signal arrives, so it names the unit on show then and not
    // the one at the time of wiring.
    connect(view, &PageViewWidget::thumbViewRequested, this, [this] { Q_EMIT chapterSelected(m_unit.getId(), {}); });

    ContentStack* stack = m_contentStack;
    connect(stack, &ContentStack::contentLoaded, this, &MasterWidget::on_contentStack_contentLoaded);
    connect(stack, &ContentStack::requestExpandSplit, this, &MasterWidget::expandSplit);
    connect(stack, &ContentStack::callMaximizeButtonAction, this, &MasterWidget::maximizeForMediaNavigator);
    connect(stack, &ContentStack::contentStackClosed, this, &MasterWidget::on_destroyButton_clicked);
    connect(stack, &ContentStack::glossaryRequested, this, &MasterWidget::on_rightBar_glossaryRequested);
    connect(stack, &ContentStack::resourceNotFound, this, qOverload<QString>(&MasterWidget::on_resourceNotFound));
    connect(stack, qOverload<QList<QString>, pgr::Unit>(&ContentStack::resource404NotFound), this,
            qOverload<QList<QString>, pgr::Unit>(&MasterWidget::on_resource404NotFound));
    connect(stack, qOverload<QList<QString>, pgr::Unit, QStringList>(&ContentStack::resource404NotFound), this,
            qOverload<QList<QString>, pgr::Unit, QStringList>(&MasterWidget::on_resource404NotFound));
    connect(stack, &ContentStack::closeAudioPlayer, this, &MasterWidget::closeAudioRequested);
    connect(stack, &ContentStack::mediaNavigator_close, m_rightBar, &RightBarWidget::closePopups);
    relayContentStack(stack, this);
    connect(stack, &ContentStack::requestOpenUnit, this, &MasterWidget::on_pageView_openUnitAtPageRequested);
    connect(stack, &ContentStack::sheetView, this, &MasterWidget::on_sheetView);
    connect(stack, &ContentStack::maximizeButtonClicked, this, &MasterWidget::on_maximizeButton_clicked);

    // The process-wide resources panel: a map picked there while this screen is
    // on show opens in its content stack.
    ResourceViewQml* resources = ResourceViewQml::getInstance();
    connect(resources, qOverload<QString>(&ResourceViewQml::mapRequested), this,
            qOverload<QString>(&MasterWidget::on_mapsRequested));
    connect(resources, qOverload<QString, QList<QString>>(&ResourceViewQml::mapRequested), this,
            qOverload<QString, QList<QString>>(&MasterWidget::on_mapsRequested));
    connect(resources, qOverload<>(&ResourceViewQml::newMapRequested), this,
            qOverload<>(&MasterWidget::on_newMapsRequested));
    connect(resources, qOverload<QList<QString>>(&ResourceViewQml::newMapRequested), this,
            qOverload<QList<QString>>(&MasterWidget::on_newMapsRequested));
    // The shared page-audio player reports audio files that are not on disk, to the
    // screen on show (a screen kept while its windows save asks nothing).
    connect(pgr::PGAudioPlayer::getIstance(), &pgr::PGAudioPlayer::resourceNotFound, this, [this](QString name) {
        if (isVisible())
            on_resourceNotFound(name);
    });
}

// --- Opening a unit -----------------------------------------------------------

bool MasterWidget::openUnit(int unitId, int page)
{
    pgr::ContentReference& reference = pgr::ContentReference::getInstance();
    qCDebug(lcReader) << "openingUnitFromMasterWidget" << m_unit.getVolumeIsbn() << reference.getSelectedBook();
    // Worked out before m_unit is replaced, since it compares the unit on show so far with the
    // selected book. An empty isbn is ruled out first; otherwise a screen without a unit would
    // match an empty selection.
    const bool sameBook = !m_unit.getVolumeIsbn().isEmpty() && m_unit.getVolumeIsbn() == reference.getSelectedBook();
    closeLeftBarPanels();
    pgr::Unit unit;
    pgr::Volume volume;
    try {
        // A failed lookup throws a QString. The return below then leaves m_unit and the page as
        // they were, with just the left bar's panels closed.
        unit = pgr::Unit().findById(unitId);
        qCInfo(lcReader) << "has Found unit" << unit.getTitle() << "requested: " << unitId << page;
        volume = pgr::Volume().findById(unit.getVolumeId());
    } catch (const QString&) {
        qCInfo(lcReader) << "cannot open unit" << unitId;
        return false;
    }
    // The position is recorded before the tests that can still refuse the unit, because
    // doRefreshAction reads it to try again. If unit 12 at page 5 lacks its files, this call
    // returns false, and after the download the same pair is opened from here.
    reference.setUnitPgrid(unit.getPgrid());
    reference.setUnit(unit.getId());
    reference.setContentReference(unitId, page);
    // The current book has precedence, and the library is searched by isbn when there is none. If
    // the current book lacks the unit, the opening ends below without trying another book.
    Book* book = Globals::library ? Globals::library->currentBook() : nullptr;
    if (!book && Globals::library)
        book = Globals::library->getBook(volume.getIsbn());
    Chapter* chapter = book ? book->chapter(unit.getId()) : nullptr;
    if (!chapter) {
        // A unit the library does not know cannot be opened (nor its archive fetched).
        qCInfo(lcReader) << "cannot open unit" << unitId << ": not in the current book";
        return false;
    }
    if (!chapter->baseDownloaded()) {
        qCInfo(lcReader) << "unit not present - request download";
        // Naming this screen as the requester makes the repeat after the download run
        // doRefreshAction, which opens the whole unit again, and not the last item the reader
        // clicked.
        m_requester = this;
        Q_EMIT resource404NotFound(QList<QString>{QStringLiteral("base")}, unit);
        return false;
    }
    try {
        if (Globals::library)
            Globals::library->setCurrentUnit(unit);
        // The whole collapse; the page is drawn by the opening below.
        if (sameBook)
            collapseWhole(false);
        // Set before the page view opens the unit: slots such as on_pageChanged take the book and
        // chapter from m_unit and would otherwise report the previous one.
        m_unit = unit;
        Q_EMIT movePlayerToPageView();
        m_contentStack->setUnit(unit);
        // These units have no pages to draw here. The host is told to show them elsewhere, and
        // true is returned before the bars and the page view are touched.
        if (chapter->isApplication() || chapter->isExplorer()) {
            Q_EMIT extraSelected(unit.getId());
            return true;
        }
        m_leftBar->setVolume(volume, unitId);
        m_rightBar->setVolume(volume);
        if (!sameBook)
            m_pageView->resetAnnotatedButton();
        if (!m_pageView->openUnit(unit, page)) {
            qCInfo(lcReader) << "cannot open unit" << unitId;
            return false;
        }
        m_rightBar->refreshInfopopups(volume);
        if (m_pageView->supportSearch())
            m_rightBar->showSearchButton();
        else
            m_rightBar->hideSearchButton();
    } catch (...) {
        // Whatever was thrown, the caller gets false. By this point m_unit may already be the new
        // unit, so false does not mean that the former one is still set.
        qCInfo(lcReader) << "cannot open unit" << unitId;
        return false;
    }
    return true;
}

// Called by name through invokeMethod when a download ends, so it must stay invokable and keep its
// name; the compiler would not notice a change.
void MasterWidget::doRefreshAction()
{
    const QPair<int, int> position = pgr::ContentReference::getInstance().getContentReference();
    openUnit(position.first, position.second);
}

void MasterWidget::tearDown()
{
    // The page view is torn down at each call, but what follows runs once. A second call therefore
    // emits nothing, and the first call's tearDownFinished stands for both.
    m_pageView->tearDown();
    if (m_tearingDown)
        return;
    m_tearingDown = true;
    // With no windows open the signal goes out before tearDown returns, so a caller has to be
    // connected before it calls.
    if (!m_contentStack->hasWindows()) {
        Q_EMIT tearDownFinished();
        return;
    }
    // Every window goes, those out of the history that still save once they have.
    m_contentStack->closeBeforeLeaving();
    const QPointer<MasterWidget> self(this);
    // The answer is ignored: the end is reported whether or not all the windows closed. The
    // guarded pointer covers an answer that arrives after the screen has been destroyed.
    m_contentStack->closeAndAnswer([self](bool) {
        if (self)
            Q_EMIT self->tearDownFinished();
    });
}

void MasterWidget::refreshCurrentPage()
{
    qCDebug(lcReader) << "MasterWidget::refreshCurrentPage()";
    m_pageView->refreshCurrentPage();
    // The page's clips may have changed, for instance when the right bar reports one deleted, so
    // the stack's clip buttons are brought up to date with the page.
    m_contentStack->setClipsAndMediaClipsButtonsVisibility();
}

void MasterWidget::refreshAll()
{
    refreshCurrentPage();
}

void MasterWidget::reloadUserData()
{
    refreshCurrentPage();
}

void MasterWidget::cleanSearch()
{
    m_pageView->cleanSearch();
}

void MasterWidget::closeStackedWidget()
{
    on_destroyButton_clicked();
}

void MasterWidget::showEvent(QShowEvent* event)
{
    IPagoraView::showEvent(event);
    // The side panels the left bar opens leave the bottom bar's zoom and paging free.
    SidePanels::of(this)->keepClearOf(m_pageView->bottomBar());
}

void MasterWidget::hideEvent(QHideEvent* event)
{
    IPagoraView::hideEvent(event);
    // The glossary goes when the screen is hidden. deleteLater lets an event it is still handling
    // finish, and clearing the pointer at once makes the next request build a new window.
    if (m_glossary) {
        m_glossary->deleteLater();
        m_glossary = nullptr;
    }
}

// --- The split pane -----------------------------------------------------------

QList<int> MasterWidget::paneSizes() const
{
    return m_splitter->sizes();
}

bool MasterWidget::handleEnabled() const
{
    // In a splitter, handle 1 lies between the first two widgets, while handle 0 is always hidden.
    // The null test covers a splitter with fewer than two widgets.
    return m_splitter->handle(1) && m_splitter->handle(1)->isEnabled();
}

void MasterWidget::applySizes(const QList<int>& sizes)
{
    m_splitter->setSizes(sizes);
}

void MasterWidget::disableSplitterHandle()
{
    m_splitter->setHandleWidth(1);
    for (int i = 0; i < m_splitter->count(); ++i)
        m_splitter->handle(i)->setEnabled(false);
}

void MasterWidget::enableSplitterHandle()
{
    m_splitter->setHandleWidth(4);
    for (int i = 0; i < m_splitter->count(); ++i)
        m_splitter->handle(i)->setEnabled(true);
}

void MasterWidget::collapse()
{
    pgr::ContentReference::getInstance().setDashBoardFullScreenMode(false);
    // The splitter has no frame, so frameWidth() is 0 and the sizes are {0, 1}. The splitter
    // treats them as proportions: the content stack shuts and the page view gets all the room.
    // expandSplit later knows a closed pane by this 0.
    applySizes({m_splitter->frameWidth(), 1});
    disableSplitterHandle();
}

void MasterWidget::on_destroyButton_clicked()
{
    qCDebug(lcReader) << "DestoryButtonClicked";
    collapseWhole(true);
}

// Shuts the pane and takes the page view out of panel mode and zoom. The redraw comes last, so
// that it is made once, at the final width; openUnit passes false because it is about to draw
// another page itself.
void MasterWidget::collapseWhole(bool redraw)
{
    collapse();
    m_pageView->setPanelMode(false);
    m_pageView->resetZoom();
    if (redraw)
        m_pageView->refreshCurrentPage();
}

// Picks the page to keep in view when the pane opens. If the request came from page 13 of the
// spread 12-13, the result is 13; if the reader has since turned to 14-15, it is 14, the first
// page of the spread that is not empty. The id is compared along with the number, as page numbers
// can repeat between units.
pgr::PageInfo MasterWidget::pageBesideTheStack() const
{
    // Of the pages on show, the one the last request came from (an item's page in a
    // spread); a remembered page no longer on show (the reader turned on, or opened
    // another unit since) is not gone back to.
    QList<pgr::PageInfo> onShow{m_pageView->getPage()};
    if (!m_pageView->isSinglePageMode()) {
        const QPair<pgr::PageInfo, pgr::PageInfo> pair = m_pageView->getPagePair();
        onShow = {pair.first, pair.second};
    }
    for (const pgr::PageInfo& page : std::as_const(onShow)) {
        if (!page.isEmpty() && page.pgrId() == m_rememberedPage.pgrId() &&
            page.sourcePageNumber() == m_rememberedPage.sourcePageNumber())
            return page;
    }
    for (const pgr::PageInfo& page : std::as_const(onShow)) {
        if (!page.isEmpty())
            return page;
    }
    // Reached when the pages on show are all empty, so the result may be empty too.
    return m_pageView->getPage();
}

void MasterWidget::expandSplit()
{
    // A pane that is already open keeps the widths the reader gave it, and just the handle is
    // enabled again.
    if (m_splitter->sizes().value(0) == 0) {
        // The pane opens beside the page the reader is on.
        const int page = pageBesideTheStack().sourcePageNumber();
        // The page number was taken first because panel mode can change which pages are on show;
        // goToPhys then returns to it. The width is read after both steps: sizes of {0, 1000}
        // become {500, 500}.
        m_pageView->setPanelMode(true);
        m_pageView->goToPhys(page);
        const int half = m_splitter->sizes().value(1) / 2;
        applySizes({half, half});
    }
    enableSplitterHandle();
}

void MasterWidget::on_maximizeButton_clicked()
{
    maximizeButtonAction(true);
}

// With toggle set, the content stack switches between the whole width and half: {500, 500} becomes
// {1, 0}, a proportion that gives it all the room, and {1000, 0} goes back to {500, 500}. Without
// toggle, a closed pane opens at full width and an open one stays as it is. The full-screen mode
// in ContentReference is changed together with the sizes.
void MasterWidget::maximizeButtonAction(bool toggle)
{
    const QList<int> sizes = m_splitter->sizes();
    QList<int> next;
    if (toggle) {
        if (sizes.value(1) != 0) {
            pgr::ContentReference::getInstance().setDashBoardFullScreenMode(true);
            next = {1, 0};
        } else {
            pgr::ContentReference::getInstance().setDashBoardFullScreenMode(false);
            const int half = sizes.value(0) / 2;
            next = {half, half};
        }
    } else if (sizes.value(0) == 0) {
        pgr::ContentReference::getInstance().setDashBoardFullScreenMode(true);
        next = {1, 0};
    }
    // No new sizes means there is nothing to do, so the page view is not put into panel mode
    // either.
    if (next.isEmpty())
        return;
    m_pageView->setPanelMode(true);
    applySizes(next);
}

void MasterWidget::maximizeForMediaNavigator(bool toggle)
{
    maximizeButtonAction(toggle);
    // Disabled after the sizes are set, so the reader cannot drag the page view back; expandSplit
    // enables the handle again.
    disableSplitterHandle();
}

void MasterWidget::on_leftBar_toggleBlackboardActionRequested()
{
    const bool shown = m_contentStack->toggleBlackboard(m_unit);
    qCInfo(lcReader) << "on_leftBar_toggleBlackboardActionRequested()" << (shown ? "true" : "false");
    if (shown) {
        // Remembered before expandSplit, which uses it to choose the page that stays beside the
        // pane.
        m_rememberedPage = m_pageView->getPage();
        expandSplit();
    } else {
        on_destroyButton_clicked();
        m_contentStack->closeContentStack();
    }
}

void MasterWidget::on_pageChanged(pgr::PageInfo page)
{
    Q_EMIT pageChanged(m_unit.getVolumeIsbn(), ChapterEventInfo::createEventInfoFromUnit(m_unit), page);
}

void MasterWidget::on_bookmarksChanged()
{
    // manageBookmarks returns a map with the new status and the place it applies to. The status
    // sets the icon at the end, whether or not a listener takes the event.
    const QVariantMap result = m_pageView->manageBookmarks();
    const bool status = result.value(QStringLiteral("status")).toBool();
    if (analytics::reportingListener() && Globals::library) {
        ChapterEventInfo info;
        // When the library does not find the chapter, the event is still posted, with default
        // chapter details.
        if (Chapter* chapter = Globals::library->findChapter(result.value(QStringLiteral("unit")).toString()))
            info = ChapterEventInfo::createEventInfoFromUnit(chapter->unit());
        analytics::post([result, info, status](analytics::IEventListener& l) {
            l.bookMarkEvent(result.value(QStringLiteral("isbn")).toString(), info,
                            result.value(QStringLiteral("page")).toString(),
                            result.value(QStringLiteral("page_label")).toString(), status);
        });
    }
    m_rightBar->setBookmarkIcon(status);
}

void MasterWidget::on_sheetView(QString isbn, ChapterEventInfo chapterEventInfo, QString sheet)
{
    pgr::PageInfo page;
    if (m_pageView->isSinglePageMode()) {
        page = m_pageView->getPage();
    } else {
        const QPair<pgr::PageInfo, pgr::PageInfo> pair = m_pageView->getPagePair();
        // In a spread the sheet is reported with the first page, or with the second when the first
        // side is empty.
        page = pair.first.isEmpty() ? pair.second : pair.first;
    }
    Q_EMIT sheetView(isbn, chapterEventInfo, page, sheet);
}

QVariantMap MasterWidget::getViewInfo()
{
    Book* book = Globals::library ? Globals::library->getBook(m_unit.getVolumeId()) : nullptr;
    QVariantMap payload;
    if (book) {
        // A book in the pagora format that names a plus book is reported under that book's isbn:
        // with isbn A and plus isbn B, book_isbn is B. Other books give their own. If the library
        // has no such book, the book entries are left out of the payload.
        const bool level = book->format() == QLatin1String("pagora") && !book->plusBookIsbn().isEmpty();
        payload.insert(QStringLiteral("book_isbn"), level ? book->plusBookIsbn() : book->isbn());
        payload.insert(QStringLiteral("book_title"), book->title());
        payload.insert(QStringLiteral("book_format"), book->format());
        payload.insert(QStringLiteral("book_version"), book->version());
    }
    payload.insert(QStringLiteral("chapter_title"), m_unit.getTitle());
    payload.insert(QStringLiteral("page"), m_pageView->getPage().label());
    payload.insert(QStringLiteral("page_view_mode"),
                   m_pageView->isSinglePageMode() ? QStringLiteral("single") : QStringLiteral("double"));
    payload.insert(QStringLiteral("is_zoom_active"), m_pageView->isZoomActive());
    payload.insert(QStringLiteral("currently_selected_tool"), Globals::getInstance()->getCurrentTool().getName());
    payload.insert(QStringLiteral("is_internal_server_active"), true);
    return {{QStringLiteral("name"), QStringLiteral("page_view")},
            {QStringLiteral("platform_specific_name"), QStringLiteral("MasterWidget")},
            {QStringLiteral("payload"), payload}};
}

// --- Requests -----------------------------------------------------------------

void MasterWidget::on_pageView_openPageItemRequested(pgr::PageInfo page, QVariantMap item, bool refreshing)
{
    // Both, so that the repeat after the wait overlay's download opens this item again.
    m_rememberedPage = page;
    m_rememberedItem = item;
    // This runs for each item opened, so the old connection is removed first. Otherwise the third
    // item would leave three connections, and one index request would be handled three times.
    disconnect(m_contentStack, &ContentStack::automaticIndexActionRequested, this,
               &MasterWidget::on_automaticIndexActionRequested);
    connect(m_contentStack, &ContentStack::automaticIndexActionRequested, this,
            &MasterWidget::on_automaticIndexActionRequested);
    m_contentStack->openContent(page, item, refreshing);
    // Cleared after openContent, because a file found missing during that call is reported through
    // on_resource404NotFound, which sends this flag along.
    m_refreshing = false;
}

// Repeats a request once its download has ended. With a requester recorded, that widget's
// doRefreshAction is run; without one, the remembered page and item are opened again.
void MasterWidget::on_pageView_openPageItemRequested(bool refreshing)
{
    if (m_requester) {
        qCInfo(lcReader) << m_requester << "resource404NotFoundSender NOT NULL called - with force_download:"
                         << (refreshing ? "true" : "false") << m_rememberedItem;
        // The method is looked up by name at run time, so a widget that can be a requester needs
        // an invokable doRefreshAction. The call is queued and runs after the current event has
        // been dealt with.
        QMetaObject::invokeMethod(m_requester, "doRefreshAction", Qt::QueuedConnection);
    } else {
        qCInfo(lcReader) << "resource404NotFoundSender something - with force_download:"
                         << (refreshing ? "true" : "false");
        // Queued like the requester's repeat: a download that ends at once (an
        // archive with nothing to fetch) would otherwise repeat the request inside
        // the report that asked for it, again and again.
        QMetaObject::invokeMethod(
            this,
            [this, refreshing, page = m_rememberedPage, item = m_rememberedItem] {
                // The page and item were copied when the call was queued, so a click made in the
                // meantime does not change what is repeated. The flag is set first, so that a file
                // still missing is reported as part of a refresh.
                m_refreshing = refreshing;
                on_pageView_openPageItemRequested(page, item, refreshing);
            },
            Qt::QueuedConnection);
    }
}

void MasterWidget::on_resource404NotFound(QList<QString> names, pgr::Unit unit)
{
    // A plain call stays within the slot that the signal started, so sender() in the longer form
    // still gives the widget that reported the file.
    on_resource404NotFound(std::move(names), std::move(unit), QStringList());
}

void MasterWidget::on_resource404NotFound(QList<QString> names, pgr::Unit unit, QStringList suffixes)
{
    // The sender becomes the requester that is refreshed after the download. Called directly and
    // not by a signal, sender() is null, and the repeat falls back on the remembered item.
    m_requester = qobject_cast<QWidget*>(sender());
    qCInfo(lcReader) << "on_resource404NotFound() masterwidget called"
                     << (m_requester ? m_requester->objectName() : QString()) << (m_refreshing ? "true" : "false");
    Q_EMIT resource404NotFound(names, unit, m_refreshing, suffixes);
    // The flag applies to one report; the next starts as an ordinary request unless a repeat sets
    // it again.
    m_refreshing = false;
}

void MasterWidget::on_resourceNotFound(QString name, pgr::PageInfo page, QVariantMap item)
{
    qCDebug(lcReader) << "unit" << name << m_unit.getId();
    // An id of -1 means that no unit has been opened yet, so there is no chapter whose archive
    // could be offered.
    if (m_unit.getId() == -1)
        return;
    Book* book = Globals::library ? Globals::library->currentBook() : nullptr;
    Chapter* chapter = book ? book->chapter(m_unit.getId()) : nullptr;
    if (!chapter)
        return;
    // The missing file's name is turned into the name of the archive that holds it, since
    // downloads are made by archive. If no archive is known for it, the reader is not asked.
    const QString archive = chapter->assetResource(name, {});
    qCDebug(lcReader) << "resType:" << archive;
    if (archive.isEmpty())
        return;
    MessageBoxRequest box = AlertManager::question(
        QStringLiteral("askForDownload"), QStringLiteral("Non hai ancora scaricato questa risorsa. Vuoi scaricarla?"),
        QStringLiteral("Si"));
    box.parent = this;
    // The page and item are handed on and become the remembered ones after a Yes; any other answer
    // leaves the memory as it was.
    if (AlertManager::showBox(box) == QMessageBox::Yes)
        do_downloadResource(archive, m_unit, page, item);
}

void MasterWidget::on_resourceNotFound(QString name)
{
    on_resourceNotFound(name, m_rememberedPage, m_rememberedItem);
}

void MasterWidget::on_pageNotFound(QString name)
{
    // A missing page belongs to no item, so an empty one is passed, and it replaces the remembered
    // item if the reader accepts the download.
    on_resourceNotFound(name, m_rememberedPage, QVariantMap());
}

void MasterWidget::do_downloadResource(QString name, pgr::Unit unit, pgr::PageInfo page, QVariantMap item)
{
    qCDebug(lcReader) << "######################### CANCELLO SHEETVIEWWIDGET";
    // Stored before the network test, so the place is remembered even when the download cannot
    // start.
    m_rememberedPage = page;
    m_rememberedItem = item;
    const bool online = Globals::apiManager && Globals::apiManager->online();
    // In DVD mode the test is skipped, so being offline does not stop the request there.
    if (!Globals::dvdMode && !online) {
        AlertManager::networkIsDownMessage();
        return;
    }
    // A unit with id -1 stands for the one on show. The archive is then looked up among that
    // unit's records; with no record, or no sync object for it, the method ends without starting a
    // download.
    const pgr::Unit target = unit.getId() == -1 ? m_unit : unit;
    const QList<pgr::UnitResource> records = pgr::UnitResource().findByUnitIdName(target.getId(), name);
    qCDebug(lcReader) << records.size() << target.getId();
    if (records.isEmpty())
        return;
    if (pgr::UnitResourceSync* sync = pgr::DbSync::getInstance()->getUnitResourceSync(records.first()))
        sync->startDownload();
}

void MasterWidget::do_downloadResource(pgr::Unit unit, pgr::PageInfo page, QVariantMap item)
{
    // This is the same archive name that openUnit requests when a unit's files are not there.
    do_downloadResource(QStringLiteral("base"), std::move(unit), std::move(page), std::move(item));
}

// The map requests of the resources panel and the page view meet here. The slots for new maps pass
// an empty id, and the template path is filled for requests from the page view alone.
void MasterWidget::askExportSme(const QString& mapId, QList<QString> nodes, const QString& templatePath)
{
    m_contentStack->openMap(mapId, std::move(nodes), templatePath);
}

void MasterWidget::on_newMapsRequested()
{
    if (isVisible())
        askExportSme(QString(), {}, QString());
}

void MasterWidget::on_newMapsRequested(QList<QString> nodes)
{
    if (isVisible())
        askExportSme(QString(), std::move(nodes), QString());
}

void MasterWidget::on_mapsRequested(QString id)
{
    if (isVisible())
        askExportSme(id, {}, QString());
}

void MasterWidget::on_mapsRequested(QString id, QList<QString> nodes)
{
    if (isVisible())
        askExportSme(id, std::move(nodes), QString());
}

void MasterWidget::on_pageView_mapRequested(pgr::PageInfo page, QString id, QString templateName)
{
    m_rememberedPage = page;
    qCDebug(lcReader) << "CHIEDO MAPPE";
    askExportSme(id, {}, templateName);
}

void MasterWidget::on_pageView_addNodeRequest(QList<QString> nodes)
{
    // A map open in the content stack has the first claim on the nodes; the left bar gets them
    // when the stack returns false.
    if (m_contentStack->addMapNode(nodes))
        return;
    m_leftBar->on_addNodeRequest(nodes);
}

void MasterWidget::on_pageView_addNodeRequest(pgr::PageInfo page, QList<QString> nodes)
{
    m_rememberedPage = page;
    on_pageView_addNodeRequest(std::move(nodes));
}

void MasterWidget::on_rightBar_glossaryRequested(QString term)
{
    qCDebug(lcReader) << term;
    // The window is built at the first request and reused until it is closed or the screen is
    // hidden. Its signals are connected in this branch, so reuse does not connect them again.
    if (!m_glossary) {
        m_glossary = GlossaryWindowInterface::createWindow(this);
        // With no window registered the request ends here, and glossaryView is not emitted.
        if (!m_glossary) {
            qCWarning(lcReader) << "no glossary window registered for" << term;
            return;
        }
        connect(m_glossary, &GlossaryWindowInterface::glossaryClosed, this, &MasterWidget::on_glossaryClosed);
        connect(m_glossary, &GlossaryWindowInterface::openAudioPlayer, this, &MasterWidget::on_glossaryAudio);
    }
    m_glossary->openGlossary(m_unit.getVolumeId(), term);
    m_glossary->show();
    Q_EMIT glossaryView(m_unit.getVolumeIsbn());
}

void MasterWidget::on_glossaryClosed()
{
    if (m_glossary)
        m_glossary->deleteLater();
    m_glossary = nullptr;
}

void MasterWidget::on_glossaryAudio(QString path, QString title)
{
    Q_EMIT openGlossaryAudioRequested(path, m_pageView->objectName(), m_unit.getVolumeIsbn(), title);
}

void MasterWidget::on_infopopupActionRequested(InfoPopup value)
{
    // The splitter's size is passed, that is, the area of both panes together, so the measure does
    // not depend on how they are split.
    m_contentStack->infopopupAction(value, m_splitter->width(), m_splitter->height());
    Q_EMIT infoPopupView(m_unit.getVolumeIsbn(), value.type());
}

void MasterWidget::on_automaticIndexActionRequested(QVariant value, QString type)
{
    qCDebug(lcReader) << "VALUE " << value;
    m_contentStack->automaticIndexAction(value, type);
    // The current page replaces the one remembered from an earlier item, since expandSplit reads
    // it to choose what stays on show.
    m_rememberedPage = m_pageView->getPage();
    expandSplit();
    m_rightBar->resetTool();
    Q_EMIT automaticIndexView(m_unit.getVolumeIsbn(), value.toString());
}

void MasterWidget::on_LegendMenuPageRequested(int unitId, int page, int third)
{
    qCDebug(lcReader) << "on_LegendMenuPageRequested" << unitId << page << third;
    // The third value plays no part in the opening and just goes to the log.
    if (openUnit(unitId, page))
        qCDebug(lcReader) << "apro legend" << third;
}

void MasterWidget::on_pageView_openUnitAtPageRequested(int unitId, int page)
{
    qCDebug(lcReader) << "on_pageView_openUnitAtPageRequested";
    openUnit(unitId, page);
}

void MasterWidget::on_rightBar_searchActionRequested(QString text)
{
    m_pageView->doSearch(text);
}

void MasterWidget::on_pageView_searchFinished()
{
    m_rightBar->closePopups();
    Q_EMIT chapterSelected(m_unit.getId(), QString());
}

void MasterWidget::on_pageView_currentPageBookmarked(bool bookmarked)
{
    m_rightBar->setBookmarkIcon(bookmarked);
}

void MasterWidget::on_leftBar_closeSplitRequested()
{
    // While a window remains in the content stack the split stays open, whatever the left bar
    // asks.
    if (m_contentStack->hasWindows())
        return;
    collapseWhole(true);
}

void MasterWidget::on_leftBar_homeActionRequested()
{
    // Audio stops and the player moves back before the bookshelf is requested, and none of this
    // happens if a window stays open. The lambda may use this because leaveOnceClosed checks that
    // the screen still exists before calling it.
    leaveOnceClosed([this] {
        Q_EMIT closeAudioRequested();
        Q_EMIT movePlayerBack();
        Q_EMIT bookshelfRequested();
    });
}

void MasterWidget::on_leftBar_backActionRequested()
{
    qCDebug(lcReader) << m_unit.getId();
    leaveOnceClosed([this] {
        Q_EMIT closeAudioRequested();
        Q_EMIT movePlayerBack();
        Q_EMIT bookSelected(m_unit.getVolumeId());
    });
}

void MasterWidget::leaveOnceClosed(std::function<void()> leave)
{
    m_rightBar->closePopups();
    // The screen is left only once every window has saved and gone: a window that stays
    // (a map that could not be stored, or whose user kept it) keeps the reader here,
    // with the window as it was.
    const QPointer<MasterWidget> self(this);
    // The action is moved into the callback so that it outlives this call, as the answer may come
    // later, after the windows have dealt with their saving.
    m_contentStack->closeAndAnswer([self, leave = std::move(leave)](bool closed) {
        if (!self)
            return;
        if (!closed) {
            qCInfo(lcReader) << "a window stays open: the reading screen is not left";
            // The window that stays is in view beside the page, as it was while it said why.
            self->expandSplit();
            return;
        }
        leave();
    });
}

// Stores the page's pending work and then the windows' content. It emits no signal of its own and
// gives the caller no result, unlike closeWindows and saveWindows.
void MasterWidget::storeWithoutAsking()
{
    m_pageView->pageView()->storePendingWork();
    m_contentStack->storeWithoutAsking();
}

// The result comes through windowsClosed, not as a return value. If the page's work cannot be
// stored, false is sent and the windows are not asked to close; otherwise the signal carries the
// content stack's answer.
void MasterWidget::closeWindows()
{
    // The page's editors and drawings hold the user's work as the windows do: it goes
    // into this user's records while they are open. What cannot go stays on show, the
    // user learns why, and the end that asked does not take place, as for a sheet.
    const QPointer<MasterWidget> self(this);
    if (!m_pageView->pageView()->storePendingWorkOrTell()) {
        qCWarning(lcReader) << "the page's annotations could not be stored: the reading screen stays";
        if (self)
            Q_EMIT self->windowsClosed(false);
        return;
    }
    m_contentStack->closeAndAnswer([self](bool closed) {
        if (self)
            Q_EMIT self->windowsClosed(closed);
    });
}

// In contrast to closeWindows, a failure to store the page's work does not stop the windows from
// being saved. windowsSaved marks the end of the attempt and carries no result.
void MasterWidget::saveWindows()
{
    // Told, as a sheet tells, when it cannot: what leaves then holds what was stored.
    const QPointer<MasterWidget> self(this);
    m_pageView->pageView()->storePendingWorkOrTell();
    // Telling the user can take time, and the screen may be gone afterwards, so the pointer is
    // tested before a member is used.
    if (!self)
        return;
    m_contentStack->saveAndAnswer([self] {
        if (self)
            Q_EMIT self->windowsSaved();
    });
}

void MasterWidget::on_contentStack_contentLoaded()
{
    qCDebug(lcReader) << "ContentStack content Loaded.";
    // The content has arrived, so a file reported missing from now on is a new request and not
    // part of the refresh.
    m_refreshing = false;
}

void MasterWidget::closeLeftBarPanels()
{
    m_leftBar->closeAll();
}

void MasterWidget::mousePressEvent(QMouseEvent* event)
{
    // The position and both geometries are in this widget's coordinates, because the right bar and
    // the centre are its direct children. A press over the left bar itself leaves its panels open.
    const QPoint at = event->position().toPoint();
    if (m_rightBar->geometry().contains(at) || m_central->geometry().contains(at))
        closeLeftBarPanels();
    IPagoraView::mousePressEvent(event);
}

void MasterWidget::resizeEvent(QResizeEvent* event)
{
    IPagoraView::resizeEvent(event);
    // The right bar's popups are placed again after each resize, so that they follow the bar to
    // its new position.
    m_rightBar->doPopupPositioning();
}
