// The book-folder reset, the spine step and the poster step of the volume sync.
//
// The reset clears what the later steps fetch again ("spine.xml", the posters it
// lists, "assets", "internalAssets"). It sets those aside rather than deleting
// them, through the one journal of the operations that set files aside, and the
// end of the run puts back whatever the run did not bring anew, unless the new
// description no longer has them: a failed step never leaves the book poorer than
// before, and a process that ends half-way has the book as it was at the next start.

#include "sync/synclog.h"
#include "sync/volumesync.h"

#include "content/automaticindexes.h"
#include "content/spineparser.h"
#include "foundation/asidejournal.h"
#include "foundation/safepath.h"
#include "sync/syncapi.h"

#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QNetworkReply>

namespace pgr {

namespace {
// Where the earlier builds set the files aside, outside any journal.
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
    // A run of an earlier build that never reached its end set these aside there.
    if (QFileInfo::exists(held))
        spineRestoreHeld(book, held, true, true);

    QFile::remove(QDir(book).filePath(QStringLiteral("manifest.log")));
    putBackHeldAssets();
    auto journal = std::make_unique<AsideJournal>(QStringLiteral("sync"), AsideJournal::Commit::InJournal);
    if (!journal->begin()) {
        qCWarning(lcSync) << "the files of" << m_volume.getIsbn() << "cannot be set aside: the run writes over them";
        return;
    }
    // What cannot be set aside stays in place for the run to write over: never
    // deleted before its replacement is there.
    const auto setAside = [&](const QString& relative, QStringList& held) {
        const QString path = safeChildPath(book, relative);
        if (path.isEmpty() || (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()))
            return;
        if (journal->setAside(path))
            held.append(path);
        else
            qCWarning(lcSync) << "Cannot set aside" << path;
    };
    if (QFileInfo::exists(QDir(book).filePath(QStringLiteral("spine.xml")))) {
        SpineParser parser;
        parser.parse(m_volume.getIsbn());
        for (const QString& poster : AutoMaticIndexes::getInstance()->getPosters())
            setAside(poster, m_heldSpine);
        setAside(QStringLiteral("spine.xml"), m_heldSpine);
    }
    setAside(QStringLiteral("assets"), m_heldAssets);
    setAside(QStringLiteral("internalAssets"), m_heldAssets);
    m_held = std::move(journal);
    qCInfo(lcSync) << "VOLUME(" << m_volume.getIsbn() << ") SANITIZED";
}

void VolumeSync::putBackHeldAssets()
{
    if (!m_held)
        return;
    const std::unique_ptr<AsideJournal> journal = std::move(m_held);
    const QStringList spine = std::exchange(m_heldSpine, {});
    const QStringList assets = std::exchange(m_heldAssets, {});
    // Without a new description nothing says what the book still has: keep all.
    const bool described = m_descriptionApplied && !m_volumeXml.isNull();
    const QDomElement bookElement = m_volumeXml.elementsByTagName(QStringLiteral("book")).item(0).toElement();
    const bool keepSpine = !described || spineHas(m_volumeXml, QStringLiteral("toc"));
    const bool keepAssets = !described || spineHas(bookElement, QStringLiteral("assets")) ||
                            spineHas(bookElement, QStringLiteral("filesToDownload"));
    // What the run did not bring anew comes back; the rest set aside goes with the
    // journal's end. Ended before that, the next start puts the book back as it was.
    const auto restore = [&journal](const QStringList& paths, bool keep) {
        for (const QString& path : paths) {
            if (keep && !QFileInfo::exists(path) && !QFileInfo(path).isSymLink() && !journal->putBack(path))
                qCWarning(lcSync) << "Cannot put back" << path;
        }
    };
    restore(spine, keepSpine);
    restore(assets, keepAssets);
    if (!journal->markCommitted() || !journal->finish())
        qCWarning(lcSync) << "what the run of" << m_volume.getIsbn() << "set aside stays until the next start";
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
    const QString target =
        bookFolder().isEmpty() ? QString() : QDir(bookFolder()).filePath(QStringLiteral("spine.xml"));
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
