// The manifest step of the volume sync: the book's "manifest.log" (and that of
// its edition level) applied to the sizes and update times of the unit
// resources, and stored as "manifest.json" / "manifest_<level ISBN>.json".

#include "sync/synclog.h"
#include "sync/volumesync.h"

#include "foundation/bytesizes.h"

#include "catalog/bookpaths.h"
#include "catalog/recordsql.h"
#include "foundation/dbconfig.h"
#include "foundation/dbwork.h"
#include "foundation/safepath.h"
#include "sync/syncapi.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSaveFile>

namespace pgr {

QString VolumeSync::manifestUnreachableText()
{
    return QStringLiteral("Attenzione: impossibile accedere all'opera.\nProva di nuovo tra qualche minuto o contatta "
                          "il nostro servizio assistenza.");
}

namespace {

// Text as stored by the service, which may pad it with NUL bytes: only what comes
// before the first one counts.
QString manifestText(const QByteArray& bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

// The stored manifest of `isbn` (or of its edition level `isbnPlus`) in the
// user's folder; empty for names that are not plain folder or file names.
QString manifestPath(const QString& isbn, const QString& isbnPlus)
{
    const QString folder = bookFolderPath(isbn);
    if (folder.isEmpty())
        return {};
    if (!isbnPlus.isEmpty() && isbnPlus != isbn) {
        if (!isSafeName(isbnPlus))
            return {};
        return QDir(folder).filePath(QStringLiteral("manifest_%1.json").arg(isbnPlus));
    }
    return QDir(folder).filePath(QStringLiteral("manifest.json"));
}

// A whole number within [minimum, maximum], else 0.
qint64 manifestWhole(const QJsonValue& value, double minimum, double maximum)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (number < minimum || number > maximum || number != double(qint64(number)))
        return 0;
    return qint64(number);
}
} // namespace

void VolumeSync::doSyncVolumeResources()
{
    const QString isbn = m_volume.getIsbn();
    const QString folder = bookFolder();
    ApiV5Manager* api = syncApi();
    const bool online = api && api->online();

    // Sizes are summed from the manifests, so they start again from 0; units still
    // waiting for the format-2 migration keep theirs.
    {
        DbTransaction transaction;
        for (UnitResource resource : UnitResource().findByVolumeIsbn(isbn)) {
            try {
                if (Unit().findById(resource.getUnitId()).isV2MigrationPending())
                    continue;
            } catch (const QString&) {
                continue;
            }
            resource.setSize(0);
            resource.save();
        }
    }

    if (!online) {
        qCDebug(lcSync) << "ENTRO";
        if (!folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(QStringLiteral("manifest.json")))) {
            // Offline with a stored manifest: apply what is known and go on.
            m_plusManifestRequested = true;
            updateVolumeResourcesFromFS(isbn, QString());
            const QString level = m_volume.getPlusBookIsbn();
            if (!level.isEmpty() && level != isbn && QFileInfo::exists(manifestPath(isbn, level)))
                updateVolumeResourcesFromFS(isbn, level);
            m_volume.setIsInvalid(false);
            m_volume.save();
            doSyncTokenOperations();
            return;
        }
    }
    m_plusManifestRequested = false;
    QNetworkReply* reply = requestResource(isbn, QStringLiteral("manifest.log"));
    if (!reply) {
        operationFinishedWithError(QStringLiteral("Cannot download the manifest file"));
        return;
    }
    reply->setProperty("volumeIsbn", isbn);
    connect(reply, &QNetworkReply::finished, this, &VolumeSync::updateVolumeResources);
}

void VolumeSync::updateVolumeResources()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    const QString isbn = reply->property("volumeIsbn").toString();
    const QString isbnPlus = reply->property("volumePlusIsbn").toString();
    const bool level = !isbnPlus.isEmpty();
    if (level)
        m_levelManifestPending = false;
    if (!m_running)
        return;
    // The level's manifest does not move the queue; when the queue is already
    // through, the run ends with it.
    const auto levelDone = [this] {
        if (m_queueDone && !m_levelManifestPending)
            endRun();
    };

    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcSync) << "Problem downloading manifets.log for " << isbn << reply->errorString();
        if (level) {
            recordError(QStringLiteral("Cannot download the manifest file"));
            levelDone();
        } else {
            operationFinishedWithError(QStringLiteral("Cannot download the manifest file"));
        }
        return;
    }
    const QString text = manifestText(reply->readAll());
    if (!updateVolumeResourcesFromString(text, isbn, isbnPlus)) {
        recordReaderError(manifestUnreachableText(), level);
        if (level)
            levelDone();
        return;
    }
    if (level) {
        levelDone();
        return;
    }
    if (!m_plusManifestRequested) {
        m_plusManifestRequested = true;
        const QString plus = m_volume.getPlusBookIsbn();
        if (!plus.isEmpty() && plus != isbn) {
            if (QNetworkReply* levelReply = requestResource(plus, QStringLiteral("manifest.log"))) {
                levelReply->setProperty("volumeIsbn", isbn);
                levelReply->setProperty("volumePlusIsbn", plus);
                connect(levelReply, &QNetworkReply::finished, this, &VolumeSync::updateVolumeResources);
                m_levelManifestPending = true;
            } else {
                recordError(QStringLiteral("Cannot download the manifest file"));
            }
        }
    }
    doSyncTokenOperations();
}

