/*
 * Connects each page's signals to the window's routes and to the analytics listener, and carries
 * out the switches between pages. A route that may lose work goes through leavePages, which asks
 * the windows on the leaving pages to close and runs the route only if all of them did, no later
 * switch was asked and the database is still the same. The route then releases the old page and
 * opens the next one. The page set builds and releases the pages, while the return index shared
 * with the media routes names the page to go back to.
 */
#include "shell/mainwindow.h"

#include "events/eventsink.h"
#include "foundation/dbwork.h"
#include "foundation/globals.h"
#include "library/library.h"
#include "panels/sidepanels.h"
#include "shell/floatingaudio.h"
#include "shell/pagewindows.h"
#include "shell/shelllog.h"
#include "sync/dbsync.h"

#include <QDebug>
#include <QPointer>
#include <QStackedWidget>

// The result tells whether the build succeeded; initChaptersPage relies on it, the other init
// methods drop it.
bool MainWindow::initPage(PageKind kind, int id)
{
    return m_pages->build(kind, id);
}

// Where the floating audio player stands over the page just shown, built now or
// shown again: across the window over most pages, above the extra activities'
// and Kitaboo's own bars over theirs. The other pages keep what they find.
void MainWindow::placeAudioForPage(int index)
{
    switch (PageKind(m_pages->kindOf(m_stack->widget(index)))) {
    case PageKind::Chapters:
    case PageKind::Reading:
    case PageKind::Thumbnails:
    case PageKind::Boards:
    case PageKind::Maps:
    case PageKind::Video:
        moveAudioPlayerFull();
        return;
    case PageKind::Extra:
    case PageKind::Kitaboo:
        moveAudioPlayer();
        return;
    // The bookshelf and the content stack end here: the player stays where the previous page put
    // it.
    default:
        return;
    }
}

