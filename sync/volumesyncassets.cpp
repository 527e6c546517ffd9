// The asset steps of the volume sync: the internal-assets archive and the other
// files of the book, streamed to the book folder, archives unpacked and deleted.
// Their failures are recorded and reported at the end of the run; the queue goes
// on after them.

#include "sync/synclog.h"
#include "sync/volumesync.h"

#include "foundation/safepath.h"
#include "foundation/zipmanager.h"
#include "sync/syncapi.h"

#include <QDebug>
#include <QFile>
#include <QNetworkReply>
#include <QPointer>

namespace pgr {

namespace {
const QString kAssetDownloadFailed = QStringLiteral("Cannot download the internal assets file");
const QString kAssetNotWritten = QStringLiteral("Cannot process the internal assets file");
} // namespace

void VolumeSync::doSyncInternalAssets()
{
    ApiV5Manager* api = syncApi();
    if (!api || !api->online()) {
        m_volume.setIsInvalid(false);
        m_volume.save();
        doSyncTokenOperations();
        return;
    }
    const QDomElement book = m_volumeXml.elementsByTagName(QStringLiteral("book")).item(0).toElement();
    const QDomNodeList assets = book.elementsByTagName(QStringLiteral("assets"));
    if (assets.isEmpty()) {
        doSyncTokenOperations();
        return;
    }
    const QString name = assets.item(0).toElement().text();
    const QString target = bookFolder().isEmpty() ? QString() : safeChildPath(bookFolder(), name);
    QNetworkReply* reply = target.isEmpty() ? nullptr : requestResource(m_volume.getIsbn(), name);
    if (!reply) {
        recordError(target.isEmpty() ? kAssetNotWritten : kAssetDownloadFailed);
        doSyncTokenOperations();
        return;
    }
    reply->setProperty("volumeIsbn", m_volume.getIsbn());
    reply->setProperty("asset", name);
    streamReplyTo(reply, target);
    connect(reply, &QNetworkReply::downloadProgress, this, &VolumeSync::debugProgress);
    connect(reply, &QNetworkReply::finished, this, &VolumeSync::updateInternalAssets);
    m_pendingDownloads = 1;
}

void VolumeSync::updateInternalAssets()
{
    qCInfo(lcSync) << "updateInternalAssets DOWNLOAD NUM" << m_pendingDownloads;
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    if (!m_running || !takeAsset(reply))
        return;
    --m_pendingDownloads;
    if (m_pendingDownloads < 1)
        doSyncTokenOperations();
}

void VolumeSync::doSyncOtherAssets()
{
    const QDomElement book = m_volumeXml.elementsByTagName(QStringLiteral("book")).item(0).toElement();
    const QStringList names = book.elementsByTagName(QStringLiteral("filesToDownload"))
                                  .item(0)
                                  .toElement()
                                  .text()
                                  .split(QLatin1Char('|'), Qt::KeepEmptyParts);
    m_operationCount = 0;
    m_pendingDownloads = int(names.size());
    for (const QString& name : names) {
        // An empty name or one leaving the book folder is never asked for; it
        // fails as its request would.
        const QString target = bookFolder().isEmpty() ? QString() : safeChildPath(bookFolder(), name);
        QNetworkReply* reply = target.isEmpty() ? nullptr : requestResource(m_volume.getIsbn(), name);
        if (!reply) {
            recordError(kAssetDownloadFailed);
            --m_pendingDownloads;
            continue;
        }
        reply->setProperty("volumeIsbn", m_volume.getIsbn());
        reply->setProperty("asset", name);
        streamReplyTo(reply, target);
        connect(reply, &QNetworkReply::finished, this, &VolumeSync::on_AssetDownloaded);
    }
    if (m_pendingDownloads < 1)
        doSyncTokenOperations();
}

void VolumeSync::on_AssetDownloaded()
{
    ++m_operationCount;
    qCInfo(lcSync) << "DOWNLOAD ASSETS DOWNLOADED" << m_pendingDownloads - 1;
    Q_EMIT syncProgress(m_operationCount, int(m_volume.getPlusBookUnits().size()));
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply)
        reply->deleteLater();
    if (reply && m_running && !takeAsset(reply))
        return;
    // Counted down only now: replies handled while an archive was unpacking
    // above must not move the queue on before this one is done.
    --m_pendingDownloads;
    if (m_pendingDownloads < 1)
        doSyncTokenOperations();
}

bool VolumeSync::takeAsset(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcSync) << "res->error().errorString()" << reply->errorString();
        recordError(kAssetDownloadFailed);
        return true;
    }
    const AssetOutcome outcome = writeAsset(reply, reply->property("asset").toString());
    if (outcome == AssetOutcome::NotWritten)
        recordError(kAssetNotWritten);
    return outcome != AssetOutcome::Dropped;
}

VolumeSync::AssetOutcome VolumeSync::writeAsset(QNetworkReply* reply, const QString& asset)
{
    const QString book = bookFolder();
    const QString target = book.isEmpty() ? QString() : safeChildPath(book, asset);
    if (target.isEmpty() || !finishStream(reply))
        return AssetOutcome::NotWritten;
    if (!target.endsWith(QLatin1String(".zip")))
        return AssetOutcome::Written;
    qCInfo(lcSync) << "Start Unzipping " << target;
    // The unzip hands events out after each entry: the sync may be dropped
    // meanwhile (its download given up on going offline), and is then gone.
    const QPointer<VolumeSync> self(this);
    ZipManager zip(target);
    const bool unpacked = zip.unzipBounded(book);
    zip.close();
    QFile::remove(target);
    if (!self)
        return AssetOutcome::Dropped;
    if (unpacked)
        return AssetOutcome::Written;
    recordError(QStringLiteral("error unzipping ") + target);
    return AssetOutcome::UnzipFailed;
}

} // namespace pgr
