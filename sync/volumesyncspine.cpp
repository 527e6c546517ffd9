// The book-folder reset, the spine step and the poster step of the volume sync.
//
// The reset clears what the later steps fetch again ("spine.xml", the posters it
// lists, "assets", "internalAssets"). It sets those aside rather than deleting
// them, and the end of the run puts back whatever the run did not bring anew,
// unless the new description no longer has them: a failed step never leaves the
// book poorer than before.

#include "sync/synclog.h"
#include "sync/volumesync.h"

#include "content/automaticindexes.h"
#include "content/spineparser.h"
#include "foundation/safepath.h"
#include "sync/removalpath.h"
#include "sync/syncapi.h"

#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QNetworkReply>

namespace pgr {

namespace {
const QString kHeldFolder = QStringLiteral(".sync-held");
const QString kHeldPosters = QStringLiteral("posters");

bool spineHas(const QDomElement& parent, const QString& tag)
{
    return !parent.elementsByTagName(tag).isEmpty();
}

// Moves `from` to `to`, making the folders of `to`; false when it cannot.
bool spineMove(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return QDir().rename(from, to);
}

// Puts back what `held` keeps and `book` lacks now, then drops `held`.
void spineRestoreHeld(const QString& book, const QString& held, bool keepSpine, bool keepAssets)
{
    const QDir heldDir(held);
    const auto restore = [&](const QString& heldPath, const QString& relative, bool keep) {
        const QString target = safeChildPath(book, relative);
        if (keep && !target.isEmpty() && !QFileInfo::exists(target) && !QFileInfo(target).isSymLink() &&
            !spineMove(heldPath, target))
            qCWarning(lcSync) << "Cannot put back" << relative << "in" << book;
    };
    if (QFileInfo::exists(heldDir.filePath(QStringLiteral("spine.xml"))))
        restore(heldDir.filePath(QStringLiteral("spine.xml")), QStringLiteral("spine.xml"), keepSpine);
    for (const QString& folder : {QStringLiteral("assets"), QStringLiteral("internalAssets")}) {
        if (QFileInfo::exists(heldDir.filePath(folder)))
            restore(heldDir.filePath(folder), folder, keepAssets);
    }
    const QString posters = heldDir.filePath(kHeldPosters);
    QDirIterator it(posters, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        restore(path, QDir(posters).relativeFilePath(path), keepSpine);
    }
    if (!QDir(held).removeRecursively())
        qCWarning(lcSync) << "Cannot remove" << held;
}
} // namespace

void VolumeSync::resetBookAssets()
{
    const QString book = bookFolder();
    if (book.isEmpty() || !QFileInfo(book).isDir())
        return;
    const QString held = QDir(book).filePath(kHeldFolder);
    // A run that never reached its end (the program stopped) set these aside.
    if (QFileInfo::exists(held))
        spineRestoreHeld(book, held, true, true);

    QFile::remove(QDir(book).filePath(QStringLiteral("manifest.log")));
    const auto setAside = [&](const QString& relative, const QString& heldRelative) {
        const QString path = safeChildPath(book, relative);
        if (path.isEmpty() || (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()))
            return;
        if (spineMove(path, QDir(held).filePath(heldRelative)))
            return;
        qCWarning(lcSync) << "Cannot set aside" << path;
        removeTree(path);
    };
    if (QFileInfo::exists(QDir(book).filePath(QStringLiteral("spine.xml")))) {
        SpineParser parser;
        parser.parse(m_volume.getIsbn());
        for (const QString& poster : AutoMaticIndexes::getInstance()->getPosters())
            setAside(poster, kHeldPosters + QLatin1Char('/') + poster);
        setAside(QStringLiteral("spine.xml"), QStringLiteral("spine.xml"));
    }
    setAside(QStringLiteral("assets"), QStringLiteral("assets"));
    setAside(QStringLiteral("internalAssets"), QStringLiteral("internalAssets"));
    m_heldFolder = QFileInfo::exists(held) ? held : QString();
    qCInfo(lcSync) << "VOLUME(" << m_volume.getIsbn() << ") SANITIZED";
}

void VolumeSync::putBackHeldAssets()
{
    if (m_heldFolder.isEmpty())
        return;
    const QString held = std::exchange(m_heldFolder, QString());
    const QString book = bookFolder();
    if (book.isEmpty() || !QFileInfo::exists(held))
        return;
    // Without a new description nothing says what the book still has: keep all.
    const bool described = m_descriptionApplied && !m_volumeXml.isNull();
    const QDomElement bookElement = m_volumeXml.elementsByTagName(QStringLiteral("book")).item(0).toElement();
    const bool keepSpine = !described || spineHas(m_volumeXml, QStringLiteral("toc"));
    const bool keepAssets = !described || spineHas(bookElement, QStringLiteral("assets")) ||
                            spineHas(bookElement, QStringLiteral("filesToDownload"));
    spineRestoreHeld(book, held, keepSpine, keepAssets);
}

void VolumeSync::doSyncVolumeTOC()
{
    const QString name = m_volumeXml.elementsByTagName(QStringLiteral("toc")).item(0).toElement().text();
    ApiV5Manager* api = syncApi();
    if (!api || !api->online()) {
        m_volume.setIsInvalid(false);
        m_volume.save();
        doSyncTokenOperations();
        return;
    }
    // An edition level without an ISBN of its own reads the book's files.
    const QString isbn = !m_volume.getPlusBook().isEmpty() && !m_volume.getPlusBookIsbn().isEmpty()
                             ? m_volume.getPlusBookIsbn()
                             : m_volume.getIsbn();
    QNetworkReply* reply = requestResource(isbn, name);
    if (!reply) {
        doSyncTokenOperations();
        return;
    }
    reply->setProperty("volumeIsbn", m_volume.getIsbn());
    const QString target = bookFolder().isEmpty() ? QString() : QDir(bookFolder()).filePath(QStringLiteral("spine.xml"));
    if (!streamReplyTo(reply, target))
        qCDebug(lcSync) << "error writing spine.xml to " << target;
    connect(reply, &QNetworkReply::finished, this, &VolumeSync::updateVolumeTOC);
}

void VolumeSync::updateVolumeTOC()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    qCDebug(lcSync) << reply->error() << reply->errorString();
    if (!m_running)
        return;
    // A failed spine records no message: the book keeps the spine it had.
    if (reply->error() == QNetworkReply::NoError) {
        m_volume.reload();
        m_volume.setHasTOC(true);
        m_volume.save();
        if (!finishStream(reply))
            qCDebug(lcSync) << "error writing spine.xml to "
                            << QDir(bookFolder()).filePath(QStringLiteral("spine.xml"));
    }
    doSyncTokenOperations();
}