// Where each page's signals go. A page that is left for another is released
// before the route runs.
void MainWindow::wirePage(PageKind kind, PagoraPage* built)
{
    // The pages' facts reach the listener by member, queued into its thread.
    analytics::IEventListener* listener = analytics::reportingListener();
    using Listener = analytics::IEventListener;
    // The casts below are unchecked, so the kind must be the one the page was built as. The
    // listener is looked up once per call: a page wired while there is none gets no listener
    // connections afterwards.
    switch (kind) {
    case PageKind::Bookshelf: {
        auto* shelf = static_cast<BookshelfPage*>(built);
        connect(shelf, &PagoraPage::bookSelected, this, &MainWindow::on_bookSelected);
        connect(shelf, &BookshelfPage::lastPageRequested, this, &MainWindow::on_lastBookPageSelected);
        connect(shelf, &BookshelfPage::syncProgress, this, qOverload<int, int>(&MainWindow::on_SyncProgress));
        // The sync object is shared and outlives a shelf; Qt drops this connection when the shelf
        // is deleted, so a rebuilt shelf does not leave an old one behind.
        connect(pgr::DbSync::getInstance(), &pgr::DbSync::syncFinished, shelf, &BookshelfPage::doRefresh);
        if (listener) {
            connect(shelf, &BookshelfPage::bookshelfView, listener, &Listener::bookShelfView);
            connect(shelf, &BookshelfPage::pinSelected, listener, &Listener::pinSelected);
            connect(shelf, &BookshelfPage::favoriteChanged, listener, &Listener::favoriteEvent);
            connect(shelf, &BookshelfPage::searchFilterChanged, listener, &Listener::searchIsbn);
        }
        return;
    }
    case PageKind::Chapters: {
        auto* chapters = static_cast<ChaptersPage*>(built);
        // Two signals share this name: the base page's, with a unit and a string, opens a chapter,
        // and the chapters page's own, with two numbers, asks for a page.
        connect(chapters, &PagoraPage::chapterSelected, this, qOverload<int, QString>(&MainWindow::on_chapterSelected));
        connect(chapters, qOverload<int, int>(&ChaptersPage::chapterSelected), this, &MainWindow::on_pageRequested);
        connect(chapters, &PagoraPage::extraSelected, this, &MainWindow::on_extraSelected);
        // Home takes every page down, this one with them.
        connect(chapters, &PagoraPage::bookshelfRequested, this, &MainWindow::on_bookshelfRequested);
        connect(chapters, &PagoraPage::blackboardSelected, this, &MainWindow::on_blackboardSelected);
        if (listener)
            connect(chapters, &ChaptersPage::resourceDeleted, listener, &Listener::resourceDeleted);
        return;
    }
    case PageKind::Reading: {
        auto* reading = static_cast<ReadingPage*>(built);
        // The screen goes only once its windows have saved and closed (a search hit, the
        // thumbnails, an activity unit): one that stays keeps the reader on it.
        connect(reading, &PagoraPage::bookshelfRequested, this, &MainWindow::on_bookshelfRequested);
        // Guarded because the routes below can run later, when the screen may already be gone; a
        // null entry is dropped by leavePages.
        const QPointer<ReadingPage> screen(reading);
        connect(reading, &PagoraPage::chapterSelected, this, [this, screen](int unitId, QString pgrid) {
            leavePages({screen.data()}, [this, screen, unitId, pgrid] {
                if (screen) {
                    // The search is cleaned while the screen still exists, then the screen is
                    // released, and only then does the chapter open.
                    screen->cleanSearch();
                    m_pages->releasePage(screen);
                }
                on_chapterSelected(unitId, pgrid);
            });
        });
        // Choosing a book asks every built page, not just this one, because the route takes all of
        // them down before the new book opens.
        connect(reading, &PagoraPage::bookSelected, this, [this](int volumeId) {
            leavePages(allPages(), [this, volumeId] {
                removePagesFromStack();
                on_bookSelected(volumeId);
            });
        });
        connect(reading, &PagoraPage::extraSelected, this, [this, screen](int unitId) {
            leavePages({screen.data()}, [this, screen, unitId] {
                m_pages->releasePage(screen);
                on_extraSelected(unitId);
            });
        });
        connect(reading, &ReadingPage::startMediaLoading, this, &MainWindow::on_loadingMessage);
        connect(reading, &ReadingPage::stopMediaLoading, this, &MainWindow::on_downloadAborted);
        // Missing archives, audio and the clip confirmation: once, on the screen's requests.
        ReadingRequests* requests = reading->requests();
        connect(requests, &ReadingRequests::resource404NotFound, this,
                qOverload<QList<QString>, pgr::Unit, bool, const QStringList&>(&MainWindow::on_resource404NotFound));
        connect(requests, &ReadingRequests::openAudioRequested, this, &MainWindow::on_openAudioRequested);
        connect(requests, &ReadingRequests::performClipAnimation, this, &MainWindow::on_performClipAnimation);
        connect(reading, &ReadingPage::showBrowserAlert, this, &MainWindow::on_browserAlertRequest);
        connect(reading, &ReadingPage::openGlossaryAudioRequested, this, &MainWindow::on_openGlossaryAudioRequested);
        connect(reading, &ReadingPage::closeAudioRequested, this, &MainWindow::closeAudioPlayerViewer);
        // The reading screen moves the player itself while it stays on show; placeAudioForPage
        // only acts when a page is shown.
        connect(reading, &ReadingPage::movePlayerToPageView, this, &MainWindow::moveAudioPlayer);
        connect(reading, &ReadingPage::movePlayerBack, this, &MainWindow::moveAudioPlayerFull);
        // The reading screen's facts reach the listener's slots of the same names,
        // but for the page change.
        if (listener) {
            connect(reading, &ReadingPage::pageLinkClicked, listener, &Listener::pageLinkClicked);
            connect(reading, &ReadingPage::pageChanged, listener, &Listener::pageView);
            connect(reading, &ReadingPage::printEvent, listener, &Listener::printEvent);
            connect(reading, &ReadingPage::boardsView, listener, &Listener::boardsView);
            connect(reading, &ReadingPage::mapView, listener, &Listener::mapView);
            connect(reading, &ReadingPage::calloutView, listener, &Listener::calloutView);
            connect(reading, &ReadingPage::sheetView, listener, &Listener::sheetView);
            connect(reading, &ReadingPage::PDFView, listener, &Listener::PDFView);
            connect(reading, &ReadingPage::glossaryView, listener, &Listener::glossaryView);
            connect(reading, &ReadingPage::mediaNavigatorView, listener, &Listener::mediaNavigatorView);
            connect(reading, &ReadingPage::automaticIndexView, listener, &Listener::automaticIndexView);
            connect(reading, &ReadingPage::infoPopupView, listener, &Listener::infoPopupView);
        }
        return;
    }
    case PageKind::Thumbnails: {
        auto* thumbnails = static_cast<ThumbnailsPage*>(built);
        connect(thumbnails, &PagoraPage::bookshelfRequested, this, &MainWindow::on_bookshelfRequested);
        connect(thumbnails, &PagoraPage::bookSelected, this, [this, thumbnails](int volumeId) {
            releasePageThen(thumbnails, [this, volumeId] { on_bookSelected(volumeId); });
        });
        const QPointer<ThumbnailsPage> thumbs(thumbnails);
        connect(thumbnails, &ThumbnailsPage::pageRequested, this, [this, thumbs](int unitId, int pageNumber) {
            // Every built page is asked to close its windows, yet only the thumbnails page is
            // released here. If one window stays open, the thumbnails stay on show and the page
            // asked for is not opened.
            leavePages(allPages(), [this, thumbs, unitId, pageNumber] {
                m_pages->releasePage(thumbs);
                on_pageRequested(unitId, pageNumber);
            });
        });
        // No release here: on_blackboardSelected needs the thumbnails page still on show, as
        // openBoardsPage takes the unit from it.
        connect(thumbnails, &PagoraPage::blackboardSelected, this, &MainWindow::on_blackboardSelected);
        connect(thumbnails, &ThumbnailsPage::thumbGenerationStarted, this, &MainWindow::on_thumbGenerationStarted);
        connect(thumbnails, &ThumbnailsPage::thumbGenerationProgress, this, &MainWindow::on_thumbGenerationProgress);
        connect(thumbnails, &ThumbnailsPage::thumbGenerationStopped, this, &MainWindow::deleteCoveringFrame);
        return;
    }
    case PageKind::Boards: {
        auto* boards = static_cast<BoardsPage*>(built);
        // Back, the × and the left bar's board button ask the board first, as home does:
        // strokes that cannot be stored keep the page on show, and the user is told why.
        connect(boards, &PagoraPage::bookshelfRequested, this, &MainWindow::on_bookshelfRequested);
        connect(boards, &PagoraPage::bookSelected, this, [this, boards](int volumeId) {
            releasePageThen(boards, [this, volumeId] { on_bookSelected(volumeId); });
        });
        connect(boards, &PagoraPage::chapterSelected, this, [this, boards](int unitId, QString pgrid) {
            releasePageThen(boards, [this, unitId, pgrid] { on_chapterSelected(unitId, pgrid); });
        });
        // The page is released first and the return index applied after; if the board refuses to
        // close, neither happens.
        connect(boards, &PagoraPage::viewClosed, this,
                [this, boards] { releasePageThen(boards, [this] { on_lastPageSelected(); }); });
        connect(boards, &BoardsPage::performClipAnimation, this, &MainWindow::on_performClipAnimation);
        if (listener)
            connect(boards, &BoardsPage::boardsShown, listener, &Listener::boardsView);
        return;
    }
    case PageKind::Maps: {
        auto* maps = static_cast<MapsPage*>(built);
        // The page leaves once its map has stored itself (the page switch asks it); a
        // map that cannot be stored keeps the page on show with its changes.
        connect(maps, &PagoraPage::bookshelfRequested, this, &MainWindow::on_bookshelfRequested);
        // The map may take time to store itself, so the routes hold a guarded pointer and not the
        // bare page.
        const QPointer<MapsPage> mapsPage(maps);
        connect(maps, &PagoraPage::bookSelected, this, [this, mapsPage](int volumeId) {
            leavePages({mapsPage.data()}, [this, mapsPage, volumeId] {
                m_pages->releasePage(mapsPage);
                on_bookSelected(volumeId);
            });
        });
        connect(maps, &PagoraPage::chapterSelected, this, [this, mapsPage](int unitId, QString pgrid) {
            leavePages({mapsPage.data()}, [this, mapsPage, unitId, pgrid] {
                m_pages->releasePage(mapsPage);
                on_chapterSelected(unitId, pgrid);
            });
        });
        // The boards take the media pages down, this one with them.
        connect(maps, &PagoraPage::blackboardSelected, this, &MainWindow::on_blackboardSelected);
        // No route follows the release here, whereas closing the boards or video page goes on to
        // on_lastPageSelected.
        connect(maps, &PagoraPage::viewClosed, this, [this, maps] { releasePageThen(maps); });
        if (listener)
            connect(maps, &MapsPage::printEvent, listener, &Listener::printEvent);
        return;
    }
    case PageKind::Video: {
        auto* video = static_cast<VideoPage*>(built);
        connect(video, &PagoraPage::bookshelfRequested, this, &MainWindow::on_bookshelfRequested);
        // Goes straight to the book route, without a release of the video page at this point.
        connect(video, &PagoraPage::bookSelected, this, &MainWindow::on_bookSelected);
        connect(video, &VideoPage::videoViewclosed, this,
                [this, video] { releasePageThen(video, [this] { on_lastPageSelected(); }); });
        // Two switches in a row: this one releases the video page, then on_blackboardSelected
        // starts its own through leavePages. The second does not cancel the first, whose checks
        // are over by the time its route runs.
        connect(video, &PagoraPage::blackboardSelected, this, [this, video](int volumeId) {
            releasePageThen(video, [this, volumeId] { on_blackboardSelected(volumeId); });
        });
        if (listener)
            connect(video, &VideoPage::playEvent, listener, &Listener::videoPlay);
        return;
    }
    case PageKind::Extra: {
        auto* extra = static_cast<ExtraPage*>(built);
        connect(extra, &PagoraPage::bookshelfRequested, this, &MainWindow::on_bookshelfRequested);
        connect(extra, &PagoraPage::bookSelected, this, [this, extra](int volumeId) {
            releasePageThen(extra, [this, volumeId] { on_bookSelected(volumeId); });
        });
        connect(extra, &PagoraPage::blackboardSelected, this, &MainWindow::on_blackboardSelected);
        return;
    }
    case PageKind::ContentStack: {
        auto* contentStack = static_cast<ContentStackPage*>(built);
        // The content stack's closing and download signals go to slots of the window, as the
        // download overlay may have to go together with the page.
        connect(contentStack, &ContentStackPage::contentStackClosed, this, &MainWindow::contentStackCloseRequested);
        connect(contentStack, &PagoraPage::bookshelfRequested, this, &MainWindow::on_bookshelfRequested);
        connect(contentStack, &PagoraPage::blackboardSelected, this, &MainWindow::contentStackBlackboardSelected);
        connect(contentStack, &ContentStackPage::externalDocumentDownloadEnded, this,
                &MainWindow::contentStackDownloadEnded);
        connect(contentStack, &ContentStackPage::closeDownloadModalAndStack, this,
                &MainWindow::contentStackCloseModalAndStack);
        connect(contentStack, &ContentStackPage::downloadRequestFinished, this,
                &MainWindow::contentStackDownloadRequestFinished);
        connect(contentStack, &ContentStackPage::contentLoaded, this, &MainWindow::on_contentStackContentLoaded);
        // HTML content opening in it asks for the browser notice first.
        connect(contentStack, &ContentStackPage::showBrowserAlert, this, &MainWindow::on_browserAlertRequest);
        if (listener) {
            connect(contentStack, &ContentStackPage::mapView, listener, &Listener::mapView);
            connect(contentStack, &ContentStackPage::sheetView, listener, &Listener::sheetView);
            connect(contentStack, &ContentStackPage::PDFView, listener, &Listener::PDFView);
        }
        return;
    }
    case PageKind::Kitaboo: {
        auto* kitaboo = static_cast<KitabooPage*>(built);
        if (listener) {
            // Both this page and the reading screen report page changes to the same listener slot,
            // so the listener gets one kind of event for either sort of book.
            connect(kitaboo, &KitabooPage::pageChanged, listener, &Listener::pageView);
            connect(kitaboo, &KitabooPage::infoPopupView, listener, &Listener::infoPopupView);
            connect(kitaboo, &KitabooPage::glossaryView, listener, &Listener::glossaryView);
            connect(kitaboo, &KitabooPage::bookmarkClicked, listener, &Listener::bookMarkEvent);
            connect(kitaboo, &KitabooPage::printEvent, listener, &Listener::printEvent);
            connect(kitaboo, &KitabooPage::pdfViewing, listener, &Listener::PDFView);
            connect(kitaboo, &KitabooPage::pageLinkClicked, listener, &Listener::pageLinkClicked);
            connect(kitaboo, &KitabooPage::boardsView, listener, &Listener::boardsView);
        }
        connect(kitaboo, &KitabooPage::reportErrorFormRequested, this, &MainWindow::sendErrorReport);
        // A Kitaboo page has a left bar of its own kind: a sign-out away from the
        // bookshelf takes it home through the side panels.
        connect(m_sidePanels, &SidePanels::homeRequested, kitaboo, &KitabooPage::homePressed);
        connect(kitaboo, &KitabooPage::diskSpaceError, this, &MainWindow::freeDiskSpaceError);
        connect(kitaboo, &KitabooPage::backPressed, this, &MainWindow::kitabooBackPressed);
        // Also reached from the side panels: their home request is forwarded to this page's
        // homePressed signal, which then arrives here like a press on the page's own bar.
        connect(kitaboo, &KitabooPage::homePressed, this, &MainWindow::kitabooHomePressed);
        connect(kitaboo, &KitabooPage::thumbsViewRequested, this, &MainWindow::kitabooThumbsViewRequested);
        connect(kitaboo, &KitabooPage::audioRequested, this, &MainWindow::kitabooAudioRequested);
        connect(kitaboo, &KitabooPage::kitabooResourceUpdateRequested, this,
                &MainWindow::on_kitabooResourceUpdateRequested);
        return;
    }
    }
}

