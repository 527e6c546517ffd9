/*
 * Copies a volume's record into members, builds the chapters and groups from its units, and runs
 * the download of their page archives. reloadVolume() comes before reloadMetadata(), which looks
 * the book up by the ISBN the former has just read. A run starts in downloadAllPages(), which
 * queues the chapters and their weights in two lists kept in step by index. From then on the
 * chapters' signals drive it: progress goes to updateRunProgress(), and the end of the last active
 * chapter leads to finishAllPages(). A volume reload replaces the chapters, so it drops the run's
 * queue too.
 */
#include "library/book.h"

#include "catalog/bookpaths.h"
#include "content/automaticindexes.h"
#include "content/bookxml.h"
#include "content/volumeparser.h"
#include "content/xmlparserinterface.h"
#include "foundation/bytesizes.h"
#include "foundation/filehelpers.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/safepath.h"
#include "foundation/settingskeys.h"
#include "library/apiclient.h"
#include "library/chapter.h"
#include "library/chaptergroup.h"
#include "library/kitabooservices.h"
#include "library/librarylog.h"
#include "library/librarysync.h"
#include "library/resource.h"
#include "library/tocentry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>

namespace {
constexpr int kPosterChunk = 31457280;
} // namespace

// The record is moved into m_volume, so the body must read the member and not the parameter.
Book::Book(pgr::Volume volume, QObject* parent)
    : QObject(parent), m_volume(std::move(volume)), m_config(pgr::PgConfig::getInstance())
{
    reloadVolume();
    reloadMetadata();
    // Without a client the book still works from its record alone, and the metadata fields keep
    // their defaults.
    if (ApiClient* client = ApiClient::instance()) {
        connect(client, &ApiClient::metadataChanged, this, &Book::reloadMetadata);
        // The wait flag starts true. An error in a start-up request clears it just as the end of a
        // sync does, so a book does not go on waiting after a failure. Passing `this` as context
        // ends the connections with the book.
        const auto stopWaiting = [this] { m_awaitingForSync = false; };
        connect(client, &ApiClient::booksError, this, stopWaiting);
        connect(client, &ApiClient::metadataError, this, stopWaiting);
        connect(client, &ApiClient::configError, this, stopWaiting);
    }
    // Once: a book that never sees a library sync end leaves nothing behind.
    connect(LibrarySyncEvents::instance(), &LibrarySyncEvents::syncLibraryComplete, this,
            [this] { m_awaitingForSync = false; }, Qt::SingleShotConnection);
}

Book::~Book() = default;

QString Book::lastViewedPage() const
{
    // The page is withheld, not erased: m_lastViewedPage keeps its value, and setLastViewedPage()
    // compares with the member rather than with this result.
    if (m_volume.getIsInvalid() && !readOnly() && m_format == QLatin1String("kitaboo"))
        return {};
    return m_lastViewedPage;
}

// The property's type is a list of QObject pointers, to which a list of Chapter pointers does not
// convert, hence the copy. The book still owns the objects in it.
QList<QObject*> Book::chapterObjects() const
{
    QList<QObject*> list;
    for (Chapter* c : m_chapters)
        list.append(c);
    return list;
}

QList<QObject*> Book::getChapterGroups() const
{
    QList<QObject*> list;
    for (ChapterGroup* g : m_chapterGroups)
        list.append(g);
    return list;
}

