/*
 * Runs a book's sync from the request for its description to a single end. doSyncVolume() resets
 * the state and requests volume.xml, updateVolume() takes the reply, and updateVolumeFromString()
 * checks, stores and applies it before the full sync. doSyncTokenOperations() then takes one step
 * per call from m_tokenQueue. Messages gather in m_errors, and endRun() chooses the end signal by
 * whether that list is empty. m_running guards the whole path: once it is false, late replies and
 * repeated ends do nothing.
 */
#include "sync/volumesync.h"

#include "catalog/bookpaths.h"
#include "content/bookxml.h"
#include "foundation/asidejournal.h"
#include "foundation/dbwork.h"
#include "foundation/globals.h"
#include "foundation/replyfilewriter.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "foundation/version.h"
#include "foundation/versionnumber.h"
#include "sync/removalpath.h"
#include "sync/syncapi.h"
#include "sync/synclog.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QNetworkReply>
#include <QSaveFile>

namespace pgr {

namespace {
// The text of the first element named `tag` at any depth below `parent`.
QString volumeSyncFirstText(const QDomElement& parent, const QString& tag)
{
    // A missing element gives an empty string, since item(0) of an empty list is a null node; the
    // cover fallbacks in parseVolumeXml() rely on that.
    return parent.elementsByTagName(tag).item(0).toElement().text();
}

QString volumeSyncNewerProgramNeeded()
{
    return QStringLiteral("Questo libro richiede una versione di %1 aggiornata.").arg(QStringLiteral("PagoraX"));
}

QString volumeSyncParseError(const QString& message, int line, int column)
{
    // The three texts go in with one arg() call, so a "%2" inside the parser's message is left as
    // it is.
    return QStringLiteral("Cannot parse volume.xml file: '%1' at line:%2, column:%3")
        .arg(message, QString::number(line), QString::number(column));
}
} // namespace

VolumeSync::VolumeSync(const Volume& volume, QObject* parent) : QObject(parent), m_volume(volume) {}

VolumeSync::~VolumeSync()
{
    abandon();
}

bool VolumeSync::event(QEvent* event)
{
    // An event that the hold keeps counts as handled and does not reach QObject, which would carry
    // out a deferred delete.
    return m_deleteHold.holds(event) || QObject::event(event);
}

void VolumeSync::abandon()
{
    m_work.reset();
    if (!m_running)
        return;
    qCInfo(lcSync) << "volume sync of" << m_volume.getIsbn() << "abandoned";
    // From here on a reply still under way finds no run: updateVolume() only frees it, and
    // doSyncTokenOperations() returns.
    m_running = false;
    m_tokenQueue.clear();
    putBackHeldAssets();
}

void VolumeSync::bindToDatabase()
{
    // Both doSyncVolume() and updateVolumeFromString() call this, as either can begin a run; the
    // first binding stays for the whole run.
    if (m_work)
        return;
    // Its ids and its book folder are those of this database's user: the run stops
    // while that database is still open, and what it set aside goes back there.
    m_work = std::make_unique<DbWork>(DbWork::Download, [this] {
        qCInfo(lcSync) << "the database closes: the volume sync of" << m_volume.getIsbn() << "goes";
        abandon();
        Q_EMIT volumeSyncDropped();
    });
}

QString VolumeSync::bookFolder() const
{
    return bookFolderPath(m_volume.getIsbn());
}

QNetworkReply* VolumeSync::requestResource(const QString& isbn, const QString& name)
{
    // Without an API object the result is null, which doSyncVolume() reports as a missing
    // connection.
    ApiV5Manager* api = syncApi();
    return api ? api->downloadResource(isbn, name) : nullptr;
}

void VolumeSync::doSyncVolume()
{
    if (m_running)
        return;
    m_running = true;
    bindToDatabase();
    m_queueDone = false;
    m_levelManifestPending = false;
    m_descriptionApplied = false;
    m_volumeXml = QDomElement();
    m_volumeDocument = QDomDocument();
    m_tokenQueue.clear();
    // A message left from the last run would make endRun() report this one as failed.
    m_errors.clear();
    m_readerMessage.clear();
    m_volume.reload();
    resetBookAssets();
    qCDebug(lcSync).noquote() << "retrieving volume.xml for " << m_volume.toString();

    QNetworkReply* reply = requestResource(m_volume.plusBookLevelIsbn(), QStringLiteral("volume.xml"));
    if (!reply) {
        operationFinishedWithError(QStringLiteral("Network error: ") + QStringLiteral("no connection"));
        return;
    }
    connect(reply, &QNetworkReply::finished, this, &VolumeSync::updateVolume);
    // A description sent slowly shows how far it has come.
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // Qt gives -1 as the total when the size is unknown, and then no progress is sent. 512 of
        // 2048 bytes gives 25.
        if (total > 0)
            Q_EMIT syncProgress(int(received * 100 / total), 100);
    });
}

