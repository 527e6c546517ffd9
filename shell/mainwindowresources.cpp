// Resources of books of the own format: opened by their type on the video page,
// the maps page, the floating audio player or the stand-alone content stack; the
// download overlay for missing unit archives; and the developer action that
// downloads every volume description again.
#include "shell/mainwindow.h"

#include "account/apiv5manager.h"
#include "catalog/volume.h"
#include "content/automaticindexes.h"
#include "content/contentreference.h"
#include "content/pageitem.h"
#include "content/spineparser.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/userstrings.h"
#include "legends/mapimporter.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "dialogs/alertmanager.h"
#include "shell/resourceroutes.h"
#include "shell/shelllog.h"
#include "shell/waitoverlay.h"

#include <QDebug>
#include <QDomElement>
#include <QNetworkReply>
#include <QStackedWidget>

namespace {

// The map of the first page item that `matches`, with the asset's absolute path;
// only "assetAbsolutePath" when none matches.
template <typename Match> QVariantMap resourcesItemMap(Chapter* chapter, pgr::PageInfo& page, Match matches)
{
    // Starts empty and stays so when the page cannot list its items or no item matches. A throw
    // here is logged and swallowed, so callers get a map back in both cases.
    QVariantMap item;
    QList<pgr::PageItem> items;
    try {
        items = chapter->pageItemsForPage(page);
    } catch (...) {
        qCWarning(lcShell) << "no page items on the page" << page.pgrId();
    }
    // The first match ends the search, so when several items of the page satisfy `matches` their
    // order on the page decides.
    for (const pgr::PageItem& pageItem : std::as_const(items)) {
        const QVariantMap map = pageItem.getQMap();
        if (matches(map)) {
            item = map;
            break;
        }
    }
    // Declared outside the try so that the key is inserted even when the lookup throws. Callers
    // can read "assetAbsolutePath" without testing for it, but must be ready for an empty string.
    QString absolute;
    try {
        absolute = chapter->assetAbsolutePath(item.value(QStringLiteral("asset")).toString()).first;
    } catch (...) {
        qCWarning(lcShell) << "no file for the asset" << item.value(QStringLiteral("asset"));
    }
    item.insert(QStringLiteral("assetAbsolutePath"), absolute);
    return item;
}

// The page that holds a resource; the empty page when the unit names none. An
// "external" resource is looked up by its asset path unless `byPgrid`.
pgr::PageInfo resourcesPageOf(Chapter* chapter, const QString& pgrid, const QString& type, bool byPgrid = false)
{
    // A failed lookup becomes an empty PageInfo here, so the routes need no handler of their own.
    // findResourcePage takes an asset path, findResourcePageByPgrId a pgrid with its type;
    // `byPgrid` tells which of the two an "external" identifier is.
    try {
        if (type == QLatin1String("external") && !byPgrid)
            return chapter->findResourcePage(pgrid);
        return chapter->findResourcePageByPgrId(pgrid, type);
    } catch (...) {
        qCWarning(lcShell) << "no page holds the resource" << pgrid << type;
        return {};
    }
}

// An "external" element of the unit has that pgrid.
bool resourcesExternalByPgrid(Chapter* chapter, const QString& pgrid)
{
    // An empty pgrid is refused before the unit is searched. A throw from the search and an empty
    // page both count as "no", which sends the caller back to the lookup by asset path.
    try {
        return !pgrid.isEmpty() && !chapter->findResourcePageByPgrId(pgrid, QStringLiteral("external")).isEmpty();
    } catch (...) {
        return false;
    }
}

// The pgrid of the first "link" element around the resource, or an empty string when the search
// throws. Maps and browser resources are matched through it, because the page item that describes
// them carries the pgrid of the link and not their own.
QString resourcesAncestor(Chapter* chapter, const QString& pgrid, const QString& type)
{
    try {
        return chapter->pgrIdOfFirstAncestor(QStringLiteral("link"), pgrid, type);
    } catch (...) {
        return {};
    }
}

} // namespace

// Chooses the handler by the format of the book that owns the unit. Just "pagora" is tested, so a
// book of another or an empty format goes to the other handler.
void MainWindow::on_resourceSelected(QString name, int unitId, QString pgrid, QString type, QVariantMap map)
{
    Chapter* chapter = chapterOf(unitId);
    if (!chapter || !chapter->book()) {
        qCWarning(lcShell) << "on_resourceSelected: no unit" << unitId;
        return;
    }
    if (chapter->book()->format() == QLatin1String("pagora"))
        on_pagoraResourceSelected(name, unitId, pgrid, type, map);
    else
        on_kitabooResourceSelected(name, unitId, pgrid, type, map);
}

