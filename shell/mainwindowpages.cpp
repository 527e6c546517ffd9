#include "shell/mainwindow.h"

#include "events/eventsink.h"
#include "foundation/globals.h"
#include "library/library.h"
#include "panels/sidepanels.h"
#include "shell/floatingaudio.h"
#include "shell/shelllog.h"
#include "sync/dbsync.h"

#include <QDebug>
#include <QStackedWidget>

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
    switch (kind) {
    case PageKind::Bookshelf: {
        auto* shelf = static_cast<BookshelfPage*>(built);
        connect(shelf, &PagoraPage::bookSelected, this, &MainWindow::on_bookSelected);
        connect(shelf, &BookshelfPage::lastPageRequested, this, &MainWindow::on_lastBookPageSelected);
        connect(shelf, &BookshelfPage::syncProgress, this, qOverload<int, int>(&MainWindow::on_SyncProgress));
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
        connect(chapters, &PagoraPage::chapterSelected, this, qOverload<int, QString>(&MainWindow::on_chapterSelected));
        connect(chapters, qOverload<int, int>(&ChaptersPage::chapterSelected), this, &MainWindow::on_pageRequested);
        connect(chapters, &PagoraPage::extraSelected, this, &MainWindow::on_extraSelected);
        connect(chapters, &PagoraPage::bookshelfRequested, this, [this, chapters] {
            m_pages->releasePage(chapters);
            on_bookshelfRequested();
        });
        connect(chapters, &PagoraPage::blackboardSelected, this, &MainWindow::on_blackboardSelected);
        if (listener)
            connect(chapters, &ChaptersPage::resourceDeleted, listener, &Listener::resourceDeleted);
        return;
    }
    case PageKind::Reading: {
        auto* reading = static_cast<ReadingPage*>(built);
        connect(reading, &PagoraPage::bookshelfRequested, this, [this, reading] {
            m_pages->releasePage(reading);
            on_bookshelfRequested();
        });
        connect(reading, &PagoraPage::chapterSelected, this, [this, reading](int unitId, QString pgrid) {
            reading->cleanSearch();
            m_pages->releasePage(reading);
            on_chapterSelected(unitId, pgrid);
        });
        connect(reading, &PagoraPage::bookSelected, this, [this](int volumeId) {
            removePagesFromStack();
            on_bookSelected(volumeId);
        });
        connect(reading, &PagoraPage::extraSelected, this, [this, reading](int unitId) {
            m_pages->releasePage(reading);
            on_extraSelected(unitId);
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
        connect(thumbnails, &PagoraPage::bookshelfRequested, this, [this, thumbnails] {
            m_pages->releasePage(thumbnails);
            on_bookshelfRequested();
        });
        connect(thumbnails, &PagoraPage::bookSelected, this, [this, thumbnails](int volumeId) {
            m_pages->releasePage(thumbnails);
            on_bookSelected(volumeId);
        });
        connect(thumbnails, &ThumbnailsPage::pageRequested, this, [this, thumbnails](int unitId, int pageNumber) {
            m_pages->releasePage(thumbnails);
            on_pageRequested(unitId, pageNumber);
        });
        connect(thumbnails, &PagoraPage::blackboardSelected, this, &MainWindow::on_blackboardSelected);
        connect(thumbnails, &ThumbnailsPage::thumbGenerationStarted, this, &MainWindow::on_thumbGenerationStarted);
        connect(thumbnails, &ThumbnailsPage::thumbGenerationProgress, this, &MainWindow::on_thumbGenerationProgress);
        connect(thumbnails, &ThumbnailsPage::thumbGenerationStopped, this, &MainWindow::deleteCoveringFrame);
        return;
    }
    case PageKind::Boards: {
        auto* boards = static_cast<BoardsPage*>(built);
        connect(boards, &PagoraPage::bookshelfRequested, this, [this, boards] {
            m_pages->releasePage(boards);
            on_bookshelfRequested();
        });
        connect(boards, &PagoraPage::bookSelected, this, [this, boards](int volumeId) {
            m_pages->releasePage(boards);
            on_bookSelected(volumeId);
        });
        connect(boards, &PagoraPage::chapterSelected, this, [this, boards](int unitId, QString pgrid) {
            m_pages->releasePage(boards);
            on_chapterSelected(unitId, pgrid);
        });
        connect(boards, &PagoraPage::viewClosed, this, [this, boards] {
            m_pages->releasePage(boards);
            on_lastPageSelected();
        });
        connect(boards, &BoardsPage::performClipAnimation, this, &MainWindow::on_performClipAnimation);
        if (listener)
            connect(boards, &BoardsPage::boardsShown, listener, &Listener::boardsView);
        return;
    }
    case PageKind::Maps: {
        auto* maps = static_cast<MapsPage*>(built);
        connect(maps, &PagoraPage::bookshelfRequested, this, [this, maps] {
            m_pages->releasePage(maps);
            on_bookshelfRequested();
        });
        connect(maps, &PagoraPage::bookSelected, this, [this, maps](int volumeId) {
            m_pages->releasePage(maps);
            on_bookSelected(volumeId);
        });
        connect(maps, &PagoraPage::chapterSelected, this, [this, maps](int unitId, QString pgrid) {
            m_pages->releasePage(maps);
            on_chapterSelected(unitId, pgrid);
        });
        connect(maps, &PagoraPage::blackboardSelected, this, [this, maps](int volumeId) {
            m_pages->releasePage(maps);
            on_blackboardSelected(volumeId);
        });
        connect(maps, &PagoraPage::viewClosed, this, [this, maps] { m_pages->releasePage(maps); });
        if (listener)
            connect(maps, &MapsPage::printEvent, listener, &Listener::printEvent);
        return;
    }
    case PageKind::Video: {
        auto* video = static_cast<VideoPage*>(built);
        connect(video, &PagoraPage::bookshelfRequested, this, &MainWindow::on_bookshelfRequested);
        connect(video, &PagoraPage::bookSelected, this, &MainWindow::on_bookSelected);
        connect(video, &VideoPage::videoViewclosed, this, [this, video] {
            m_pages->releasePage(video);
            on_lastPageSelected();
        });
        connect(video, &PagoraPage::blackboardSelected, this, [this, video](int volumeId) {
            m_pages->releasePage(video);
            on_blackboardSelected(volumeId);
        });
        if (listener)
            connect(video, &VideoPage::playEvent, listener, &Listener::videoPlay);
        return;
    }
    case PageKind::Extra: {
        auto* extra = static_cast<ExtraPage*>(built);
        connect(extra, &PagoraPage::bookshelfRequested, this, [this, extra] {
            m_pages->releasePage(extra);
            on_bookshelfRequested();
        });
        connect(extra, &PagoraPage::bookSelected, this, [this, extra](int volumeId) {
            m_pages->releasePage(extra);
            on_bookSelected(volumeId);
        });
        connect(extra, &PagoraPage::blackboardSelected, this, &MainWindow::on_blackboardSelected);
        return;
    }
    case PageKind::ContentStack: {
        auto* contentStack = static_cast<ContentStackPage*>(built);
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
        connect(kitaboo, &KitabooPage::homePressed, this, &MainWindow::kitabooHomePressed);
        connect(kitaboo, &KitabooPage::thumbsViewRequested, this, &MainWindow::kitabooThumbsViewRequested);
        connect(kitaboo, &KitabooPage::audioRequested, this, &MainWindow::kitabooAudioRequested);
        connect(kitaboo, &KitabooPage::kitabooResourceUpdateRequested, this,
                &MainWindow::on_kitabooResourceUpdateRequested);
        return;
    }
    }
}

void MainWindow::tearDownPage(PageKind kind)
{
    m_pages->release(kind);
}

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

void MainWindow::removeMediaPagesFromStack()
{
    m_pages->releaseMediaPages();
}

void MainWindow::removePagesFromStack()
{
    m_pages->releaseAll();
}

QString MainWindow::getCurrentWidgetName() const
{
    QWidget* current = m_stack ? m_stack->currentWidget() : nullptr;
    return current ? current->objectName() : QString();
}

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

void MainWindow::on_contentStackContentLoaded()
{
    if (QWidget* stack = page(PageKind::ContentStack))
        m_stack->setCurrentWidget(stack);
}

void MainWindow::killConnection(QMetaObject::Connection* connection)
{
    if (!connection)
        return;
    QObject::disconnect(*connection);
    delete connection;
}