// Asks the windows on the given pages to close and runs the route when they have. The route does
// not run if a window stays open, if a newer switch was asked meanwhile, if the user's database
// changed or if the main window is going away. It releases nothing itself: that is the route's
// task.
void MainWindow::leavePages(const QList<PagoraPage*>& leaving, std::function<void()> route)
{
    QList<PagoraPage*> pages;
    for (PagoraPage* page : leaving) {
        // Drops nulls and repeats, so callers may pass guarded pointers that have become null, and
        // no page is asked twice.
        if (page && !pages.contains(page))
            pages.append(page);
    }
    // The latest switch asked is the one that takes place, in the database it was
    // asked in: unit and volume ids name records of that user's.
    const quint64 number = ++m_pageSwitches;
    // Taken when the switch is asked and compared again once the windows have closed.
    const pgr::DbGeneration database;
    const QPointer<MainWindow> self(this);
    // A shared copy keeps the flag readable even after the window that owned it has been
    // destroyed.
    const std::shared_ptr<const bool> whole = m_whole;
    PageWindows::closePages(m_stack, pages, [self, whole, number, database, route = std::move(route)](bool closed) {
        // The flag first: while the QWidget base deletes the pages, the pointer still
        // names the object, no longer a main window.
        if (!*whole || !self)
            return;
        // A refusal leaves the pages and the stack as they are. The switch number has gone up all
        // the same, so an older switch that is still waiting does not run either.
        if (!closed) {
            qCInfo(lcShell) << "a window stays open: the page switch does not take place";
            return;
        }
        // If switch 5 is still closing windows when switch 6 is asked, the callback of 5 finds 6
        // in the member and stops; the callback of 6 finds its own number and goes on.
        if (number != self->m_pageSwitches || !database.current()) {
            qCInfo(lcShell) << "the page switch was overtaken while the windows closed";
            return;
        }
        // Comes after every check, because the route may release the very page whose signal
        // started the switch, or ask for a further switch.
        route();
    });
}