// `type` is merely logged here: the route depends on the type that resolveResourceType works out
// from the automatic indexes, the pgrid and the name. A caller therefore cannot force a page by
// passing another type.
void MainWindow::on_pagoraResourceSelected(QString name, int unitId, QString pgrid, QString type, QVariantMap map)
{
    qCInfo(lcShell) << "Resource Requested _rName" << name << "_unitId" << unitId << "_pgrId" << pgrid << "type"
                    << type;
    // The unit is needed next to the chapter: the record supplies the ISBN, directory name and
    // titles, while the chapter finds pages and turns assets into paths. Both must exist before a
    // route is tried.
    pgr::Unit unit;
    try {
        unit = pgr::Unit().findById(unitId);
    } catch (...) {
        qCWarning(lcShell) << "on_pagoraResourceSelected: no unit" << unitId;
        return;
    }
    Chapter* chapter = chapterOf(unitId);
    if (!chapter) {
        qCWarning(lcShell) << "on_pagoraResourceSelected: no chapter of the unit" << unitId;
        return;
    }
    const QString resolved = pgr::routing::resolveResourceType(*pgr::AutoMaticIndexes::getInstance(), pgrid, name);
    qCInfo(lcShell) << "RESE_NAME" << resolved << name << pgrid;

    // One handler covers all routes, so an exception that a route does not catch itself ends as a
    // warning. What the route changed before the throw, such as the return index, is not rolled
    // back.
    try {
        switch (pgr::routing::pagoraRoute(resolved)) {
        case pgr::routing::PagoraRoute::Video: {
            qCInfo(lcShell) << "REQUESTED VIDEO" << m_returnIndex;
            // Asked before anything is changed, so a refusal leaves the current page and the
            // return index as they were.
            if (pageUnavailable(PageKind::Video))
                return;
            // The order matters: the index is read while the old page is still in the stack, then
            // that page is torn down and a new one built for this resource. A pointer to the video
            // page taken before this point would be stale.
            keepReturnIndexUnlessMediaPage();
            tearDownVideoPage();
            initVideoPage();
            VideoPage* video = pageOf<PageKind::Video>();
            if (!video)
                return;
            if (Globals::library)
                Globals::library->setCurrentViewType(Library::ResourceContent);
            m_stack->setCurrentWidget(video);
            video->on_resourceSelected(unitId, pgrid, map);
            return;
        }
        case pgr::routing::PagoraRoute::Map: {
            // The map is found in two steps: its own pgrid gives the page, then the link around it
            // gives the item on that page.
            pgr::PageInfo resourcePage = resourcesPageOf(chapter, pgrid, QStringLiteral("map"));
            const QString link = resourcesAncestor(chapter, pgrid, QStringLiteral("map"));
            const QVariantMap item = resourcesItemMap(chapter, resourcePage, [&link](const QVariantMap& candidate) {
                return candidate.value(QStringLiteral("pgrid")).toString() == link;
            });
            qCDebug(lcShell) << item;
            const QString mapId = pgr::MapImporter::importMap(
                item.value(QStringLiteral("assetAbsolutePath")).toString(), unit.getVolumeIsbn(), pgrid);
            // An empty id means the import gave nothing to show. Leaving here keeps the page on
            // screen, since this route has not touched the stack yet.
            if (mapId.isEmpty()) {
                qCWarning(lcShell) << "MAPID NOT FOUND";
                return;
            }
            on_mapSelected(mapId, true, QVariantMap());
            return;
        }
        case pgr::routing::PagoraRoute::Audio: {
            // Normally the audio configuration under the pgrid names the asset. A throw from
            // audioConfig or from the path lookup is taken as a sign of karaoke audio, which is
            // looked up in the spine instead.
            QString path;
            try {
                path = chapter->assetAbsolutePath(chapter->audioConfig(pgrid).text()).first;
            } catch (...) {
                qCInfo(lcShell) << "Cannot open audio file. Is it without a PGR ID (karaoke audio) ?";
                // The fallback takes the volume from the selected book, not from the unit. It then
                // searches that volume's spine for a tag named like the resolved type with this
                // pgrid, and reads its href.
                const QList<pgr::Volume> volumes =
                    pgr::Volume().findByIsbn(pgr::ContentReference::getInstance().getSelectedBook());
                if (volumes.isEmpty()) {
                    qCInfo(lcShell) << "ERROR. Could not find audio file path.";
                    return;
                }
                pgr::SpineParser spine;
                const QString href =
                    spine.getTagAttributeByPgrId(volumes.first(), resolved, pgrid, QStringLiteral("href"));
                if (href.isEmpty()) {
                    qCInfo(lcShell) << "ERROR. Could not find audio file path.";
                    return;
                }
                // This lookup runs inside the catch block, so a throw from it is not caught by the
                // same try again: it goes to the handler around the switch and no audio is opened.
                const QString karaoke = chapter->assetAbsolutePath(href).first;
                qCInfo(lcShell) << "Opening karaoke audio:" << karaoke;
                // `map` is a copy owned by this call, so the insertions do not reach the caller. A
                // value already stored under one of these keys is replaced.
                map.insert(QStringLiteral("pgrid"), pgrid);
                map.insert(QStringLiteral("isbn"), unit.getVolumeIsbn());
                on_openAudioRequested(karaoke, objectName(), map);
                return;
            }
            map.insert(QStringLiteral("chapter_pgrid"), unit.getDirName());
            map.insert(QStringLiteral("chapter_displayTitle"), unit.getDisplayTitle());
            map.insert(QStringLiteral("chapter_caption"), unit.getCaption());
            // The player receives the file path as "title"; the readable title of the unit travels
            // as "chapter_displayTitle".
            map.insert(QStringLiteral("title"), path);
            map.insert(QStringLiteral("isbn"), unit.getVolumeIsbn());
            map.insert(QStringLiteral("pgrid"), pgrid);
            on_openAudioRequested(path, objectName(), map);
            return;
        }
        case pgr::routing::PagoraRoute::ContentStack: {
            if (Globals::library)
                Globals::library->setCurrentViewType(Library::ResourceContent);
            qCInfo(lcShell) << "Opening" << resolved << ":" << pgrid;
            // An external resource is named by its own pgrid (the resources panel, which
            // lists it by pgrid) or by its asset path (the table of contents, older
            // books): a pgrid the unit knows finds it on its page, as a link is found.
            const bool externalByPgrid =
                resolved == QLatin1String("external") && resourcesExternalByPgrid(chapter, pgrid);
            // The page and the item must be looked up by the same kind of key, which is why
            // `externalByPgrid` steers both this call and the choice of match below. For an
            // external "a/b.html" that is no known pgrid, the flag is false: the page is found by
            // asset path and the item by its "asset" value.
            pgr::PageInfo resourcePage = resourcesPageOf(chapter, pgrid, resolved, externalByPgrid);
            QVariantMap item;
            if (resolved == QLatin1String("link") || externalByPgrid) {
                item = resourcesItemMap(chapter, resourcePage, [&pgrid](const QVariantMap& candidate) {
                    return candidate.value(QStringLiteral("pgrid")).toString() == pgrid;
                });
            } else if (resolved == QLatin1String("browser")) {
                // A browser resource is matched by the link around it, as a map is.
                const QString link = resourcesAncestor(chapter, pgrid, QStringLiteral("browser"));
                item = resourcesItemMap(chapter, resourcePage, [&link](const QVariantMap& candidate) {
                    return candidate.value(QStringLiteral("pgrid")).toString() == link;
                });
            } else {
                // Whatever arrives in `pgrid` is compared with the asset here, so for these types
                // it has to be an asset path.
                item = resourcesItemMap(chapter, resourcePage, [&pgrid](const QVariantMap& candidate) {
                    return candidate.value(QStringLiteral("asset")).toString() == pgrid;
                });
            }
            // Has to precede on_linkSelected: once the content stack is on screen it counts as a
            // media page, and the index of the page left behind could no longer be recorded.
            keepReturnIndexUnlessMediaPage();
            on_linkSelected(resourcePage, item, unit);
            return;
        }
        case pgr::routing::PagoraRoute::Nothing:
            return;
        }
    } catch (...) {
        qCWarning(lcShell) << "the resource" << pgrid << "of the unit" << unitId << "cannot be opened";
    }
}

