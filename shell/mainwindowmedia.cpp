// Maps on the maps page (or in the Kitaboo page), boards on the boards page, and
// audio in the floating player; where a map or board opens depends on the page
// shown when it was asked for.
#include "shell/mainwindow.h"

#include "catalog/volume.h"
#include "content/contentreference.h"
#include "dialogs/alertmanager.h"
#include "dialogs/floatingplayer.h"
#include "events/eventsink.h"
#include "foundation/globals.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/chaptergroup.h"
#include "library/library.h"
#include "shell/floatingaudio.h"
#include "shell/shelllog.h"

#include <QDebug>
#include <QStackedWidget>

namespace {

// The unit a page shows (the extra-activities and thumbnails pages), else the
// reading position's unit.
int mediaUnitOfPage(PageKind kind, PagoraPage* shown)
{
    int unitId = -1;
    if (kind == PageKind::Thumbnails)
        unitId = static_cast<ThumbnailsPage*>(shown)->getUnitId();
    else if (kind == PageKind::Extra)
        unitId = static_cast<ExtraPage*>(shown)->getUnitId();
    // A page that gives no unit (a negative id) and a page of another kind both fall back to the
    // reading position: an extra page on unit 12 gives 12, while the chapters page gives the unit
    // last read.
    return unitId >= 0 ? unitId : pgr::ContentReference::getInstance().getUnit();
}

} // namespace

// Asks with no map id and no book map, so openMapPage opens nothing from the reading page, which
// it serves for book maps only.
void MainWindow::on_mapSelected()
{
    on_mapSelected(QString(), false, QVariantMap());
}

// The arguments are taken by value because the route may run after this call has returned, once
// the windows on the media pages have closed.
void MainWindow::on_mapSelected(QString mapId, bool bookMap, QVariantMap map)
{
    // The media pages go for the maps page: a map on show there stores itself first.
    leavePages(mediaPages(), [this, mapId, bookMap, map] { openMapPage(mapId, bookMap, map); });
}

