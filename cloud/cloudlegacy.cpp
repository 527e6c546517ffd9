// States saved by earlier versions of the program: one object whose record
// arrays stand at the top level under names beginning with "_", each entry with
// a "status" and its record in "metadata". Entries whose status is "delete" are
// skipped everywhere.
#include "catalog/unit.h"
#include "cloud/cloudlog.h"
#include "cloud/cloudsync.h"
#include "foundation/dbconfig.h"
#include "foundation/dbsavepoint.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"
#include "userdata/bookmark.h"
#include "userdata/recordsql.h"
#include "userdata/sheetanswer.h"

#include <QJsonArray>

namespace pgr {

namespace {

// An entry with no "status", or one that is not a string, reads as an empty string, which differs
// from "delete", so it is kept.
bool legacyTaken(const QJsonObject& entry)
{
    return entry.value(QStringLiteral("status")).toString() != QLatin1String("delete");
}

// A missing or non-object "metadata" becomes an empty map, so the lookups made on it give empty
// values instead of failing.
QVariantMap legacyMetadata(const QJsonObject& entry)
{
    return entry.value(QStringLiteral("metadata")).toObject().toVariantMap();
}

// A unit named "A:B-C" in the volume of `isbn`: the unit named B, else the one
// named A; an invalid unit (id -1) when neither is there.
Unit legacyUnit(const QString& reference, const QString& isbn)
{
    // "A:B-C" splits into "A" and "B-C"; the section up to the first hyphen makes the second "B".
    // Without a colon there is one part, both first and last: "A-2" gives left "A-2" and right
    // "A". Even an empty reference yields one (empty) part, so first() and last() have something
    // to return.
    const QStringList parts = reference.split(QLatin1Char(':'));
    const QString left = parts.first();
    const QString right = parts.last().section(QLatin1Char('-'), 0, 0);
    // Whatever the finder throws counts as a miss and only moves the search on to the next name;
    // it does not end the load.
    try {
        return Unit().findByNameAndVolumeISBN(right, isbn);
    } catch (...) {
    }
    try {
        return Unit().findByNameAndVolumeISBN(left, isbn);
    } catch (...) {
    }
    return Unit();
}

// Starts from the first stored row with this pgrid, or from a blank annotation when there is none,
// so the callers fill in either one the same way.
Annotation legacyAnnotation(const QString& pgrid)
{
    const QList<Annotation> found = Annotation().findByPgrId(pgrid);
    return found.isEmpty() ? Annotation() : found.first();
}

// A record stored, inside the load's transaction: one that failed, or a
// transaction the database rolled back meanwhile, ends the load.
void legacySave(bool saved, const QString& what)
{
    // The transaction is checked even after a successful save: once the database has rolled it
    // back by itself, each later statement would commit alone and leave a half-loaded state.
    if (!saved || !DbConfig::getInstance()->inTransaction()) {
        qCWarning(lcCloud).noquote() << what << "could not be stored";
        // The QString thrown here passes through the loops below up to the callers of
        // applyDocument, whose catch (...) rolls the whole load back.
        throw what;
    }
}

} // namespace

// Stores only the entries of type "image" and leaves the others to the caller's second pass over
// the same array. It opens no savepoint of its own; the caller wraps it in one.
void CloudSync::saveAllImageAnnotation(const QJsonArray& entries)
{
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        if (!legacyTaken(entry) || entry.value(QStringLiteral("annotation_type")).toString() != QLatin1String("image"))
            continue;
        const QJsonObject metadata = entry.value(QStringLiteral("metadata")).toObject();
        Annotation annotation = legacyAnnotation(records::jsonText(metadata.value(QStringLiteral("id"))));
        annotation.fromCloudJson(metadata, true);
        // Picture annotations are stored with no unit, while the other annotations take theirs
        // from the entry's "unit_id".
        annotation.setUnitPgrId(QString());
        legacySave(annotation.save(), QStringLiteral("the picture annotation ") + annotation.getPgrId());
    }
}