// An existing content stack is reused and just given the new content. The availability check and
// the setup with `unit` belong to the first opening, so later links pass their unit through
// openContent alone.
void MainWindow::on_linkSelected(pgr::PageInfo linkPage, QVariantMap map, pgr::Unit unit)
{
    if (!page(PageKind::ContentStack)) {
        if (pageUnavailable(PageKind::ContentStack))
            return;
        initContentStack(unit);
    }
    ContentStackPage* contentStack = pageOf<PageKind::ContentStack>();
    if (!contentStack)
        return;
    contentStack->openContent(unit, linkPage, map);
    // The presence of the "kitaboovideo" key is enough; its value is not read. Videos still
    // running on the reader page are paused so that they do not play along with the one opened
    // here.
    if (map.value(QStringLiteral("type")).toString() == QLatin1String("video") &&
        map.contains(QStringLiteral("kitaboovideo"))) {
        contentStack->hideRightBar();
        if (KitabooPage* kitaboo = pageOf<PageKind::Kitaboo>())
            kitaboo->pauseAllVideos();
    }
}

// Three conditions can end the request before an overlay is made, in this order: no connection, a
// book waiting for its sync, an overlay already up. In DVD mode the connection is not checked;
// otherwise a missing API manager counts as offline.
void MainWindow::on_resource404NotFound(QList<QString> names, pgr::Unit unit, bool skipAsk, const QStringList& suffixes)
{
    if (!Globals::dvdMode && (!Globals::apiManager || !Globals::apiManager->online())) {
        AlertManager::showBox(
            AlertManager::request(QStringLiteral("resource404Offline"), UserStrings::OPERATION_OFFLINE_MESSAGE));
        return;
    }
    // A null book, from a missing library or an unknown ISBN, passes this check and the download
    // goes on.
    Book* book = Globals::library ? Globals::library->getBook(unit.getVolumeIsbn()) : nullptr;
    if (book && book->awaitingForSync()) {
        AlertManager::waitingSyncOrOnline();
        return;
    }
    // Requests are not queued: one that comes while an overlay is shown is lost and has to be made
    // again.
    if (m_wait->overlay()) {
        qCDebug(lcShell) << "missing archives" << names << "dropped: a wait overlay is shown";
        return;
    }
    qCDebug(lcShell) << "missing archives" << names << unit.getPgrid() << "skipAsk" << (skipAsk ? "true" : "false");
    WaitLoadScreenProgress* overlay = m_wait->show(WaitLoadScreenProgress::ResourceDownload);
    overlay->setSkipAsk(skipAsk);
    // Both signals are connected before setupDownloader, because one emitted during the setup
    // would otherwise reach nobody and the overlay would stay. Both slots remove the overlay, so
    // it must not be used after that call.
    connect(overlay, &WaitLoadScreenProgress::downloadFinished, this, &MainWindow::on_downloadFinished);
    connect(overlay, &WaitLoadScreenProgress::aborted, this, &MainWindow::on_downloadAborted);
    // The overlay may finish (or be given up) while it sets its downloads up.
    overlay->setupDownloader(names, unit, suffixes);
}

