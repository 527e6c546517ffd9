// The routes that open books, units, page thumbnails, extra activities and the
// bookshelf on the main window's pages, and the stand-alone content stack.
#include "shell/mainwindow.h"

#include "catalog/volume.h"
#include "content/automaticindexes.h"
#include "content/contentreference.h"
#include "content/searchresults.h"
#include "dialogs/alertmanager.h"
#include "dialogs/modalmanager.h"
#include "events/eventsink.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "legends/legendcontroller.h"
#include "library/book.h"
#include "library/booklistmodel.h"
#include "library/chapter.h"
#include "library/library.h"
#include "shell/bookopening.h"
#include "shell/floatingaudio.h"
#include "shell/qmlbookshelf.h"
#include "shell/shelllog.h"

#include <QDebug>
#include <QStackedWidget>

namespace {

} // namespace

// Tests whether a builder for the kind exists, not whether the page has been built. It also tells
// the user, so a caller that gets true should simply return; use PageBuilders::has directly where
// no message is wanted.
bool MainWindow::pageUnavailable(PageKind kind)
{
    if (PageBuilders::has(kind))
        return false;
    qCInfo(lcShell) << PageBuilders::name(kind) << ": not available yet";
    AlertManager::openUnsupportedContent();
    return true;
}

bool MainWindow::isShown(PageKind kind) const
{
    return m_pages->isShown(kind);
}

bool MainWindow::mediaPageShown() const
{
    return isShown(PageKind::Maps) || isShown(PageKind::Video) || isShown(PageKind::Boards) ||
           isShown(PageKind::ContentStack);
}

// Remembers where to return to from a media page. If a video is opened from the page at index 2, 2
// is stored; a map opened from that video leaves the 2 in place, so the way back skips the video.
void MainWindow::keepReturnIndexUnlessMediaPage()
{
    if (!mediaPageShown())
        m_returnIndex = m_stack->currentIndex();
}

// An absent library and an unknown unit both give null, and the throw of findChapter stops here.
// Callers therefore need a null test but no handler.
Chapter* MainWindow::chapterOf(int unitId) const
{
    if (!Globals::library)
        return nullptr;
    try {
        return Globals::library->findChapter(unitId);
    } catch (...) {
        qCWarning(lcShell) << "no unit record" << unitId;
        return nullptr;
    }
}

void MainWindow::setTitleOfUnit(Chapter* chapter)
{
    // Only a unit whose contents are on disk names the window; otherwise the
    // previous title stays.
    if (chapter && chapter->book() && chapter->baseDownloaded())
        setWindowTitle(pgr::routing::unitTitle(chapter->book()->title(), chapter->displayTitle()));
}

void MainWindow::on_bookSelected(int volumeId)
{
    // An existing chapters page makes the check unnecessary; without one, a missing builder ends
    // the call before the current unit is cleared.
    if (!page(PageKind::Chapters) && pageUnavailable(PageKind::Chapters))
        return;
    Library* library = Globals::library;
    if (library)
        library->setCurrentUnit(pgr::Unit());
    pgr::Volume volume;
    try {
        volume = pgr::Volume().findById(volumeId);
    } catch (...) {
        qCWarning(lcShell) << "on_bookSelected: no volume" << volumeId;
        return;
    }
    Book* book = library ? library->getBook(volumeId) : nullptr;
    // Done before the chapters page is built and filled, since those calls get the volume id alone
    // and cannot be handed a corrected order. The format is empty when the library has no such
    // book.
    pgr::routing::repairUnitOrder(volume, book ? book->format() : QString());

    if (!page(PageKind::Chapters))
        initChaptersPage(volumeId);
    ChaptersPage* chapters = pageOf<PageKind::Chapters>();
    const QString isbn = volume.getIsbn();
    pgr::ContentReference::getInstance().setSelectedBook(isbn);
    // -1 means that no unit is selected; showBookshelf sets the same value.
    pgr::ContentReference::getInstance().setUnit(-1);
    analytics::post([isbn](analytics::IEventListener& l) { l.chaptersView(isbn); });

    qCDebug(lcShell) << "CurrentBook!" << isbn;
    if (library)
        library->setCurrentBook(book);
    if (chapters)
        chapters->showChapters(volumeId);
    setWindowTitle(pgr::routing::bookTitle(volume.getTitle()));

    // Results found in the previous book would not fit this one, so both the shared results and
    // those on the reading page are dropped.
    pgr::SearchResults::getInstance().clean();
    if (ReadingPage* reading = pageOf<PageKind::Reading>())
        reading->cleanSearch();

    // Read before the chapters page becomes current; afterwards it would hold the index of the
    // chapters page itself.
    m_returnIndex = m_stack->currentIndex();
    qCInfo(lcShell) << "Selected Volume: " << isbn << " from: " << m_returnIndex;
    if (chapters)
        m_stack->setCurrentWidget(chapters);

    pgr::routing::copyGuides(pgr::ResourceManager().getPagoraWorkingDir(false));
    if (chapters)
        chapters->setupBookFeatures(volumeId);
}

