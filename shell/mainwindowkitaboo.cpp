// Resources of Kitaboo books: the asset repository turns the uuid into a file
// below the unit's assets folder, which opens in the floating audio player, the
// maps page, the download of an external document or the stand-alone content stack.
#include "shell/mainwindow.h"

#include "account/apiv5manager.h"
#include "content/docstructure.h"
#include "dialogs/alertmanager.h"
#include "foundation/filehelpers.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "kitaboo/kitabooassetrepository.h"
#include "legends/mapimporter.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "library/resource.h"
#include "panels/sidepanels.h"
#include "shell/resourceroutes.h"
#include "shell/shelllog.h"

#include <QDebug>
#include <QFile>
#include <QStackedWidget>
#include <QTemporaryFile>

using pgr::routing::KitabooRoute;

namespace {
// Equals 30 × 1024 × 1024; it is the last argument of writeFile when the audio copy is written.
constexpr int kitabooAudioChunk = 31457280;
}

// Turns the unit and uuid into a file path, lets prepareKitabooResource choose a route, then acts
// on it in the switch. The map is taken by value, so entries added for the audio and map routes do
// not reach the caller's copy.
void MainWindow::on_kitabooResourceSelected(QString name, int unitId, QString uuid, QString type, QVariantMap map)
{
    qCInfo(lcShell) << "Kitaboo Resource Requested" << name << unitId << uuid << type;
    Chapter* chapter = chapterOf(unitId);
    if (!chapter) {
        qCWarning(lcShell) << "on_kitabooResourceSelected: no unit" << unitId;
        return;
    }
    const pgr::Unit unit = chapter->unit();
    const QString isbn = unit.getVolumeIsbn();
    const QString relative = KitabooAssetRepository::assetPath(isbn, uuid);

    pgr::PageInfo resourcePage;
    // A failed page lookup does not stop the request: resourcePage keeps its default value and the
    // resource still opens, only without page details.
    try {
        resourcePage = chapter->docStructure().getPageWithPgrId(map.value(QStringLiteral("page")).toString());
    } catch (...) {
        qCWarning(lcShell) << "Could not retrieve page info of resource: " << uuid;
    }

    const pgr::routing::KitabooResource resource = pgr::routing::prepareKitabooResource(
        type, uuid, relative, unit.getAssetsBaseDir(), pgr::ResourceManager().getTmpDir(),
        map.value(QStringLiteral("page")).toString());
    qCInfo(lcShell) << "open kitaboo resource:" << resource.path << type << uuid;
    // The view type is switched before any route runs, so whatever the route opens already finds
    // the new type in the library.
    if (resource.fullWindow && Globals::library)
        Globals::library->setCurrentViewType(Library::ResourceContent);

    switch (resource.route) {
    case KitabooRoute::Nothing:
        return;
    case KitabooRoute::Audio: {
        // The player copies the file again while it opens it; this copy lives only
        // as long as the request.
        QTemporaryFile copy(pgr::ResourceManager().getTmpDir().absoluteFilePath(QStringLiteral("temp_kitaboo_audio")));
        // QTemporaryFile picks its unique name when it is opened, so fileName() is usable only
        // after this call.
        const bool opened = copy.open();
        QFile source(resource.path);
        QByteArray bytes;
        if (source.open(QIODevice::ReadOnly))
            bytes = source.readAll();
        if (opened)
            writeFile(copy, bytes, kitabooAudioChunk);
        // Closing flushes the bytes but keeps the file on disk, because QTemporaryFile removes it
        // on destruction. The player can thus reopen it by name while this block lasts.
        copy.close();
        qCInfo(lcShell) << "[MainWindows] Audio exists" << opened << QFile::exists(copy.fileName()) << copy.fileName();
        map.insert(QStringLiteral("isbn"), isbn);
        map.insert(QStringLiteral("pgrid"), uuid);
        map.insert(QStringLiteral("page_number"), resourcePage.label());
        // Has to be called inside this block, since the copy disappears when the block ends.
        on_openAudioRequested(copy.fileName(), objectName(), map);
        return;
    }
    case KitabooRoute::MapImport: {
        // The import comes first because its returned id is what on_mapSelected needs to open the
        // map.
        const QString mapId = pgr::MapImporter::importMap(resource.path, isbn, uuid);
        map.insert(QStringLiteral("path"), resource.path);
        on_mapSelected(mapId, true, map);
        return;
    }
    case KitabooRoute::ExternalDocument:
        // Only this route needs the network; the others work from the resolved file and skip the
        // check.
        if (!Globals::apiManager || !Globals::apiManager->online()) {
            AlertManager::networkIsDownMessage();
            return;
        }
        // With the Kitaboo page showing, that page starts the download from the "asset" entry and
        // the table of contents closes. Otherwise the modal manager is opened and the link goes
        // through on_linkSelected.
        if (isShown(PageKind::Kitaboo)) {
            pageOf<PageKind::Kitaboo>()->openTokenedHttpLinkDownload(
                resource.map.value(QStringLiteral("asset")).toString(), QStringLiteral("toc"));
            closeTableOfContents();
            return;
        }
        openModalManager();
        on_linkSelected(resourcePage, resource.map, unit);
        return;
    case KitabooRoute::ContentStack:
        keepReturnIndexUnlessMediaPage();
        on_linkSelected(resourcePage, resource.map, unit);
        return;
    }
}

void MainWindow::on_kitabooResourceUpdateRequested(int volumeId, int unitId, QString name)
{
    // The volume is selected before the unit is looked up. An unknown unit ends the request, but
    // the book stays selected.
    on_bookSelected(volumeId);
    Chapter* chapter = chapterOf(unitId);
    if (!chapter)
        return;
    // The unit's updated resources are requested first, then the named one on its own.
    chapter->downloadUpdatedUnitResources();
    for (Resource* resource : chapter->resourceList()) {
        // Names are compared exactly and the loop stops at the first match, so a later resource
        // with the same name is not downloaded here. Without a match nothing more happens.
        if (resource->name() == name) {
            resource->download();
            break;
        }
    }
}

void MainWindow::closeTableOfContents()
{
    m_sidePanels->closeToc();
}
