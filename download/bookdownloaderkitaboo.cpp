// The Kitaboo road of the book downloader: "manifest.log", then the base
// archive, both streamed to disk; the archive is unpacked beside the book and
// replaces the old package only once it has unpacked whole; then the package's
// table of contents and the manifest become unit and unit resource records.

#include "download/bookdownloader.h"

#include "catalog/recordsql.h"
#include "content/bookxml.h"
#include "content/xmlparserinterface.h"
#include "download/downloadlog.h"
#include "foundation/bytesizes.h"
#include "foundation/dbconfig.h"
#include "foundation/dbwork.h"
#include "foundation/globals.h"
#include "foundation/replyfilewriter.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "foundation/userstrings.h"
#include "foundation/zipmanager.h"
#include "library/apiclient.h"
#include "library/book.h"
#include "library/kitabooservices.h"
#include "library/library.h"
#include "sync/dbsync.h"
#include "sync/removalpath.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {
// The value of the first child node of the first element `tag` below `parent`.
QString kitabooText(const QDomElement& parent, const QString& tag)
{
    // An absent tag needs no check: item(0) is then a null node, each step on it gives another
    // null node, and the result is an empty string. The search covers descendants at any depth,
    // not just direct children.
    return parent.elementsByTagName(tag).item(0).toElement().firstChild().nodeValue();
}

// One chapter of book_toc.xml as plain text. parseKitabooBookToc fills it by position and each
// member is a QString, so a changed member order compiles and silently puts values in the wrong
// fields.
struct KitabooChapter
{
    QString id, title, uuid, pages, audio, video, other, groupTitle;
};

// The cover as the shelf finds it: its path below the book folder. A cover the
// package places outside the book (or nowhere) is not stored.
QString kitabooCoverBelowBook(const QString& bookFolder, const QString& cover)
{
    if (cover.isEmpty())
        return {};
    // Both paths are cleaned before they are compared, so a cover such as "/books/978/../x.png"
    // becomes "/books/x.png" and fails the test below instead of passing by its first letters.
    const QString book = QDir::cleanPath(QDir(bookFolder).absolutePath());
    const QString path = QDir::cleanPath(cover);
    // The added slash keeps a sibling folder out: for the book "/books/978", the path
    // "/books/9781/c.png" starts with the same letters but is not below it.
    if (!path.startsWith(book + QLatin1Char('/'))) {
        qCWarning(lcDownload) << "Kitaboo cover outside the book folder, not stored:" << cover;
        return {};
    }
    // The extra 1 skips the slash: with the book "/b/978" (6 characters), "/b/978/OPS/c.png" is
    // cut from position 7 and gives "OPS/c.png".
    return path.mid(book.size() + 1);
}

// The archive of a base download lands here, beside the user's files (not in a
// system folder that may be small), and goes when the step ends.
std::unique_ptr<QTemporaryDir> kitabooStagingFolder()
{
    auto folder = std::make_unique<QTemporaryDir>(pgr::ResourceManager().getTmpDir().filePath(
        QStringLiteral("kitaboo-XXXXXX")));
    // A folder that could not be made is handed back as null, so callers have a single case to
    // test.
    if (!folder->isValid())
        folder.reset();
    return folder;
}
} // namespace

// Starts the chain of callbacks: saveKitabooManifest asks for the archive once the manifest is on
// disk, and saveKitabooBase unpacks it and calls parseBook. A failure on the way goes to
// endKitabooRoad.
void BookDownloader::downloadKitabooManifest()
{
    qCInfo(lcDownload) << "Dowloading manifest for Kitaboo book:" << m_volume.getIsbn();
    // Cleared for each new download: endKitabooRoad returns at once while the flag is set, so a
    // failure after an earlier one would otherwise go unreported.
    m_kitabooRoadEnded = false;
    // The book folder and the records are this database's user's: when it closes
    // the road stops there, and nothing of it reaches another user's.
    m_kitabooWork = std::make_unique<pgr::DbWork>(pgr::DbWork::Download, [this] { dropKitabooRoad(); });
    requestKitaboo(QStringLiteral("manifest.log"), &BookDownloader::saveKitabooManifest, false);
}

