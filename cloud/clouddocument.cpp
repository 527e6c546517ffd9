// The document a save sends: {"save": {...}} with every kind of the user's own
// records, built from the local database alone. Files never travel inside it:
// the pictures of concept maps are registered here for the file queue, the other
// files where they are made.
#include "catalog/volume.h"
#include "cloud/cloudlog.h"
#include "cloud/cloudsync.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "guards/outsidepicture.h"
#include "userdata/annotation.h"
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
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>

namespace pgr {

namespace {

// Converts to UTC before formatting, so the text ends in "Z" whatever zone the value had: 10:30 at
// +01:00 is written as 09:30 with "Z". An invalid time gives an empty string.
QString documentTime(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}

// Keeps the order of first appearance, which becomes the order of the books and units in the
// document.
void documentAdd(QStringList& list, const QString& text)
{
    if (!list.contains(text))
        list.append(text);
}

// Only records of these two types are written to a unit's exercises_state; other answers still put
// their book and unit on the lists.
bool documentIsSheetHeader(const SheetAnswer& answer)
{
    return answer.getType() == QLatin1String("sheet") || answer.getType() == QLatin1String("scorm");
}

// Clips go into "crops" through getCropsData(), so makeCloudJson() uses this test to keep them out
// of the units' annotations.
bool documentIsClip(const QString& type)
{
    return type == QLatin1String("clipping") || type == QLatin1String("mediaclipping");
}

// Adds the volume (and its unit) of every record to the lists; a record that
// fails is logged with `failure` and the walk goes on.
template <class Record, class Isbn, class Unit>
void documentWalk(const QList<Record>& records, QStringList& books, QStringList* units, Isbn isbn, Unit unit,
                  const char* failure)
{
    for (const Record& record : records) {
        try {
            // The book is added before the unit is read, so a record whose unit getter throws
            // still contributes its book.
            documentAdd(books, isbn(record));
            // Entries have the form "isbn:unit", and makeCloudJson() splits them again at the
            // colons. Changing the separator here means changing it there.
            if (units)
                documentAdd(*units, isbn(record) + QLatin1Char(':') + unit(record));
        } catch (...) {
            qCDebug(lcCloud) << failure;
        }
    }
}

// A newline separates the parts because unit ids may themselves contain a colon. The same function
// must build the key for storing and for looking up.
QString documentUnitKey(const QString& isbn, const QString& unit)
{
    return isbn + QLatin1Char('\n') + unit;
}

} // namespace

QJsonObject CloudSync::makeCloudJson(const StateMeta& state)
{
    // The live annotations are read once: for the clips, the lists of books and
    // units, each unit's own annotations (by exact unit id, clips apart) and the
    // linked files. The document is built as JSON as it goes (the annotations are
    // most of it), not as one variant tree converted at the end.
    const QList<Annotation> live = Annotation().findAll();
    // Grouping once by book and unit spares a database query per unit in the loop further down.
    QHash<QString, QJsonArray> unitAnnotations;
    for (const Annotation& annotation : live) {
        if (!annotation.getUnitPgrId().isEmpty() && !documentIsClip(annotation.getAnnotationType()))
            unitAnnotations[documentUnitKey(annotation.getIsbn(), annotation.getUnitPgrId())].append(
                QJsonObject::fromVariantMap(annotation.toCloudQMap()));
    }

    QJsonObject save;
    save.insert(QStringLiteral("state_id"), state.getPgrId());
    save.insert(QStringLiteral("title"), state.getTitle());
    save.insert(QStringLiteral("created_at"), documentTime(state.getCreatedAt()));
    save.insert(QStringLiteral("updated_at"), documentTime(QDateTime::currentDateTimeUtc()));
    save.insert(QStringLiteral("generic_notebooks"), QJsonArray());
    save.insert(QStringLiteral("orvessa_schoolbooks"), QJsonArray());
    // This call does more than read: it also registers the maps' node pictures for upload, so
    // building a document can write to the database.
    save.insert(QStringLiteral("maps"), QJsonArray::fromVariantList(getMapsData()));
    save.insert(QStringLiteral("crops"), QJsonArray::fromVariantList(getCropsData(live)));
    save.insert(QStringLiteral("favourites_books"), QJsonArray::fromVariantList(getFavouriteBooks()));

    // The six calls below fill both lists before any entry is built. A book with only a legend or
    // a blackboard gets a book entry but no unit entry, since those two calls do not touch the
    // units.
    QStringList books;
    QStringList units;
    addVolumesWith_Legends_ToUploadList(books);
    addVolumesWith_Blackboards_ToUploadList(books);
    addVolumesAndUnitsWith_Bookmarks_ToUploadList(books, units);
    addVolumesAndUnitsWith_Toggles_ToUploadList(books, units);
    addVolumesAndUnitsWith_Exercises_ToUploadList(books, units);
    addVolumesAndUnitsWith_Annotations_ToUploadList(books, units, live);

    QJsonArray bookEntries;
    for (const QString& isbn : std::as_const(books)) {
        qCDebug(lcCloud) << "finding data on books";
        QJsonArray legends;
        try {
            for (const Legend& legend : Legend().findByIsbn(isbn)) {
                legends.append(QJsonObject{{QStringLiteral("color"), legend.getColor()},
                                           {QStringLiteral("text"), legend.getText()},
                                           {QStringLiteral("pgrid"), legend.getPgrId()},
                                           {QStringLiteral("isbn"), legend.getIsbn()},
                                           {QStringLiteral("id"), legend.getLegendId()}});
            }
        } catch (...) {
            qCDebug(lcCloud) << "exception caught: couldn't create legends map to upload";
            // Legends collected before the exception are thrown away, so the book goes out with an
            // empty list and not with a partial one.
            legends = QJsonArray();
        }
        QJsonArray boards;
        for (const Blackboard& board : Blackboard().findByIsbn(isbn))
            boards.append(QJsonObject::fromVariantMap(board.toCloudQMap()));
        // Each listed book gets an entry even when both arrays are empty, for instance a book
        // known only through a bookmark.
        bookEntries.append(QJsonObject{{QStringLiteral("isbn"), isbn},
                                       {QStringLiteral("legends"), legends},
                                       {QStringLiteral("dashboards"), boards},
                                       {QStringLiteral("presentations"), QJsonArray()},
                                       {QStringLiteral("links"), QJsonArray()}});
    }

    QJsonArray unitEntries;
    for (const QString& entry : std::as_const(units)) {
        // Undoes the "isbn:unit" form. "111:u5" gives the book "111" and the unit "u5"; in
        // "111:u5:board" the third piece is joined on again below, giving "u5:board".
        const QStringList pieces = entry.split(QLatin1Char(':'));
        const QString isbn = pieces.value(0);
        QString unit = pieces.value(1);
        if (pieces.size() > 2)
            unit += QLatin1Char(':') + pieces.value(2);
        // The document writes "u5" as "u5:board" and leaves "u5:board" alone. The lookups below
        // must go on using `unit`, the form held in the local records, or they would miss the rows
        // of "u5".
        const QString written = unit.contains(QLatin1Char(':')) ? unit : unit + QStringLiteral(":board");
        QJsonArray bookmarks, toggles, exercises;
        try {
            // Bookmarks are listed by id alone, while toggles and exercises are written with their
            // full content.
            for (const Bookmark& bookmark : Bookmark().findByVolumeAndUnit(isbn, unit, false))
                bookmarks.append(bookmark.getPgrId());
        } catch (...) {
            qCDebug(lcCloud) << "exception caught: bad refers in volume?? in cloud state generation -> managing "
                             << "bookmarks";
            // Each kind has its own try block, so a failure empties just that kind and the unit
            // still goes out with the others.
            bookmarks = QJsonArray();
        }
        try {
            for (const Toggle& toggle : Toggle().findByUnitPgrAndVolumeIsbn(unit, isbn))
                toggles.append(QJsonObject::fromVariantMap(toggle.toCloudQMap()));
        } catch (...) {
            qCDebug(lcCloud) << "exception caught: bad refers in volume?? in cloud state generation -> managing "
                             << "toggles";
            toggles = QJsonArray();
        }
        try {
            for (const SheetAnswer& answer : SheetAnswer().findByUnitPgrIdAndIsbn(unit, isbn)) {
                if (documentIsSheetHeader(answer))
                    exercises.append(QJsonObject::fromVariantMap(answer.toCloudQMap()));
            }
        } catch (...) {
            qCDebug(lcCloud) << "exception caught: bad refers in volume?? in cloud state generation -> managing "
                             << "exercises";
            exercises = QJsonArray();
        }
        // A unit known only through a clip or a toggle finds no key in unitAnnotations; value()
        // then returns an empty array, so the field is present all the same.
        unitEntries.append(
            QJsonObject{{QStringLiteral("book"), isbn},
                        {QStringLiteral("pgrid"), written},
                        {QStringLiteral("current_page"), QString()},
                        {QStringLiteral("bookmarks"), bookmarks},
                        {QStringLiteral("annotations"), unitAnnotations.value(documentUnitKey(isbn, unit))},
                        {QStringLiteral("exercises_state"), exercises},
                        {QStringLiteral("toggles"), toggles}});
    }

    QJsonArray resources;
    for (const Annotation& link : live) {
        if (link.getAnnotationType() != QLatin1String("linker"))
            continue;
        const QString target = link.getLink();
        const QString path = QUrl(target).path();
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        // Only the id and the suffix of the target are noted here; the file's bytes are not part
        // of the document.
        resources.append(QJsonObject{{QStringLiteral("id"), link.getPgrId()},
                                     {QStringLiteral("mime_type"), QFileInfo(target).suffix()}});
    }

    save.insert(QStringLiteral("resources"), resources);
    save.insert(QStringLiteral("units"), unitEntries);
    save.insert(QStringLiteral("books"), bookEntries);
    return QJsonObject{{QStringLiteral("save"), save}};
}

// ---- The lists of books and units --------------------------------------------------

void CloudSync::addVolumesWith_Legends_ToUploadList(QStringList& books)
{
    // With a null unit list documentWalk() never calls the second lambda, which is there only to
    // satisfy the template.
    documentWalk(
        Legend().findAll(QString()), books, nullptr, [](const Legend& r) { return r.getIsbn(); },
        [](const Legend&) { return QString(); }, "exception caught: problem while uploading legend items to the cloud");
}

void CloudSync::addVolumesWith_Blackboards_ToUploadList(QStringList& books)
{
    documentWalk(
        Blackboard().findAll(QString()), books, nullptr, [](const Blackboard& r) { return r.getVolumeIsbn(); },
        [](const Blackboard&) { return QString(); },
        "exception caught: problem while uploading blackboard items to the cloud");
}

void CloudSync::addVolumesAndUnitsWith_Bookmarks_ToUploadList(QStringList& books, QStringList& units)
{
    // findAll() runs before documentWalk() is entered, so the walk's catch covers the getters of
    // single records but not an exception from the query itself.
    documentWalk(
        Bookmark().findAll(), books, &units, [](const Bookmark& r) { return r.getVolumeIsbn(); },
        [](const Bookmark& r) { return r.getUnitPgrId(); },
        "exception caught: problems on bookmark in generating a cloud state");
}

void CloudSync::addVolumesAndUnitsWith_Toggles_ToUploadList(QStringList& books, QStringList& units)
{
    documentWalk(
        Toggle().findAll(), books, &units, [](const Toggle& r) { return r.getVolumeIsbn(); },
        [](const Toggle& r) { return r.getUnitPgrId(); },
        "exception caught: problems on toggle in generating a cloud state");
}

void CloudSync::addVolumesAndUnitsWith_Exercises_ToUploadList(QStringList& books, QStringList& units)
{
    documentWalk(
        SheetAnswer().findAll(), books, &units, [](const SheetAnswer& r) { return r.getVolumeIsbn(); },
        [](const SheetAnswer& r) { return r.getUnitPgrId(); },
        "exception caught: problems on sheets in generating a cloud state");
}

void CloudSync::addVolumesAndUnitsWith_Annotations_ToUploadList(QStringList& books, QStringList& units,
                                                                const QList<Annotation>& live)
{
    // Walks the list already read by makeCloudJson() instead of querying again, so the lists and
    // the annotations grouped by unit come from the same reading. Clips are included here, so a
    // book or unit that holds only clips is listed too.
    documentWalk(
        live, books, &units, [](const Annotation& r) { return r.getIsbn(); },
        [](const Annotation& r) { return r.getUnitPgrId(); },
        "exception caught: problems on annotations in generating a cloud state");
}

// ---- Crops, maps, favourites -------------------------------------------------------

QList<QVariant> CloudSync::getCropsData(const QList<Annotation>& live)
{
    QList<QVariant> crops;
    const QDir clipDir = ResourceManager().getClipDir();
    const QString clips = clipDir.absolutePath();
    // The pictures present, listed once: a clip whose picture has not come down
    // is not opened to find that out.
    const QStringList pictureNames = clipDir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::NoSort);
    // A set makes the test for each clip a hash lookup instead of a scan of all the file names.
    const QSet<QString> pictures(pictureNames.cbegin(), pictureNames.cend());
    // Taken once, so all crops of one document carry the same created_at.
    const QString now = documentTime(QDateTime::currentDateTimeUtc());
    for (const Annotation& clip : live) {
        const QString type = clip.getAnnotationType();
        if (!documentIsClip(type))
            continue;
        const bool media = type == QLatin1String("mediaclipping");
        QString mime = QStringLiteral("image/png");
        // A plain clipping is a PNG picture. For a media clipping the ref decides: "audio" gives
        // audio/mpeg, and any other value counts as video.
        if (media)
            mime =
                clip.getRef() == QLatin1String("audio") ? QStringLiteral("audio/mpeg") : QStringLiteral("video/mpeg");
        // Only the picture's size is read, not its pixels.
        const QString picture = clip.getPgrId() + QStringLiteral(".png");
        // A default QSize is invalid (-1 by -1). The meta below turns an invalid size into 0 by 0,
        // so a clip without a picture on disk is still listed and no negative number is written.
        const QSize size =
            pictures.contains(picture) ? pgr::readOutsidePictureSize(clips + QLatin1Char('/') + picture) : QSize();
        // The title and file are filled only for media clippings; for a plain clipping both stay
        // empty and "external" is false.
        const QVariantMap meta{{QStringLiteral("id"), clip.getPgrId()},
                               {QStringLiteral("width"), size.isValid() ? size.width() : 0},
                               {QStringLiteral("height"), size.isValid() ? size.height() : 0},
                               {QStringLiteral("title"), media ? clip.getText() : QString()},
                               {QStringLiteral("clippingType"), type},
                               {QStringLiteral("file"), media ? clip.getLink() : QString()},
                               {QStringLiteral("external"), media},
                               {QStringLiteral("params"), QString()},
                               {QStringLiteral("thumb_id"), QString()}};
        crops.append(QVariantMap{{QStringLiteral("id"), clip.getPgrId()},
                                 {QStringLiteral("created_at"), now},
                                 {QStringLiteral("ref"), clip.getIsbn()},
                                 {QStringLiteral("mime_type"), mime},
                                 {QStringLiteral("meta"), meta}});
    }
    return crops;
}