void VolumeSync::updateVolume()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // Scheduled before the checks, so the reply of an abandoned run is freed too. The object lives
    // until control is back in the event loop, so its body can still be read below.
    reply->deleteLater();
    if (!m_running)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcSync) << "Network error: " << reply->errorString();
        operationFinishedWithError(QStringLiteral("Network error: ") + reply->errorString());
        return;
    }
    updateVolumeFromString(reply->readAll(), false);
}

void VolumeSync::updateVolumeFromString(QByteArray data, bool takeMetadata)
{
    // Set here as well because a caller may hand in a description directly, without
    // doSyncVolume().
    m_running = true;
    bindToDatabase();
    QDomDocument document;
    BookXmlError error;
    if (!parseBookXml(document, data, &error, true)) {
        operationFinishedWithError(volumeSyncParseError(error.message, error.line, error.column));
        return;
    }
    const QDomElement root = document.documentElement();
    // Checked before anything is stored: a description this program is too old for leaves the
    // saved volume.xml and the record as they were.
    if (!checkVolumeXmlVersion(root)) {
        recordReaderError(volumeSyncNewerProgramNeeded(), false);
        return;
    }
    parseVolumeXml(root, takeMetadata);

    // The description replaces the stored one whole or not at all.
    if (!writeBookFile(QStringLiteral("volume.xml"), data) && !Globals::dvdMode) {
        // In dvdMode a failed write does not end the run, which goes on with the description
        // already parsed.
        operationFinishedWithError(QStringLiteral("Cannot save volume.xml"));
        return;
    }
    qCDebug(lcSync) << "######################### PLUSBOOOOOOOOOOOOOOOOK ############";
    editionLevelUpdate(root);
    // Saved before the full sync starts, so a run cut short after this point leaves the book
    // marked invalid.
    m_volume.setIsInvalid(true);
    m_volume.save();
    m_descriptionApplied = true;
    doSyncVolumeFull();
}

bool VolumeSync::writeBookFile(const QString& name, const QByteArray& data)
{
    const QString folder = bookFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    // QSaveFile writes to a temporary file and puts it in place only at commit(). A failed or
    // short write is cancelled, and an existing file of that name keeps its old content.
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        qCWarning(lcSync) << "Cannot write" << file.fileName() << file.errorString();
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool VolumeSync::streamReplyTo(QNetworkReply* reply, const QString& target)
{
    if (!reply || target.isEmpty())
        return false;
    // A child of the reply: it goes with the reply, dropping an unfinished file.
    auto* writer = new ReplyFileWriter(target, ReplyFileWriter::DefaultChunkSize, reply);
    return writer->start(reply);
}

bool VolumeSync::finishStream(QNetworkReply* reply)
{
    // Finds the writer that streamReplyTo() made a child of this reply, so it must run before the
    // reply is deleted. A null reply or one without a writer gives false.
    auto* writer = reply ? reply->findChild<ReplyFileWriter*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return writer && writer->finish() == ReplyFileWriter::Saved;
}

bool VolumeSync::checkVolumeXmlVersion(QDomElement root)
{
    const QDomNodeList required = root.elementsByTagName(QStringLiteral("version_o"));
    // A description that names no minimum version suits every program version.
    if (required.isEmpty())
        return true;
    const QString text = required.item(0).toElement().text();
    qCDebug(lcSync) << "volume.xml wants at least:" << text << "vs." << getPackageVersion();
    // An equal version passes: with program 5.2, a demand for 5.2 is accepted and one for 5.3 is
    // refused.
    return !(VersionNumber(text) > VersionNumber(getPackageVersion()));
}

void VolumeSync::parseVolumeXml(QDomElement root, bool takeMetadata)
{
    if (takeMetadata) {
        const QDomElement book = root.elementsByTagName(QStringLiteral("book")).item(0).toElement();
        const QDomElement volume = root.elementsByTagName(QStringLiteral("volume")).item(0).toElement();
        const QDomElement settings = volume.elementsByTagName(QStringLiteral("settings")).item(0).toElement();
        bool isNumber = false;
        // A missing or unreadable version leaves isNumber false, and the cover is then looked up
        // as for versions below 3.0.
        const double version = root.attribute(QStringLiteral("version")).toDouble(&isNumber);
        m_volume.setAuthor(volumeSyncFirstText(settings, QStringLiteral("author")));
        QString cover;
        // From 3.0 on the settings hold the cover, with coverO preferred over cover. Below that,
        // say 2.5, the book element is asked first and the settings only when it gives nothing.
        if (isNumber && version >= 3.0) {
            cover = volumeSyncFirstText(settings, QStringLiteral("coverO"));
            if (cover.isEmpty())
                cover = volumeSyncFirstText(settings, QStringLiteral("cover"));
        } else {
            cover = volumeSyncFirstText(book, QStringLiteral("cover"));
            if (cover.isEmpty())
                cover = volumeSyncFirstText(settings, QStringLiteral("cover"));
        }
        m_volume.setCoverUrl(cover);
        m_volume.setTitle(volumeSyncFirstText(settings, QStringLiteral("volumetitle")));
        m_volume.setCopyright(volumeSyncFirstText(book, QStringLiteral("copyright")));
        m_volume.setPublisher(volumeSyncFirstText(book, QStringLiteral("publisher")));
    }
    // Runs without takeMetadata too, so changes already made to m_volume are stored either way.
    m_volume.save();
}

// Each failure here ends the run and returns a null element, so a caller has to test the result
// before going on with the run.
QDomElement VolumeSync::getXmlFromVolume(Volume& volume)
{
    const QString folder = bookFolderPath(volume.getIsbn());
    QFile file(folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("volume.xml")));
    if (folder.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        operationFinishedWithError(QStringLiteral("Cannot open volume config file"));
        return {};
    }
    if (Globals::dvdMode)
        volume.setVersion(QStringLiteral("3.1"));
    QDomDocument document;
    BookXmlError error;
    if (!parseBookXml(document, file.readAll(), &error, true)) {
        operationFinishedWithError(volumeSyncParseError(error.message, error.line, error.column));
        return {};
    }
    // The returned element is a node of this document; the member keeps the whole tree after the
    // local variable is gone.
    m_volumeDocument = document;
    return document.documentElement();
}

