/*
 * Downloads a unit by running one UnitResourceSync for each of its resources that needs it.
 * startDownload migrates the unit if necessary, registers the chosen resources and begins a round,
 * which starts every enabled one that is neither running nor done. Each finished or failed
 * resource triggers another round, so resources enabled in the meantime get their turn. When a
 * round leaves nothing running, endRunIfDone sends the single end report of the unit;
 * cancelDownload closes the run and reports by itself.
 */
#include "sync/unitsyncmanager.h"

#include "catalog/unitresource.h"
#include "sync/downloadhooks.h"
#include "sync/synclog.h"
#include "sync/unitresourcesync.h"

#include <QDebug>
#include <QPointer>

namespace pgr {

UnitSyncManager::UnitSyncManager(const Unit& unit, QObject* parent, bool onlyUpdated)
    : QObject(parent), m_unit(unit), m_onlyUpdated(onlyUpdated)
{
}

UnitSyncManager::~UnitSyncManager()
{
    // These objects are also children of this one. Deleting a child takes it off its parent's
    // list, so the QObject destructor does not delete it again.
    qDeleteAll(m_downloads);
}

bool UnitSyncManager::working() const
{
    // A resource that still waits for its turn is registered as not running, so false does not
    // mean that all of them are done.
    for (bool running : m_running) {
        if (running)
            return true;
    }
    return false;
}

qint64 UnitSyncManager::unitSize() const
{
    qint64 sum = 0;
    for (qint64 size : m_sizes)
        sum += size;
    return sum;
}

void UnitSyncManager::clearRun()
{
    // Deferred: a resource of the previous run may still be on the stack.
    for (UnitResourceSync* download : std::as_const(m_downloads)) {
        // Cut off first, so that a resource of the discarded run cannot change the flags of the
        // new one before it is deleted.
        download->disconnect(this);
        download->deleteLater();
    }
    m_downloads.clear();
    m_sizes.clear();
    m_progress.clear();
    m_running.clear();
    m_done.clear();
    m_errors.clear();
    m_cancelling = false;
    m_resourceCancelled = false;
}

void UnitSyncManager::startDownload()
{
    if (working())
        return;
    m_unit.reload();
    if (m_unit.isV2MigrationPending()) {
        // The resource records of such a unit are not current until it migrates.
        if (!migrateUnit(m_unit)) {
            qCWarning(lcSync) << "No migration for" << m_unit.toString();
            Q_EMIT unitSyncFinishedWithErrors(m_unit.getId(), QStringLiteral("unit migration not available"));
            return;
        }
        // The migration receives the unit as const, so its effect becomes visible only by reading
        // the record again.
        m_unit.reload();
        if (m_unit.isV2MigrationPending()) {
            Q_EMIT unitSyncFinishedWithErrors(m_unit.getId(), QStringLiteral("unit migration failed"));
            return;
        }
    }

    clearRun();
    for (const UnitResource& resource : UnitResource().findByUnitId(m_unit.getId())) {
        // An update run takes resources already downloaded and flagged as updated; a normal run
        // takes those not yet downloaded. A ready resource without the flag is left alone in both.
        const bool take = m_onlyUpdated ? resource.isReady() && resource.isUpdated() : !resource.isReady();
        if (!take)
            continue;
        auto* download = new UnitResourceSync(resource, this);
        connect(download, &UnitResourceSync::unitResourceSyncProgress, this,
                &UnitSyncManager::doUnitResourceSyncProgress);
        connect(download, &UnitResourceSync::unitResourceSyncCancelled, this,
                &UnitSyncManager::doUnitResourceSyncCancelled);
        connect(download, &UnitResourceSync::unitResourceSyncFinished, this,
                &UnitSyncManager::doUnitResourceSyncFinished);
        connect(download, &UnitResourceSync::unitResourceSyncFinishedWithErrors, this,
                &UnitSyncManager::doUnitResourceSyncFinishedWithErrors);
        const int id = resource.getId();
        m_downloads[id] = download;
        // Sizes of all chosen resources are entered before the first one starts, so the unit's
        // progress counts the waiting ones from the beginning.
        m_sizes[id] = resource.getSize();
        m_progress[id] = 0;
        m_running[id] = false;
        m_done[id] = 0;
    }
    m_runOpen = true;
    // With nothing chosen, the round starts nothing and the unit is reported as finished straight
    // away.
    doNextSyncRound();
}

void UnitSyncManager::doNextSyncRound()
{
    if (!m_runOpen)
        return;
    // A resource may end inside its own start; its pass then runs here, after
    // the current one, instead of inside it.
    if (m_inRound) {
        m_roundAgain = true;
        return;
    }
    QPointer<UnitSyncManager> self(this);
    m_inRound = true;
    do {
        m_roundAgain = false;
        qCDebug(lcSync) << "next round ...";
        // Read again in every pass, since a resource that has just finished can change which
        // others are enabled. One that is still disabled when nothing runs is not started and does
        // not hold the run open.
        for (const UnitResource& resource : UnitResource().findByUnitId(m_unit.getId())) {
            const int id = resource.getId();
            UnitResourceSync* download = m_downloads.value(id);
            // Ids missing from m_done count as done, which leaves out resources that were not
            // chosen for this run.
            if (!resource.isEnabled() || m_done.value(id, 1) != 0 || !download || m_running.value(id))
                continue;
            qCDebug(lcSync).noquote() << "... starting " << resource.toString() << " sync ...";
            m_running[id] = true;
            download->startDownload();
            if (!self)
                return;
            // A slot can cancel the unit during the start above; the closed run must not start any
            // further resource.
            if (!m_runOpen)
                break;
        }
    } while (m_roundAgain && m_runOpen);
    // Cleared before endRunIfDone, which refuses to end a run in the middle of a round.
    m_inRound = false;
    endRunIfDone();
}

void UnitSyncManager::endRunIfDone()
{
    if (!m_runOpen || m_inRound || working())
        return;
    m_runOpen = false;
    // One report per run: errors come before a cancelled resource, and only the first error is
    // passed on.
    if (!m_errors.isEmpty())
        Q_EMIT unitSyncFinishedWithErrors(m_unit.getId(), m_errors.first());
    else if (m_resourceCancelled)
        Q_EMIT unitSyncCancelled(m_unit.getId());
    else
        Q_EMIT unitSyncFinished(m_unit.getId());
}

void UnitSyncManager::doUnitResourceSyncFinished(int resourceId, int unitId, QString name)
{
    QPointer<UnitSyncManager> self(this);
    Q_EMIT unitResourceSyncFinished(resourceId, unitId, name);
    if (!self)
        return;
    // Cleared only after the signal: while its receivers run, working() is still true, so a
    // startDownload() called from one of them is ignored.
    m_running[resourceId] = false;
    m_done[resourceId] = 1;
    doNextSyncRound();
}

void UnitSyncManager::doUnitResourceSyncFinishedWithErrors(int resourceId, int unitId, QString name, QString error)
{
    m_errors.append(error);
    QPointer<UnitSyncManager> self(this);
    Q_EMIT unitResourceSyncFinishedWithErrors(resourceId, unitId, name, error);
    if (!self)
        return;
    m_running[resourceId] = false;
    // A failed resource counts as done too, so later rounds of this run do not try it again, while
    // the others go on.
    m_done[resourceId] = 1;
    doNextSyncRound();
}

void UnitSyncManager::doUnitResourceSyncCancelled(int resourceId, int unitId, QString name)
{
    QPointer<UnitSyncManager> self(this);
    Q_EMIT unitResourceSyncCancelled(resourceId, unitId, name);
    if (!self)
        return;
    m_running[resourceId] = false;
    m_done[resourceId] = 1;
    // cancelDownload sends the unit's report itself, so nothing is left to decide here.
    if (m_cancelling)
        return;
    // Cancelled on its own: no pass follows, but the run ends once nothing of it
    // runs any more.
    m_resourceCancelled = true;
    endRunIfDone();
}

void UnitSyncManager::doUnitResourceSyncProgress(int resourceId, int unitId, QString name, double fraction)
{
    m_progress[resourceId] = fraction;
    Q_EMIT unitResourceSyncProgress(resourceId, unitId, name, fraction);
    double weighted = 0;
    qint64 total = 0;
    for (auto it = m_progress.cbegin(); it != m_progress.cend(); ++it) {
        const qint64 size = m_sizes.value(it.key(), 0);
        weighted += double(size) * it.value();
        total += size;
    }
    // Weighted by size: 300 bytes at 0.5 and 100 bytes at 1.0 give 250 / 400 = 0.625. A total of
    // zero gives 0 instead of a division by zero.
    Q_EMIT unitSyncProgress(unitId, total > 0 ? weighted / double(total) : 0.0);
}

void UnitSyncManager::cancelDownload()
{
    if (!working())
        return;
    m_cancelling = true;
    // Closing the run first keeps the resources that end below from starting a new round or
    // sending a second end report.
    m_runOpen = false;
    QList<QPointer<UnitResourceSync>> downloads;
    for (UnitResourceSync* download : std::as_const(m_downloads))
        downloads.append(download);
    QPointer<UnitSyncManager> self(this);
    // Idle resources are asked as well, and UnitResourceSync answers that with remove(), so what
    // this run has already brought is deleted too.
    for (const QPointer<UnitResourceSync>& download : downloads) {
        if (download)
            download->cancelDownload();
        if (!self)
            return;
    }
    Q_EMIT unitSyncCancelled(m_unit.getId());
}

} // namespace pgr