// Reached from applyDocument when the document has no filled "save" object, inside the transaction
// its caller opened. The record arrays are loaded first, and afterMigra then links what they
// stored. An absent array reads as empty and its loop does nothing.
void CloudSync::loadCloudJsonFromMigra(const QJsonObject& root)
{
    const QJsonArray annotations = root.value(QStringLiteral("_annotations")).toArray();
    {
        // NestsOnly, because this runs within the load's transaction and must not open one of its
        // own. The block closes the savepoint before the remaining records are stored.
        DbSavepoint images(QStringLiteral("cloud_legacy_images"), DbSavepoint::Nesting::NestsOnly);
        saveAllImageAnnotation(annotations);
        if (!images.release())
            throw QStringLiteral("the picture annotations could not be committed");
    }

    for (const QJsonValue& value : annotations) {
        const QJsonObject entry = value.toObject();
        // An entry without "annotation_type" is not "image", so it is handled in this pass.
        if (!legacyTaken(entry) || entry.value(QStringLiteral("annotation_type")).toString() == QLatin1String("image"))
            continue;
        const QJsonObject metadata = entry.value(QStringLiteral("metadata")).toObject();
        Annotation annotation = legacyAnnotation(records::jsonText(metadata.value(QStringLiteral("id"))));
        annotation.fromCloudJson(metadata, true);
        // Unit and book come from the entry itself, not from its metadata, so they are set after
        // fromCloudJson.
        annotation.setUnitPgrId(entry.value(QStringLiteral("unit_id")).toString());
        annotation.setVolumeIsbn(entry.value(QStringLiteral("isbn")).toString());
        legacySave(annotation.save(), QStringLiteral("the annotation ") + annotation.getPgrId());
    }

    for (const QJsonValue& value : root.value(QStringLiteral("_bookmarks")).toArray()) {
        const QJsonObject entry = value.toObject();
        if (!legacyTaken(entry))
            continue;
        const QVariantMap metadata = legacyMetadata(entry);
        Bookmark bookmark;
        bookmark.fromCloudQMapFromString(metadata);
        const Unit unit = legacyUnit(metadata.value(QStringLiteral("ref")).toString(),
                                     entry.value(QStringLiteral("isbn")).toString());
        // A blank Unit has id -1, so this tells a unit found from none. Without one the bookmark
        // is still stored, with unit, volume id and ISBN all cleared together.
        if (unit.getId() >= 0) {
            bookmark.setUnitPgrId(unit.getPgrid());
            bookmark.setVolumeId(unit.getVolumeId());
            bookmark.setVolumeIsbn(unit.getVolumeIsbn());
        } else {
            bookmark.setUnitPgrId(QString());
            bookmark.setVolumeId(-1);
            bookmark.setVolumeIsbn(QString());
        }
        legacySave(bookmark.save(), QStringLiteral("the bookmark ") + bookmark.getPgrId());
    }

    for (const QJsonValue& value : root.value(QStringLiteral("_dashboards")).toArray()) {
        const QJsonObject entry = value.toObject();
        if (!legacyTaken(entry))
            continue;
        QVariantMap metadata = legacyMetadata(entry);
        Blackboard board;
        // The finder throws when it has no such board; a new one is then filled from the metadata.
        try {
            board = Blackboard().findByPgrId(metadata.value(QStringLiteral("id")).toString());
        } catch (...) {
            board = Blackboard();
        }
        board.fromCloudQMap(metadata);
        legacySave(board.save(), QStringLiteral("the board ") + board.getPgrId());
    }

    for (const QJsonValue& value : root.value(QStringLiteral("_crops")).toArray()) {
        const QJsonObject entry = value.toObject();
        if (!legacyTaken(entry))
            continue;
        QVariantMap metadata = legacyMetadata(entry);
        Annotation clip = legacyAnnotation(metadata.value(QStringLiteral("id")).toString());
        // The metadata is applied before the id check because the check reads the id from the clip
        // itself. A refused id drops this clip alone, before anything is saved, and the load goes
        // on.
        clip.fromLegacy(metadata);
        // The id names the clip's picture and its file, as in a current state.
        if (!records::isSafeId(clip.getPgrId())) {
            qCWarning(lcCloud).noquote() << "the clip" << clip.getPgrId() << "is left out: not a plain id";
            continue;
        }
        clip.setUnitPgrId(QString());
        legacySave(clip.save(), QStringLiteral("the clip ") + clip.getPgrId());
    }

    for (const QJsonValue& value : root.value(QStringLiteral("_exercises")).toArray()) {
        const QJsonObject entry = value.toObject();
        if (!legacyTaken(entry))
            continue;
        const QVariantMap metadata = legacyMetadata(entry);
        const QString isbn = entry.value(QStringLiteral("isbn")).toString();
        // The entry's own book's header alone (an empty ISBN: the one naming no book).
        const QList<SheetAnswer> found =
            SheetAnswer().findByPgrIdOfBookOnly(metadata.value(QStringLiteral("sheet_id")).toString(), isbn);
        SheetAnswer answer = found.isEmpty() ? SheetAnswer() : found.first();
        const Unit unit = legacyUnit(metadata.value(QStringLiteral("unit_id")).toString(), isbn);
        // The book must be set before fromCloudQMap, since that call stores the header itself; its
        // result goes to legacySave, and no separate save follows.
        answer.setVolumeIsbn(isbn);
        legacySave(answer.fromCloudQMap(metadata, unit.getId() >= 0 ? unit.getPgrid() : QString(), true,
                                        QDateTime::currentDateTimeUtc()),
                   QStringLiteral("the answers of ") + answer.getPgrId());
    }

    // Must come last: it looks up annotations and clips in the table, where the loops above have
    // just put them.
    afterMigra(root);
}

