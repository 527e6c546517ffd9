#include "sync/dbsync.h"

#include "account/syncbridge.h"
#include "foundation/dbconfig.h"
#include "foundation/dbwork.h"
#include "library/librarysync.h"
#include "sync/synclog.h"
#include "sync/unitresourcesync.h"
#include "sync/unitsyncmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QScopedValueRollback>

#include <utility>

namespace pgr {

DbSync* DbSync::getInstance()
{
    static DbSync instance;
    return &instance;
}

DbSync::DbSync()
{
    // The books waiting for their first library sync hear of its end here.
    connect(this, &DbSync::syncLibraryComplete, LibrarySyncEvents::instance(),
            &LibrarySyncEvents::notifySyncLibraryComplete);
    // The registered downloads work out their paths and records from the open
    // database: they all go before it closes (a sign-in, a sign-out, a reset),
    // the running ones too, while their own user's database is still the open
    // one. None of them may finish into another user's folder and records.
    const QPointer<DbSync> self(this);
    DbConfig::getInstance()->addBeforeCloseHandler([self] {
        if (self && (!self->m_resourceRegistry.isEmpty() || !self->m_unitRegistry.isEmpty())) {
            qCInfo(lcSync) << "The database closes: dropping every unit download";
            self->dropRegistered(true, false);
        }
    });
}

void DbSync::installSyncBridge()
{
    // The REST client starts syncs (the network is back, a sign-in), asks whether
    // downloads run (a sign-in waits for them) and hears of those that end with
    // errors through its bridge.
    SyncBridge::instance()->setHandlers({[this](bool showOverlay) { refreshSync(showOverlay); },
                                         [this] { loginSync(); }, [this] { return registryWorking(); }});
    connect(this, &DbSync::syncFinishedWithErrors, SyncBridge::instance(), &SyncBridge::notifySyncFinishedWithErrors,
            Qt::UniqueConnection);
}

DbSync::~DbSync()
{
    SyncBridge::instance()->setHandlers({});
    dropRegistered(true, true);
}

void DbSync::resetOpts()
{
    m_operations = 0;
}

void DbSync::forceStartSignal()
{
    // A work of its own, also when it starts from inside the library sync's end.
    const QScopedValueRollback<bool> work(m_announcingLibrarySync, false);
    Q_EMIT syncStarted(true);
}

void DbSync::forceFinishedSignal()
{
    const QScopedValueRollback<bool> work(m_announcingLibrarySync, false);
    Q_EMIT syncFinished();
}

void DbSync::announceLibrarySyncEnd()
{
    const QScopedValueRollback<bool> library(m_announcingLibrarySync, true);
    Q_EMIT syncFinished();
}

void DbSync::forceGivenUpSignal()
{
    Q_EMIT syncGivenUp();
}

void DbSync::offerStop()
{
    Q_EMIT stopOffered();
}

void DbSync::forceMessageChange(QString message)
{
    Q_EMIT messageChange(message);
}

void DbSync::refreshSync(bool showOverlay)
{
    {
        const QScopedValueRollback<bool> library(m_announcingLibrarySync, true);
        Q_EMIT syncStarted(showOverlay);
    }
    Q_EMIT refreshLibraryRequested();
}

void DbSync::loginSync()
{
    const QScopedValueRollback<bool> library(m_announcingLibrarySync, true);
    Q_EMIT syncStarted(true);
}

bool DbSync::isWorking()
{
    qCDebug(lcSync) << "operations" << m_operations;
    return m_operations > 0;
}

void DbSync::operationStarted()
{
    ++m_operations;
    QCoreApplication::processEvents();
}

void DbSync::operationFinished()
{
    // No events run here: the end of a library sync is announced from the middle of its
    // work in the open database (another user's sign-in completing here would find that
    // work going on in the new user's database).
    --m_operations;
    qCDebug(lcSync) << "operationFinished()" << m_operations;
    // Taken out first, so that an end announced from inside these signals does not
    // report the same errors again.
    const QList<QString> errors = std::exchange(m_errors, {});
    if (errors.isEmpty()) {
        qCDebug(lcSync) << "... sync finished";
    } else {
        qCDebug(lcSync).noquote() << "... sync finished with errors (" + errors.join(QStringLiteral(", ")) + ")";
        Q_EMIT syncFinishedWithErrors(errors);
    }
    announceLibrarySyncEnd();
    m_operations = 0;
    cleanSyncRegistry();
    // Nothing reported while the end was announced carries over into the next sync.
    m_errors.clear();
}

void DbSync::operationFinishedWithError(const QString& error)
{
    m_errors.append(error);
    operationFinished();
}

void DbSync::operationFinishedWithError(QList<QString> errors)
{
    m_errors.append(errors);
    operationFinished();
}

void DbSync::operationFinishedWithError(QNetworkReply::NetworkError error)
{
    m_errors.append(QStringLiteral("Errore di rete: %1").arg(int(error)));
    operationFinished();
}

UnitResourceSync* DbSync::getUnitResourceSync(const UnitResource& resource)
{
    const int id = resource.getId();
    if (id < 0)
        return nullptr;
    if (UnitResourceSync* known = m_resourceRegistry.value(id)) {
        known->refreshRes();
        return known;
    }
    auto* created = new UnitResourceSync(resource);
    m_resourceRegistry.insert(id, created);
    return created;
}

UnitSyncManager* DbSync::getUnitSyncManager(const Unit& unit)
{
    const int id = unit.getId();
    if (id < 0)
        return nullptr;
    if (UnitSyncManager* known = m_unitRegistry.value(id))
        return known;
    auto* created = new UnitSyncManager(unit, nullptr, false);
    m_unitRegistry.insert(id, created);
    return created;
}

bool DbSync::registryWorking()
{
    // The downloads outside the registry that still write into this user's
    // records and folder (a book, a Kitaboo unit, a glossary) count too.
    if (DbWork::downloadsRunning())
        return true;
    for (UnitResourceSync* download : std::as_const(m_resourceRegistry)) {
        if (download->working())
            return true;
    }
    for (UnitSyncManager* manager : std::as_const(m_unitRegistry)) {
        if (manager->working())
            return true;
    }
    return false;
}

void DbSync::cleanSyncRegistry()
{
    dropRegistered(false, false);
}

void DbSync::dropRegistered(bool runningToo, bool now)
{
    // Taken out of the registry first: stopping one may run code that asks for
    // another.
    QList<QObject*> dropped;
    QList<QPointer<UnitSyncManager>> runningManagers;
    QList<QPointer<UnitResourceSync>> runningResources;
    for (auto it = m_unitRegistry.begin(); it != m_unitRegistry.end();) {
        if (runningToo || !it.value()->working()) {
            dropped.append(it.value());
            if (it.value()->working())
                runningManagers.append(it.value());
            it = m_unitRegistry.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_resourceRegistry.begin(); it != m_resourceRegistry.end();) {
        if (runningToo || !it.value()->working()) {
            dropped.append(it.value());
            if (it.value()->working())
                runningResources.append(it.value());
            it = m_resourceRegistry.erase(it);
        } else {
            ++it;
        }
    }
    if (now) {
        // At exit: there is no event loop left to run a later deletion.
        qDeleteAll(dropped);
        return;
    }
    // While the program runs the objects go with deleteLater(): the end of a sync
    // may be announced from inside one of their own reports, and a screen may be
    // holding one. A running one is stopped first, without a word: those who
    // listened belong to the session that ends.
    const QList<QPointer<QObject>> held(dropped.cbegin(), dropped.cend());
    for (const QPointer<UnitSyncManager>& manager : std::as_const(runningManagers))
        QObject::disconnect(manager, nullptr, nullptr, nullptr);
    for (const QPointer<UnitResourceSync>& resource : std::as_const(runningResources))
        QObject::disconnect(resource, nullptr, nullptr, nullptr);
    for (const QPointer<UnitSyncManager>& manager : std::as_const(runningManagers)) {
        if (manager)
            manager->cancelDownload();
    }
    for (const QPointer<UnitResourceSync>& resource : std::as_const(runningResources)) {
        if (resource)
            resource->cancelDownload();
    }
    for (const QPointer<QObject>& object : held) {
        if (object)
            object->deleteLater();
    }
}

} // namespace pgr
