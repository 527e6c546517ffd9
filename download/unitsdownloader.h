#pragma once

#include "catalog/volume.h"
#include "library/unitdownloader.h"

#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

class ReplyFileWriter;
namespace pgr {
class DbWork;
class UnitResourceSync;
}

// Brings one archive of a unit into the book folder for a resource object of the
// library, with one progress figure (download 0 to 70, unpacking 70 to 100) and
// one end. A book of the program's own format hands the work to the shared unit
// resource downloader of the library synchroniser; a Kitaboo archive is fetched,
// streamed to disk and unpacked into the unit's folder here; it goes with the
// database it began on (a sign-out, another user's sign-in stop it without a word).
class UnitsDownloader : public UnitDownloaderInterface
{
    Q_OBJECT

public:
    explicit UnitsDownloader(QObject* parent = nullptr);
    ~UnitsDownloader() override;

    void setVolume(pgr::Volume volume) override;
    bool removeUnitResource(int unitId, QString resourceName) override;
    // The shared downloader of the unit's resource of that name (null when none).
    pgr::UnitResourceSync* resourceSync(int unitId, QString resourceName);

    void downloadPagoraUnitResource(int unitId, QString resourceName);
    void downloadKitabooUnitResource(int unitId, QString resourceName);
    void cancelPagoraUnitResourceDownload(int unitId, QString resourceName);
    void cancelKitabooUnitResourceDownload(int unitId, QString resourceName);
    void kitabooResourceSaved(int unitId, QString resourceName);

    // The error text of a failed Kitaboo download.
    static const QString DOWNLOAD_FAILED_MESSAGE;

Q_SIGNALS:
    void unzipStarted();

public Q_SLOTS:
    void downloadUnitResource(int unitId, QString unitTitle, QString chapterCaption, QString resourceName) override;
    void cancelUnitResourceDownload(int unitId, QString resourceName) override;

private Q_SLOTS:
    void on_unitResourceSyncProgress(int resourceId, int unitId, QString name, double fraction);
    void on_unitResourceSyncFinished(int resourceId, int unitId, QString name);
    void on_unitResourceSyncErrors(int resourceId, int unitId, QString name, QString message);
    void on_kitabooResourceProgress(qint64 received, qint64 total);
    void saveKitabooResource();

private:
    void dropKitabooArchive();
    // The Kitaboo download's database closes: it stops there, without a word.
    void dropKitabooDownload();
    void noSuchResource(int unitId, const QString& resourceName);

    pgr::Volume m_volume;
    // The shared downloaders whose reports reach this object; by object, since a
    // resource gets a new downloader when the registry drops the old one.
    QList<QPointer<pgr::UnitResourceSync>> m_wired;
    QHash<int, QPointer<QNetworkReply>> m_kitabooReplies;
    std::unique_ptr<ReplyFileWriter> m_archive;
    std::unique_ptr<pgr::DbWork> m_kitabooWork;
};
