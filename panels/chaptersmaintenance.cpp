// The chapters screen's unit maintenance: a unit's update before it opens, the
// deletion of a unit or of one of its resources, the repair of a unit whose
// document is missing, a unit whose files are not where its download put them,
// and its cached page thumbnails.

#include "account/apiv5manager.h"
#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "download/bookdownloader.h"
#include "download/v2migrator.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "library/resource.h"
#include "panels/chaptersviewqml.h"
#include "panels/panelslog.h"
#include "panels/thumbnailsviewqml.h"
#include "dialogs/alertmanager.h"
#include "sync/dbsync.h"
#include "sync/unitresourcesync.h"

#include <QDebug>

namespace {

// A question of the unit maintenance: the program's icon, Yes relabelled, No
// the default unless said otherwise.
QMessageBox::StandardButton maintenanceQuestion(const QString& operation, const QString& text, QWidget* parent,
                                                const QString& yes, const QString& no = QString(),
                                                QMessageBox::StandardButton defaultButton = QMessageBox::No)
{
    MessageBoxRequest box = AlertManager::question(operation, text, yes, no);
    box.defaultButton = defaultButton;
    box.parent = parent;
    return AlertManager::showBox(box);
}

// Said when a deletion could not remove everything (an archive still being
// unpacked cannot be stopped).
const QString kRemovalRefusedText =
    QStringLiteral("Non è stato possibile cancellare tutti i contenuti scaricati: riprova tra qualche istante.");

bool maintenanceOnline()
{
    return Globals::apiManager && Globals::apiManager->online();
}

} // namespace

void ChaptersViewQml::downloadUnitUpdates(int unitId)
{
    if (!maintenanceOnline()) {
        openUnit(unitId);
        return;
    }
    const QMessageBox::StandardButton answer = maintenanceQuestion(
        QStringLiteral("unitUpdate"),
        QStringLiteral("ATTENZIONE\nÈ disponibile una versione aggiornata di questo capitolo. Vuoi scaricarla?"),
        nullptr, QStringLiteral("Si"), QString(), QMessageBox::Yes);
    if (answer != QMessageBox::Yes) {
        openUnit(unitId);
        return;
    }
    Chapter* chapter = Globals::library ? Globals::library->findChapter(unitId) : nullptr;
    if (!chapter) {
        qCWarning(lcPanels) << "chapters screen: no unit" << unitId << "to update";
        return;
    }
    removeUnitThumbnails(unitId);
    // The unit opens once, when its updates have arrived.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(chapter, &Chapter::finishedDownloadingUpdates, this, [this, connection, unitId] {
        disconnect(*connection);
        openUnit(unitId);
    });
    chapter->downloadUpdatedUnitResources();
}

void ChaptersViewQml::doAskDeleteData(int unitId, QString resourceName)
{
    qCDebug(lcPanels) << "Resource:" << resourceName;
    const bool unit = resourceName == QLatin1String("base");
    const QString text = unit ? QStringLiteral("Vuoi cancellare l'unità?") : QStringLiteral("Vuoi cancellare la risorsa?");
    if (maintenanceQuestion(QStringLiteral("deleteUnitData"), text, this, QStringLiteral("Si")) == QMessageBox::Yes)
        do_confirmRemoveData(unitId, resourceName);
}

void ChaptersViewQml::do_confirmRemoveData(int unitId, QString resourceName)
{
    if (resourceName != QLatin1String("base"))
        removeUnitResource(unitId, resourceName, false);
    else
        doDeleteData(unitId, resourceName);
}

void ChaptersViewQml::doDeleteData(int unitId, QString resourceName)
{
    qCDebug(lcPanels) << "Resource:" << resourceName;
    const QMessageBox::StandardButton answer = maintenanceQuestion(
        QStringLiteral("deleteUnitUserData"),
        QStringLiteral("Vuoi cancellare anche segnalibri, tratti, appunti e esercizi associati a questa unità?"), this,
        QStringLiteral("Si"));
    removeUnitResource(unitId, resourceName, answer == QMessageBox::Yes);
}

