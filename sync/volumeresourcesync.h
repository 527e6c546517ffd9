#pragma once

#include "catalog/volumeresource.h"

#include <QDir>
#include <QObject>
#include <QString>

#include <memory>

namespace pgr {

class DbWork;
class FileSync;

// Downloads and unpacks one archive of a whole volume (a volume resource such as
// the glossary), keeps the record's ready flag in line with the outcome, and can
// delete what it unpacked. A download goes with the database it began on: when
// that closes (a sign-out, another user's sign-in) it stops there and reports
// volumeResourceSyncCancelled, and nothing of it reaches the next user.
class VolumeResourceSync : public QObject
{
    Q_OBJECT

public:
    explicit VolumeResourceSync(const VolumeResource& resource, QObject* parent = nullptr);
    ~VolumeResourceSync() override;

    bool working() const { return m_working; }
    const VolumeResource& resource() const { return m_resource; }

Q_SIGNALS:
    void volumeResourceSyncProgress(int id, int volumeId, QString name, double fraction);
    void volumeResourceSyncCancelled(int id, int volumeId, QString name);
    void volumeResourceSyncFinished(int id, int volumeId, QString name);
    void volumeResourceSyncFinishedWithErrors(int id, int volumeId, QString name, QString error);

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
    QString archivePath() const;
    void dropDownload();

    VolumeResource m_resource;
    FileSync* m_download = nullptr;
    bool m_working = false;
    // The archive of the download under way, in its user's folder.
    QString m_archive;
    std::unique_ptr<DbWork> m_work;
};

} // namespace pgr