// Runs before the pages are asked to leave, so that an unknown unit or a missing page does not
// close what the user has open. Formats other than "kitaboo" need the reading page.
bool MainWindow::unitPageCanOpen(int unitId)
{
    Chapter* chapter = chapterOf(unitId);
    if (!chapter || !chapter->book()) {
        qCWarning(lcShell) << "on_pageRequested: no unit" << unitId;
        return false;
    }
    const bool kitaboo = chapter->book()->format() == QLatin1String("kitaboo");
    return !pageUnavailable(kitaboo ? PageKind::Kitaboo : PageKind::Reading);
}

void MainWindow::on_pageRequested(int unitId, int pageNumber)
{
    // The continuation takes the ids and not the chapter, because leaving may not be over when
    // leavePages returns. openUnitPage looks the chapter up again and gives up quietly if it has
    // gone.
    if (!unitPageCanOpen(unitId))
        return;
    // Every page goes for the unit's (a map on show stores itself first).
    leavePages(allPages(), [this, unitId, pageNumber] { openUnitPage(unitId, pageNumber); });
}

void MainWindow::openUnitPage(int unitId, int pageNumber)
{
    Library* library = Globals::library;
    Chapter* chapter = chapterOf(unitId);
    if (!chapter || !chapter->book())
        return;
    const bool kitaboo = chapter->book()->format() == QLatin1String("kitaboo");
    removePagesFromStack();
    // The thumbnails are an extra here: when no builder exists they are skipped without a message,
    // and the unit still opens.
    if (!page(PageKind::Thumbnails) && PageBuilders::has(PageKind::Thumbnails))
        initThumbsPage();
    // Taken after the pages were removed, because removing widgets from the stack shifts the
    // indexes of those behind them.
    m_returnIndex = m_stack->currentIndex();
    setTitleOfUnit(chapter);
    // `library` needs no test: chapterOf returns null without a library, and that case has already
    // returned.
    library->setCurrentViewType(Library::BookPages);

    if (kitaboo) {
        openKitabooUnit(chapter, unitId, pageNumber);
        return;
    }
    if (!page(PageKind::Reading))
        initMasterPage();
    ReadingPage* reading = pageOf<PageKind::Reading>();
    // The reading page is brought to the front when openUnit succeeds; on failure the page on
    // screen stays and the message is shown over it.
    if (reading && reading->openUnit(unitId, pageNumber)) {
        m_stack->setCurrentWidget(reading);
        return;
    }
    // The reading screen has asked for the missing archive already.
    AlertManager::showBox(AlertManager::request(
        QStringLiteral("openUnitError"),
        QStringLiteral(
            "Errore nell'apertura del libro. Riprova, se l'errore persiste prova a riscaricare il capitolo.")));
}

