#pragma once

#include <QDir>
#include <QString>
#include <QVariantMap>

class QNetworkReply;

namespace pgr {

class AutoMaticIndexes;

namespace routing {

// Where a resource of a book of the own format opens, by its resolved type.
enum class PagoraRoute { Video, Map, Audio, ContentStack, Nothing };

// The type of a requested resource: the one the volume's automatic indexes record
// for the pgrid, else for the pgrid taken as an asset path; the sender's name when
// the indexes know nothing (or there are none).
QString resolveResourceType(const AutoMaticIndexes& indexes, const QString& pgrid, const QString& name);
// "video..." and "map..." by their start, "audio", "link", "browser" and
// "external" exactly (case-sensitive); anything else opens nothing.
PagoraRoute pagoraRoute(const QString& resolvedType);

// Where a resource of a Kitaboo book opens, by its type.
enum class KitabooRoute { Audio, ContentStack, MapImport, ExternalDocument, Nothing };

struct KitabooResource
{
    KitabooRoute route = KitabooRoute::Nothing;
    // The content map for the content stack ("pgrid", "asset", "assetAbsolutePath",
    // "type" and the keys of the type).
    QVariantMap map;
    // The file in the book: the audio to play, the concept-map archive to import.
    QString path;
    // The library's view type becomes 3 (a resource shown full window).
    bool fullWindow = false;
};

// Prepares a Kitaboo resource: `relative` is the asset path the book's asset
// repository records for `uuid` (empty when unknown), joined below the unit's
// `assetsFolder`; a path that would leave that folder opens and copies nothing.
// Videos and images are copied into `tmpFolder` (the user's "tmp" folder) first;
// `page` is the pgrid of the page showing the resource.
KitabooResource prepareKitabooResource(const QString& type, const QString& uuid, const QString& relative,
                                       const QDir& assetsFolder, const QDir& tmpFolder, const QString& page);

// Stores one downloaded volume description: the reply's body becomes "volume.xml"
// in the folder named by its property "volume" (an ISBN) inside `userFolder`. A
// failed reply, or an ISBN that names no book's own folder (isBookFolderName),
// writes nothing. True when the file was written.
bool storeVolumeDescription(QNetworkReply* reply, const QDir& userFolder);

} // namespace routing
} // namespace pgr
