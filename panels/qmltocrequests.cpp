// What the table of contents does with a click: a unit opened at a page, a unit
// downloaded, a content opened after its missing archives came down one after
// the other behind a progress overlay.

#include "account/apiv5manager.h"
#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "content/docstructure.h"
#include "dialogs/alertmanager.h"
#include "dialogs/modalmanager.h"
#include "foundation/filehelpers.h"
#include "foundation/globals.h"
#include "foundation/resourcetypemapper.h"
#include "foundation/userstrings.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/kitabooservices.h"
#include "library/library.h"
#include "library/resource.h"
#include "panels/panelslog.h"
#include "panels/qmltoc.h"
#include "panels/resourceviewqml.h"
#include "panels/sidepanels.h"

#include <QDebug>

#include <optional>

namespace {

// Turns the QString the lookup throws into an empty optional, so callers test one value instead of
// catching. The ISBN narrows the search to one volume's units.
std::optional<pgr::Unit> tocUnitByPgrid(const QString& pgrid, const QString& isbn)
{
    try {
        return pgr::Unit().findByPgrIdAndVolumeISBN(pgrid, isbn);
    } catch (const QString&) {
        return std::nullopt;
    }
}

std::optional<pgr::Unit> tocUnitById(int unitId)
{
    try {
        return pgr::Unit().findById(unitId);
    } catch (const QString&) {
        return std::nullopt;
    }
}

// Gives null both when there is no library yet and when the lookup throws a QString; callers need
// one check for the two.
Chapter* tocChapter(const QString& unitPgrid)
{
    if (!Globals::library)
        return nullptr;
    try {
        return Globals::library->findChapter(unitPgrid);
    } catch (const QString&) {
        return nullptr;
    }
}

// A missing API manager counts as offline.
bool tocOnline()
{
    return Globals::apiManager && Globals::apiManager->online();
}

} // namespace

// Splits the comma-separated names and keeps the archives the chapter knows. With "a,b,c", where a
// is ready, b is not and c is unknown, resources holds a and b and needsDownload becomes 1. An
// unknown name is skipped and does not count as missing. With no dependencies needsDownload keeps
// its value, 0 in a fresh content, so the content opens at once.
void QmlToc::TocContent::update()
{
    resources.clear();
    if (dependencies.isEmpty())
        return;
    bool missing = false;
    const QStringList names = dependencies.split(QLatin1Char(','));
    for (const QString& name : names) {
        Resource* resource = chapter ? chapter->resource(name) : nullptr;
        if (!resource)
            continue;
        resources.append(resource);
        if (!resource->ready()) {
            diskSpace += resource->diskSpace();
            missing = true;
        }
    }
    needsDownload = missing ? 1 : 0;
}

void QmlToc::openUnit(const QString& unitPgrid)
{
    openUnit(unitPgrid, QString());
}

// Opens a unit only when its record exists and its "base" archive is ready; otherwise the click
// ends here without a message to the user. An application or explorer unit has no page to go to
// and leaves through extraSelected, other units through chapterSelected with a source page number.
void QmlToc::openUnit(const QString& unitPgrid, const QString& pagePgrid)
{
    qCInfo(lcPanels) << "open unit " << unitPgrid << "at page" << pagePgrid;
    const std::optional<pgr::Unit> unit = tocUnitByPgrid(unitPgrid, m_volume.getIsbn());
    if (!unit)
        return;
    const QList<pgr::UnitResource> bases = pgr::UnitResource().findByUnitIdName(unit->getId(), QStringLiteral("base"));
    if (bases.isEmpty() || !bases.first().isReady())
        return;
    Chapter* chapter = tocChapter(unitPgrid);
    if (!chapter) {
        qCInfo(lcPanels) << "table of contents: no chapter for unit" << unitPgrid;
        return;
    }
    // Becomes the description sent with tocClicked: "page: application" for an application, "page:
    // 12" for a page labelled 12.
    QString what = QStringLiteral("page: ");
    const bool application = chapter->isApplication();
    if (application || chapter->isExplorer()) {
        qCDebug(lcPanels) << "opening application/explorer: " << unitPgrid;
        what += application ? QStringLiteral("application") : QStringLiteral("explorer");
        Q_EMIT tocClicked(m_volume.getIsbn(), chapter->getChapterEventInfo(), what);
        Q_EMIT extraSelected(unit->getId());
        return;
    }
    try {
        const pgr::DocStructure structure = chapter->docStructure();
        // Read before the requested page is looked up, because it is the fallback when that page
        // is not found. A PageNotFound thrown here bypasses the inner handler and reaches the
        // outer one, so the unit is not opened.
        const pgr::PageInfo first = structure.first();
        int pageNumber = first.sourcePageNumber();
        try {
            const pgr::PageInfo page = structure.getPageWithPgrId(pagePgrid);
            pageNumber = page.sourcePageNumber();
            what += page.label();
        } catch (const pgr::PageNotFound&) {
            what += first.label();
            qCInfo(lcPanels) << "Can't find page with pgrid" << pagePgrid;
        }
        // In dvdMode the click is not announced, but the unit still opens.
        if (!Globals::dvdMode)
            Q_EMIT tocClicked(m_volume.getIsbn(), chapter->getChapterEventInfo(), what);
        Q_EMIT chapterSelected(unit->getId(), pageNumber);
    } catch (const pgr::PageNotFound&) {
        qCWarning(lcPanels) << "table of contents: unit" << unitPgrid << "has no pages";
    } catch (const QString& error) {
        qCWarning(lcPanels) << "table of contents: unit" << unitPgrid << "cannot open:" << error;
    }
}