void MainWindow::on_resource404NotFound(QList<QString> names, pgr::Unit unit, bool skipAsk)
{
    on_resource404NotFound(names, unit, skipAsk, QStringList());
}

void MainWindow::on_resource404NotFound(QList<QString> names, pgr::Unit unit)
{
    on_resource404NotFound(names, unit, false, QStringList());
}

// Completion is found by counting: each volume adds one to the counter, whether its request ended
// or could not start, and the overlay goes when the counter equals the number of volumes. With
// three volumes and one failed start, the failure counts 1 and the two replies bring it to 3.
void MainWindow::downloadAllVolumeXml()
{
    m_volumeDescriptionCount = 0;
    if (m_wait->overlay())
        deleteCoveringFrame();
    m_wait->show(WaitLoadScreenProgress::LibrarySync);

    const QList<pgr::Volume> volumes = pgr::Volume().findAll();
    if (volumes.isEmpty()) {
        // Nothing to fetch: the overlay goes at once.
        deleteCoveringFrame();
        return;
    }
    for (const pgr::Volume& volume : volumes) {
        QNetworkReply* reply = Globals::apiManager ? Globals::apiManager->downloadResource(volume.plusBookLevelIsbn(),
                                                                                           QStringLiteral("volume.xml"))
                                                   : nullptr;
        if (!reply) {
            // A request that cannot start counts as finished.
            volumeDescriptionFinished(nullptr);
            continue;
        }
        // One slot serves all replies, so the ISBN is attached to the reply itself. It is the
        // volume's own ISBN, while the request uses plusBookLevelIsbn.
        reply->setProperty("volume", volume.getIsbn());
        connect(reply, &QNetworkReply::finished, this, &MainWindow::volumeDownloaded);
    }
}

// The reply is known just through sender(), so this slot must be run by the signal. It is released
// with deleteLater because it is still emitting `finished`, and after volumeDescriptionFinished
// because that reads from it.
void MainWindow::volumeDownloaded()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    volumeDescriptionFinished(reply);
    if (reply)
        reply->deleteLater();
}

// A null reply stands for a request that did not start: it is counted and nothing is stored. The
// total is queried anew on each call, so it follows the catalogue as it is at that moment.
void MainWindow::volumeDescriptionFinished(QNetworkReply* reply)
{
    ++m_volumeDescriptionCount;
    const int total = int(pgr::Volume().findAll().size());
    if (WaitLoadScreenProgress* overlay = m_wait->overlay())
        overlay->librarySyncProgress(m_volumeDescriptionCount, total);
    if (reply)
        pgr::routing::storeVolumeDescription(reply, pgr::DbConfig::getInstance()->getBaseDirectory());
    // Comes after the store, so the overlay still covers the window while the last description is
    // written.
    if (m_volumeDescriptionCount == total)
        deleteCoveringFrame();
}