void VolumeSync::doDownloadPosters()
{
    SpineParser parser;
    parser.parse(m_volume.getIsbn());
    const QList<QString> posters = AutoMaticIndexes::getInstance()->getPosters();
    qCInfo(lcSync) << "DOWNLOAD NUM" << posters.size();
    const QString book = bookFolder();
    m_pendingDownloads = 0;
    for (const QString& poster : posters) {
        // A name leaving the book folder is never asked for: that poster is skipped.
        const QString target = book.isEmpty() ? QString() : safeChildPath(book, poster);
        if (target.isEmpty() || QFileInfo::exists(target))
            continue;
        QNetworkReply* reply = requestResource(m_volume.getIsbn(), poster);
        if (!reply)
            continue;
        reply->setProperty("absolutePath", target);
        streamReplyTo(reply, target);
        connect(reply, &QNetworkReply::finished, this, &VolumeSync::on_postersDownloaded);
        ++m_pendingDownloads;
    }
    if (m_pendingDownloads == 0)
        doSyncTokenOperations();
}

void VolumeSync::on_postersDownloaded()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    const QString path = reply->property("absolutePath").toString();
    QDir().mkpath(QFileInfo(path).absolutePath());
    qCInfo(lcSync) << "on_resFinished" << path;
    qCInfo(lcSync) << "on_resFinished" << QFileInfo(path).absolutePath();
    if (reply->error() == QNetworkReply::NoError) {
        if (finishStream(reply))
            qCDebug(lcSync) << "... " << path << " saved!";
        else
            qCWarning(lcSync) << "... exception while writing to file";
    }
    --m_pendingDownloads;
    qCInfo(lcSync) << (m_pendingDownloads < 1 ? "DOWNLOAD NUM FINISHED" : "DOWNLOAD NUM") << m_pendingDownloads;
    if (m_pendingDownloads < 1)
        doSyncTokenOperations();
}

} // namespace pgr