// Acts on the state of the unit's base archive: a missing or outdated one starts downloading, and
// a busy, waiting, read-only or too large one is reported to the user. The connection is checked
// first, so offline the user gets the network message whatever the archive's state. Other states
// fall to the default and do nothing.
void QmlToc::downloadUnit(QString unitPgrid)
{
    if (!tocOnline()) {
        AlertManager::networkIsDownMessage();
        return;
    }
    Chapter* chapter = tocChapter(unitPgrid);
    Resource* base = chapter ? chapter->resource(QStringLiteral("base")) : nullptr;
    if (!base) {
        qCInfo(lcPanels) << "table of contents: no base archive for unit" << unitPgrid;
        return;
    }
    const int status = base->status();
    qCDebug(lcPanels) << "status" << status;
    switch (status) {
    case Resource::NotDownloaded:
    case Resource::UpdateAvailable:
        chapter->downloadUnitBase();
        break;
    case Resource::Downloading:
        AlertManager::showWaitMessage();
        break;
    case Resource::AwaitingSync:
        AlertManager::waitingSyncOrOnline();
        break;
    case Resource::NoDiskSpace:
        Q_EMIT diskSpaceError(base->diskSpace());
        break;
    case Resource::ReadOnly:
        AlertManager::resourceIsReadOnly();
        break;
    default:
        break;
    }
}

// Follows one of two routes once the chapter's base is there. For a book whose format is not
// "pagora" the content is settled here and goes on to checkResourceRequestedState. For a "pagora"
// book the click only opens the unit's resources panel, and handlePagoraTocContents carries on
// when the user picks something in it.
void QmlToc::openUnitResource(QString itemType, QString pgrids, QString unitPgrid, QString title)
{
    qCInfo(lcPanels) << itemType << pgrids << unitPgrid << title;
    Book* book = panelBook();
    Chapter* chapter = book ? book->chapter(unitPgrid) : nullptr;
    if (!chapter) {
        qCInfo(lcPanels) << "table of contents: no chapter for unit" << unitPgrid;
        return;
    }
    TocContent content;
    content.type = itemType;
    // Only the first id is used: "a1,b2" gives "a1". QString::split returns one empty element for
    // an empty string, so first() has an element to return.
    content.id = pgrids.split(QLatin1Char(',')).first();
    content.title = title;
    content.chapter = chapter;
    if (!chapter->baseDownloaded()) {
        qCCritical(lcPanels) << "!!! We are trying to open a resource before downloading the chapter base !!!";
        return;
    }
    if (book->format() != QLatin1String("pagora")) {
        content.format = QStringLiteral("kitaboo");
        // External documents are opened without looking for an archive; the other types depend on
        // the one archive that their type maps to.
        if (itemType == QLatin1String("external_documents")) {
            executeCallBack(content);
            return;
        }
        content.dependencies = Resource::resourceTypeFromContentType(itemType);
        qCDebug(lcPanels) << "v4 type: " << itemType << content.dependencies;
        content.update();
        checkResourceRequestedState(content);
        return;
    }
    const std::optional<pgr::Unit> unit = tocUnitByPgrid(unitPgrid, m_volume.getIsbn());
    if (!unit)
        return;
    // One pick in the resources panel opens one content, however many clicks led there.
    connect(ResourceViewQml::getInstance(window()), &ResourceViewQml::resourceRequested, this,
            &QmlToc::handlePagoraTocContents, Qt::UniqueConnection);
    SidePanels::of(this)->toggleUnitResources(unit->getId(), itemType);
}

