// Maps on the maps page (or in the Kitaboo page), boards on the boards page, and
// audio in the floating player; where a map or board opens depends on the page
// shown when it was asked for.
#include "shell/mainwindow.h"

#include "analytics/ieventlistener.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "foundation/globals.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/chaptergroup.h"
#include "library/library.h"
#include "shell/alertmanager.h"
#include "shell/floatingplayer.h"
#include "shell/routingcalls.h"
#include "shell/shelllog.h"

#include <QDebug>
#include <QStackedWidget>

using pgr::routing::callPage;

namespace {

FloatingPlayerBuilder::Builder& floatingPlayerBuilder()
{
    static FloatingPlayerBuilder::Builder builder;
    return builder;
}

analytics::IEventListener* mediaListener()
{
    return Globals::dvdMode ? nullptr : Globals::listener;
}

// The unit id a page shows (the extra-activities and thumbnails pages), else the
// reading position's unit.
int mediaUnitOfPage(QObject* shown)
{
    int unitId = -1;
    if (shown && shown->metaObject()->indexOfMethod("getUnitId()") >= 0)
        QMetaObject::invokeMethod(shown, "getUnitId", Qt::DirectConnection, Q_RETURN_ARG(int, unitId));
    return unitId >= 0 ? unitId : pgr::ContentReference::getInstance().getUnit();
}

} // namespace

void FloatingPlayerBuilder::set(Builder builder)
{
    floatingPlayerBuilder() = std::move(builder);
}

bool FloatingPlayerBuilder::has()
{
    return bool(floatingPlayerBuilder());
}

QWidget* FloatingPlayerBuilder::build(QWidget* parent)
{
    const Builder& builder = floatingPlayerBuilder();
    return builder ? builder(parent) : nullptr;
}

void MainWindow::on_mapSelected()
{
    on_mapSelected(QString(), false, QVariantMap());
}

void MainWindow::on_mapSelected(QString mapId, bool bookMap, QVariantMap map)
{
    qCInfo(lcShell) << "Current stack widget type:" << getCurrentWidgetName() << (bookMap ? "true" : "false")
                    << page(PageKind::Maps);
    // The page shown now decides where the map opens.
    PageKind source = PageKind::Bookshelf;
    bool sourceKnown = false;
    for (int kind = 0; kind < pageKindCount; ++kind) {
        if (isShown(PageKind(kind))) {
            source = PageKind(kind);
            sourceKnown = true;
            break;
        }
    }
    QWidget* sourcePage = m_stack->currentWidget();
    const int sourceUnit = sourceKnown ? mediaUnitOfPage(sourcePage) : -1;
    int chaptersVolume = -1;
    if (sourceKnown && source == PageKind::Chapters)
        QMetaObject::invokeMethod(sourcePage, "getVolumeId", Qt::DirectConnection, Q_RETURN_ARG(int, chaptersVolume));

    const bool kitabooSource = sourceKnown && source == PageKind::Kitaboo;
    if (!kitabooSource && pageUnavailable(PageKind::Maps))
        return;
    removeMediaPagesFromStack();
    if (PageBuilders::has(PageKind::Maps))
        initMapsPage();
    QWidget* maps = page(PageKind::Maps);
    qCInfo(lcShell) << "on_mapSelected: " << m_stack->currentIndex() << " map: " << mapId;

    // Kitaboo books keep their maps in their own page.
    if (kitabooSource) {
        if (!bookMap) {
            callPage(sourcePage, "openMapAndAddNodes", Q_ARG(QString, mapId), Q_ARG(QList<QString>, QList<QString>()));
            return;
        }
        map.insert(QStringLiteral("fromToc"), true);
        pgr::PagePair pair;
        QMetaObject::invokeMethod(sourcePage, "currentPagePair", Qt::DirectConnection,
                                  Q_RETURN_ARG(pgr::PagePair, pair));
        const QString side = pair.first.isEmpty() ? QStringLiteral("right") : QStringLiteral("left");
        Book* book = Globals::library ? Globals::library->getBook(map.value(QStringLiteral("isbn")).toString()) : nullptr;
        Chapter* chapter = book ? book->chapter(map.value(QStringLiteral("chapter_pgrid")).toString()) : nullptr;
        callPage(sourcePage, "openMap", Q_ARG(QString, map.value(QStringLiteral("path")).toString()),
                 Q_ARG(QString, side), Q_ARG(Chapter*, chapter), Q_ARG(QVariantMap, map), Q_ARG(bool, false));
        return;
    }

    QString isbn;
    pgr::Unit unit;
    bool opened = false;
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
        callPage(maps, "openVolumeMap", Q_ARG(int, chaptersVolume), Q_ARG(QString, mapId));
        qCInfo(lcShell) << "on_mapSelected opened from chapter page";
        try {
            isbn = pgr::Volume().findById(chaptersVolume).getIsbn();
        } catch (...) {
        }
        opened = true;
    } else if (source == PageKind::Extra || source == PageKind::Thumbnails) {
        callPage(maps, "openUnitMap", Q_ARG(int, sourceUnit), Q_ARG(QString, mapId));
        qCInfo(lcShell) << (source == PageKind::Extra ? "on_mapSelected opened from extra page"
                                                      : "on_mapSelected opened from thumbnails page");
        unit = unitOf(sourceUnit);
        isbn = unit.getVolumeIsbn();
        opened = true;
    } else if (source == PageKind::Maps || source == PageKind::Video || source == PageKind::Boards) {
        isbn = pgr::ContentReference::getInstance().getSelectedBook();
        const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(isbn);
        if (volumes.isEmpty()) {
            qCWarning(lcShell) << "on_mapSelected: no volume" << isbn;
            return;
        }
        callPage(maps, "openVolumeMap", Q_ARG(int, volumes.first().getId()), Q_ARG(QString, mapId));
        qCInfo(lcShell) << "on_mapSelected opened from either maps, video or boards page";
        opened = true;
    } else if (source == PageKind::Reading && bookMap) {
        const int readingUnit = pgr::ContentReference::getInstance().getUnit();
        callPage(maps, "openUnitMap", Q_ARG(int, readingUnit), Q_ARG(QString, mapId));
        qCInfo(lcShell) << "on_mapSelected opened from the TOC";
        unit = unitOf(readingUnit);
        isbn = unit.getVolumeIsbn();
        opened = true;
    }
    if (!opened) {
        qCInfo(lcShell) << "on_mapSelected map not opened";
        return;
    }
    if (source == PageKind::Chapters || source == PageKind::Thumbnails)
        m_returnIndex = m_stack->currentIndex();
    if (analytics::IEventListener* listener = mediaListener()) {
        const ChapterEventInfo info =
            unit.getId() > 0 ? ChapterEventInfo::createEventInfoFromUnit(unit) : ChapterEventInfo();
        QMetaObject::invokeMethod(listener, [listener, isbn, info, mapId] { listener->mapView(isbn, info, mapId); });
    }
    m_stack->setCurrentWidget(maps);
}

