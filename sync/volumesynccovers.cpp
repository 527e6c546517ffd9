// The chapter-cover step of the volume sync: the cover of every unit of the
// selected edition level, at double resolution where the book allows it, with
// the plain picture as fallback. A cover that cannot be had is skipped.

#include "sync/synclog.h"
#include "sync/volumesync.h"

#include "content/automaticindexes.h"
#include "foundation/globals.h"
#include "sync/dbsync.h"
#include "sync/filesync.h"

#include <QDebug>

namespace pgr {

QString VolumeSync::coverHighDensityName(const QString& path)
{
    // The readers look for "@2x" before the last dot of the file name; a name
    // without one has no such form.
    const QString name = AutoMaticIndexes::highDensityName(path);
    return name == path ? QString() : name;
}

void VolumeSync::downloadChapterCovers()
{
    m_operationCount = 0;
    m_endedCovers.clear();
    const QList<Unit> units = m_volume.getPlusBookUnits();
    const bool highDensity = Globals::hdpiScreen() && m_volume.getVersion() >= 3.0 &&
                             m_volume.getBookFormat() == QLatin1String("pagora");

    QList<QPair<FileSync*, bool>> requests;
    for (const Unit& unit : units) {
        const QString twice = highDensity ? coverHighDensityName(unit.getThumbnailUrl()) : QString();
        const bool fallback = !twice.isEmpty();
        auto* download = new FileSync(unit.getId(), m_volume.getIsbn(),
                                      QDir(fallback ? twice : unit.getThumbnailUrl()), this);
        if (download->isReady()) {
            delete download;
            continue;
        }
        requests.append({download, fallback});
    }
    // Counted before any start: a download may fail while it is being started.
    m_pendingDownloads = int(requests.size());
    if (requests.isEmpty()) {
        doSyncTokenOperations();
        return;
    }
    DbSync::getInstance()->forceMessageChange(QStringLiteral("SCARICAMENTO COPERTINE LIBRO IN CORSO"));
    for (const auto& [download, fallback] : requests) {
        connect(download, &FileSync::downloadFinished, this, &VolumeSync::thumbDownloaded);
        if (fallback)
            connect(download, &FileSync::downloadFinishedWithErrors, this, &VolumeSync::fallImageTo1x);
        else
            connect(download, &FileSync::downloadFinishedWithErrors, this, &VolumeSync::thumbDownloadFailure);
        qCDebug(lcSync) << "render2x available" << (highDensity ? "true" : "false");
        qCDebug(lcSync) << "download ->>>> " << download->getId();
        download->startDownload(false);
    }
}

void VolumeSync::coverEnded(QObject* download)
{
    --m_pendingDownloads;
    if (m_pendingDownloads <= 0)
        doSyncTokenOperations();
    Q_UNUSED(download);
}

void VolumeSync::thumbDownloaded(int id, QString isbn, QDir path)
{
    Q_UNUSED(id);
    Q_UNUSED(isbn);
    Q_UNUSED(path);
    QObject* download = sender();
    if (m_endedCovers.contains(download))
        return;
    m_endedCovers.append(download);
    ++m_operationCount;
    qCDebug(lcSync) << "DOWNLOAD THUMB DOWNLOADED" << m_pendingDownloads - 1;
    Q_EMIT syncProgress(m_operationCount, int(m_volume.getPlusBookUnits().size()));
    coverEnded(download);
}

void VolumeSync::thumbDownloadFailure()
{
    QObject* download = sender();
    if (m_endedCovers.contains(download))
        return;
    m_endedCovers.append(download);
    coverEnded(download);
}

void VolumeSync::fallImageTo1x()
{
    auto* failed = qobject_cast<FileSync*>(sender());
    if (!failed || m_endedCovers.contains(failed))
        return;
    m_endedCovers.append(failed);
    Unit unit;
    try {
        unit = Unit().findById(failed->getId());
    } catch (const QString&) {
        // The unit went meanwhile: its cover counts as ended.
        coverEnded(failed);
        return;
    }
    qCDebug(lcSync) << "FALLBACK" << unit.getThumbnailUrl();
    // Stands in for the failed download: it lowers the count when it ends.
    auto* plain = new FileSync(unit.getId(), m_volume.getIsbn(), QDir(unit.getThumbnailUrl()), this);
    connect(plain, &FileSync::downloadFinished, this, &VolumeSync::thumbDownloaded);
    connect(plain, &FileSync::downloadFinishedWithErrors, this, &VolumeSync::thumbDownloadFailure);
    plain->startDownload(false);
}

} // namespace pgr