// The common case of leavePages: one page goes, then the route runs. The page is released before
// the route, so the route finds a stack without it.
void MainWindow::releasePageThen(PagoraPage* leaving, std::function<void()> route)
{
    const QPointer<PagoraPage> page(leaving);
    leavePages({leaving}, [this, page, route = std::move(route)] {
        // The page may have been deleted while its windows were closing; the route runs even so.
        if (page)
            m_pages->releasePage(page);
        // The route may be left out, as the maps page does on closing, and calling an empty
        // std::function would throw.
        if (route)
            route();
    });
}

// Lists the pages built at the moment of the call, in the order of their kinds; a page built later
// is not in the list.
QList<PagoraPage*> MainWindow::allPages() const
{
    QList<PagoraPage*> pages;
    for (int kind = 0; kind < pageKindCount; ++kind) {
        if (PagoraPage* built = page(PageKind(kind)))
            pages.append(built);
    }
    return pages;
}

// Keeps the order given and skips kinds that are not built, so the list can be shorter than the
// request, or empty.
QList<PagoraPage*> MainWindow::pagesOf(std::initializer_list<PageKind> kinds) const
{
    QList<PagoraPage*> pages;
    for (PageKind kind : kinds) {
        if (PagoraPage* built = page(kind))
            pages.append(built);
    }
    return pages;
}

