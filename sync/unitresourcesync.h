#pragma once

#include "catalog/unit.h"
#include "catalog/unitresource.h"

#include <QDir>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

namespace pgr {

class FileSync;

// Brings one downloadable part of a unit (one unit resource record: "base",
// "videos", ...) from the server into the book folder: one file download per
// archive and edition level, each archive unpacked as soon as it arrives and then
// deleted, the records updated, progress and one end report per run. remove()
// deletes a downloaded resource again.
//
// Download ids: archive k fetched from the volume's own ISBN has the id 2k, from
// the ISBN of the selected edition level 2k + 1; both land on the same path.
class UnitResourceSync : public QObject
{
    Q_OBJECT

public:
    explicit UnitResourceSync(const UnitResource& resource, QObject* parent = nullptr);
    ~UnitResourceSync() override;

    // A download of the run is in flight (or waiting for a new session) or an
    // archive is being unpacked.
    bool working() const;
    QString getResName() const { return m_title; }
    const UnitResource& resource() const { return m_resource; }
    void setupDownload(int id, const QString& volumeIsbn, const QString& requestIsbn, const QString& archiveName);
    void removeKitabooResource(const Unit& unit);

Q_SIGNALS:
    void unitResourceSyncProgress(int resourceId, int unitId, QString name, double fraction);
    void unitResourceSyncCancelled(int resourceId, int unitId, QString name);
    void unitResourceSyncFinished(int resourceId, int unitId, QString name);
    void downloadComplete();
    void unitResourceSyncFinishedWithErrors(int resourceId, int unitId, QString name, QString error);
    void downloadCompleteWithError();
    void unzipProgress(qulonglong progress);

public Q_SLOTS:
    void startDownload();
    void cancelDownload();
    void remove();
    void refreshRes();

private Q_SLOTS:
    void doDownloadProgress(int id, double fraction);
    void doDownloadCancelled(int id);
    void doDownloadFinished(int id, QString isbn, QDir filePath);
    void doDownloadFinishedWithErrors(int id, QString error);

private:
    void clearRun();
    // Ends the run when nothing of it is left to wait for: one report per run.
    void endRunIfDone();
    bool isLocalBook() const;
    bool unpack(int archive, const QString& archivePath);
    void removeArchiveFiles();
    void resetLastViewedUnit();

    UnitResource m_resource;
    QMap<int, FileSync*> m_downloads;
    QMap<int, double> m_progress;
    QMap<int, bool> m_running;
    QStringList m_errors;
    QString m_title;
    // Runs of archives handled without a download (local books).
    int m_handledLocally = 0;
    int m_unpacking = 0;
    bool m_settingUp = false;
    bool m_runOpen = false;
    bool m_cancelled = false;
};

} // namespace pgr