// The caller has checked that the chapter and its book exist; both are used here without a test.
void MainWindow::openKitabooUnit(Chapter* chapter, int unitId, int pageNumber)
{
    if (!page(PageKind::Kitaboo) && !initPage(PageKind::Kitaboo))
        return;
    KitabooPage* kitaboo = pageOf<PageKind::Kitaboo>();
    // Kept in the window because kitabooBackPressed needs the volume to return to after this page
    // has been torn down.
    m_kitabooVolumeId = chapter->book()->bookID();
    // The page may be a reused one. Dropping all connections from its signals before wirePage
    // makes them again keeps a slot from running twice for one signal. Connections made elsewhere
    // from this page are lost too.
    QObject::disconnect(kitaboo, nullptr, nullptr, nullptr);
    kitaboo->setObjectName(QStringLiteral("KitabooPageWidget"));
    kitaboo->setMaxCachedPages(m_pageCacheSize);

    // Wiring comes before setup, so signals emitted while the unit loads already reach the window.
    wirePage(PageKind::Kitaboo, kitaboo);

    kitaboo->setup(unitId, pageNumber);
    // A reused page may or may not still be in the stack, so it is added just when absent.
    if (m_stack->indexOf(kitaboo) < 0)
        m_stack->addWidget(kitaboo);
    m_stack->setCurrentWidget(kitaboo);
}

void MainWindow::kitabooBackPressed()
{
    // Copied first, so the chapters opened at the end belong to the book that was open when the
    // button was pressed, even if the member changes in between.
    const int volumeId = m_kitabooVolumeId;
    leavePages(allPages(), [this, volumeId] {
        tearDownKitabooPage();
        removePagesFromStack();
        closeAudioPlayerViewer();
        on_bookSelected(volumeId);
    });
}

void MainWindow::kitabooHomePressed()
{
    leavePages(allPages(), [this] {
        tearDownKitabooPage();
        closeAudioPlayerViewer();
        showBookshelf();
    });
}

void MainWindow::kitabooThumbsViewRequested(int unitId)
{
    // Just the maps and the reader are asked to leave, as these are the two pages torn down here.
    // on_chapterSelected comes last so that its return index is read from the reduced stack.
    leavePages(pagesOf({PageKind::Maps, PageKind::Kitaboo}), [this, unitId] {
        tearDownMapsPage();
        tearDownKitabooPage();
        closeAudioPlayerViewer();
        on_chapterSelected(unitId, 0);
    });
}

void MainWindow::kitabooAudioRequested(QString path, QVariantMap map)
{
    // The fixed name marks the reader as the requester, where the resource routes pass the
    // window's own objectName().
    on_openAudioRequested(path, QStringLiteral("kitabooPage"), map);
}

void MainWindow::on_lastBookPageSelected(int unitId, int pageNumber)
{
    pgr::Unit unit;
    try {
        unit = pgr::Unit().findById(unitId);
    } catch (...) {
        qCWarning(lcShell) << "on_lastBookPageSelected: no unit" << unitId;
        return;
    }
    // Opening a saved page does not go through on_bookSelected, so the legends and indexes of the
    // volume are created here. A failure with the legends is logged and the page opens without
    // them.
    try {
        LegendController::getInstance().create(unit.getVolumeId());
    } catch (...) {
        qCWarning(lcShell) << "no legends for the volume" << unit.getVolumeId();
    }
    // Must be ready before the page opens, because the type of a resource picked on it is resolved
    // through these indexes.
    pgr::AutoMaticIndexes::getInstance()->create(unit.getVolumeId());
    on_pageRequested(unitId, pageNumber);
}

void MainWindow::on_chapterSelected(int unitId, int pageNumber)
{
    // The page number has no effect: the thumbnails open for the whole unit.
    Q_UNUSED(pageNumber);
    Library* library = Globals::library;
    Chapter* chapter = chapterOf(unitId);
    if (!chapter) {
        qCWarning(lcShell) << "on_chapterSelected: no unit" << unitId;
        return;
    }
    // A missing builder shows the message, a failed build returns silently. Past this line the
    // thumbnails page exists, which is why it is used without a test.
    if (!page(PageKind::Thumbnails) && (pageUnavailable(PageKind::Thumbnails) || !initPage(PageKind::Thumbnails)))
        return;
    ThumbnailsPage* thumbnails = pageOf<PageKind::Thumbnails>();
    m_returnIndex = m_stack->currentIndex();
    pgr::ContentReference::getInstance().setUnit(unitId);
    thumbnails->showChapter(unitId);
    library->setCurrentUnit(chapter->unit());
    // The event data is gathered just when somebody listens. It is copied into the lambda, so the
    // event does not depend on the chapter staying alive.
    if (analytics::reportingListener()) {
        const QString isbn = chapter->book() ? chapter->book()->isbn() : QString();
        const ChapterEventInfo info = chapter->getChapterEventInfo();
        analytics::post([isbn, info](analytics::IEventListener& l) { l.thumbnailsView(isbn, info); });
    }
    m_stack->setCurrentWidget(thumbnails);
}