// Releases at once, without asking the windows on the page. Where unsaved work may be open,
// leavePages has to come first, as on_flipbarMapSelected does before the maps page is torn down.
void MainWindow::tearDownPage(PageKind kind)
{
    m_pages->release(kind);
}

// The library's view changes only when the page was really built; after a failed build it keeps
// the earlier one.
void MainWindow::initChaptersPage(int volumeId)
{
    qCDebug(lcShell) << "init Chapters page... ";
    if (initPage(PageKind::Chapters, volumeId) && Globals::library)
        Globals::library->setCurrentViewType(Library::Chapters);
}

void MainWindow::initMasterPage()
{
    initPage(PageKind::Reading);
}

void MainWindow::initThumbsPage()
{
    initPage(PageKind::Thumbnails);
}

void MainWindow::initBoardsPage()
{
    initPage(PageKind::Boards);
}

void MainWindow::initMapsPage()
{
    initPage(PageKind::Maps);
}

void MainWindow::initVideoPage()
{
    initPage(PageKind::Video);
}

void MainWindow::initExtraPage()
{
    initPage(PageKind::Extra);
}

void MainWindow::tearDownBookshelfPage()
{
    tearDownPage(PageKind::Bookshelf);
}

void MainWindow::tearDownChaptersPage()
{
    tearDownPage(PageKind::Chapters);
}