void MainWindow::on_flipbarMapSelected(int volumeId, QString mapId)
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
    const bool fromMedia = isShown(PageKind::Maps) || isShown(PageKind::Video) || isShown(PageKind::Boards);
    const bool fromShelf = isShown(PageKind::Bookshelf);
    const bool fromBook = fromShelf || isShown(PageKind::Chapters) || isShown(PageKind::Thumbnails) ||
                          isShown(PageKind::Reading) || isShown(PageKind::Kitaboo);
    if (!page(PageKind::Maps))
        initMapsPage();
    qCInfo(lcShell) << "on_flipbarMapSelected: " << m_stack->currentIndex() << " map: " << mapId;
    if (fromMedia) {
        qCInfo(lcShell) << "on_flipbarMapSelected#1";
        tearDownMapsPage();
        initMapsPage();
        m_stack->setCurrentWidget(page(PageKind::Maps));
        const bool shelfReturn = page(PageKind::Bookshelf) && m_stack->indexOf(page(PageKind::Bookshelf)) == m_returnIndex;
        callPage(page(PageKind::Maps), "openFlipbarMap", Q_ARG(QString, isbn), Q_ARG(QString, mapId),
                 Q_ARG(bool, shelfReturn));
    } else if (fromShelf) {
        qCInfo(lcShell) << "on_flipbarMapSelected#2";
        callPage(page(PageKind::Maps), "openFlipbarMap", Q_ARG(QString, isbn), Q_ARG(QString, mapId), Q_ARG(bool, true));
    } else {
        qCInfo(lcShell) << "on_flipbarMapSelected#3";
        callPage(page(PageKind::Maps), "openFlipbarMap", Q_ARG(QString, isbn), Q_ARG(QString, mapId),
                 Q_ARG(bool, false));
    }
    if (!fromMedia && fromBook) {
        qCDebug(lcShell) << "Imposto lastPageIndex a:" << getCurrentWidgetName();
        m_returnIndex = m_stack->currentIndex();
    }
    qCInfo(lcShell) << "on_flipbarMapSelected#4";
    if (analytics::IEventListener* listener = mediaListener())
        QMetaObject::invokeMethod(listener, [listener, isbn, mapId] { listener->mapView(isbn, ChapterEventInfo(), mapId); });
    m_stack->setCurrentWidget(page(PageKind::Maps));
}