// Joins annotations to clips: an annotation whose text is a clip's pgrid takes over that clip's
// link and flag, and a type chosen from the crop's "clippingType". For example, text "c7" and a
// stored crop "c7" of the video kind make it a "media" annotation.
void CloudSync::afterMigra(const QJsonObject& root)
{
    const QJsonArray crops = root.value(QStringLiteral("_crops")).toArray();
    for (const QJsonValue& value : root.value(QStringLiteral("_annotations")).toArray()) {
        const QJsonObject entry = value.toObject();
        if (!legacyTaken(entry))
            continue;
        const QList<Annotation> found =
            Annotation().findByPgrId(legacyMetadata(entry).value(QStringLiteral("id")).toString());
        // An empty text names no clip, so the scan of all crops, with one table lookup for each,
        // is spared.
        if (found.isEmpty() || found.first().getText().isEmpty())
            continue;
        Annotation annotation = found.first();
        for (const QJsonValue& cropValue : crops) {
            const QJsonObject crop = cropValue.toObject();
            if (!legacyTaken(crop))
                continue;
            const QVariantMap metadata = legacyMetadata(crop);
            const QList<Annotation> clips = Annotation().findByPgrId(metadata.value(QStringLiteral("id")).toString());
            // No row is found for a crop that was left out earlier and is not otherwise stored, so
            // it is passed over.
            if (clips.isEmpty() || clips.first().getPgrId() != annotation.getText())
                continue;
            const Annotation& clip = clips.first();
            const QString kind =
                metadata.value(QStringLiteral("meta")).toMap().value(QStringLiteral("clippingType")).toString();
            // A missing or unlisted kind falls to the last branch and counts as an image.
            if (kind == QLatin1String("mediaClipping.type.video"))
                annotation.setAnnotationType(QStringLiteral("media"));
            else if (kind == QLatin1String("mediaClipping.type.audio"))
                annotation.setAnnotationType(QStringLiteral("audio"));
            else
                annotation.setAnnotationType(QStringLiteral("image"));
            annotation.setLink(clip.getLink());
            annotation.setFlag(clip.getFlag());
            // The scan goes on after a match, so if two crop entries share an id, the later one's
            // kind stands.
            legacySave(annotation.save(), QStringLiteral("the annotation ") + annotation.getPgrId());
        }
    }
}

} // namespace pgr