bool VolumeSync::updateVolumeResourcesFromString(const QString& json, const QString& isbn, const QString& isbnPlus)
{
    // Only a JSON object is a manifest: anything else (an empty body, an error page)
    // changes nothing and leaves the stored manifest as it was.
    const QString text = json.section(QChar(0), 0, 0);
    if (!QJsonDocument::fromJson(text.toUtf8()).isObject()) {
        qCDebug(lcSync) << "there was an error parsing the manifest " << isbn << isbnPlus;
        return false;
    }
    const DbGeneration generation;
    parseManifestJson(text);
    // Its database closed while the manifest was applied: the file is not written
    // into whatever user's folder is open now.
    if (!generation.current())
        return false;
    const QString path = manifestPath(isbn, isbnPlus);
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath())) {
        qCDebug(lcSync) << "error writing to manifest to " << path;
        return false;
    }
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCDebug(lcSync) << "error writing to manifest to " << path;
        return false;
    }
    return QFileInfo(path).size() > 0;
}

bool VolumeSync::updateVolumeResourcesFromFS(const QString& isbn, const QString& isbnPlus)
{
    QFile file(manifestPath(isbn, isbnPlus));
    if (file.fileName().isEmpty() || !file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcSync) << "ERROR READING THE MANIFEST FILE";
        return false;
    }
    parseManifestJson(manifestText(file.readAll()));
    return true;
}

void VolumeSync::parseManifestJson(const QString& json)
{
    const DeleteHold::Scope held(m_deleteHold, this);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.section(QChar(0), 0, 0).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcSync) << "there was an error parsing the manifest " << error.errorString();
        return;
    }
    // One pass over the manifest first, so that each record below is a lookup.
    QHash<QString, qint64> sizes;
    QHash<QString, qint64> fullSizes;
    QHash<QString, QDateTime> times;
    const QJsonArray entries = document.object().value(QStringLiteral("resources")).toArray();
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(QStringLiteral("path")).toString();
        // Archives above 2 GiB exist: the size is a 64-bit count (exact up to 2^53).
        // A negative or broken size is a malformed entry, and sums of many
        // entries stop at the largest count instead of wrapping.
        const std::optional<qint64> size = byteCountFromJson(entry.value(QStringLiteral("size")));
        if (!size) {
            qCWarning(lcSync) << "manifest: entry" << path << "without a valid size, left out";
            continue;
        }
        // The full size bounds the unpacking and is shown: a fraction is cut,
        // anything out of range ignored (0, nothing announced).
        const double full = entry.value(QStringLiteral("full_size")).toDouble(0);
        const qint64 fullSize = full > 0 && full <= double(largestByteCount) ? qint64(full) : 0;
        sizes[path] = addByteCounts(sizes.value(path, 0), *size);
        fullSizes[path] = fullSize;
        times[path] = QDateTime::fromSecsSinceEpoch(
            qint64(quint32(manifestWhole(entry.value(QStringLiteral("last_modified")), -2147483648.0, 2147483647.0))),
            Qt::UTC);
    }

    const DbGeneration generation;
    DbTransaction transaction;
    for (UnitResource resource : UnitResource().findByVolumeIsbn(m_volume.getIsbn())) {
        const QStringList parts = recordsql::splitKeepEmpty(resource.getArchiveFileName(), QLatin1Char(':'));
        for (const QString& part : parts) {
            qCDebug(lcSync).noquote() << "risorsa " << resource.toString();
            if (!sizes.contains(part))
                continue;
            // Its database closed meanwhile: nothing goes into the one open now.
            if (!generation.processEvents())
                return;
            const QDateTime noted = resource.getLastUpdate();
            resource.setSize(addByteCounts(qMax<qint64>(0, resource.getSize()), sizes.value(part)));
            resource.setFullSize(fullSizes.value(part));
            if (noted.isNull() || noted < times.value(part))
                resource.setLastUpdate(times.value(part));
            resource.save();
        }
    }
    transaction.end();
    m_volume.setIsInvalid(false);
    m_volume.save();
}

} // namespace pgr
