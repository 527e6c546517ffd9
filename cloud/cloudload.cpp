// Loading a cloud state document into the local records, and the wipe of all
// the user's data that a state holds.
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "cloud/cloudanalytics.h"
#include "cloud/cloudlog.h"
#include "cloud/cloudsavepoint.h"
#include "cloud/cloudsync.h"
#include "cloud/statecheck.h"
#include "cloud/statecopy.h"
#include "foundation/asidejournal.h"
#include "foundation/dbconfig.h"
#include "foundation/dbsavepoint.h"
#include "foundation/preparedstatements.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "guards/largetext.h"
#include "userdata/annotation.h"
#include "userdata/annotationsbypgrid.h"
#include "userdata/blackboard.h"
#include "userdata/bookmark.h"
#include "userdata/intentresource.h"
#include "userdata/legend.h"
#include "userdata/map.h"
#include "userdata/recordsql.h"
#include "userdata/sheetanswer.h"
#include "userdata/toggle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace pgr {

namespace {

[[noreturn]] void cloudLoadFail(const QString& what)
{
    qCWarning(lcCloud).noquote() << what;
    throw what;
}

// Stores one record of the document inside the load's transaction (`save` answers
// whether it was stored): a record that cannot be stored ends the load, and so does
// a transaction that the database rolled back by itself (a full disk), after which
// every statement would commit alone.
template <class Save> void cloudStore(const QString& what, Save save)
{
    const DbConfig* db = DbConfig::getInstance();
    if (!db->inTransaction() || !save() || !db->inTransaction())
        cloudLoadFail(what + QStringLiteral(" could not be stored"));
}

template <class Record> Record cloudLoadFirstOrNew(const QList<Record>& found)
{
    return found.isEmpty() ? Record() : found.first();
}

// The catalogue's key of the unit a toggle of the state belongs to: a book's toggle of
// a unit this device does not have is left out (the finder throws). An older toggle
// that names no book names no book's unit either: it comes back as it went up, with
// the one unit of its pgrid the catalogue knows, or with none.
int cloudToggleUnit(const QString& unitPgrid, const QString& isbn)
{
    if (!isbn.isEmpty())
        return Unit().findByPgrIdAndVolumeISBN(unitPgrid, isbn).getId();
    const QList<Unit> units = Unit().findListByPgrId(unitPgrid);
    return units.size() == 1 ? units.first().getId() : -1;
}

// What a document's rows share while it is applied: the annotations by pgrid
// (read once, so that each of the document's annotations and clips does not ask the
// table for its row), the statements prepared once for its thousands of rows, and
// the user's temporary folder, asked once.
class CloudLoadScope
{
public:
    CloudLoadScope() : m_previous(s_current) { s_current = this; }
    ~CloudLoadScope() { s_current = m_previous; }
    CloudLoadScope(const CloudLoadScope&) = delete;
    CloudLoadScope& operator=(const CloudLoadScope&) = delete;

    static QString tmpPath()
    {
        return asked(&CloudLoadScope::m_tmp, [] { return ResourceManager().getTmpDir().absolutePath(); });
    }
    static QString mapsPath()
    {
        return asked(&CloudLoadScope::m_maps, [] { return ResourceManager().getMapsDir().absolutePath(); });
    }

private:
    // The folder `ask()` names, asked once a scope.
    template <class Ask> static QString asked(QString CloudLoadScope::*folder, Ask ask)
    {
        if (!s_current)
            return ask();
        QString& known = s_current->*folder;
        if (known.isEmpty())
            known = ask();
        return known;
    }

    static inline CloudLoadScope* s_current = nullptr;
    CloudLoadScope* m_previous;
    PreparedStatements m_statements;
    AnnotationsByPgrId m_annotations;
    QString m_tmp;
    QString m_maps;
};

} // namespace

bool CloudSync::isLoadableDocument(const QJsonObject& root)
{
    const QString fault = cloud::stateDocumentFault(root);
    if (!fault.isEmpty())
        qCWarning(lcCloud).noquote() << "the document is not a state:" << fault;
    return fault.isEmpty();
}