void MainWindow::on_blackboardSelected(int volumeId)
{
    if (pageUnavailable(PageKind::Boards))
        return;
    // The page shown decides which board opens; the release below changes it.
    const bool fromChapters = isShown(PageKind::Chapters);
    const bool fromThumbnails = isShown(PageKind::Thumbnails);
    const int thumbnailsUnit = fromThumbnails ? mediaUnitOfPage(page(PageKind::Thumbnails)) : -1;
    removeMediaPagesFromStack();
    if (!page(PageKind::Boards))
        initBoardsPage();
    QWidget* boards = page(PageKind::Boards);
    qCInfo(lcShell) << "open the blackboard id passed " << volumeId;
    pgr::ContentReference::getInstance().setDashBoardFullScreenMode(true);
    m_returnIndex = m_stack->currentIndex();

    auto firstUnitOf = [](int id) {
        try {
            const QList<pgr::Unit> units = pgr::Volume().findById(id).getUnits();
            return units.isEmpty() ? -1 : units.first().getId();
        } catch (...) {
            return -1;
        }
    };
    if (fromThumbnails) {
        callPage(boards, "openUnitBoard", Q_ARG(int, thumbnailsUnit));
    } else {
        const int unitId = firstUnitOf(volumeId);
        if (unitId < 0) {
            qCWarning(lcShell) << "no board: the volume" << volumeId << "has no unit";
            return;
        }
        if (fromChapters)
            qCDebug(lcShell) << "!!!-!-!";
        callPage(boards, "openUnitBoard", Q_ARG(int, unitId));
        if (fromChapters)
            callPage(boards, "returnToBook");
    }
    m_stack->setCurrentWidget(boards);
}

void MainWindow::on_openAudioRequested(QString path, QString label, QVariantMap map)
{
    if (m_audioPlayer) {
        QString playing;
        QMetaObject::invokeMethod(m_audioPlayer, "getPgrId", Qt::DirectConnection, Q_RETURN_ARG(QString, playing));
        if (playing == path)
            return;
    }
    if (!FloatingPlayerBuilder::has()) {
        qCInfo(lcShell) << "floating audio player: not available yet";
        AlertManager::openUnsupportedContent();
        return;
    }
    openAudio(path, label);
    if (analytics::IEventListener* listener = mediaListener())
        QMetaObject::invokeMethod(listener, [listener, map] { listener->audioPlay(map); });
}

void MainWindow::on_openGlossaryAudioRequested(QString path, QString label, QString isbn, QString pgrid)
{
    if (analytics::IEventListener* listener = mediaListener())
        QMetaObject::invokeMethod(listener, [listener, isbn, pgrid] { listener->glossaryPlay(isbn, pgrid); });
    on_openAudioRequested(path, label, {{QStringLiteral("pgrid"), pgrid}, {QStringLiteral("isbn"), isbn}});
}

void MainWindow::openAudio(QString path, QString label)
{
    qCInfo(lcShell) << "open audio" << path << label;
    if (m_audioPlayer)
        m_audioPlayer->deleteLater();
    m_audioPlayer = FloatingPlayerBuilder::build(this);
    if (!m_audioPlayer)
        return;
    callPage(m_audioPlayer, "setup", Q_ARG(QString, path));
    m_audioPlayer->show();
    m_audioPlayer->raise();
    placeAudioPlayer();
    pgr::routing::connectPage(m_audioPlayer, "forcetoCloseAudioPlayer()", this, "closeAudioPlayerViewer()");
}

void MainWindow::closeAudioPlayerViewer()
{
    if (m_audioPlayer)
        m_audioPlayer->deleteLater();
    m_audioPlayer = nullptr;
}

void MainWindow::moveAudioPlayer()
{
    m_audioFreeWidth = 100;
    m_audioBottomMargin = 50;
    placeAudioPlayer();
}

void MainWindow::moveAudioPlayerFull()
{
    m_audioFreeWidth = 50;
    m_audioBottomMargin = 0;
    placeAudioPlayer();
}

void MainWindow::placeAudioPlayer()
{
    if (!m_audioPlayer)
        return;
    m_audioPlayer->resize(width() - m_audioFreeWidth, m_audioPlayer->height());
    m_audioPlayer->move(50, height() - m_audioPlayer->height() - m_audioBottomMargin);
}
