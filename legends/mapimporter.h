#pragma once

#include <QString>

namespace pgr {

// Imports a concept-map archive (".sme") as a new map of the user, made from a page
// item's template. The concept maps come later in the order of building and install
// their importer; until then an import logs "not available yet" and imports nothing.
class MapImporter
{
public:
    virtual ~MapImporter() = default;

    // Unpacks the archive into a new map folder and stores the map record; returns
    // the new map's pgrid, or an empty text on failure.
    virtual QString importSME(const QString& path, const QString& isbn, const QString& pgrid) = 0;

    // Installs the importer (not owned); nullptr removes it.
    static void install(MapImporter* importer);
    static MapImporter* installed();

    // The one entry point of the callers. An archive with an entry that would land
    // outside the new map's folder (an absolute name or one climbing out with "..") is
    // refused before the importer sees it, as is one that cannot be read.
    static QString importMap(const QString& path, const QString& isbn, const QString& pgrid);
    // True when every entry name of the archive stays inside the folder it unpacks to.
    static bool archiveEntriesSafe(const QString& path);
};

} // namespace pgr