void BookDownloader::downloadKitabooBase()
{
    // The name matters to the server only; requestKitaboo stores either archive as "base.zip" in
    // the staging folder, where saveKitabooBase looks for it.
    const QString name = m_volume.getHasBaseSmall() ? QStringLiteral("base_small.zip") : QStringLiteral("base.zip");
    qCInfo(lcDownload) << "Dowloading base archive for Kitaboo book:" << m_volume.getIsbn();
    requestKitaboo(name, &BookDownloader::saveKitabooBase, true);
}

// Sends one request and calls onSuccess only when the reply finished without a network error;
// otherwise the road ends with the error message. withProgress does more than report progress: it
// also selects the staging folder as the target instead of the book folder.
void BookDownloader::requestKitaboo(const QString& name, void (BookDownloader::*onSuccess)(QNetworkReply*),
                                    bool withProgress)
{
    ApiClient* api = ApiClient::instance();
    QNetworkReply* reply = api && !m_bookFolder.isEmpty() ? api->downloadResource(m_volume.getIsbn(), name)
                                                                  : nullptr;
    if (!reply) {
        endKitabooRoad(true);
        return;
    }
    // Kept so that the watch on the connection and stopKitabooRoad can abort the request in
    // flight.
    m_kitabooReply = reply;
    // The body streams to its file as it arrives: the manifest into the book
    // folder, the archive into a staging folder of its own.
    QString target;
    if (withProgress) {
        m_kitabooStaging = kitabooStagingFolder();
        if (m_kitabooStaging)
            target = m_kitabooStaging->filePath(QStringLiteral("base.zip"));
    } else {
        target = bookFile(QStringLiteral("manifest.log"));
    }
    // The reply is the writer's parent: the save methods find the writer through findChild, and it
    // is deleted along with the reply. Without a target there is no writer, which those methods
    // treat as a failed download.
    if (!target.isEmpty())
        (new ReplyFileWriter(target, ReplyFileWriter::DefaultChunkSize, reply))->start(reply);

    if (withProgress) {
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            // The total is -1 while the size is unknown, so nothing is reported then. The download
            // takes the first 70 of 100 steps: 50 of 200 bytes give 50 * 70 / 200 = 17.
            // Multiplying before dividing keeps the integer result from staying at 0.
            if (total > 0)
                Q_EMIT syncProgress(int(received * 70 / total), 100);
        });
    }
    // Drops the watch left by an earlier request, so that at most one is connected.
    QObject::disconnect(m_onlineWatch);
    if (api) {
        m_onlineWatch = connect(api, &ApiClient::onlineChanged, this, [this, api] {
            // The abort ends the request as a failure, once.
            if (!api->online() && m_kitabooReply)
                m_kitabooReply->abort();
        });
    }
    // The watch and m_kitabooReply are cleared before onSuccess runs, because saveKitabooManifest
    // starts the next request from inside it and sets both again. Clearing them afterwards would
    // leave the archive request impossible to abort.
    connect(reply, &QNetworkReply::finished, this, [this, reply, onSuccess] {
        QObject::disconnect(m_onlineWatch);
        m_kitabooReply = nullptr;
        // The reply is still emitting its signal and onSuccess has yet to read its writer, so it
        // must not be deleted directly here.
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            qCInfo(lcDownload) << "Kitaboo request failed:" << reply->errorString();
            endKitabooRoad(true);
            return;
        }
        (this->*onSuccess)(reply);
    });
}

// Ends the road after a failure. Several paths may lead here, but only the first call signals and
// shows the message. The successful end does not pass through here: saveKitabooBase releases
// m_kitabooWork itself.
void BookDownloader::endKitabooRoad(bool showError)
{
    if (m_kitabooRoadEnded)
        return;
    // Set before the signal and the message, so that a call made while they are handled returns at
    // once.
    m_kitabooRoadEnded = true;
    m_kitabooWork.reset();
    QObject::disconnect(m_onlineWatch);
    pgr::DbSync::getInstance()->forceFinishedSignal();
    if (showError)
        showErrorMessage(UserStrings::DOWNLOAD_ERROR_MESSAGE);
}