void CloudSync::writeDownloadedCopy(const QJsonObject& root)
{
    cloud::writeStateCopy(root);
}

// ---- The wipe --------------------------------------------------------------------

bool CloudSync::wipeRecords()
{
    bool ok = Blackboard().removeAll(true) && Annotation().removeAll(true) && Bookmark().removeAll(true) &&
              SheetAnswer().removeAll(true) && Map().removeAll() && Toggle().removeAll() && Legend().removeAll() &&
              IntentResource().removeAll() && Volume().removeFavorites();
    if (!ok)
        return false;
    // The rows and their synced times stay; only the current flag goes.
    for (StateMeta row : StateMeta().findAll()) {
        row.setCurrent(false);
        ok = ok && row.save();
    }
    return ok;
}

bool CloudSync::resetAllCloudObject()
{
    DbSavepoint wipe(QStringLiteral("cloud_wipe"));
    if (!wipe.ok() || !wipeRecords() || !wipe.release()) {
        wipe.rollback();
        qCWarning(lcCloud) << "the user's data could not be wiped: nothing was changed";
        Q_EMIT syncFinished();
        Q_EMIT syncError(QStringLiteral("could not update local state"));
        return false;
    }
    // The folders go only once the records are gone for good.
    try {
        const ResourceManager folders;
        folders.getBoardsDir().removeRecursively();
        folders.getMapsDir().removeRecursively();
        folders.getClipDir().removeRecursively();
    } catch (...) {
        qCWarning(lcCloud) << "the user's folders are not known: their files stay";
    }
    Q_EMIT syncFinished();
    return true;
}

// ---- Loading a received state ----------------------------------------------------

CloudSync::LoadResult CloudSync::applyLoadedState(const QString& pgrid, const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject root = document.object();
    if (!document.isObject() || !isLoadableDocument(root)) {
        qCWarning(lcCloud).noquote() << "the state" << pgrid << "came without usable data: nothing was changed";
        return LoadResult::Refused;
    }
    StateMeta row;
    try {
        row = StateMeta().findByPgrId(pgrid);
    } catch (...) {
        qCWarning(lcCloud).noquote() << "the loaded state" << pgrid << "has no row: nothing was changed";
        return LoadResult::Refused;
    }
    qCDebug(lcCloud).noquote() << "-------------------- JSON CLOUD --------------------";
    qCDebug(lcCloud).noquote() << QJsonDocument(root).toJson(QJsonDocument::Compact);
    qCDebug(lcCloud).noquote() << "---------------------END JSON CLOUD ----------------";

    // The folders the state replaces wait aside until the new records are in,
    // written down first in the journal that the import shares: a failure puts them
    // back, and so does the next opening of the database when the process ends
    // before the load's commit (after it, the next opening drops them).
    QStringList paths;
    try {
        const ResourceManager folders;
        paths << folders.getMapsDir().absolutePath() << folders.getBoardsDir().absolutePath()
              << folders.getClipDir().absolutePath();
    } catch (...) {
        qCWarning(lcCloud) << "the user's folders are not known: nothing was changed";
        return LoadResult::Refused;
    }
    AsideJournal aside(QStringLiteral("load"), AsideJournal::Commit::InDatabase);
    bool setAside = aside.begin();
    for (const QString& folder : std::as_const(paths))
        setAside = setAside && aside.setAside(folder);
    const cloud::MemoryJournals journals;
    DbSavepoint load(QStringLiteral("cloud_load"));
    const QDateTime stamp = lastSyncTime(root);
    try {
        if (!setAside || !load.ok())
            cloudLoadFail(QStringLiteral("the user's folders could not be set aside"));
        cloudStore(QStringLiteral("the wipe of the user's data"), [this] { return wipeRecords(); });
        row.setCurrent(true);
        row.setUpdatedAt(QDateTime::fromString(
            root.value(QStringLiteral("save")).toObject().value(QStringLiteral("updated_at")).toString(), Qt::ISODate));
        row.setSyncedAt(stamp);
        cloudStore(QStringLiteral("the state's row"), [&row] { return row.save(); });
        writeDownloadedCopy(root);
        applyDocument(root, stamp);
        if (!load.holds() || !aside.markCommitted() || !load.release())
            cloudLoadFail(QStringLiteral("the loaded state could not be committed"));
    } catch (...) {
        load.rollback();
        aside.undo();
        qCWarning(lcCloud).noquote() << "the state" << pgrid << "was not loaded: the local data is as it was";
        return LoadResult::NotStored;
    }
    aside.finish();
    // The wipe is over.
    Q_EMIT syncFinished();
    if (!root.value(QStringLiteral("save")).toObject().isEmpty())
        setupDownloader();
    cloud::reportCloudEvent(&analytics::IEventListener::cloudDownloaded, row.getTitle(), row.getPgrId());
    return LoadResult::Loaded;
}