void Book::reloadVolume()
{
    // A failed reload is logged and the method goes on with what m_volume holds, so the chapters
    // and signals below are still renewed.
    try {
        m_volume.reload();
    } catch (const QString& e) {
        qCWarning(lcLibrary) << "book reload: volume" << m_volume.getId() << e;
    }
    m_bookID = m_volume.getId();
    m_title = m_volume.getTitle();
    m_author = m_volume.getAuthor();
    m_isbn = m_volume.getIsbn();
    m_plusBookIsbn = m_volume.getPlusBookIsbn();
    m_relatedIsbns = m_volume.getRelatedIsbns();
    m_favorite = m_volume.getIsFavorite();
    m_visible = !m_volume.getIsHidden();
    m_version = m_volume.getVersion();
    m_revision = m_volume.getBookRevision();
    m_format = m_volume.getBookFormat();
    m_lastViewedPage = m_volume.getLastPageVisited();
    // m_bookID must be set before this comparison. A missing setting reads as -1.
    m_lastViewed = m_config->findOne(pgr::keys::lastViewedVolume, -1) == m_bookID;
    m_downloadingAllPages = false;
    ApiClient* client = ApiClient::instance();
    // The three flags below need a teacher as well as the record's own flag: with no client, or
    // another role, they are false whatever the record says. The role is read at this moment, so a
    // later change of role shows after the next reload.
    const auto teacher = [client] { return client && client->userIsTeacher(); };
    m_hasEdi = m_volume.getHasEdi() && teacher();
    m_hasTeacherResources = m_volume.getHasTeacherResources() && teacher();
    m_isPreview = m_volume.getIsPreview() && teacher();

    // Deletion waits for the event loop, because a view or a signal handler further up the stack
    // may still be using these objects.
    for (Chapter* c : std::as_const(m_chapters))
        c->deleteLater();
    for (ChapterGroup* g : std::as_const(m_chapterGroups))
        g->deleteLater();
    // The lookup tables are emptied with the lists, otherwise chapter() would hand out pointers to
    // objects about to be deleted.
    m_chapters.clear();
    m_chapterGroups.clear();
    m_chaptersById.clear();
    m_chaptersByPgrid.clear();

    // Neighbouring units with the same group title share a group; a title that comes back later
    // opens a new one. Titles A, A, B, A give three groups of 2, 1 and 1 chapters. A first unit
    // titled "-1" equals the start value and finds no group: it is logged and stays in the chapter
    // list alone.
    QString groupTitle = QStringLiteral("-1");
    ChapterGroup* group = nullptr;
    for (const pgr::Unit& unit : m_volume.getPlusBookUnits()) {
        auto* chapter = new Chapter(unit, this);
        if (unit.getChapterGroupTitle() == groupTitle) {
            if (group)
                group->addChapterToGroup(chapter);
            else
                qCWarning(lcLibrary) << "currentChapterGroup is a nullpointer";
        } else {
            group = new ChapterGroup(unit.getChapterGroupTitle(), this);
            m_chapterGroups.append(group);
            groupTitle = unit.getChapterGroupTitle();
            group->addChapterToGroup(chapter);
        }
        m_chapters.append(chapter);
        m_chaptersById.insert(unit.getId(), chapter);
        m_chaptersByPgrid.insert(chapter->pgrid(), chapter);
        // The book passes on what its chapters report. The old chapters' connections go when those
        // objects are destroyed, so nothing has to be disconnected on a reload.
        connect(chapter, &Chapter::downloadProgressChanged, this, &Book::chapterDownloadProgress);
        connect(chapter, &Chapter::downloadingChanged, this, &Book::downloadingChanged);
        connect(chapter, &Chapter::fullyDownloadedChanged, this, &Book::chapterFullyDownloaded);
        connect(chapter, &Chapter::downloadCanceled, this, &Book::chapterCanceledDownload);
        connect(chapter, &Chapter::downloadFinished, this, &Book::chapterDownloadFinished);
    }
    // The chapters of the old list are gone: so is any all-pages queue over them.
    m_queue.clear();
    m_queueSizes.clear();
    m_queueTotal = 0;
    for (TocEntry* e : std::as_const(m_tocEntries))
        e->deleteLater();
    for (TocEntry* e : std::as_const(m_tocResourceEntries))
        e->deleteLater();
    m_tocEntries.clear();
    m_tocResourceEntries.clear();
    m_tocVersion = 0;
    m_tocRead = false;

    // Needs m_format from above, which decides the file that is looked for.
    m_ready = checkBookIsReady();
    // The signals wait until the record's values are copied and the chapters rebuilt, so a handler
    // that reads another property does not meet a half-loaded book. They go out whether or not a
    // value differs.
    Q_EMIT bookIDChanged();
    Q_EMIT isbnChanged();
    Q_EMIT titleChanged();
    Q_EMIT visibleChanged();
    Q_EMIT authorChanged();
    Q_EMIT favoriteChanged();
    Q_EMIT thumbnailChanged();
    Q_EMIT readyChanged();
    Q_EMIT versionChanged();
    Q_EMIT plusBookIsbnChanged();
    Q_EMIT publisherIDChanged();
    Q_EMIT formatChanged();
    Q_EMIT revisionChanged();
    Q_EMIT chaptersChanged();
    Q_EMIT lastViewedChanged();
    Q_EMIT lastViewedPageChanged();
    Q_EMIT chapterGroupsChanged();
    checkAnnotatedDocumentAvailable();
}