// The callback given to m_kitabooWork. Unlike endKitabooRoad it shows no error and forces no
// finished signal; it reports through downloadDropped, emitted last, when the request and the
// staging folder have been let go.
void BookDownloader::dropKitabooRoad()
{
    qCInfo(lcDownload) << "The database closes: the Kitaboo download of" << m_volume.getIsbn() << "goes";
    stopKitabooRoad();
    Q_EMIT downloadDropped();
}

// Stops the road without a signal or message of its own. The caller decides what to report.
void BookDownloader::stopKitabooRoad()
{
    // Counts as ended from here, so a later endKitabooRoad from a step still on the stack shows
    // nothing.
    m_kitabooRoadEnded = true;
    m_kitabooWork.reset();
    QObject::disconnect(m_onlineWatch);
    // Disconnecting comes before abort(), because abort() makes the reply emit finished() and the
    // handler in requestKitaboo would treat it as a failed download. As that handler no longer
    // runs, the reply has to be scheduled for deletion here.
    if (QNetworkReply* reply = m_kitabooReply) {
        m_kitabooReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // Comes after the abort, since the writer's file lies in this folder. While saveKitabooBase is
    // unpacking, it has already taken the folder over, so this pointer is empty and the folder
    // lasts until that method returns.
    m_kitabooStaging.reset();
}

// The body has already been streamed to disk; finish() tells whether the file was saved. The
// content is not read here: parseKitabooManifest needs the unit resources that the archive's table
// of contents creates first.
void BookDownloader::saveKitabooManifest(QNetworkReply* reply)
{
    qCInfo(lcDownload) << "Saving manifest for Kitaboo book:" << m_volume.getIsbn();
    auto* writer = reply ? reply->findChild<ReplyFileWriter*>() : nullptr;
    if (!writer || writer->finish() != ReplyFileWriter::Saved) {
        qCWarning(lcDownload) << "Cannot save manifest.log of" << m_volume.getIsbn();
        endKitabooRoad(true);
        return;
    }
    downloadKitabooBase();
}

// Unpacks the archive apart, checks it, then swaps it into the book folder and registers it. Until
// the check has passed, the old package is untouched, so every earlier return leaves it usable.
void BookDownloader::saveKitabooBase(QNetworkReply* reply)
{
    qCInfo(lcDownload) << "Saving base archive for Kitaboo book:" << m_volume.getIsbn();
    auto* writer = reply ? reply->findChild<ReplyFileWriter*>() : nullptr;
    // The staging folder goes when this step ends, whatever its outcome.
    const std::unique_ptr<QTemporaryDir> staging = std::move(m_kitabooStaging);
    // Either pointer is null when requestKitaboo could not make a staging folder, so that failure
    // surfaces here, after the request.
    if (!writer || !staging || writer->finish() != ReplyFileWriter::Saved) {
        qCWarning(lcDownload) << "No base archive for" << m_volume.getIsbn();
        endKitabooRoad(true);
        return;
    }
    const QString archive = staging->filePath(QStringLiteral("base.zip"));
    const QString unpacked = staging->filePath(QStringLiteral("unpacked"));
    // Unpacked apart first: the old package stays until the new one is whole.
    ZipManager zip(archive);
    // The download filled the bar up to 70, so the unpacking counts on from there.
    connect(&zip, &ZipManager::unzipProgress, this, [this](int n) {
        qCInfo(lcDownload) << "Unzipping" << n;
        Q_EMIT syncProgress(70 + n, 100);
    });
    qCInfo(lcDownload) << "Start unzipping" << archive;
    // Receivers of the progress signal run during the unpacking and may delete this object. After
    // that only locals may be touched; the staging folder is one, so it is still removed.
    QPointer<BookDownloader> self(this);
    // Nothing announces what the package unpacks to: bounded by its own size.
    const bool ok = zip.unzipBounded(unpacked);
    if (!self)
        return;
    zip.close();
    // Dropped while it unpacked (its user's database closed): the package stays
    // apart and goes with the staging folder, the book as it was.
    if (!m_kitabooWork)
        return;
    // Success of the unpacking alone is not enough: without OPS/book_toc.xml, which
    // parseKitabooBookToc reads, the old package would be replaced by one that yields no units.
    if (!ok || !QFileInfo::exists(QDir(unpacked).filePath(QStringLiteral("OPS/book_toc.xml")))) {
        qCInfo(lcDownload) << "Unzip Error" << archive;
        endKitabooRoad(true);
        return;
    }
    qCDebug(lcDownload) << "Unzip finished ok" << archive;

    if (m_bookFolder.isEmpty() || !QDir().mkpath(m_bookFolder)) {
        qCWarning(lcDownload) << "Cannot make the book folder of" << m_volume.getIsbn();
        endKitabooRoad(true);
        return;
    }
    const QString ops = bookFile(QStringLiteral("OPS"));
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well; a
    // leftover link would otherwise stay in the way of the new folder.
    if (QFileInfo::exists(ops) || QFileInfo(ops).isSymLink()) {
        pgr::removeTree(ops);
        qCInfo(lcDownload) << "Deleted OPS for updated book:" << ops;
    }
    const QDir from(unpacked);
    // Only names that the new package brings are replaced; anything else in the book folder stays,
    // such as the manifest.log saved before if the package has none. Hidden entries must be asked
    // for explicitly or they would be left behind.
    for (const QString& entry : from.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = bookFile(entry);
        // QDir::rename does not overwrite, so the old entry has to go first.
        pgr::removeTree(target);
        if (!QDir().rename(from.filePath(entry), target))
            qCWarning(lcDownload) << "Cannot move" << entry << "into" << m_bookFolder;
    }
    parseBook(m_volume.getId());
    // Signals sent while the book is registered may delete this object, so the member is touched
    // only if it still exists. Releasing m_kitabooWork marks the road as done.
    if (self)
        m_kitabooWork.reset();
}

void BookDownloader::parseKitaboo()
{
    // The steps write the records of the database open now, by id. Events run
    // between them (the manifest's loop, the receivers of volumeSyncFinished, which
    // open the book): once that database has closed, none of the steps left runs,
    // so nothing of this book reaches the next user's records.
    using Step = void (BookDownloader::*)();
    // The order counts: the table of contents creates the units and their resources, the manifest
    // adds sizes and dates to those resources, the content step fills in the volume, and the last
    // one refreshes a book the library already holds.
    static constexpr Step steps[] = {&BookDownloader::parseKitabooBookToc, &BookDownloader::parseKitabooManifest,
                                     &BookDownloader::parseKitabooContent, &BookDownloader::loadKitabooToc};
    const pgr::DbGeneration generation;
    const QPointer<BookDownloader> self(this);
    const pgr::DeleteHold::Scope held(m_deleteHold, this);
    // Changed in memory only; parseKitabooManifest and parseKitabooContent write it when they save
    // the volume.
    m_volume.setPendingMigration(false);
    for (const Step step : steps) {
        // self is tested first because m_deleteHold is a member and may not be read once the
        // object is gone.
        if (!self || m_deleteHold.held())
            return;
        if (!generation.current()) {
            qCInfo(lcDownload) << "The database closed while the Kitaboo book" << m_volume.getIsbn()
                               << "was registered: the rest is left undone";
            return;
        }
        (this->*step)();
    }
}

void BookDownloader::parseKitabooBookToc()
{
    parseKitabooBookToc(bookFile(QStringLiteral("OPS/book_toc.xml")));
}

// Brings the stored units in line with the chapters of the file. units starts with all the stored
// ones and loses each as its chapter is read; what is left at the end has no chapter any more and
// is removed.
void BookDownloader::parseKitabooBookToc(const QString& path)
{
    qCInfo(lcDownload) << "Parsing book_toc.";
    qCDebug(lcDownload) << "BookToc path:" << path;
    qCDebug(lcDownload) << "BookToc Exists:" << (QFileInfo::exists(path) ? "true" : "false");
    // Keyed by pgrid, which for these books is the chapter's uuid.
    QHash<QString, pgr::Unit> units;
    for (const pgr::Unit& unit : m_volume.getUnits())
        units.insert(unit.getPgrid(), unit);

    QFile file(path);
    // Without the file the units stay as they are, and the finished signal is still sent for those
    // waiting on it.
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDownload) << "Cannot open book_toc: " << path;
        Q_EMIT volumeSyncFinished(m_volume.getId());
        return;
    }
    QDomDocument document;
    pgr::parseBookXml(document, file.readAll());
    const QDomElement root = document.documentElement();

    // The chapter numbers stand in another part of the file, "toc", so they are gathered first and
    // matched by uuid. A chapter without a number there gets an empty caption.
    QHash<QString, QString> chapterNumbers;
    const QDomNodeList nodes =
        root.elementsByTagName(QStringLiteral("toc")).item(0).toElement().elementsByTagName(QStringLiteral("node"));
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement node = nodes.item(i).toElement();
        if (node.attribute(QStringLiteral("type")) == QLatin1String("Chapter"))
            chapterNumbers.insert(node.attribute(QStringLiteral("uuid")), node.attribute(QStringLiteral("chapterNumber")));
    }
    const QDomNodeList elements = root.elementsByTagName(QStringLiteral("chapters"))
                                      .item(0)
                                      .toElement()
                                      .elementsByTagName(QStringLiteral("chapter"));

    QString groupTitle;
    bool allTitled = true;
    // Counts the chapters found, skipped ones included, so that a file without chapters can be
    // told from one whose chapters went away.
    int read = 0;
    for (int i = 0; i < elements.size(); ++i) {
        const QDomElement element = elements.item(i).toElement();
        KitabooChapter chapter{kitabooText(element, QStringLiteral("id")),
                               kitabooText(element, QStringLiteral("title")),
                               kitabooText(element, QStringLiteral("uuid")),
                               kitabooText(element, QStringLiteral("chapterPagesFile")),
                               kitabooText(element, QStringLiteral("chapterAudioFile")),
                               kitabooText(element, QStringLiteral("chapterVideoFile")),
                               kitabooText(element, QStringLiteral("chapterOtherFile")),
                               kitabooText(element, QStringLiteral("chapterTitle")).trimmed()};
        ++read;
        // Compared without regard to case, so the first spelling holds for a run of chapters:
        // "Forces" followed by "FORCES" stores "Forces" for both. This and allTitled are updated
        // before the name check below, so a skipped chapter counts for them too.
        if (chapter.groupTitle.toLower() != groupTitle.toLower())
            groupTitle = chapter.groupTitle;
        if (chapter.groupTitle.isEmpty())
            allTitled = false;
        qCDebug(lcDownload) << "Parsing Kitaboo chapter" << chapter.title << i;
        // The uuid names the chapter's folder: only a plain name may.
        if (!pgr::isSafeName(chapter.uuid)) {
            qCWarning(lcDownload) << "Skipping Kitaboo chapter with the folder name" << chapter.uuid;
            continue;
        }
        // A chapter already stored keeps its record and id and only has its fields overwritten.
        const bool known = units.contains(chapter.uuid);
        pgr::Unit unit = known ? units.value(chapter.uuid) : pgr::Unit();
        qCInfo(lcDownload) << (known ? "Updating" : "Creating new") << "unit:" << chapter.title;
        unit.setPgrid(chapter.uuid);
        unit.setDirName(chapter.uuid);
        unit.setTitle(chapter.title);
        unit.setDisplayTitle(chapter.title);
        unit.setCaption(chapterNumbers.value(chapter.uuid));
        unit.setArchiveFileName(chapter.id);
        unit.setThumbnailUrl(QStringLiteral("non_existent_file.png"));
        unit.setChapterGroupTitle(groupTitle);
        if (!known)
            m_volume.addUnit(unit);
        // Taken off the list of units to remove at the end.
        units.remove(chapter.uuid);
        // Saved before the resources are handled, because they are looked up and linked by the
        // unit's id.
        unit.save();

        QHash<QString, pgr::UnitResource> stored;
        for (const pgr::UnitResource& resource : pgr::UnitResource().findByUnitId(unit.getId()))
            stored.insert(resource.getName(), resource);
        // Runs parallel to files below: entry k names the kind and title of the file at k, so both
        // lists must change together.
        const QList<std::pair<QString, QString>> kinds{{QStringLiteral("base"), QStringLiteral("Sfogliabile")},
                                                       {QStringLiteral("audio"), QStringLiteral("Audio")},
                                                       {QStringLiteral("video"), QStringLiteral("Video")},
                                                       {QStringLiteral("documents"), QStringLiteral("Altro")}};
        const QStringList files{chapter.pages, chapter.audio, chapter.video, chapter.other};
        pgr::UnitResource base;
        QList<pgr::UnitResource> children;
        // Turns true when the chapter names at least one file. Only then are stored resources it
        // no longer names removed: with base, audio and video stored and only pages and audio
        // named, video goes. A chapter that names no file keeps what it has.
        bool produced = false;
        for (int k = 0; k < kinds.size(); ++k) {
            if (files.at(k).isEmpty())
                continue;
            produced = true;
            const pgr::UnitResource resource =
                updateOrCreateUnitResource(stored, m_volume, unit, kinds.at(k).first, kinds.at(k).second, files.at(k));
            stored.remove(kinds.at(k).first);
            if (kinds.at(k).first == QLatin1String("base"))
                base = resource;
            else
                children.append(resource);
        }
        // A chapter without pages has no base to hang the others from: no rows.
        if (base.getId() != -1) {
            for (const pgr::UnitResource& child : std::as_const(children))
                base.addChild(child);
        }
        if (produced) {
            for (pgr::UnitResource& left : stored) {
                qCInfo(lcDownload) << "Removing unit resource:" << left.getName();
                left.remove();
            }
        }
    }
    // A file in which no chapter was found must not wipe all the units of the book.
    if (read > 0) {
        for (pgr::Unit& gone : units) {
            qCInfo(lcDownload) << "Removing unit:" << gone.getDisplayTitle();
            gone.remove();
            qCInfo(lcDownload) << "Removing unit resources.";
            for (pgr::UnitResource resource : pgr::UnitResource().findByUnitId(gone.getId()))
                resource.remove();
        }
    }
    // Group titles are kept for the whole book or not at all: if one chapter of ten has none, all
    // ten units lose theirs.
    if (!allTitled) {
        for (pgr::Unit unit : m_volume.getUnits()) {
            unit.setChapterGroupTitle(QString());
            unit.save();
        }
    }
}