// The search is cleaned even when the extra page is shown, but in that case the window stays there
// and no thumbnails open.
void MainWindow::on_chapterSelected(int unitId, QString pgrid)
{
    Q_UNUSED(pgrid);
    if (ReadingPage* reading = pageOf<PageKind::Reading>())
        reading->cleanSearch();
    if (isShown(PageKind::Extra))
        return;
    on_chapterSelected(unitId, 0);
}

void MainWindow::on_extraSelected(int unitId)
{
    qCInfo(lcShell) << "Extra select - " << unitId;
    if (pageUnavailable(PageKind::Extra))
        return;
    Chapter* chapter = chapterOf(unitId);
    if (!chapter) {
        qCWarning(lcShell) << "on_extraSelected: no unit" << unitId;
        return;
    }
    setTitleOfUnit(chapter);
    m_returnIndex = m_stack->currentIndex();
    initExtraPage();
    ExtraPage* extra = pageOf<PageKind::Extra>();
    if (!extra)
        return;
    extra->showExtraUnit(unitId);
    m_stack->setCurrentWidget(extra);
}

void MainWindow::on_bookshelfRequested()
{
    leavePages(allPages(), [this] { showBookshelf(); });
}

// Callers that must let pages store their work go through leavePages first; this method removes
// them without asking. The return index is read after the removal, and setupUi runs before the
// shelf is fetched.
void MainWindow::showBookshelf()
{
    removePagesFromStack();
    setWindowTitle(pgr::routing::shelfTitle());
    m_returnIndex = m_stack->currentIndex();
    pgr::ContentReference::getInstance().setUnit(-1);
    setupUi();
    BookshelfPage* shelf = pageOf<PageKind::Bookshelf>();
    if (shelf) {
        m_stack->setCurrentWidget(shelf);
        shelf->refreshChangedDataInModel();
    }
    closeAudioPlayerViewer();
    if (analytics::reportingListener()) {
        // Without a shelf the event is still posted, with 0 books and an empty filter.
        const int rows = shelf ? shelf->bookCount() : 0;
        const QString filter = shelf ? shelf->mainFilter() : QString();
        analytics::post([rows, filter](analytics::IEventListener& l) { l.bookShelfView(rows, filter); });
    }
}

// A failed build leaves no page and gives no result, so on_linkSelected fetches the page again and
// tests it.
void MainWindow::initContentStack(pgr::Unit unit)
{
    if (!initPage(PageKind::ContentStack))
        return;
    pageOf<PageKind::ContentStack>()->setup(unit);
}

void MainWindow::contentStackCloseRequested()
{
    tearDownContentStack();
    on_contentStackClosed();
}

void MainWindow::contentStackBlackboardSelected(int unitId)
{
    // Its windows are asked first: one that cannot be stored keeps the page.
    releasePageThen(page(PageKind::ContentStack), [this, unitId] { on_blackboardSelected(unitId); });
}

// Unlike contentStackCloseRequested, this does not run on_contentStackClosed.
void MainWindow::contentStackDownloadEnded()
{
    tearDownContentStack();
}

void MainWindow::contentStackCloseModalAndStack()
{
    tearDownContentStack();
    // The pointer is cleared at once although the deletion is deferred, so a second call before
    // the event loop runs finds nothing to delete.
    if (m_modalManager) {
        m_modalManager->deleteLater();
        m_modalManager = nullptr;
    }
}

// A started download leaves the content stack alone; a failed start tears it down.
// on_contentStackClosed then follows unless the library is already on its chapters view, and a
// missing library counts as not being there. The modal manager is released in both cases.
void MainWindow::contentStackDownloadRequestFinished(bool started)
{
    if (!started && page(PageKind::ContentStack)) {
        tearDownContentStack();
        if (!Globals::library || Globals::library->getCurrentViewType() != Library::Chapters)
            on_contentStackClosed();
    }
    if (m_modalManager) {
        m_modalManager->deleteLater();
        m_modalManager = nullptr;
    }
}