void ChaptersViewQml::removeUnitResource(int unitId, QString resourceName, bool removeUserData)
{
    const QString isbn = pgr::ContentReference::getInstance().getSelectedBook();
    qCInfo(lcPanels) << isbn << "Removing unit:" << unitId << " - " << resourceName << (removeUserData ? "true" : "false");
    const bool wholeUnit = resourceName == QLatin1String("base");
    bool refused = false;
    if (Chapter* chapter = Globals::library ? Globals::library->findChapter(unitId) : nullptr) {
        const ChapterEventInfo info = chapter->getChapterEventInfo();
        for (QObject* object : chapter->resources()) {
            auto* resource = qobject_cast<Resource*>(object);
            if (!resource || (!wholeUnit && resource->name() != resourceName))
                continue;
            const QString name = resource->name();
            // A whole unit reports each archive it had; only what was removed counts.
            const bool reported = !wholeUnit || resource->ready();
            if (!resource->remove())
                refused = true;
            else if (reported)
                Q_EMIT resourceDeleted(isbn, info, name);
        }
    }
    // The unit's pages change: its cached thumbnails go with them.
    removeUnitThumbnails(unitId);
    if (refused) {
        // The user's data of a unit that stays goes neither.
        AlertManager::showCustomError(kRemovalRefusedText);
        return;
    }

    pgr::Unit unit;
    try {
        unit = pgr::Unit().findById(unitId);
    } catch (const QString&) {
        qCInfo(lcPanels) << "delete data - unit not found";
        return;
    }
    try {
        const pgr::Volume volume = pgr::Volume().findById(unit.getVolumeId());
        const QString lastPage = volume.getLastPageVisited();
        if (!lastPage.isEmpty() && lastPage.section(QLatin1Char(':'), 0, 0) == unit.getPgrid()) {
            if (Book* book = Globals::library ? Globals::library->getBook(volume.getId()) : nullptr)
                book->setLastViewedPage(QString());
            pgr::PgConfig* config = pgr::PgConfig::getInstance();
            const QString key = QString::fromLatin1(pgr::keys::lastViewedVolume);
            if (config->findOne(key, -1) == volume.getId())
                config->setConfig(key, QStringLiteral("-1"));
        }
        if (removeUserData)
            BookDownloader::removeUnitUserData(unit);
    } catch (const QString&) {
        qCInfo(lcPanels) << "delete data - unit not found";
    }
    // The unit's archive records follow the current data model before it is
    // downloaded again, whatever became of its volume.
    if (unit.isV2MigrationPending())
        V2Migrator(unit).migrate(true);
}

void ChaptersViewQml::on_unitCorrupted(const pgr::Unit& unit)
{
    qCInfo(lcPanels) << "Unit corrupted: " << unit.getPgrid() << m_volume.getIsbn();
    const QMessageBox::StandardButton answer =
        maintenanceQuestion(QStringLiteral("unitCorrupted"),
                            QStringLiteral("Attenzione, si è verificato un problema durante l'apertura del capitolo. "
                                           "Prova ad eliminarlo e scaricarlo di nuovo."),
                            this, QStringLiteral("Elimina e scarica"), QStringLiteral("Ignora"));
    if (answer != QMessageBox::Yes)
        return;
    const QList<pgr::UnitResource> bases = pgr::UnitResource().findByUnitIdName(unit.getId(), QStringLiteral("base"));
    if (bases.isEmpty())
        return;
    if (pgr::UnitResourceSync* sync = pgr::DbSync::getInstance()->getUnitResourceSync(bases.first()))
        sync->remove();
    else
        qCWarning(lcPanels) << "unit repair: no download for the base of unit" << unit.getId();
    removeUnitThumbnails(unit.getId());
    V2Migrator(unit).migrate(true);
    if (Chapter* chapter = Globals::library ? Globals::library->findChapter(unit) : nullptr) {
        // Its archives read their records again: the base removed is downloaded, and
        // the tile shows the download.
        for (Resource* resource : chapter->resourceList())
            resource->reload();
        chapter->download();
    }
}

void ChaptersViewQml::removeUnitThumbnails(int unitId)
{
    pgr::thumbs::removeUnitThumbnails(unitId);
}