bool CloudSync::loadStateFromString(const QString& text)
{
    return loadStateFromString(text, QDateTime::currentDateTime());
}

bool CloudSync::loadStateFromString(const QString& text, const QDateTime& stamp)
{
    const LargeUtf8 utf8(text);
    const QJsonObject root = QJsonDocument::fromJson(utf8.bytes()).object();
    writeDownloadedCopy(root);
    if (!isLoadableDocument(root)) {
        Q_EMIT syncFinished();
        Q_EMIT syncError(QStringLiteral("Could not update state from string"));
        return false;
    }
    const cloud::MemoryJournals journals;
    DbSavepoint load(QStringLiteral("cloud_document"));
    try {
        if (!load.ok())
            cloudLoadFail(QStringLiteral("no transaction for the document"));
        applyDocument(root, stamp);
        if (!load.holds() || !load.release())
            cloudLoadFail(QStringLiteral("the document could not be committed"));
    } catch (...) {
        load.rollback();
        Q_EMIT syncFinished();
        Q_EMIT syncError(QStringLiteral("Could not update state from string"));
        return false;
    }
    if (!root.value(QStringLiteral("save")).toObject().isEmpty())
        setupDownloader();
    return true;
}

void CloudSync::applyDocument(const QJsonObject& root, const QDateTime& stamp)
{
    const CloudLoadScope scope;
    const QJsonObject save = root.value(QStringLiteral("save")).toObject();
    if (save.isEmpty()) {
        loadCloudJsonFromMigra(root);
        return;
    }
    const QJsonArray books = save.value(QStringLiteral("books")).toArray();
    qCDebug(lcCloud) << "books" << books;
    for (const QJsonValue& book : books)
        loadBookCloudJson(book.toObject(), stamp);
    for (const QJsonValue& crop : save.value(QStringLiteral("crops")).toArray())
        loadCropData(crop.toObject(), stamp);
    const QJsonArray units = save.value(QStringLiteral("units")).toArray();
    qCDebug(lcCloud) << "units: " << units;
    for (const QJsonValue& value : units) {
        const QJsonObject unit = value.toObject();
        QString unitId = unit.value(QStringLiteral("pgrid")).toString();
        unitId.remove(QStringLiteral(":board"));
        // A unit that cannot be stored ends the load: its failure may have taken the
        // whole transaction along, and a state is loaded whole or not at all.
        try {
            loadCloudJson(unitId, unit, stamp);
        } catch (...) {
            qCWarning(lcCloud).noquote() << "the unit" << unitId << "of the state was not loaded";
            throw;
        }
    }
    for (const QJsonValue& map : save.value(QStringLiteral("maps")).toArray())
        loadMapData(map.toObject(), stamp);
    for (const QJsonValue& isbn : save.value(QStringLiteral("favourites_books")).toArray())
        loadFavouritesData(isbn.toString(), stamp);
}

// ---- The parts of a document -----------------------------------------------------

