#pragma once

#include <QString>

namespace pgr {

class Map;

// Keeps a concept map's folder (its "map.json" in the user's maps folder) and its
// record in step. The map document belongs to the map editor; of it the program
// changes only the title ("mapProps"."mapName"), which the record keeps as well.
//
// The record's sheet pgrid carries the template marker of maps made from a book's map
// template: "TEMPORARY" while untouched since the import, "SETTITLE" once changed and
// not stored since, empty otherwise.
class MapStore
{
public:
    static const QString temporaryMarker;
    static const QString setTitleMarker;

    struct StoreResult
    {
        // "map.json" and (outside the disc edition) the record were written.
        bool stored = false;
        // The store made a new record or stored a template map: the next close
        // reports the map's creation.
        bool announceCreation = false;
    };

    // Stores the document `json` the map editor sent for the map `mapId`. A text that
    // is no JSON object, an id that names no folder or a "map.json" that cannot be
    // written ("MAP_WRITE_FAILURE") change nothing. A record without a volume takes
    // `volumeIsbn`.
    static StoreResult store(const QString& mapId, const QString& json, const QString& volumeIsbn);

    // The title a changed template map gets when it is stored with its old title:
    // "<title> (n)" with the first n from 1 to 99 no live map of the template has (99
    // when all are taken).
    static QString numberedTitle(const QString& templateName, const QString& title);

    // The map was changed in the editor: a template map's marker becomes "SETTITLE"
    // and its record's update time now. False when the map has no record yet.
    static bool markChanged(const QString& mapId);

    // Whether closing must store the map on show.
    static bool needsStore(const QString& mapId);

    // Removes the record of an untouched template map (its folder stays); true when
    // one was removed.
    static bool dropUntouchedTemplate(const QString& mapId);

    // Unpacks a map archive into a new map folder and writes its record (titled after
    // the document, "Mappa Senza Nome" without one; a template name marks it
    // "TEMPORARY"). The new map's pgrid, or empty when nothing was imported.
    static QString importArchive(const QString& archive, const QString& volumeIsbn, const QString& templateName);

private:
    // The first record of the map, if any.
    static bool firstRecord(const QString& mapId, Map& record);
};

} // namespace pgr