void QmlToc::handlePagoraTocContents(QString type, int unitId, QString idOrAssetPath, QString packageNames,
                                     QString pagePgrid, QString pageNumber, QString pageTitle)
{
    // The connection serves one pick: it is dropped before the checks below, so a pick that fails
    // them uses it up too, and openUnitResource makes it again for the next request.
    disconnect(ResourceViewQml::getInstance(window()), &ResourceViewQml::resourceRequested, this,
               &QmlToc::handlePagoraTocContents);
    // The unit and chapter are looked up again from the id, since the book may have changed
    // between the click and the pick.
    const std::optional<pgr::Unit> unit = tocUnitById(unitId);
    Book* book = panelBook();
    Chapter* chapter = unit && book ? book->chapter(unit->getPgrid()) : nullptr;
    if (!chapter) {
        qCInfo(lcPanels) << "table of contents: the picked resource's unit" << unitId << "is gone";
        return;
    }
    TocContent content;
    content.type = type;
    content.title = type;
    content.id = idOrAssetPath;
    content.format = QStringLiteral("pagora");
    content.chapter = chapter;
    content.dependencies = packageNames;
    content.page = pagePgrid;
    content.pageNumber = pageNumber;
    content.pageTitle = pageTitle;
    content.update();
    checkResourceRequestedState(content);
}

void QmlToc::checkResourceRequestedState(TocContent content)
{
    if (content.needsDownload == 0)
        executeCallBack(content);
    else if (content.needsDownload == 1)
        askDownloadConfirmation(content);
}

// Offline or on a refusal the content is not opened, because at least one archive it needs is not
// ready.
void QmlToc::askDownloadConfirmation(TocContent content)
{
    if (!tocOnline()) {
        AlertManager::networkIsDownMessage();
        return;
    }
    if (AlertManager::askForDownload())
        setupModalManager(content);
}

// An overlay left from an earlier chain is closed first. The new one must exist before the chain
// starts, since the first step connects its stop button.
void QmlToc::setupModalManager(TocContent content)
{
    closeOverlay();
    m_overlay = new ModalManager(window());
    m_overlay->setupDownloadUI(QString());
    downloadResourceRequested(content);
}

void QmlToc::closeOverlay()
{
    // This can run inside the overlay's own stop signal, so the object is left to the event loop.
    // The pointer is cleared at once, and late progress callbacks then find no overlay.
    if (m_overlay)
        m_overlay->deleteLater();
    m_overlay = nullptr;
}

// Handles one archive per call and comes back for the next from unzipFinished. The content is a
// copy, shortened by takeFirst(): with archives A and B, the first call downloads A and its
// handler holds [B]; the second downloads B and holds []; the third finds the list empty, closes
// the overlay and opens the content. A failure, a stop or an unsuitable status ends the chain
// without opening it.
void QmlToc::downloadResourceRequested(TocContent content)
{
    if (content.resources.isEmpty()) {
        disconnectAll(nullptr);
        closeOverlay();
        executeCallBack(content);
        return;
    }
    QPointer<Resource> resource = content.resources.takeFirst();
    if (!resource) {
        // The archive went with its chapter (a sync rebuilt the book).
        closeOverlay();
        return;
    }
    const int status = resource->status();
    Book* book = content.chapter ? content.chapter->book() : nullptr;
    // Without a book the free space counts as 0, so a NoDiskSpace report gives the archive's whole
    // size. With 500 bytes needed and 200 free it gives the missing 300.
    const qint64 free = book ? freeDiskSpace(book->directory()) : 0;
    const qint64 needed = resource->diskSpace();
    switch (status) {
    case Resource::Downloading:
        AlertManager::showWaitMessage();
        closeOverlay();
        return;
    case Resource::AwaitingSync:
        AlertManager::waitingSyncOrOnline();
        closeOverlay();
        return;
    case Resource::ReadOnly:
        AlertManager::resourceIsReadOnly();
        closeOverlay();
        return;
    case Resource::NoDiskSpace:
        Q_EMIT diskSpaceError(needed - free);
        closeOverlay();
        return;
    default:
        break;
    }

    if (m_overlay)
        m_overlay->setDownloadName(resource->title().toUpper());
    Resource* r = resource.data();
    // One callback serves both the download and the unpacking. It holds the archive by QPointer
    // and checks the overlay, as either may be gone when a signal arrives.
    const auto progress = [this, resource] {
        if (m_overlay && resource)
            m_overlay->downloadProgress(resource->downloadProgress());
    };
    connect(r, &Resource::downloadProgressChanged, this, progress);
    connect(r, &Resource::unzipProgress, this, progress);
    // Disconnecting comes first, so an archive that reports both a failed transfer and a failed
    // unpacking brings up one message, not two.
    const auto failed = [this, resource] {
        disconnectAll(resource);
        closeOverlay();
        AlertManager::showCustomError(UserStrings::DOWNLOAD_ERROR_MESSAGE);
    };
    connect(r, &Resource::unzipError, this, failed);
    // A transfer that failed ends the chain too: the content would open without
    // the archive it needs.
    connect(r, &Resource::downloadFinished, this, [failed](const QString& error) {
        if (!error.isEmpty())
            failed();
    });
    // The finished archive is disconnected before the next step starts. Otherwise its stop handler
    // would stay on the shared overlay, and a stop during the second archive would cancel the
    // first one as well.
    connect(r, &Resource::unzipFinished, this, [this, resource, content] {
        disconnectAll(resource);
        downloadResourceRequested(content);
    });
    if (m_overlay) {
        connect(m_overlay, &ModalManager::stopButton_clicked, this, [this, resource] {
            // Disconnected before the cancel, so an error the archive signals because of it is not
            // shown as a failed download.
            disconnectAll(resource);
            if (resource)
                resource->cancelDownload();
            closeOverlay();
        });
    }
    // Started after the connections are made, so signals sent during the call are caught. A
    // refused start ends the chain and takes the overlay away.
    if (!r->download()) {
        disconnectAll(r);
        closeOverlay();
    }
}