// Runs as the route of leavePages. It first reads from the page shown what it needs, then releases
// the media pages, and only then opens the map: for a volume, for a unit or inside the Kitaboo
// page.
void MainWindow::openMapPage(QString mapId, bool bookMap, QVariantMap map)
{
    qCInfo(lcShell) << "Current stack widget type:" << getCurrentWidgetName() << (bookMap ? "true" : "false")
                    << page(PageKind::Maps);
    // The page shown now decides where the map opens.
    PageKind source = PageKind::Bookshelf;
    // Bookshelf above is only a starting value; this flag tells a shelf that is really shown from
    // a stack that shows no known page.
    bool sourceKnown = false;
    for (int kind = 0; kind < pageKindCount; ++kind) {
        if (isShown(PageKind(kind))) {
            source = PageKind(kind);
            sourceKnown = true;
            break;
        }
    }
    PagoraPage* sourcePage = sourceKnown ? page(source) : nullptr;
    // Read before the media pages are released, as the source may be one of them. After the
    // release only the Kitaboo branch still uses the source page; the media sources go by the
    // reading position instead.
    const int sourceUnit = sourceKnown ? mediaUnitOfPage(source, sourcePage) : -1;
    int chaptersVolume = -1;
    if (sourceKnown && source == PageKind::Chapters)
        chaptersVolume = static_cast<ChaptersPage*>(sourcePage)->getVolumeId();

    const bool kitabooSource = sourceKnown && source == PageKind::Kitaboo;
    // Tested before the release, so an unavailable maps page leaves the page on show untouched. A
    // Kitaboo source skips the test because its maps open in its own page.
    if (!kitabooSource && pageUnavailable(PageKind::Maps))
        return;
    removeMediaPagesFromStack();
    // The Kitaboo source has skipped the availability test, so the builder may be absent here and
    // the maps page may stay null.
    if (PageBuilders::has(PageKind::Maps))
        initMapsPage();
    MapsPage* maps = pageOf<PageKind::Maps>();
    qCInfo(lcShell) << "on_mapSelected: " << m_stack->currentIndex() << " map: " << mapId;

    // Kitaboo books keep their maps in their own page.
    if (kitabooSource) {
        auto* kitaboo = static_cast<KitabooPage*>(sourcePage);
        // A map that is not a book map needs only its id; the entries of the map argument are read
        // for book maps alone.
        if (!bookMap) {
            kitaboo->openMapAndAddNodes(mapId, QList<QString>());
            return;
        }
        // Goes into this method's own copy, so the caller's map does not get the mark.
        map.insert(QStringLiteral("fromToc"), true);
        const pgr::PagePair pair = kitaboo->currentPagePair();
        // The map takes the left side unless the spread has no left page: a pair with an empty
        // first and "1" second gives right, "12" and "13" give left.
        const QString side = pair.first.isEmpty() ? QStringLiteral("right") : QStringLiteral("left");
        Book* book =
            Globals::library ? Globals::library->getBook(map.value(QStringLiteral("isbn")).toString()) : nullptr;
        // Without a library, or when the book is not found, the chapter passed on is null.
        Chapter* chapter = book ? book->chapter(map.value(QStringLiteral("chapter_pgrid")).toString()) : nullptr;
        kitaboo->openMap(map.value(QStringLiteral("path")).toString(), side, chapter, map, false);
        return;
    }

    if (!maps)
        return;
    QString isbn;
    pgr::Unit unit;
    bool opened = false;
    // A failed lookup becomes an empty unit instead of an exception: the map is already open by
    // then, and only the details for the listener depend on the unit.
    auto unitOf = [](int unitId) {
        try {
            return pgr::Unit().findById(unitId);
        } catch (...) {
            return pgr::Unit();
        }
    };
    if (!sourceKnown) {
        // Nothing shown: nothing opens.
    } else if (source == PageKind::Chapters) {
        maps->openVolumeMap(chaptersVolume, mapId);
        qCInfo(lcShell) << "on_mapSelected opened from chapter page";
        // The map is open already, so a failed lookup only leaves the ISBN empty in the reported
        // event.
        try {
            isbn = pgr::Volume().findById(chaptersVolume).getIsbn();
        } catch (...) {
        }
        opened = true;
    } else if (source == PageKind::Extra || source == PageKind::Thumbnails) {
        maps->openUnitMap(sourceUnit, mapId);
        qCInfo(lcShell) << (source == PageKind::Extra ? "on_mapSelected opened from extra page"
                                                      : "on_mapSelected opened from thumbnails page");
        unit = unitOf(sourceUnit);
        isbn = unit.getVolumeIsbn();
        opened = true;
    } else if (source == PageKind::Maps || source == PageKind::Video || source == PageKind::Boards) {
        isbn = pgr::ContentReference::getInstance().getSelectedBook();
        const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(isbn);
        // Tested before first() below, which must not be called on an empty list.
        if (volumes.isEmpty()) {
            qCWarning(lcShell) << "on_mapSelected: no volume" << isbn;
            return;
        }
        maps->openVolumeMap(volumes.first().getId(), mapId);
        qCInfo(lcShell) << "on_mapSelected opened from either maps, video or boards page";
        opened = true;
    } else if (source == PageKind::Reading && bookMap) {
        const int readingUnit = pgr::ContentReference::getInstance().getUnit();
        maps->openUnitMap(readingUnit, mapId);
        qCInfo(lcShell) << "on_mapSelected opened from the TOC";
        unit = unitOf(readingUnit);
        isbn = unit.getVolumeIsbn();
        opened = true;
    }
    // Reached from the bookshelf, from the reading page without a book map, and when no page was
    // shown. The stack and the return index stay as they are.
    if (!opened) {
        qCInfo(lcShell) << "on_mapSelected map not opened";
        return;
    }
    // The index is read after the release, which can shift positions in the stack, and before the
    // switch to the maps page. From the other sources the earlier return index stays in force.
    if (source == PageKind::Chapters || source == PageKind::Thumbnails)
        m_returnIndex = m_stack->currentIndex();
    // Tested here so that the event details are not gathered when nobody listens; a unit without a
    // positive id is reported with empty details.
    if (analytics::reportingListener()) {
        const ChapterEventInfo info =
            unit.getId() > 0 ? ChapterEventInfo::createEventInfoFromUnit(unit) : ChapterEventInfo();
        analytics::post([isbn, info, mapId](analytics::IEventListener& l) { l.mapView(isbn, info, mapId); });
    }
    m_stack->setCurrentWidget(maps);
}