void MainWindow::tearDownMainPage()
{
    tearDownPage(PageKind::Reading);
}

void MainWindow::tearDownThumbsPage()
{
    tearDownPage(PageKind::Thumbnails);
}

void MainWindow::tearDownBoardsPage()
{
    tearDownPage(PageKind::Boards);
}

void MainWindow::tearDownMapsPage()
{
    tearDownPage(PageKind::Maps);
}

void MainWindow::tearDownVideoPage()
{
    tearDownPage(PageKind::Video);
}

void MainWindow::tearDownExtraPage()
{
    tearDownPage(PageKind::Extra);
}

void MainWindow::tearDownKitabooPage()
{
    tearDownPage(PageKind::Kitaboo);
}

void MainWindow::tearDownContentStack()
{
    tearDownPage(PageKind::ContentStack);
}

// Positions in the stack can change here, so the routes that note a return index read it after
// this call, not before.
void MainWindow::removeMediaPagesFromStack()
{
    m_pages->releaseMediaPages();
}

// Takes down the page on show too. The book route from the reading screen calls it only after
// leavePages has closed the windows of all pages.
void MainWindow::removePagesFromStack()
{
    m_pages->releaseAll();
}

// Gives an empty string when there is no stack yet or no current page, so it can be logged at any
// time.
QString MainWindow::getCurrentWidgetName() const
{
    QWidget* current = m_stack ? m_stack->currentWidget() : nullptr;
    return current ? current->objectName() : QString();
}

// Goes back to the index noted when the map or board was opened. The index is a position, not a
// page, so it holds only while the pages before it stay in the stack.
void MainWindow::on_lastPageSelected()
{
    qCDebug(lcShell) << "LastPageSelected";
    m_stack->setCurrentIndex(m_returnIndex);
    if (Globals::library)
        Globals::library->setCurrentViewType(Library::BookPages);
}

void MainWindow::on_contentStackClosed()
{
    on_lastPageSelected();
}

// The page is looked up again because stopping the download tears it down; a load reported after
// that changes nothing.
void MainWindow::on_contentStackContentLoaded()
{
    if (QWidget* stack = page(PageKind::ContentStack))
        m_stack->setCurrentWidget(stack);
}

// Takes ownership: the connection must have been made with new, and the caller's pointer is no
// longer valid afterwards. A null pointer is ignored. The disconnect comes first because it reads
// the object that the next line deletes.
void MainWindow::killConnection(QMetaObject::Connection* connection)
{
    if (!connection)
        return;
    QObject::disconnect(*connection);
    delete connection;
}
