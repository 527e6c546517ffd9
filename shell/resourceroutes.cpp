/*
 * Decides how a book's resource is opened from its type, and stores a downloaded volume
 * description. pagoraRoute() gives a route alone, while prepareKitabooResource() checks the path,
 * sets defaults and then adjusts route and map by type. Videos and images are copied to a
 * temporary folder first; when a copy fails, the map gets an empty path and preparation goes on.
 * The functions share no state, and refused paths and failed writes are logged as warnings.
 */
#include "shell/resourceroutes.h"

#include "content/automaticindexes.h"
#include "foundation/bookfoldername.h"
#include "foundation/filehelpers.h"
#include "foundation/safepath.h"
#include "kitaboo/contenthandler.h"
#include "shell/shelllog.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSaveFile>

namespace pgr::routing {

namespace {

// A copy of `source` named `name` in `folder`, replacing an older copy of that
// name; empty when it cannot be made.
QString resourceRoutesCopyTo(const QString& source, const QDir& folder, const QString& name)
{
    // Checked before anything is touched, since the next step deletes the target. The folder is
    // not made here.
    if (!isSafeName(name) || !folder.exists()) {
        qCWarning(lcShell) << "no temporary copy of" << source << "as" << name;
        return {};
    }
    const QString target = folder.absoluteFilePath(name);
    // QFile::copy() never overwrites, so an older copy has to go first. The result is not needed:
    // usually there is no such file, and one that cannot be removed makes the copy fail.
    QFile::remove(target);
    if (!QFile::copy(source, target)) {
        qCWarning(lcShell) << "cannot copy" << source << "to" << target;
        return {};
    }
    return target;
}

} // namespace

// The index comes before the given name, and the same id is tried in it first as a resource id,
// then as an asset. With no match for the id, a name of "audio" is returned as it is.
QString resolveResourceType(const AutoMaticIndexes& indexes, const QString& pgrid, const QString& name)
{
    QString type;
    if (indexes.hasAutoMaticIndex()) {
        type = indexes.getResTypeByPgrId(pgrid);
        if (type.isEmpty())
            type = indexes.getResTypeByAsset(pgrid);
    }
    return type.isEmpty() ? name : type;
}

// Video and map match by prefix, the others by the whole word, with case counting: "video2" gives
// Video, but "audio2" gives Nothing.
PagoraRoute pagoraRoute(const QString& type)
{
    if (type.startsWith(QLatin1String("video")))
        return PagoraRoute::Video;
    if (type.startsWith(QLatin1String("map")))
        return PagoraRoute::Map;
    if (type == QLatin1String("audio"))
        return PagoraRoute::Audio;
    if (type == QLatin1String("link") || type == QLatin1String("browser") || type == QLatin1String("external"))
        return PagoraRoute::ContentStack;
    return PagoraRoute::Nothing;
}

// A refused path returns the resource with path and map unfilled. A type that no branch knows
// keeps the ContentStack route and gets no "type" entry.
KitabooResource prepareKitabooResource(const QString& type, const QString& uuid, const QString& relative,
                                       const QDir& assetsFolder, const QDir& tmpFolder, const QString& page)
{
    KitabooResource resource;
    const QString base = QDir::cleanPath(assetsFolder.absolutePath());
    // The repository's path comes with the downloaded book: it may name a file
    // only below the unit's assets folder.
    QString absolute = pathJoin(base, relative);
    // The slash matters: with the base /b/assets, the path /b/assets2/x begins with the same text
    // but lies in another folder.
    if (absolute != base && !absolute.startsWith(base + QLatin1Char('/'))) {
        qCWarning(lcShell) << "Kitaboo asset outside the unit's folder refused:" << relative;
        return resource;
    }
    resource.path = absolute;
    QVariantMap& map = resource.map;
    map.insert(QStringLiteral("pgrid"), uuid);
    map.insert(QStringLiteral("asset"), relative);
    map.insert(QStringLiteral("assetAbsolutePath"), absolute);
    resource.route = KitabooRoute::ContentStack;

    if (type == QLatin1String("audio")) {
        resource.route = KitabooRoute::Audio;
    } else if (type == QLatin1String("video")) {
        // baseName() stops at the first dot, so "clip.v2.dat" becomes "clip.mp4". Files that share
        // that part share one copy, and the later replaces the earlier.
        const QString copy =
            resourceRoutesCopyTo(absolute, tmpFolder, QFileInfo(absolute).baseName() + QStringLiteral(".mp4"));
        map.insert(QStringLiteral("assetAbsolutePath"), copy);
        // The copy is the player's: it deletes it when it goes.
        map.insert(QStringLiteral("playerOwnsFile"), true);
        map.insert(QStringLiteral("type"), QStringLiteral("video"));
        map.insert(QStringLiteral("kitaboovideo"), absolute);
        // Given the original's path, not the copy's, which has another folder and perhaps another
        // name.
        map.insert(QStringLiteral("subtitles"), ContentHandler::getSubtitlePath(absolute));
        map.insert(QStringLiteral("page"), page);
        resource.fullWindow = true;
    } else if (type == QLatin1String("htmlwrap") || type == QLatin1String("kitaboowidget")) {
        // The asset is a folder here, and its index.html is what opens; "asset" still holds the
        // folder's relative path.
        absolute = pathJoin(absolute, QStringLiteral("index.html"));
        resource.path = absolute;
        map.insert(QStringLiteral("assetAbsolutePath"), absolute);
        map.insert(QStringLiteral("assets"), absolute);
        map.insert(QStringLiteral("type"), QStringLiteral("browser"));
        resource.fullWindow = true;
    } else if (type == QLatin1String("image")) {
        // Unlike the video's copy, this one keeps the full file name with its extension.
        const QString copy = resourceRoutesCopyTo(absolute, tmpFolder, absolute.section(QLatin1Char('/'), -1));
        map.insert(QStringLiteral("assetAbsolutePath"), copy);
        map.insert(QStringLiteral("type"), QStringLiteral("sheet"));
    } else if (type == QLatin1String("documents")) {
        resource.fullWindow = true;
        // Endings are compared with case: "notes.pdf" gives "pdf", "notes.PDF" gives "external".
        if (relative.endsWith(QLatin1String(".sme"))) {
            map.insert(QStringLiteral("type"), QStringLiteral("external"));
            resource.route = KitabooRoute::MapImport;
        } else {
            map.insert(QStringLiteral("type"), relative.endsWith(QLatin1String(".pdf")) ? QStringLiteral("pdf")
                                                                                          : QStringLiteral("external"));
        }
    } else if (type == QLatin1String("external_documents")) {
        resource.route = KitabooRoute::ExternalDocument;
        // Works on a copy because remove() changes the string in place: "/OPS/docs/a.pdf" becomes
        // "docs/a.pdf". Both map entries then hold this relative path, while resource.path stays
        // absolute.
        const QString inPackage = QString(relative).remove(QStringLiteral("/OPS/"));
        map.insert(QStringLiteral("asset"), inPackage);
        map.insert(QStringLiteral("assetAbsolutePath"), inPackage);
        map.insert(QStringLiteral("type"), QStringLiteral("external_documents"));
    }
    return resource;
}

// The requester must have put the ISBN in the reply's "volume" property. The reply is read but not
// released here.
bool storeVolumeDescription(QNetworkReply* reply, const QDir& userFolder)
{
    if (!reply || reply->error() != QNetworkReply::NoError)
        return false;
    const QString isbn = reply->property("volume").toString();
    if (!isBookFolderName(isbn)) {
        qCWarning(lcShell) << "volume.xml not stored: the ISBN names no book's own folder:" << isbn;
        return false;
    }
    if (!userFolder.mkpath(isbn)) {
        qCWarning(lcShell) << "volume.xml not stored: cannot make the folder of" << isbn;
        return false;
    }
    // QSaveFile writes beside the target and replaces it only in commit(), so a failed write
    // leaves an earlier volume.xml as it was.
    QSaveFile file(userFolder.absoluteFilePath(isbn + QStringLiteral("/volume.xml")));
    if (!file.open(QIODevice::WriteOnly) || file.write(reply->readAll()) < 0 || !file.commit()) {
        qCWarning(lcShell) << "volume.xml not stored for" << isbn << file.errorString();
        return false;
    }
    return true;
}

} // namespace pgr::routing