void CloudSync::loadBookCloudJson(const QJsonObject& book, const QDateTime& stamp)
{
    for (const QJsonValue& value : book.value(QStringLiteral("legends")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString pgrid = entry.value(QStringLiteral("pgrid")).toString();
        Legend legend;
        try {
            legend = Legend().findByPgrid(pgrid);
        } catch (...) {
            legend = Legend();
        }
        legend.setPgrId(pgrid);
        legend.setColor(entry.value(QStringLiteral("color")).toString());
        legend.setIsbn(entry.value(QStringLiteral("isbn")).toString());
        legend.setLegendId(entry.value(QStringLiteral("id")).toString());
        legend.setText(entry.value(QStringLiteral("text")).toString());
        cloudStore(QStringLiteral("the legend ") + pgrid, [&] { return legend.save(stamp); });
    }
    for (const QJsonValue& value : book.value(QStringLiteral("dashboards")).toArray()) {
        const QJsonObject entry = value.toObject();
        qCDebug(lcCloud) << entry;
        const QString pgrid = entry.value(QStringLiteral("id")).toString();
        // A board's id names its files.
        if (!records::isSafeId(pgrid)) {
            qCWarning(lcCloud).noquote() << "the board" << pgrid << "is left out: not a plain id";
            continue;
        }
        QString background = entry.value(QStringLiteral("background")).toString();
        background.replace(QStringLiteral("background_"), QStringLiteral("bg_"));
        Blackboard board;
        try {
            board = Blackboard().findByPgrId(pgrid);
        } catch (...) {
            board = Blackboard();
        }
        board.setPgrId(pgrid);
        board.setVolumeIsbn(entry.value(QStringLiteral("bookref")).toString());
        board.setBackground(background);
        cloudStore(QStringLiteral("the board ") + pgrid, [&] { return board.save(stamp); });
    }
}

void CloudSync::loadCloudJson(const QString& unitId, const QJsonObject& unit, const QDateTime& stamp)
{
    const QString unitPgrid = unitId.section(QLatin1Char(':'), 0, 0);
    const QString isbn = unit.value(QStringLiteral("book")).toString();
    // Always inside the load's transaction: never one of its own.
    DbSavepoint savepoint(QStringLiteral("cloud_unit"), DbSavepoint::Nesting::NestsOnly);
    const qsizetype annotationsMark = AnnotationsByPgrId::mark();
    if (!savepoint.ok())
        cloudLoadFail(QStringLiteral("no transaction for the unit ") + unitId);
    try {
        for (const QJsonValue& value : unit.value(QStringLiteral("bookmarks")).toArray()) {
            const QString pgrid = value.toString();
            Bookmark bookmark;
            try {
                bookmark = Bookmark().findByPgrId(pgrid);
            } catch (...) {
                bookmark = Bookmark();
            }
            qCDebug(lcCloud) << "searching info for " << pgrid;
            bookmark.setPgrId(pgrid);
            bookmark.setUnitPgrId(unitId);
            const QList<Volume> volumes = Volume().findByIsbn(isbn);
            if (!volumes.isEmpty()) {
                bookmark.setVolumeId(volumes.first().getId());
                bookmark.setVolumeIsbn(volumes.first().getIsbn());
            }
            bookmark.setVolumeIsbn(isbn);
            cloudStore(QStringLiteral("the bookmark ") + pgrid, [&] { return bookmark.save(stamp); });
        }

        for (const QJsonValue& value : unit.value(QStringLiteral("annotations")).toArray()) {
            const QJsonObject entry = value.toObject();
            const QString type = records::jsonText(entry.value(QStringLiteral("annotation_type")));
            // Clips come from "crops".
            if (type == QLatin1String("clipping") || type == QLatin1String("mediaclipping"))
                continue;
            const QString pgrid = records::jsonText(entry.value(QStringLiteral("id")));
            Annotation annotation = AnnotationsByPgrId::first(pgrid);
            annotation.fromCloudJson(entry, false);
            annotation.setUnitPgrId(unitId);
            annotation.setVolumeIsbn(isbn);
            cloudStore(QStringLiteral("the annotation ") + pgrid, [&] { return annotation.save(stamp); });
            AnnotationsByPgrId::stored(annotation);
        }

        for (const QJsonValue& value : unit.value(QStringLiteral("toggles")).toArray()) {
            const QVariantMap entry = value.toObject().toVariantMap();
            qCDebug(lcCloud) << "leggo toggle " << entry;
            const QString pgrid = entry.value(QStringLiteral("toggle_id")).toString();
            Toggle toggle;
            try {
                toggle = cloudLoadFirstOrNew(Toggle().findByPgrUnitAndVolumeIsbn(pgrid, unitPgrid, isbn));
                toggle.fromCloudQMap(entry);
                toggle.setUnitPgrId(unitId);
                const int owner = cloudToggleUnit(unitPgrid, isbn);
                toggle.setVolumeIsbn(isbn);
                toggle.setUnitId(owner);
                toggle.setPgrId(pgrid);
            } catch (...) {
                // A toggle of a unit this device does not have is left out.
                continue;
            }
            cloudStore(QStringLiteral("the toggle ") + pgrid, [&] { return toggle.save(stamp); });
        }

        for (const QJsonValue& value : unit.value(QStringLiteral("exercises_state")).toArray()) {
            const QVariantMap entry = value.toObject().toVariantMap();
            const QString sheet = entry.value(QStringLiteral("sheet_id")).toString();
            // The sheet's stored header of exactly this book: books that share the
            // unit share the sheet's pgrids, and each keeps its own answers; the
            // entry of no book (an empty one) is the header naming none.
            const QList<SheetAnswer> found = SheetAnswer().findByPgrIdOfBookOnly(sheet, isbn);
            qCDebug(lcCloud).noquote() << "ID: " + sheet + " found: " + QString::number(found.size());
            SheetAnswer answer = cloudLoadFirstOrNew(found);
            answer.setVolumeIsbn(isbn);
            cloudStore(QStringLiteral("the answers of ") + sheet, [&] {
                // It stores the header itself: a second write would mark it as the user's change.
                return answer.fromCloudQMap(entry, unitId, true, stamp);
            });
        }
        if (!savepoint.release())
            cloudLoadFail(QStringLiteral("the unit %1 could not be committed").arg(unitId));
    } catch (...) {
        savepoint.rollback();
        AnnotationsByPgrId::forgetSince(annotationsMark);
        throw;
    }
}

void CloudSync::loadCropData(const QJsonObject& crop, const QDateTime& stamp)
{
    const QString pgrid = crop.value(QStringLiteral("id")).toString();
    const QString isbn = crop.value(QStringLiteral("ref")).toString();
    const QString mime = crop.value(QStringLiteral("mime_type")).toString();
    const QJsonObject meta = crop.value(QStringLiteral("meta")).toObject();
    const QString file = meta.value(QStringLiteral("file")).toString();
    const QString title = meta.value(QStringLiteral("title")).toString();
    const int width = meta.value(QStringLiteral("width")).toInt();
    const int height = meta.value(QStringLiteral("height")).toInt();
    qCDebug(lcCloud).noquote() << "META_OBJ" << QJsonDocument(meta).toJson(QJsonDocument::Compact);
    qCDebug(lcCloud).noquote() << "ANNOTATION ann_mime_type" << mime;
    // The id names the clip's picture.
    if (!records::isSafeId(pgrid)) {
        qCWarning(lcCloud).noquote() << "the clip" << pgrid << "is left out: not a plain id";
        return;
    }
    const bool image = mime.contains(QStringLiteral("image"));
    const QString type = image ? QStringLiteral("clipping") : QStringLiteral("mediaclipping");
    const QString ref =
        image ? QString() : (mime == QLatin1String("audio/mpeg") ? QStringLiteral("audio") : QStringLiteral("video"));

    Annotation clip = AnnotationsByPgrId::first(pgrid);
    clip.setPgrId(pgrid);
    clip.setVolumeIsbn(isbn);
    clip.setFill(isbn);
    clip.setAnnotationType(type);
    // A media clip's file was on the other computer: here it comes down into the
    // temporary folder, as the media files of the annotations do; without a plain
    // suffix it has no file here (the server's text is never taken as a path).
    const QString placed = image ? QString() : records::placedClipFile(CloudLoadScope::tmpPath(), pgrid, file);
    const bool media = !placed.isEmpty();
    const QString link = image ? file : placed;
    const QString suffix = QFileInfo(placed).suffix();
    clip.setLink(link);
    clip.setText(title);
    clip.setPoints({QPointF(0, 0), QPointF(width, height)});
    clip.setRef(ref);
    if (!image)
        clip.setFlag(link);
    cloudStore(QStringLiteral("the clip ") + pgrid, [&] { return clip.save(stamp); });
    AnnotationsByPgrId::stored(clip);

    // The server keeps one file per id: a media clip's is its media file.
    IntentResource download;
    download.setPgrid(pgrid);
    download.setIntentToDownload(true);
    if (media) {
        download.setType(QStringLiteral("resources"));
        download.setMimeType(suffix);
    }
    cloudStore(QStringLiteral("the download of the clip ") + pgrid, [&] { return download.save(); });
}

void CloudSync::loadMapData(const QJsonObject& entry, const QDateTime& stamp)
{
    const QString pgrid = entry.value(QStringLiteral("id")).toString();
    qCDebug(lcCloud) << entry << pgrid;
    // The id names the map's folder.
    if (!records::isSafeId(pgrid)) {
        qCWarning(lcCloud).noquote() << "the map" << pgrid << "is left out: not a plain id";
        return;
    }
    const QJsonObject content = entry.value(QStringLiteral("content")).toObject();
    Map map;
    map.setPgrId(pgrid);
    map.setRecStatus(QStringLiteral("C"));
    map.setTemplateName(entry.value(QStringLiteral("ref")).toString());
    map.setVolumeIsbn(entry.value(QStringLiteral("isbn")).toString());
    map.setTitle(content.value(QStringLiteral("mapProps")).toObject().value(QStringLiteral("mapName")).toString());
    qCDebug(lcCloud) << "MAP LOADED" << pgrid;

    const QString folder = CloudLoadScope::mapsPath() + QLatin1Char('/') + pgrid;
    if (!QDir().mkpath(folder))
        cloudLoadFail(QStringLiteral("the folder of the map %1 could not be made").arg(pgrid));
    for (const QJsonValue& value : content.value(QStringLiteral("nodes")).toArray()) {
        const QJsonObject node = value.toObject();
        const QString name = node.value(QStringLiteral("image")).toObject().value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            continue;
        const QString nodeId = node.value(QStringLiteral("id")).toString();
        if (!records::isSafeId(nodeId) || !isSafeName(name)) {
            qCWarning(lcCloud).noquote() << "the picture" << name << "of the node" << nodeId << "is left out";
            continue;
        }
        IntentResource intent;
        intent.setPgrid(nodeId);
        intent.setType(folder + QLatin1Char('/') + name);
        intent.setIntentToDownload(true);
        cloudStore(QStringLiteral("the download of the picture ") + name, [&] { return intent.save(); });
    }
    // The folder is new (the old one waits aside until the load is committed), so
    // a plain write is enough; a short write fails the load.
    QFile file(folder + QStringLiteral("/map.json"));
    const QByteArray json = QJsonDocument(content).toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(json) != json.size() || !file.flush())
        cloudLoadFail(QStringLiteral("the content of the map %1 could not be written").arg(pgrid));
    file.close();
    cloudStore(QStringLiteral("the map ") + pgrid, [&] { return map.save(stamp); });
}

void CloudSync::loadFavouritesData(const QString& isbn, const QDateTime& stamp)
{
    for (Volume volume : Volume().findByIsbn(isbn)) {
        volume.setFavorite(true);
        volume.updateDateFavorite(true, stamp);
        cloudStore(QStringLiteral("the favourite ") + isbn, [&] { return volume.save(); });
    }
}

} // namespace pgr
