/*
 * Stands between the callers and the installed map importer. importMap() first needs an importer,
 * then has archiveEntriesSafe() read the entry names, and only then calls importSME(); an empty
 * text means that one of these steps failed. The importer is a single pointer for the whole
 * process that is not deleted here, so its owner must remove it with install(nullptr) before
 * destroying it.
 */
#include "legends/mapimporter.h"

#include "foundation/safepath.h"
#include "legends/legendslog.h"

#include <QDebug>
#include <quazip.h>

namespace pgr {

static MapImporter*& mapImporterSlot()
{
    static MapImporter* importer = nullptr;
    return importer;
}

void MapImporter::install(MapImporter* importer)
{
    mapImporterSlot() = importer;
}

MapImporter* MapImporter::installed()
{
    return mapImporterSlot();
}

bool MapImporter::archiveEntriesSafe(const QString& path)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) {
        qCWarning(lcLegends) << "map archive cannot be read:" << path;
        return false;
    }
    const QStringList names = zip.getFileNameList();
    zip.close();
    // Any folder stands for the map's one: what matters is whether a name leaves it.
    const QString folder = QStringLiteral("/map");
    for (const QString& name : names) {
        // One refused name rejects the whole archive, before anything is unpacked. An archive
        // without entries passes.
        if (safeChildPath(folder, name).isEmpty()) {
            qCWarning(lcLegends) << "map archive" << path << "refused: entry outside the map folder:" << name;
            return false;
        }
    }
    return true;
}

QString MapImporter::importMap(const QString& path, const QString& isbn, const QString& pgrid)
{
    MapImporter* importer = installed();
    if (!importer) {
        qCWarning(lcLegends) << "map import not available yet:" << path;
        return {};
    }
    if (!archiveEntriesSafe(path))
        return {};
    return importer->importSME(path, isbn, pgrid);
}

} // namespace pgr
