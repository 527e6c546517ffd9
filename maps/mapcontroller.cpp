#include "maps/mapcontroller.h"

#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "maps/mapslog.h"
#include "userdata/map.h"

#include <QDebug>
#include <QFile>
#include <QUrl>

namespace pgr {

MapController::MapController(QObject* parent) : QObject(parent) {}

QString MapController::fileLoad(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString MapController::mapFolder(const QString& mapId)
{
    if (!Map::isValidPgrId(mapId)) {
        qCWarning(lcMaps) << "not a map id:" << mapId;
        return {};
    }
    try {
        return ResourceManager().getMapsDir().absoluteFilePath(mapId);
    } catch (const QString& error) {
        qCWarning(lcMaps) << "no maps folder for the map" << mapId << error;
        return {};
    }
}

QString MapController::findMap(QString mapId)
{
    const QString folder = mapFolder(mapId);
    if (folder.isEmpty())
        return {};
    const QString path = folder + QStringLiteral("/map.json");
    qCInfo(lcMaps) << "Map path: " << path;
    return fileLoad(path);
}

QString MapController::findAssetBaseUrl(QString mapId)
{
    const QString folder = mapFolder(mapId);
    if (folder.isEmpty())
        return {};
    // The editor's page comes from the program's server, which sends this folder while
    // the map is on show; no page of the program reads a local file's address.
    return QString::fromUtf8(Globals::resolveInternalUrl(folder).toEncoded(QUrl::FullyEncoded));
}

} // namespace pgr