void VolumeSync::doSyncTokenOperations()
{
    if (!m_running)
        return;
    qCInfo(lcSync) << "************ OPERATIONS (" << m_tokenQueue.size() << ") ****************";
    if (m_tokenQueue.isEmpty()) {
        m_queueDone = true;
        // The edition level's manifest may still be on its way; the run ends
        // when it has been applied.
        if (!m_levelManifestPending)
            endRun();
        return;
    }
    // The token leaves the queue before its step runs, so when the step calls this method again it
    // gets the next token and not its own.
    const QueueTokenType token = m_tokenQueue.takeFirst();
    qCDebug(lcSync) << "QueueTokenType" << int(token);
    switch (token) {
    case VolumeResources:
        doSyncVolumeResources();
        break;
    case VolumeToc:
        doSyncVolumeTOC();
        break;
    case Posters:
        doDownloadPosters();
        break;
    case ChapterCovers:
        downloadChapterCovers();
        break;
    case InternalAssets:
        doSyncInternalAssets();
        break;
    case OtherAssets:
        doSyncOtherAssets();
        break;
    }
}

void VolumeSync::recordError(const QString& message)
{
    qCDebug(lcSync) << "volume sync error:" << message;
    m_errors.append(message);
}

void VolumeSync::recordReaderError(const QString& text, bool goOn)
{
    // Tested before recordError() adds the text: only the first error of a run can become the
    // reader's message. After an earlier network error m_readerMessage stays empty.
    if (m_errors.isEmpty())
        m_readerMessage = text;
    recordError(text);
    if (!goOn)
        operationFinished();
}

// Ends the whole run, not just the current step: endRun() clears whatever is still queued.
void VolumeSync::operationFinished()
{
    qCDebug(lcSync) << "CURRENT OPTS " << m_tokenQueue.size();
    endRun();
}

void VolumeSync::operationFinishedWithError(const QString& message)
{
    recordError(message);
    operationFinished();
}

void VolumeSync::endRun()
{
    // A second call returns here, which keeps a run to one end signal.
    if (!m_running)
        return;
    // Cleared before the signals below, so a handler can start the next run straight away.
    m_running = false;
    m_work.reset();
    m_tokenQueue.clear();
    putBackHeldAssets();
    const int id = m_volume.getId();
    if (m_errors.isEmpty()) {
        Q_EMIT volumeSyncFinished(id);
        return;
    }
    // Read again first, so that the save adds the invalid flag to the stored record without
    // unsaved changes of the failed run.
    m_volume.reload();
    m_volume.setIsInvalid(true);
    m_volume.save();
    qCDebug(lcSync).noquote() << "####################"
                              << "(" + m_errors.join(QStringLiteral(", ")) + ")";
    Q_EMIT volumeSyncFinishedWithErrors(id, m_errors, m_readerMessage);
}

void VolumeSync::debugProgress(qint64 received, qint64 total)
{
    // Counts in units of 1024 bytes, rounded down: 1536 becomes 1, and an unknown total of -1
    // becomes 0.
    Q_EMIT syncProgress(int(received / 1024), int(total / 1024));
}

void VolumeSync::remove()
{
    if (m_running) {
        qCDebug(lcSync) << "PENDING SYNC OPERATION, CANNOT REMOVE";
        return;
    }
    // An ISBN that is not one plain folder name names nothing to delete.
    const QString folder = bookFolder();
    if (folder.isEmpty())
        return;
    // A failed removal may leave part of the folder behind, so the book is marked invalid. On
    // success the record is not touched here.
    if (!removeTree(folder)) {
        qCWarning(lcSync) << "Cannnot remove" << folder;
        m_volume.reload();
        m_volume.setIsInvalid(true);
        m_volume.save();
    }
}

} // namespace pgr