// Even with no page to close the request goes through leavePages, so it counts as a page switch
// and overtakes one that is still waiting.
void MainWindow::on_flipbarMapSelected(int volumeId, QString mapId)
{
    // From a media page the maps page is built anew: its map stores itself first.
    const bool fromMedia = isShown(PageKind::Maps) || isShown(PageKind::Video) || isShown(PageKind::Boards);
    leavePages(fromMedia ? pagesOf({PageKind::Maps}) : QList<PagoraPage*>(),
               [this, volumeId, mapId] { openFlipbarMapPage(volumeId, mapId); });
}

// The volume is looked up first, so an unknown id returns before any page is built or taken down.
void MainWindow::openFlipbarMapPage(int volumeId, QString mapId)
{
    QString isbn;
    try {
        isbn = pgr::Volume().findById(volumeId).getIsbn();
    } catch (...) {
        qCWarning(lcShell) << "on_flipbarMapSelected: no volume" << volumeId;
        return;
    }
    qCInfo(lcShell) << "Current stack widget type:" << getCurrentWidgetName();
    if (pageUnavailable(PageKind::Maps))
        return;
    // These flags are taken before the maps page is shown below, since that changes what isShown
    // answers.
    const bool fromMedia = isShown(PageKind::Maps) || isShown(PageKind::Video) || isShown(PageKind::Boards);
    const bool fromShelf = isShown(PageKind::Bookshelf);
    const bool fromBook = fromShelf || isShown(PageKind::Chapters) || isShown(PageKind::Thumbnails) ||
                          isShown(PageKind::Reading) || isShown(PageKind::Kitaboo);
    if (!page(PageKind::Maps))
        initMapsPage();
    qCInfo(lcShell) << "on_flipbarMapSelected: " << m_stack->currentIndex() << " map: " << mapId;
    // Looks the maps page up at each call because the media branch replaces it. Capturing the
    // locals by reference is sound as the lambda is only called within this method.
    auto openFlipbarMap = [this, &isbn, &mapId](bool fromBookshelf) {
        if (MapsPage* maps = pageOf<PageKind::Maps>())
            maps->openFlipbarMap(isbn, mapId, fromBookshelf);
    };
    if (fromMedia) {
        qCInfo(lcShell) << "on_flipbarMapSelected#1";
        tearDownMapsPage();
        initMapsPage();
        m_stack->setCurrentWidget(page(PageKind::Maps));
        // True when closing the map would lead back to the shelf: with the shelf at index 0 a
        // return index of 0 gives true, 2 gives false.
        const bool shelfReturn =
            page(PageKind::Bookshelf) && m_stack->indexOf(page(PageKind::Bookshelf)) == m_returnIndex;
        openFlipbarMap(shelfReturn);
    } else if (fromShelf) {
        qCInfo(lcShell) << "on_flipbarMapSelected#2";
        openFlipbarMap(true);
    } else {
        qCInfo(lcShell) << "on_flipbarMapSelected#3";
        openFlipbarMap(false);
    }
    // Coming from a media page, the return index is left alone, so the way back still leads to the
    // page shown before the media pages.
    if (!fromMedia && fromBook) {
        qCDebug(lcShell) << "Imposto lastPageIndex a:" << getCurrentWidgetName();
        m_returnIndex = m_stack->currentIndex();
    }
    qCInfo(lcShell) << "on_flipbarMapSelected#4";
    analytics::post([isbn, mapId](analytics::IEventListener& l) { l.mapView(isbn, ChapterEventInfo(), mapId); });
    m_stack->setCurrentWidget(page(PageKind::Maps));
}