void Book::reloadMetadata()
{
    ApiClient* client = ApiClient::instance();
    // When the client has no entry for the ISBN, the four fields keep their earlier values. A key
    // missing from an entry gives 0 or an empty text.
    if (client && client->hasMetadata(m_isbn)) {
        const QVariantMap entry = client->metadataEntry(m_isbn);
        m_publisherID = entry.value(QStringLiteral("publisherID")).toInt();
        m_topic = entry.value(QStringLiteral("topic")).toString();
        m_level = entry.value(QStringLiteral("level")).toString();
        m_publishTimeStamp = entry.value(QStringLiteral("publish_timestamp")).toInt();
    }
    reloadThumbnail();
    Q_EMIT topicChanged();
    Q_EMIT levelChanged();
    Q_EMIT publisherIDChanged();
    Q_EMIT publishTimeStampChanged();
}

void Book::reloadThumbnail()
{
    const QString path = pgr::bookChildPath(m_isbn, m_volume.getCoverUrl());
    // Emptying the address and signalling first lets a view see a change even when the new address
    // equals the old one, as when the cover file was replaced in place.
    m_thumbnail = QUrl();
    Q_EMIT thumbnailChanged();
    // isFile() rather than exists(): a path that leads to a folder must not be taken for a cover.
    if (!m_volume.getCoverUrl().isEmpty() && !path.isEmpty() && QFileInfo(path).isFile())
        m_thumbnail = QUrl::fromLocalFile(path);
    else
        m_thumbnail = QUrl(QStringLiteral("qrc:/images/placeholder_cover.png"));
    Q_EMIT thumbnailChanged();
}

void Book::reloadPosters()
{
    const QString folder = pgr::bookFolderPath(m_isbn);
    qCDebug(lcLibrary) << "Poster path for" << m_isbn << ":" << folder;
    const QList<QString> posters = pgr::AutoMaticIndexes::getInstance()->getPosters();
    if (Globals::dvdMode || folder.isEmpty())
        return;
    ApiClient* client = ApiClient::instance();
    for (const QString& name : posters) {
        // Poster names come from the book description: they stay in the book folder.
        const QString path = pgr::safeChildPath(folder, name);
        if (path.isEmpty())
            continue;
        qCDebug(lcLibrary) << "Checking" << path << "...";
        // A poster already on disk is not fetched again, so repeated calls ask just for what is
        // missing.
        if (QFileInfo::exists(path))
            continue;
        qCDebug(lcLibrary) << "Downloading" << name;
        QNetworkReply* reply = client ? client->downloadResource(m_isbn, name) : nullptr;
        if (!reply) {
            qCWarning(lcLibrary) << "Cannot download" << name << ": no client";
            continue;
        }
        // The reply is its own context and the lambda holds copies of the path and name, not the
        // book, so a download may end after the book is gone.
        connect(reply, &QNetworkReply::finished, reply, [reply, path, name] {
            reply->deleteLater();
            // A reply without an HTTP status reads as 0 here. It is accepted if there is no error,
            // while a status outside 200 to 299 is refused even then.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Only a successful reply becomes the poster; after a failure the file
            // stays missing, so the next reload asks for it again.
            if (reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status > 299))) {
                qCWarning(lcLibrary) << "Cannot download" << name << ": error"
                                     << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
                return;
            }
            const QString dir = QFileInfo(path).absolutePath();
            qCDebug(lcLibrary) << "Poster: creating" << dir;
            // A poster's name may include subfolders, which must exist before the file can be
            // written.
            QDir().mkpath(dir);
            qCDebug(lcLibrary) << "Poster: writing" << path;
            if (!writeFile(path, reply, kPosterChunk))
                qCWarning(lcLibrary) << "Poster: cannot write" << path;
        });
        // Lets the interface react between requests. Other handlers can therefore run in the
        // middle of this loop, which works on its own copies of the poster list and the folder.
        QCoreApplication::processEvents();
    }
}