QList<QVariant> CloudSync::getMapsData()
{
    QList<QVariant> maps;
    const QString folder = ResourceManager().getMapsDir().absolutePath() + QLatin1Char('/');
    const QList<Map> live = Map().findAll();
    qCDebug(lcCloud) << "MAPS FOUND" << live.size();
    // The uploads already waiting, by node and file: a picture waits once, however
    // many saves ask for it before a run sends it.
    QHash<QString, IntentResource> waiting;
    // An upload row holds the node id in its pgrid and the full picture path in its type, so these
    // two make the key. It must be built just as `key` is in the node loop, or waiting rows would
    // not be recognised.
    for (const IntentResource& row : IntentResource().getFilesToUpload())
        waiting.insert(row.getPgrid() + QLatin1Char('\n') + row.getType(), row);
    for (const Map& map : live) {
        // The id becomes a folder name in the paths below, so a map whose id is not a plain one is
        // left out of the document.
        if (!records::isSafeId(map.getPgrId()))
            continue;
        QFile file(folder + map.getPgrId() + QStringLiteral("/map.json"));
        qCDebug(lcCloud) << "jsonExist? " << (file.exists() ? "true" : "false");
        // A map without a readable map.json is skipped whole: it gets no entry and none of its
        // pictures are registered.
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            continue;
        qCDebug(lcCloud) << "fileIsOpen";
        QByteArray bytes = file.readAll();
        file.close();
        // The JSON parser rejects text with bytes after the closing brace, so the content ends at
        // the first zero byte.
        const int zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        // Content that does not parse becomes an empty map. The node loop then has nothing to do,
        // and the map is still listed with its ids and times.
        const QVariantMap content = QJsonDocument::fromJson(bytes).object().toVariantMap();
        // Registers the uploads of the map's node pictures.
        const QVariantList nodes = content.value(QStringLiteral("nodes")).toList();
        for (const QVariant& value : nodes) {
            const QVariantMap node = value.toMap();
            const QString name = node.value(QStringLiteral("image")).toMap().value(QStringLiteral("name")).toString();
            const QString nodeId = node.value(QStringLiteral("id")).toString();
            // A node without a picture is normal and is passed over silently, unlike the refused
            // names below, which are logged.
            if (name.isEmpty())
                continue;
            // Both values come from the map file. The name is joined to the map's folder and the
            // node id identifies the upload, so neither may carry path parts.
            if (!records::isSafeId(nodeId) || !isSafeName(name)) {
                qCWarning(lcCloud).noquote() << "the picture" << name << "of the node" << nodeId << "is not sent";
                continue;
            }
            const QString path = folder + map.getPgrId() + QLatin1Char('/') + name;
            qCDebug(lcCloud) << "IMAGE_INTENT_PATH" << path;
            const QString key = nodeId + QLatin1Char('\n') + path;
            const int size = int(QFileInfo(path).size());
            const auto known = waiting.constFind(key);
            // The size serves as the sign of change. A picture waiting with 2048 bytes and still
            // 2048 bytes long is left alone; at 3000 bytes its row is saved again with the new
            // size. A change that keeps the length is not noticed here.
            if (known != waiting.cend() && known->getSize() == size)
                continue;
            IntentResource intent;
            if (known != waiting.cend()) {
                // Starting from the waiting row keeps its other fields, so only the size changes.
                intent = *known;
            } else {
                intent.setPgrid(nodeId);
                intent.setType(path);
                intent.setIntentToUpload(true);
                intent.setIntentToDownload(false);
            }
            intent.setSize(size);
            // A failed registration is only logged, and the map is still written. Since it is not
            // added to `waiting`, a later node with the same id and picture tries again, while a
            // saved one is skipped for the rest of this walk.
            if (!intent.save())
                qCWarning(lcCloud).noquote() << "the upload of" << path << "could not be registered";
            else
                waiting.insert(key, intent);
        }
        // Added after the node loop, so pictures that were refused or not registered do not keep
        // the map out of the document; its content is passed on as read from the file.
        maps.append(QVariantMap{{QStringLiteral("id"), map.getPgrId()},
                                {QStringLiteral("isbn"), map.getVolumeIsbn()},
                                {QStringLiteral("ref"), map.getTemplateName()},
                                {QStringLiteral("unit"), QString()},
                                {QStringLiteral("created_at"), map.getCreationTime().toString(Qt::ISODate)},
                                {QStringLiteral("updated_at"), map.getUpdateTime().toString(Qt::ISODate)},
                                {QStringLiteral("content"), content}});
    }
    return maps;
}

QList<QVariant> CloudSync::getFavouriteBooks()
{
    QList<QVariant> isbns;
    // Favourites travel as bare ISBN strings and do not pass through the `books` list, so a
    // favourite without records of the user's own gets no book entry.
    for (const Volume& volume : Volume().findFavorite())
        isbns.append(volume.getIsbn());
    return isbns;
}

} // namespace pgr
