/*
 * Runs the side panel that lists a unit's resources or the user's maps, and downloads the packages
 * a unit lacks. A show call sets mode, volume and unit, then refresh() fills the model that the
 * QML reads; the QML itself loads when the panel is first shown or its view is asked for.
 * Downloads go one at a time: downloadUnitResource() builds a queue, doDownload() starts its first
 * package, and each finished signal calls doDownload() again until the queue is empty. An error or
 * a cancel empties the queue and disconnects the panel from the download.
 */
#include "panels/resourceviewqml.h"

#include "account/apiv5manager.h"
#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "catalog/volume.h"
#include "content/resourceindex.h"
#include "content/unitconfig.h"
#include "dialogs/alertmanager.h"
#include "foundation/globals.h"
#include "foundation/userstrings.h"
#include "guards/guardedtextdocument.h"
#include "guards/qmlguard.h"
#include "library/book.h"
#include "library/chaptersviewmodel.h"
#include "library/library.h"
#include "panels/panelslog.h"
#include "panels/qmlviewcheck.h"
#include "panels/sidepanels.h"
#include "sync/dbsync.h"
#include "sync/unitresourcesync.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QQmlContext>
#include <QQuickWidget>

#include <optional>

namespace {

// The unit record of a key; nothing when it is missing (a unit removed by a
// sync while the panel still names it).
std::optional<pgr::Unit> resourcePanelUnit(int unitId)
{
    // unitNumber() gives -1 for an id it cannot use, and no lookup is made for that.
    if (unitId < 0)
        return std::nullopt;
    // A QString thrown by the lookup becomes an empty optional, so callers test the result instead
    // of catching; other exceptions pass through.
    try {
        return pgr::Unit().findById(unitId);
    } catch (const QString&) {
        return std::nullopt;
    }
}

// The first package record of the unit with that name, or none.
std::optional<pgr::UnitResource> resourcePanelPackage(int unitId, const QString& name)
{
    const QList<pgr::UnitResource> found = pgr::UnitResource().findByUnitIdName(unitId, name);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// A unit without a record counts as not on disk, so callers queue the base package for it too.
bool resourcePanelBaseOnDisk(int unitId)
{
    const std::optional<pgr::Unit> unit = resourcePanelUnit(unitId);
    return unit && pgr::UnitConfig::isPresent(*unit);
}

} // namespace

ResourceViewQml* ResourceViewQml::getInstance(QWidget* parent)
{
    static QPointer<ResourceViewQml> panel;
    // The QPointer turns null when the panel is destroyed, for example with its parent, and the
    // next call builds a new one. The parent matters only to the call that creates the panel; an
    // existing panel is not moved to another parent.
    if (!panel)
        panel = new ResourceViewQml(parent);
    return panel;
}

ResourceViewQml::ResourceViewQml(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ResourceViewQml"));
    resize(400, 700);
    setWindowTitle(QStringLiteral("Form"));

    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = pgr::makeGuardedQuickWidget(this);
    m_view->setObjectName(QStringLiteral("resources"));
    m_view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_view->setClearColor(QColor(0x58, 0x57, 0x57));
    layout->addWidget(m_view);

    // Made here and not in loadView(), because show() fills the model before the first show event
    // loads the view.
    m_model = new pgr::resourceViewModel(this);
}

void ResourceViewQml::loadView()
{
    if (m_viewLoaded)
        return;
    // Set before the work, so a call that comes back in during the load returns at once. A load
    // that failed is not tried again either.
    m_viewLoaded = true;
    // The context properties must be in place before setSource(): bindings are evaluated while the
    // file loads and would meet undefined names.
    m_view->rootContext()->setContextProperty(QStringLiteral("resourcesViewModel"), m_model);
    m_view->rootContext()->setContextProperty(QStringLiteral("resourcesViewController"), this);
    // The book's titles go through it: what their markup names is not read.
    m_view->rootContext()->setContextProperty(QStringLiteral("TextGuard"), new pgr::QmlTextGuard(m_view));
    pgr::panels::useCompiledQml();
    m_view->setSource(QUrl(QStringLiteral("qrc:/qml/resourcesview/resourcesView.qml")));
    pgr::panels::reportQmlErrors(m_view);
}

// Loads on demand, so a caller gets the view with its source set even before the panel was ever
// shown.
QQuickWidget* ResourceViewQml::view()
{
    loadView();
    return m_view;
}

void ResourceViewQml::showEvent(QShowEvent* event)
{
    loadView();
    QWidget::showEvent(event);
}

ResourceViewQml::~ResourceViewQml()
{
    // The view goes first: its bindings read the model.
    delete m_view;
    m_view = nullptr;
}

// The text "12" gives 12, while an empty text or "abc" gives -1, the mark for no unit.
int ResourceViewQml::unitNumber() const
{
    bool ok = false;
    const int id = m_unitId.toInt(&ok);
    return ok ? id : -1;
}

// The library finds books by volume id, so the ISBN is first resolved through the volume records,
// of which the first counts. Without a library, an ISBN or a volume record the result is null, and
// callers have to test it.
Book* ResourceViewQml::panelBook() const
{
    if (!Globals::library || m_volumeIsbn.isEmpty())
        return nullptr;
    const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(m_volumeIsbn);
    if (volumes.isEmpty())
        return nullptr;
    return Globals::library->getBook(volumes.first().getId());
}

void ResourceViewQml::showMessageError()
{
    qCInfo(lcPanels) << "can't download unit offline!";
    AlertManager::showBox(AlertManager::request(QStringLiteral("resourcesOffline"), UserStrings::OPERATION_OFFLINE_MESSAGE));
}

void ResourceViewQml::showResources(QString unitId, QString resourceType, bool fromToc)
{
    qCDebug(lcPanels) << "SHOW RESOURCES" << (parentWidget() ? parentWidget()->objectName() : QString());
    m_fromToc = fromToc;
    m_resourceMode = true;
    m_resourceType = resourceType;
    m_unitId = unitId;
    if (const std::optional<pgr::Unit> unit = resourcePanelUnit(unitNumber()))
        m_volumeIsbn = unit->getVolumeIsbn();
    else
        qCInfo(lcPanels) << "resources panel: no unit" << unitId;
    show(m_volumeIsbn);
    // As high as the window below the panel's top (the menu bar's height), above the
    // page's bottom bar.
    if (parentWidget()) {
        // With a window 900 high and the panel's top at 60, the panel becomes 840 high. The bar is
        // dealt with afterwards, since this resize would undo an earlier correction.
        resize(width(), parentWidget()->height() - y());
        SidePanels::of(this)->keepAboveTheBar(this);
    }
}

void ResourceViewQml::show(const QString& isbn)
{
    m_volumeIsbn = isbn;
    m_model->setResourceDownloadProgress(0);
    refresh();
    // The base class's show() comes after refresh(), so the panel appears with the data of this
    // volume and not with those of the previous one.
    QWidget::show();
    if (m_fromToc) {
        if (const std::optional<pgr::Unit> unit = resourcePanelUnit(unitNumber()))
            Q_EMIT tocResourceView(isbn, ChapterEventInfo::createEventInfoFromUnit(*unit), m_resourceType);
    }
}

// Reads only the list of the current mode; the other list in the model keeps its old content.
// findInfo() hands the mode over, which tells the QML which one applies.
void ResourceViewQml::refresh()
{
    m_model->setVolume(findInfo());
    if (m_resourceMode) {
        m_model->setResources(findResources());
        m_model->setSpineVersion(getSpineVersion());
    } else {
        m_model->setUserMaps(findMaps(true));
    }
}

QVariantMap ResourceViewQml::findInfo()
{
    // What cannot be found is left out, not filled with an empty text: an unknown unit gives a map
    // without the key unitTitle. The unit title is looked up only when a volume is set.
    QVariantMap info;
    info.insert(QStringLiteral("resourceMode"), m_resourceMode);
    info.insert(QStringLiteral("resourceType"), m_resourceType);
    info.insert(QStringLiteral("unitId"), m_unitId);
    if (!m_volumeIsbn.isEmpty()) {
        const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(m_volumeIsbn);
        if (!volumes.isEmpty())
            info.insert(QStringLiteral("volumeTitle"), volumes.first().getTitle());
        if (!m_unitId.isEmpty()) {
            if (const std::optional<pgr::Unit> unit = resourcePanelUnit(unitNumber()))
                info.insert(QStringLiteral("unitTitle"), unit->getTitle());
        }
    }
    return info;
}

QList<QVariant> ResourceViewQml::findResources()
{
    return findResources(m_resourceType);
}

QList<QVariant> ResourceViewQml::findResources(QString resourceName)
{
    // Version 1.0 counts as old and 1.1 as new. A book that cannot be found reports 1.0 through
    // getSpineVersion() and so counts as old.
    const bool isNew = getSpineVersion() > 1.0;
    qCInfo(lcPanels) << "resourceName" << m_resourceType << "spineVersion is NEW?" << (isNew ? "true" : "false");
    return ResourceIndex(resourceName, m_volumeIsbn).getResources(unitNumber(), isNew);
}

double ResourceViewQml::getSpineVersion()
{
    Book* book = panelBook();
    return book ? book->tocVersion() : 1.0;
}

QVariant ResourceViewQml::getResourcesType()
{
    return QVariant(m_resourceType);
}

void ResourceViewQml::resourceSelected(QString resource, QString packageName, QString pagePgrid, QString pageNumber,
                                       QString pageTitle)
{
    qCDebug(lcPanels) << "ResourceName" << m_resourceType;
    Q_EMIT resourceRequested(m_resourceType, unitNumber(), resource, packageName, pagePgrid, pageNumber, pageTitle);
    hide();
}

void ResourceViewQml::closeView()
{
    SidePanels::of(this)->closeAll();
}

void ResourceViewQml::backToToc()
{
    qCDebug(lcPanels) << "Back to Toc";
    SidePanels::of(this)->backToToc();
}

void ResourceViewQml::backToAllMaps()
{
    qCDebug(lcPanels) << "Back to All Maps";
    SidePanels::of(this)->backToAllMaps(m_volumeIsbn);
}

void ResourceViewQml::downloadUnitResource(QString packageNames)
{
    if (!Globals::apiManager || !Globals::apiManager->online()) {
        showMessageError();
        return;
    }
    qCInfo(lcPanels) << "Download unit resource - unit:  " << m_unitId << packageNames;
    const int unitId = unitNumber();
    // The queue is built afresh: the base package first if the unit is not on disk, then the
    // requested names in their order. Names without a record, ready packages and repeats are
    // skipped. For "base,video" with neither on disk, the queue becomes base, video, with base
    // entered once.
    m_neededPackages.clear();
    if (!resourcePanelBaseOnDisk(unitId))
        m_neededPackages.append(QStringLiteral("base"));
    const QStringList names = packageNames.split(QLatin1Char(','));
    for (const QString& name : names) {
        const std::optional<pgr::UnitResource> record = resourcePanelPackage(unitId, name);
        if (!record)
            continue;
        if (!m_neededPackages.contains(record->getName()) && !record->isReady())
            m_neededPackages.append(record->getName());
    }
    // An empty queue is allowed: doDownload() then takes its finishing branch at once.
    doDownload();
}

// One step of the run, called at the start and after each finished package. The name leaves the
// queue before its download starts, so an empty queue on the next call means that the last package
// is done.
void ResourceViewQml::doDownload()
{
    if (!m_neededPackages.isEmpty()) {
        if (Book* book = panelBook(); book && book->awaitingForSync()) {
            AlertManager::waitingSyncOrOnline();
            return;
        }
        m_currentPackage = m_neededPackages.takeFirst();
        const std::optional<pgr::UnitResource> record = resourcePanelPackage(unitNumber(), m_currentPackage);
        pgr::UnitResourceSync* sync = record ? pgr::DbSync::getInstance()->getUnitResourceSync(*record) : nullptr;
        if (!sync) {
            // It cannot come down, so the package is not there: the run ends with
            // the button still offered, and the user is told which package is missing.
            qCWarning(lcPanels) << "resources panel: package" << m_currentPackage << "of unit" << unitNumber()
                                << (record ? "has no download" : "is not recorded") << ", the run stops";
            // Copied because abortRun() clears m_currentPackage, which the message still needs.
            const QString missing = m_currentPackage;
            abortRun();
            AlertManager::showCustomError(
                QStringLiteral("Il pacchetto \"%1\" di questa unità non è disponibile per lo scaricamento.\n"
                               "Ci scusiamo per il disagio.")
                    .arg(missing));
            return;
        }
        // Connected before the start, so a signal sent from within startDownload() is not lost.
        attach(sync);
        m_model->setResourceDownloadProgress(0);
        sync->startDownload();
        return;
    }
    qCInfo(lcPanels) << "Finished -->> need to callJs";
    m_model->setResourcePackageStatus(true);
    m_model->setResourceDownloadProgress(0);
    m_currentPackage.clear();
    // Without this, a later download of the same package started elsewhere would reach the
    // finished slot and run this branch again.
    detach();
    Q_EMIT requestChaptersViewUpdate(unitNumber());
}

// Listens to one download at a time. If the previous one stayed connected, its progress would mix
// with the new one and its finished signal would move the queue on too early.
void ResourceViewQml::attach(pgr::UnitResourceSync* sync)
{
    if (m_attached == sync)
        return;
    detach();
    m_attached = sync;
    connect(sync, &pgr::UnitResourceSync::unitResourceSyncProgress, this,
            &ResourceViewQml::do_unitResourceSyncProgress, Qt::UniqueConnection);
    connect(sync, &pgr::UnitResourceSync::unitResourceSyncFinished, this,
            &ResourceViewQml::do_unitResourceSyncFinished, Qt::UniqueConnection);
    connect(sync, &pgr::UnitResourceSync::unitResourceSyncFinishedWithErrors, this,
            &ResourceViewQml::do_unitResourceSyncFinishedWithErrors, Qt::UniqueConnection);
}

void ResourceViewQml::detach()
{
    // Drops each connection from that object to this panel, so a signal added in attach() needs no
    // counterpart here.
    if (m_attached)
        disconnect(m_attached, nullptr, this, nullptr);
    m_attached = nullptr;
}

void ResourceViewQml::do_unitResourceSyncProgress(int resourceId, int unitId, QString name, double fraction)
{
    m_model->setResourceDownloadProgress(fraction);
    Q_EMIT requestUnitResourceProgressUpdate(resourceId, unitId, name, fraction);
}

// The arguments are not needed: the queue decides what comes next, not the package that has just
// finished.
void ResourceViewQml::do_unitResourceSyncFinished(int resourceId, int unitId, QString name)
{
    Q_UNUSED(resourceId);
    Q_UNUSED(unitId);
    Q_UNUSED(name);
    doDownload();
}

void ResourceViewQml::do_unitResourceSyncFinishedWithErrors(int resourceId, int unitId, QString name, QString error)
{
    qCWarning(lcPanels) << "resources panel: download of" << name << "(resource" << resourceId << "unit" << unitId
                        << ") failed:" << error;
    // One failure ends the whole run; packages still in the queue are not tried.
    abortRun();
    AlertManager::showCustomError(UserStrings::DOWNLOAD_ERROR_MESSAGE);
}

// Unlike the finishing branch of doDownload(), this leaves the package status as it is and asks
// for no update of the chapters view, since the run did not complete.
void ResourceViewQml::abortRun()
{
    detach();
    m_neededPackages.clear();
    m_currentPackage.clear();
    m_model->setResourceDownloadProgress(0);
}

// Picks up a download that is already running, for example after the panel was reopened. Only the
// first needed package is examined: with no base on disk and "video" asked for, that is base,
// while video waits in the queue. If base is being downloaded, the panel connects to it and its
// finished signal goes on to video.
void ResourceViewQml::checkActiveDownloads(QString packageName)
{
    const int unitId = unitNumber();
    m_neededPackages.clear();
    if (!resourcePanelBaseOnDisk(unitId))
        m_neededPackages.append(QStringLiteral("base"));
    const std::optional<pgr::UnitResource> named = resourcePanelPackage(unitId, packageName);
    if (!named)
        return;
    m_neededPackages.append(named->getName());
    qCInfo(lcPanels) << "counting resources" << unitId << packageName;
    qCInfo(lcPanels) << "resource_needed.NotEmpty" << m_neededPackages.size();
    m_currentPackage = m_neededPackages.takeFirst();
    qCInfo(lcPanels) << "resources_needed" << m_neededPackages.size() << m_currentPackage;
    const std::optional<pgr::UnitResource> record = resourcePanelPackage(unitId, m_currentPackage);
    pgr::UnitResourceSync* sync = record ? pgr::DbSync::getInstance()->getUnitResourceSync(*record) : nullptr;
    const bool working = sync && sync->working();
    qCInfo(lcPanels) << "syncIsWorking" << (working ? "true" : "false");
    if (working) {
        // attach() returns early for an object it already holds, so detaching first makes sure the
        // connections are made anew.
        detach();
        attach(sync);
        return;
    }
    // Nothing is running, so the queue is dropped: this check follows downloads but starts none.
    m_currentPackage.clear();
    m_neededPackages.clear();
}

// The record is looked up while m_currentPackage still names the package. The panel then
// disconnects before it cancels, so a signal sent by the cancelling can neither start the next
// package nor bring up the error message.
void ResourceViewQml::cancelDownload()
{
    qCInfo(lcPanels) << "Resource download Deleted";
    m_model->setResourceDownloadProgress(0);
    const std::optional<pgr::UnitResource> record = resourcePanelPackage(unitNumber(), m_currentPackage);
    // A cancelled download does not continue the run.
    detach();
    m_neededPackages.clear();
    // Without a record there is no download to stop, and the list is not read again.
    if (!record)
        return;
    if (pgr::UnitResourceSync* sync = pgr::DbSync::getInstance()->getUnitResourceSync(*record))
        sync->cancelDownload();
    refresh();
}

void ResourceViewQml::clearNewNodeText()
{
    m_model->setIsNewNodeMode(false);
}