void QmlToc::disconnectAll(Resource* resource)
{
    // Only the panel's own connections: the chapter follows the same archive's
    // progress and errors for its tile.
    if (resource)
        disconnect(resource, nullptr, this, nullptr);
    if (m_overlay)
        disconnect(m_overlay, &ModalManager::stopButton_clicked, this, nullptr);
}

// Gathers what a receiver needs to open the content and sends it with resourceRequested. For
// "kitaboo" contents the path and page come from the service's asset data, and stay empty without
// the service; for the others "path" is empty and the id carries what the resources panel gave.
// The chapter is checked again because it may have been destroyed during the downloads.
void QmlToc::executeCallBack(TocContent content)
{
    Chapter* chapter = content.chapter;
    if (!chapter) {
        qCInfo(lcPanels) << "table of contents: the content's unit is gone";
        return;
    }
    const pgr::Unit unit = chapter->unit();
    QMap<QString, QVariant> map;
    QString assetPath;
    QString pagePgrid;
    if (content.format == QLatin1String("kitaboo")) {
        if (KitabooServices* kitaboo = KitabooServices::instance()) {
            const QMap<QString, QVariant> asset = kitaboo->getAssetData(m_volume.getIsbn(), content.id, unit.getPgrid());
            assetPath = asset.value(QStringLiteral("path")).toString();
            pagePgrid = asset.value(QStringLiteral("pagepgrid")).toString();
        }
        map.insert(QStringLiteral("pgrId"), content.id);
    }
    const QString linkType = ResourceTypeMapper::findLinkTypeFromTocContent(content.type, assetPath);
    qCInfo(lcPanels) << "tocContent.type" << content.type << linkType;
    qCInfo(lcPanels) << "assetPath" << assetPath;
    map.insert(QStringLiteral("isbn"), m_volume.getIsbn());
    map.insert(QStringLiteral("path"), assetPath);
    map.insert(QStringLiteral("chapter_pgrid"), unit.getDirName());
    map.insert(QStringLiteral("chapter_displayTitle"), unit.getDisplayTitle());
    map.insert(QStringLiteral("chapter_caption"), unit.getCaption());
    map.insert(QStringLiteral("title"), content.title);
    // A page named in the request wins over the asset's. Contents from openUnitResource name none,
    // so for them the asset's page is used.
    map.insert(QStringLiteral("page"), content.page.isEmpty() ? pagePgrid : content.page);
    map.insert(QStringLiteral("page_number"), content.pageNumber);
    Q_EMIT resourceRequested(content.title, chapter->unitID(), content.id, content.type, map);
    if (!Globals::dvdMode)
        Q_EMIT tocClicked(m_volume.getIsbn(), chapter->getChapterEventInfo(), linkType);
}

// Reloads the archive a sync has just finished, so the open book shows its new state. A unit
// outside the panel's book gives no chapter, and the news is ignored.
void QmlToc::do_unitResourceSyncFinished(int resourceId, int unitId, QString name)
{
    Q_UNUSED(name);
    if (!m_volume.getHasTOC())
        return;
    Book* book = panelBook();
    Chapter* chapter = book ? book->chapter(unitId) : nullptr;
    if (!chapter)
        return;
    for (Resource* resource : chapter->resourceList()) {
        if (resource->id() == resourceId)
            resource->reload();
    }
}

// Only logs: a failure within a download chain is shown to the user by downloadResourceRequested,
// from the archive's own signals.
void QmlToc::do_unitResourceSyncFinishedWithErrors(int resourceId, int unitId, QString name, QString error)
{
    qCInfo(lcPanels) << "resource download finished widht error" << resourceId << unitId << name << error;
}