// Finds the resource by its kind's name, so a changed file updates the same row. stored is a copy,
// which is why the caller removes the handled name from its own table. The result is returned
// after saving, as the caller tests and uses its id.
pgr::UnitResource BookDownloader::updateOrCreateUnitResource(QHash<QString, pgr::UnitResource> stored,
                                                             pgr::Volume volume, pgr::Unit unit, QString name,
                                                             QString title, QString file)
{
    const bool known = stored.contains(name);
    pgr::UnitResource resource = known ? stored.value(name) : pgr::UnitResource();
    qCInfo(lcDownload) << (known ? "Updating" : "Creating new") << "unit resource:" << name;
    resource.setVolumeIsbn(volume.getIsbn());
    resource.setUnitId(unit.getId());
    resource.setName(name);
    resource.setTitle(title);
    // Gives for example "ab12/pages.zip"; parseKitabooManifest cuts it back to "pages.zip" to find
    // the manifest entry, so the file name must stay the last part.
    resource.setArchiveFileName(unit.getDirName() + QLatin1Char('/') + file);
    // Only the base is switched on here; for the other kinds the flag is left as it is.
    if (name == QLatin1String("base"))
        resource.setEnabled(true);
    resource.save();
    return resource;
}

void BookDownloader::parseKitabooManifest()
{
    const pgr::DeleteHold::Scope held(m_deleteHold, this);
    qCInfo(lcDownload) << "Parsing Kitaboo manifest.";
    QFile file(bookFile(QStringLiteral("manifest.log")));
    // The signal goes out here too, but the volume keeps its invalid mark, which is cleared only
    // at the end of this method.
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        Q_EMIT volumeSyncFinished(m_volume.getId());
        return;
    }
    QByteArray bytes = file.readAll();
    // Only the bytes before the first NUL are taken as JSON; the parser would report what follows
    // as an error.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        qCWarning(lcDownload) << "Could not parse manifest:" << error.errorString();

    // The three tables are filled together under the same keys, so testing sizes alone is enough
    // below. If a path occurs twice, the later valid entry wins.
    QHash<QString, qint64> sizes;
    QHash<QString, qint64> fullSizes;
    QHash<QString, QDateTime> times;
    for (const QJsonValue& value : document.object().value(QStringLiteral("resources")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(QStringLiteral("path")).toString();
        // A negative or broken size is a malformed entry; doubling a huge one
        // stops at the largest count.
        const std::optional<qint64> size = pgr::byteCountFromJson(entry.value(QStringLiteral("size")));
        if (!size) {
            qCWarning(lcDownload) << "Kitaboo manifest: entry" << path << "without a valid size, left out";
            continue;
        }
        // The full size bounds the unpacking and is shown: a fraction is cut,
        // anything out of range ignored (0, nothing announced).
        const double full = entry.value(QStringLiteral("full_size")).toDouble(0);
        // The range is checked on the double, because converting one that does not fit a qint64 is
        // undefined. 1536.7 becomes 1536, and -5 becomes 0.
        const qint64 fullSize = full > 0 && full <= double(pgr::largestByteCount) ? qint64(full) : 0;
        sizes.insert(path, *size);
        fullSizes.insert(path, fullSize);
        times.insert(path,
                     QDateTime::fromSecsSinceEpoch(entry.value(QStringLiteral("last_modified")).toInteger(0), Qt::UTC));
    }

    const pgr::DbGeneration generation;
    pgr::DbTransaction transaction;
    for (pgr::UnitResource resource : pgr::UnitResource().findByVolumeIsbn(m_volume.getIsbn())) {
        // The manifest is matched by bare file name: "ab12/pages.zip" is looked up as "pages.zip".
        // A resource without an entry keeps its size and date.
        const QString key = resource.getArchiveFileName().section(QLatin1Char('/'), -1);
        if (!sizes.contains(key))
            continue;
        // Its database closed meanwhile: nothing goes into the one open now, and
        // the book is not reported ready.
        if (!generation.processEvents())
            return;
        resource.setSize(sizes.value(key));
        resource.setFullSize(fullSizes.value(key));
        const QDateTime time = times.value(key);
        // The date only moves forward: an entry older than the stored one leaves it alone. An
        // entry without last_modified counts as 1 January 1970.
        if (resource.getLastUpdate().isNull() || resource.getLastUpdate() < time)
            resource.setLastUpdate(time);
        resource.save();
    }
    // Ended before the signal below, whose receivers may open the book and read these rows.
    transaction.end();
    m_volume.setIsInvalid(false);
    m_volume.save();
    Q_EMIT volumeSyncFinished(m_volume.getId());
}