void Book::setFavorite(bool favorite)
{
    if (favorite == m_favorite)
        return;
    // Favourites are kept twice, in this comma-separated setting and in the volume's record, and
    // both are written here. Skipping empty parts makes an empty setting an empty list instead of
    // a list with one blank id.
    QStringList ids =
        m_config->findOne(pgr::keys::bookshelfBooklistFavorites, QString()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString id = QString::number(m_volume.getId());
    // The id is appended when it is not there yet: "3,8" with book 5 becomes "3,8,5", and marking
    // 8 leaves it as it is.
    if (favorite && !ids.contains(id))
        ids.append(id);
    else if (!favorite)
        ids.removeOne(id);
    m_config->setConfig(pgr::keys::bookshelfBooklistFavorites, ids.join(QLatin1Char(',')));
    m_volume.setFavorite(favorite);
    m_volume.updateDateFavorite(favorite);
    m_volume.save();
    m_favorite = favorite;
    Q_EMIT favoriteChanged();
}

// Changes the member alone. The setting that reloadVolume() compares with is not written here, so
// the next reload decides the flag afresh from it.
void Book::setLastViewed(bool value)
{
    qCDebug(lcLibrary) << "book" << m_bookID << "last viewed" << m_lastViewed << "->" << value;
    if (value == m_lastViewed)
        return;
    m_lastViewed = value;
    Q_EMIT lastViewedChanged();
}

void Book::setLastViewedPage(QString page)
{
    if (page == m_lastViewedPage)
        return;
    // Saved at each change of page, so the position is in the record before the views hear of it.
    m_volume.setLastPageVisited(page);
    m_volume.save();
    m_lastViewedPage = page;
    Q_EMIT lastViewedPageChanged();
}

void Book::setThumbnailReady(bool thumbnailReady)
{
    if (thumbnailReady == m_thumbnailReady)
        return;
    m_thumbnailReady = thumbnailReady;
    Q_EMIT thumbnailReadyChanged();
}

// Ready means that the book's description file is on disk; it says nothing about the pages, which
// fullyDownloaded() covers.
bool Book::checkBookIsReady() const
{
    const QDir folder = directory();
    // QDir turns an empty path into ".", so a book without a folder would otherwise be looked for
    // in the working directory.
    if (folder.path().isEmpty() || folder.path() == QLatin1String("."))
        return false;
    if (m_format == QLatin1String("pagora"))
        return QFileInfo::exists(folder.absoluteFilePath(QStringLiteral("volume.xml")));
    return QFileInfo::exists(folder.absoluteFilePath(QStringLiteral("OPS/book_toc.xml")));
}

// Looks for an answerOnOffPages element anywhere in the contents file. With no folder or no
// readable file the flag keeps its value.
void Book::checkAnnotatedDocumentAvailable()
{
    const QDir folder = directory();
    if (folder.path().isEmpty() || folder.path() == QLatin1String("."))
        return;
    QFile file(folder.absoluteFilePath(QStringLiteral("OPS/toc.xml")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDomDocument doc;
    pgr::parseBookXml(doc, file.readAll());
    m_hasAnnotatedDocument = !doc.elementsByTagName(QStringLiteral("answerOnOffPages")).isEmpty();
}

// The reader is built on first use and kept. A null result is not final: a kitaboo book asked
// before its services exist gets another try at the next call. The book keeps ownership, so
// callers must not delete the pointer.
XmlParserInterface* Book::parser()
{
    if (!m_parser) {
        if (m_format == QLatin1String("pagora")) {
            m_parser = std::make_unique<pgr::VolumeParser>(m_volume);
        } else if (KitabooServices* kitaboo = KitabooServices::instance()) {
            m_parser.reset(kitaboo->createParser(directory()));
        }
    }
    return m_parser.get();
}

QList<InfoPopup> Book::extraContents()
{
    XmlParserInterface* reader = parser();
    return reader ? reader->parseExtraContents() : QList<InfoPopup>{};
}

QList<pgr::ToolConfig> Book::availableTools() const
{
    // Other formats take their tools from the record. For kitaboo the set is built here on each
    // call, so changes made to a returned list do not last.
    if (m_format != QLatin1String("kitaboo"))
        return m_volume.getToolConfigs();
    const QList<QString> pens{QStringLiteral("cc0000"), QStringLiteral("0000ff"), QStringLiteral("000000"),
                              QStringLiteral("33cc00")};
    const QList<QString> hiliters{QStringLiteral("ff00ff"), QStringLiteral("ffff00"), QStringLiteral("33cc00"),
                                  QStringLiteral("0096db"), QStringLiteral("ff6f20")};
    // The closed shapes offer the highlighter colours and white as a sixth.
    const QList<QString> shapes = hiliters + QList<QString>{QStringLiteral("ffffff")};
    const char* names[] = {"pen",      "hiliter",  "box",  "circle", "line",   "arrow", "gum",   "clipping", "mediaclipping",
                           "textarea", "note",     "linker", "delete", "print", "image", "media", "audio"};
    QList<pgr::ToolConfig> tools;
    for (const char* n : names) {
        const QString name = QLatin1String(n);
        pgr::ToolConfig tool;
        tool.setVolumeId(m_volume.getId());
        tool.setName(name);
        // Tools that match none of these tests, such as "gum" or "note", get no colour list from
        // here.
        if (name == QLatin1String("pen") || name == QLatin1String("line") || name == QLatin1String("arrow"))
            tool.setColors(pens);
        else if (name == QLatin1String("hiliter"))
            tool.setColors(hiliters);
        else if (name == QLatin1String("box") || name == QLatin1String("circle"))
            tool.setColors(shapes);
        // Comes last, once the volume, name and colours are in place.
        tool.setupConfig();
        tools.append(tool);
    }
    return tools;
}

bool Book::isVersionSupportedByApp()
{
    // The limit concerns kitaboo alone and includes 4.0: version 4.0 passes, 4.1 does not, and a
    // pagora book passes with whatever version it has.
    return m_format != QLatin1String("kitaboo") || m_version <= 4.0;
}

void Book::reloadChapterIndex()
{
    // Reloading a chapter may change its pgrid, so this table is rebuilt from the new values.
    // Without the clear, a chapter would stay reachable under its old key.
    m_chaptersByPgrid.clear();
    for (Chapter* c : std::as_const(m_chapters)) {
        c->reload();
        m_chaptersByPgrid.insert(c->pgrid(), c);
    }
}

bool Book::fullyDownloaded() const
{
    // True for a book without chapters, since no chapter is left to fetch; downloading() is false
    // in that case.
    return std::all_of(m_chapters.cbegin(), m_chapters.cend(), [](Chapter* c) { return c->fullyDownloaded(); });
}

bool Book::downloading() const
{
    return std::any_of(m_chapters.cbegin(), m_chapters.cend(), [](Chapter* c) { return c->downloading(); });
}

qulonglong Book::remainingPagesDownloadSize() const
{
    qulonglong sum = 0;
    for (Chapter* c : m_chapters)
        sum += qulonglong(c->remainingPagesDownloadSize());
    return sum;
}

qint64 Book::baseFilesDiskSpace() const
{
    qint64 sum = 0;
    for (Chapter* c : m_chapters)
        sum += c->baseFileDiskSpace();
    return sum;
}

namespace {
// The archive of the chapter's pages that an all-pages run fetches.
Resource* bookRunBase(const Chapter* chapter)
{
    // Null when the chapter has no such archive. Callers must test for it: the chapter then weighs
    // nothing in the run.
    for (Resource* r : chapter->resourceList()) {
        if (r->name() == QLatin1String("base"))
            return r;
    }
    return nullptr;
}
} // namespace

void Book::downloadAllPages()
{
    m_downloadingAllPages = true;
    Q_EMIT downloadingAllPagesChanged();
    m_queue.clear();
    m_queueSizes.clear();
    m_queueTotal = 0;
    m_lastDownloadError.clear();
    for (Chapter* c : std::as_const(m_chapters)) {
        // Comes before the size is read, because isDownloading() tells afterwards whether this
        // chapter's archive is really being fetched.
        c->downloadUnitBase();
        // A chapter weighs what this run fetches of it: its pages' archive when it
        // is on its way (missing or with an update), nothing otherwise.
        const Resource* base = bookRunBase(c);
        // A negative size is raised to 0, since the unsigned cast below would turn -1 into an
        // enormous weight and hold the progress near zero.
        const qint64 size = base && base->isDownloading() ? qMax<qint64>(0, base->sizeBytes()) : 0;
        // Chapters of weight 0 are queued too, which keeps both lists parallel and lets
        // chapterFullyDownloaded() check the whole book.
        m_queue.append(c);
        m_queueSizes.append(quint64(size));
        m_queueTotal = pgr::addByteCounts(m_queueTotal, size);
    }
    updateRunProgress();
    // Nothing had to be fetched: the run is over at once.
    if (!downloading())
        finishAllPages(m_lastDownloadError);
}

void Book::updateRunProgress()
{
    // Each queued chapter counts its pages' archive: whole once it has arrived
    // (a chapter's own progress weighs all its archives and is told afresh at the
    // end of a job, so it cannot stand for a finished part of the run), by its
    // progress while it travels, nothing when it failed.
    quint64 sum = 0;
    for (int i = 0; i < m_queue.size() && i < m_queueSizes.size(); ++i) {
        const Resource* base = bookRunBase(m_queue.at(i));
        if (!base)
            continue;
        const quint64 size = m_queueSizes.at(i);
        if (base->isDownloading()) {
            const quint64 percent = quint64(qBound(0, base->downloadProgress(), 100));
            // Splitting off the hundreds avoids the overflow that size * percent could cause and
            // still counts the remainder. With 250 bytes at 50 percent, 2 * 50 + 50 * 50 / 100
            // gives 125.
            sum += size / 100 * percent + size % 100 * percent / 100;
        } else if (base->ready() && !base->hasUpdates()) {
            // An archive whose update failed is still ready but has updates pending, so it adds
            // nothing.
            sum += size;
        }
    }
    // With nothing queued the progress keeps its value.
    if (m_queueTotal > 0)
        m_downloadProgress = qBound(0, int(double(sum) * 100 / double(m_queueTotal)), 100);
    Q_EMIT downloadProgressChanged();
}

void Book::chapterDownloadProgress()
{
    updateRunProgress();
    Q_EMIT downloadingChanged();
}

void Book::chapterFullyDownloaded()
{
    // An archive of the run has arrived (or gone): its part of the run changed.
    if (!m_queue.isEmpty())
        updateRunProgress();
    // With an empty queue nothing is pending, so a chapter fetched outside a run goes straight to
    // the signals at the end.
    const bool pending =
        std::any_of(m_queue.cbegin(), m_queue.cend(), [](Chapter* c) { return !c->fullyDownloaded(); });
    if (pending) {
        Q_EMIT remainingPagesDownloadSizeChanged();
        return;
    }
    m_downloadingAllPages = false;
    Q_EMIT downloadingChanged();
    Q_EMIT fullyDownloadedChanged();
    Q_EMIT downloadingAllPagesChanged();
    Q_EMIT remainingPagesDownloadSizeChanged();
}

void Book::chapterCanceledDownload(int unitID)
{
    // Cancelling one chapter ends the all-pages state, though the other chapters go on with their
    // downloads.
    if (m_downloadingAllPages) {
        m_downloadingAllPages = false;
        Q_EMIT downloadingAllPagesChanged();
    }
    for (int i = 0; i < m_queue.size(); ++i) {
        if (m_queue.at(i)->unitID() == unitID) {
            // The chapter's weight leaves the total and both lists at the same index. With weights
            // 100 and 300, cancelling the second leaves a total of 100, so the rest can still
            // reach 100 percent.
            m_queueTotal -= qint64(m_queueSizes.at(i));
            m_queueSizes.removeAt(i);
            m_queue.removeAt(i);
            break;
        }
    }
    Q_EMIT remainingPagesDownloadSizeChanged();
    if (m_queue.isEmpty()) {
        Q_EMIT downloadingChanged();
        Q_EMIT fullyDownloadedChanged();
    }
}

void Book::chapterDownloadFinished(QString error)
{
    // The first error of the run is the one reported.
    if (!error.isEmpty() && m_lastDownloadError.isEmpty())
        m_lastDownloadError = error;
    // The end is reported once, by the last chapter to stop. A chapter downloaded on its own also
    // passes here and leads to downloadFinished().
    if (downloading())
        return;
    // Copied and cleared before the notice goes out, so a new run started by a handler does not
    // inherit this error.
    const QString reported = m_lastDownloadError;
    m_lastDownloadError.clear();
    finishAllPages(reported);
}

void Book::finishAllPages(const QString& error)
{
    // The state first: the end's notice may open a box whose event loop runs.
    m_downloadingAllPages = false;
    Q_EMIT downloadingAllPagesChanged();
    Q_EMIT downloadingChanged();
    Q_EMIT downloadFinished(error);
}

void Book::cancelDownload()
{
    m_downloadingAllPages = false;
    m_downloadProgress = 0;
    // Walks the chapters and not m_queue, because a cancelled chapter's signal makes
    // chapterCanceledDownload() remove entries from the queue. The flag is already false by then,
    // so that slot does not announce it again.
    for (Chapter* c : std::as_const(m_chapters))
        c->cancelDownload();
    Q_EMIT downloadingChanged();
    Q_EMIT downloadProgressChanged();
    Q_EMIT fullyDownloadedChanged();
    Q_EMIT downloadingAllPagesChanged();
    Q_EMIT remainingPagesDownloadSizeChanged();
}
