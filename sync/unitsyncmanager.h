#pragma once

#include "catalog/unit.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

namespace pgr {

class UnitResourceSync;

// Downloads every resource of one unit that is missing (or, with the
// only-updated flag, every ready one that has an update) in passes: each pass
// starts the enabled resources not yet done; a finished resource enables its
// dependants, which the next pass starts. One end report per run.
class UnitSyncManager : public QObject
{
    Q_OBJECT

public:
    UnitSyncManager(const Unit& unit, QObject* parent = nullptr, bool onlyUpdated = false);
    ~UnitSyncManager() override;

    int getUnitId() const { return m_unit.getId(); }
    void setOnlyUpdated(bool onlyUpdated) { m_onlyUpdated = onlyUpdated; }
    // A resource of the run has been started and has not reported its end.
    bool working() const;
    // Total archive size in bytes of the resources taken at the last start.
    qint64 unitSize() const;
    void doNextSyncRound();

Q_SIGNALS:
    void unitResourceSyncProgress(int resourceId, int unitId, QString name, double fraction);
    void unitResourceSyncCancelled(int resourceId, int unitId, QString name);
    void unitResourceSyncFinished(int resourceId, int unitId, QString name);
    void unitResourceSyncFinishedWithErrors(int resourceId, int unitId, QString name, QString error);
    void unitSyncProgress(int unitId, double fraction);
    void unitSyncCancelled(int unitId);
    void unitSyncFinished(int unitId);
    void unitSyncFinishedWithErrors(int unitId, QString error);

public Q_SLOTS:
    void startDownload();
    void cancelDownload();

private Q_SLOTS:
    void doUnitResourceSyncProgress(int resourceId, int unitId, QString name, double fraction);
    void doUnitResourceSyncCancelled(int resourceId, int unitId, QString name);
    void doUnitResourceSyncFinished(int resourceId, int unitId, QString name);
    void doUnitResourceSyncFinishedWithErrors(int resourceId, int unitId, QString name, QString error);

private:
    void clearRun();
    void endRunIfDone();

    Unit m_unit;
    bool m_onlyUpdated;
    QMap<int, UnitResourceSync*> m_downloads;
    QMap<int, qint64> m_sizes;
    QMap<int, double> m_progress;
    QMap<int, bool> m_running;
    QMap<int, int> m_done;
    QStringList m_errors;
    bool m_runOpen = false;
    bool m_inRound = false;
    bool m_roundAgain = false;
    // The run was cancelled through this manager (its end is already reported).
    bool m_cancelling = false;
    // A resource of the run was cancelled on its own.
    bool m_resourceCancelled = false;
};

} // namespace pgr
