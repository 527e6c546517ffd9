/*
 * Writes a map's document to map.json and keeps the title, volume and template marker of its
 * record matched to it. The marker steers the flow: importArchive() sets TEMPORARY on a map made
 * from a template, markChanged() turns it into SETTITLE, and store() clears it, numbering a title
 * that was left as it was. needsStore() and dropUntouchedTemplate() read the same marker to
 * recognise a template map that was not touched. Nothing is held in memory between calls; the
 * state lives in the record and the folder.
 */
#include "maps/mapstore.h"

#include "foundation/globals.h"
#include "foundation/model.h"
#include "maps/mapcontroller.h"
#include "maps/mapconverter.h"
#include "maps/mapslog.h"
#include "userdata/map.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace pgr {

const QString MapStore::temporaryMarker = QStringLiteral("TEMPORARY");
const QString MapStore::setTitleMarker = QStringLiteral("SETTITLE");

namespace {

const QString documentName = QStringLiteral("map.json");

QString documentTitle(const QJsonObject& document)
{
    return document.value(QStringLiteral("mapProps")).toObject().value(QStringLiteral("mapName")).toString();
}

} // namespace

// Leaves the record alone when nothing is found, so store() can go on with the blank Map it passed
// in.
bool MapStore::firstRecord(const QString& mapId, Map& record)
{
    const QList<Map> records = Map().findByPgrId(mapId);
    if (records.isEmpty())
        return false;
    record = records.first();
    return true;
}

QString MapStore::numberedTitle(const QString& templateName, const QString& title)
{
    for (int n = 1; n <= 99; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(title).arg(n);
        if (Map().findByTemplateNameTitle(templateName, candidate).isEmpty())
            return candidate;
    }
    return QStringLiteral("%1 (99)").arg(title);
}

MapStore::StoreResult MapStore::store(const QString& mapId, const QString& json, const QString& volumeIsbn)
{
    StoreResult result;
    const QString folder = MapController::mapFolder(mapId);
    if (folder.isEmpty())
        return result;
    // The document is read before anything is touched: a text that is no map
    // document must not cost the stored one.
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (!document.isObject()) {
        qCWarning(lcMaps) << "map" << mapId << "not stored: the editor sent no JSON object" << error.errorString();
        return result;
    }
    QDir().mkpath(folder);
    // QSaveFile writes to a temporary file and replaces map.json only in commit(), so a return
    // before that keeps the stored document.
    QSaveFile file(folder + QLatin1Char('/') + documentName);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcMaps) << "MAP_WRITE_FAILURE" << file.fileName() << file.errorString();
        return result;
    }

    Map record;
    if (!firstRecord(mapId, record)) {
        record.setRecStatus(QStringLiteral("C"));
        result.announceCreation = true;
    } else {
        record.setRecStatus(QStringLiteral("U"));
        const QString marker = record.getSheetPgrId();
        if (marker == temporaryMarker || marker == setTitleMarker)
            result.announceCreation = true;
    }
    record.setPgrId(mapId);

    const QString oldTitle = record.getTitle();
    const QString sentTitle = documentTitle(document.object());
    QString title = sentTitle;
    // Only a title left unchanged is numbered. A template map recorded as "Cells" and sent as
    // "Cells" becomes "Cells (1)" if that is free; sent as "My cells" it keeps that title.
    if (!record.getTemplateName().isEmpty() && record.getSheetPgrId() == setTitleMarker && sentTitle == oldTitle)
        title = numberedTitle(record.getTemplateName(), oldTitle);
    record.setTitle(title);

    // The title goes back into the document because it may just have been numbered; everything
    // else stays as the editor sent it.
    QJsonObject root = document.object();
    QJsonObject props = root.value(QStringLiteral("mapProps")).toObject();
    props.insert(QStringLiteral("mapName"), title);
    root.insert(QStringLiteral("mapProps"), props);
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);

    if (record.getVolumeIsbn().isEmpty())
        record.setVolumeIsbn(volumeIsbn);
    // Clearing the marker ends the template stage: markChanged() leaves an empty marker empty, so
    // later stores neither number the title again nor announce a creation.
    record.setSheetPgrId(QString());

    // The document first: when it cannot be written the record stays as it was.
    if (file.write(text) != text.size() || !file.commit()) {
        qCWarning(lcMaps) << "MAP_WRITE_FAILURE" << file.fileName() << file.errorString();
        result.announceCreation = false;
        return result;
    }
    if (Globals::dvdMode) {
        qCInfo(lcMaps) << "CAN'T SAVE MAP" << mapId;
    } else if (!record.save()) {
        qCWarning(lcMaps) << "map record not saved:" << mapId;
        return result;
    }
    result.stored = true;
    return result;
}

bool MapStore::markChanged(const QString& mapId)
{
    Map record;
    if (mapId.isEmpty() || !firstRecord(mapId, record))
        return false;
    // An empty marker stays empty, or an ordinary map would be renumbered at its next store; the
    // save below runs either way.
    if (!record.getSheetPgrId().isEmpty())
        record.setSheetPgrId(setTitleMarker);
    return record.save();
}

bool MapStore::needsStore(const QString& mapId)
{
    Map record;
    if (mapId.isEmpty() || !firstRecord(mapId, record))
        return true;
    if (record.getTemplateName().isEmpty())
        return true;
    // Equal times are taken to mean that the record was not saved again after the import, whatever
    // the marker says.
    if (record.getCreationTime() == record.getUpdateTime())
        return false;
    return record.getSheetPgrId() != temporaryMarker;
}

bool MapStore::dropUntouchedTemplate(const QString& mapId)
{
    Map record;
    if (mapId.isEmpty() || !firstRecord(mapId, record))
        return false;
    if (record.getTemplateName().isEmpty() || record.getSheetPgrId() != temporaryMarker)
        return false;
    qCInfo(lcMaps) << "RIMUOVO!" << mapId;
    return record.removeMap();
}

QString MapStore::importArchive(const QString& archive, const QString& volumeIsbn, const QString& templateName)
{
    const QString mapId = Model::newPgrId();
    const QString folder = MapController::mapFolder(mapId);
    if (folder.isEmpty())
        return {};
    // With the folder emptied first, a map.json found below can only have come from this archive.
    QDir(folder).removeRecursively();
    MapConverter().importSME(archive, folder, QString());

    QFile file(folder + QLatin1Char('/') + documentName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcMaps) << "can't open map" << archive;
        return {};
    }
    QByteArray bytes = file.readAll();
    // QJsonDocument refuses bytes after the end of the document, so trailing NULs would make the
    // parse fail and lose the title. Only the copy in memory is cut; the file stays as unpacked.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QString title = documentTitle(QJsonDocument::fromJson(bytes).object());
    if (title.isEmpty())
        title = QStringLiteral("Mappa Senza Nome");

    Map record;
    record.setPgrId(mapId);
    if (!templateName.isEmpty())
        record.setSheetPgrId(temporaryMarker);
    record.setTitle(title);
    record.setVolumeIsbn(volumeIsbn);
    record.setTemplateName(templateName);
    if (!record.save()) {
        qCWarning(lcMaps) << "imported map" << archive << "not recorded";
        return {};
    }
    return mapId;
}

} // namespace pgr