void BookDownloader::parseKitabooContent()
{
    KitabooServices* kitaboo = KitabooServices::instance();
    // A reader of its own, owned by this method and separate from the one an open book holds,
    // which loadKitabooToc refreshes.
    const std::unique_ptr<XmlParserInterface> reader(
        kitaboo && !m_bookFolder.isEmpty() ? kitaboo->createParser(QDir(QDir(m_bookFolder).absolutePath())) : nullptr);
    // The server describes its books itself; the disc's books and those placed
    // by hand in "Local" are described by their package only.
    if (reader && (Globals::dvdMode || m_volume.getBook() == QLatin1String("local"))) {
        const QVariantMap info = reader->parseMetadataInfo();
        // Values the package does not give come back empty, or as 0 for the version, and replace
        // what was stored.
        m_volume.setTitle(info.value(QStringLiteral("title")).toString());
        m_volume.setAuthor(info.value(QStringLiteral("authors")).toString());
        m_volume.setVersion(info.value(QStringLiteral("formatVersionFromContentOpf")).toDouble());
        const QString cover =
            info.value(Globals::hdpiScreen() ? QStringLiteral("cover2x") : QStringLiteral("cover")).toString();
        m_volume.setCoverUrl(kitabooCoverBelowBook(m_bookFolder, cover));
    } else if (!reader) {
        qCWarning(lcDownload) << "No Kitaboo reader for the package of" << m_volume.getIsbn();
    }
    // Saved in each case, also for a book whose metadata was not touched here.
    m_volume.save();
}

// A book the library already holds has a parser that may have read the former package, so it
// reloads its extra contents. Without a library, book or parser there is nothing to refresh.
void BookDownloader::loadKitabooToc()
{
    Book* book = Globals::library ? Globals::library->getBook(m_volume.getId()) : nullptr;
    if (!book)
        return;
    if (XmlParserInterface* parser = book->parser())
        parser->reloadExtraContents();
}