void MainWindow::on_blackboardSelected(int volumeId)
{
    // The media pages go for the boards page: a map on show stores itself first.
    leavePages(mediaPages(), [this, volumeId] { openBoardsPage(volumeId); });
}

// The volume id decides the board except from the thumbnails page, whose own unit is used instead.
void MainWindow::openBoardsPage(int volumeId)
{
    if (pageUnavailable(PageKind::Boards))
        return;
    // The page shown decides which board opens; the release below changes it.
    const bool fromChapters = isShown(PageKind::Chapters);
    const bool fromThumbnails = isShown(PageKind::Thumbnails);
    const int thumbnailsUnit = fromThumbnails ? mediaUnitOfPage(PageKind::Thumbnails, page(PageKind::Thumbnails)) : -1;
    removeMediaPagesFromStack();
    if (!page(PageKind::Boards))
        initBoardsPage();
    BoardsPage* boards = pageOf<PageKind::Boards>();
    if (!boards)
        return;
    qCInfo(lcShell) << "open the blackboard id passed " << volumeId;
    pgr::ContentReference::getInstance().setDashBoardFullScreenMode(true);
    // Set after the release, so that it matches the stack as it now stands, and before the boards
    // page becomes current.
    m_returnIndex = m_stack->currentIndex();

    // Gives -1 both for a volume that cannot be found and for one without units, so the caller
    // needs a single test.
    auto firstUnitOf = [](int id) {
        try {
            const QList<pgr::Unit> units = pgr::Volume().findById(id).getUnits();
            return units.isEmpty() ? -1 : units.first().getId();
        } catch (...) {
            return -1;
        }
    };
    if (fromThumbnails) {
        boards->openUnitBoard(thumbnailsUnit);
    } else {
        const int unitId = firstUnitOf(volumeId);
        if (unitId < 0) {
            qCWarning(lcShell) << "no board: the volume" << volumeId << "has no unit";
            return;
        }
        if (fromChapters)
            qCDebug(lcShell) << "!!!-!-!";
        boards->openUnitBoard(unitId);
        // Only a board asked for from the chapters page gets this call, and only after its unit
        // has been opened.
        if (fromChapters)
            boards->returnToBook();
    }
    m_stack->setCurrentWidget(boards);
}

// Asking again for the audio already in the player neither restarts it nor reports it; the event
// is posted only once the audio has been handed to the player.
void MainWindow::on_openAudioRequested(QString path, QString label, QVariantMap map)
{
    if (m_audio->player() && m_audio->playing() == path)
        return;
    if (!FloatingPlayerBuilder::has()) {
        qCInfo(lcShell) << "floating audio player: not available yet";
        AlertManager::openUnsupportedContent();
        return;
    }
    openAudio(path, label);
    analytics::post([map](analytics::IEventListener& l) { l.audioPlay(map); });
}

// The glossary event is posted on every request, the audio event only if on_openAudioRequested
// goes on to open the path. A first play therefore reports both, a repeat while it is playing just
// the first.
void MainWindow::on_openGlossaryAudioRequested(QString path, QString label, QString isbn, QString pgrid)
{
    analytics::post([isbn, pgrid](analytics::IEventListener& l) { l.glossaryPlay(isbn, pgrid); });
    on_openAudioRequested(path, label, {{QStringLiteral("pgrid"), pgrid}, {QStringLiteral("isbn"), isbn}});
}

// The label reaches the log only; the player is given the path alone.
void MainWindow::openAudio(QString path, QString label)
{
    qCInfo(lcShell) << "open audio" << path << label;
    m_audio->open(path);
}

void MainWindow::closeAudioPlayerViewer()
{
    m_audio->close();
}

// Serves the extra and Kitaboo pages through placeAudioForPage, and the reading screen's
// movePlayerToPageView; its movePlayerBack leads to moveAudioPlayerFull.
void MainWindow::moveAudioPlayer()
{
    m_audio->setPlacement(100, 50);
    m_audio->place();
}

void MainWindow::moveAudioPlayerFull()
{
    m_audio->setPlacement(50, 0);
    m_audio->place();
}
