/*
 * Turns a link found in a book page into the map of parameters that describes its content: a type,
 * a file path and, for most types, the identifier of the matching asset. Relative links are
 * resolved below the "OPS" folder of the unit, or of the book for some HTML pages, and must stay
 * inside that folder; absolute paths are used as given. Assets are looked up by the ending of
 * their path. A refused link still yields a map, with its path left empty, so callers must check
 * the path and not the presence of the key.
 */
#include "kitaboo/contenthandler.h"

#include "foundation/resourcemanager.h"
#include "kitaboo/kitabooassetrepository.h"
#include "kitaboo/kitaboolog.h"
#include "library/book.h"
#include "library/chapter.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Inside an absolute path, this segment marks a file that does not belong to the book itself.
const QLatin1String kAdditionalResources("/resources/der/");

// The text after the last "./" of a link (the whole link without one).
QString dotEnding(const QString& path)
{
    // Drops leading steps such as "../": "../images/a.png" gives "images/a.png". A link that ends
    // in "./" gives an empty ending.
    const qsizetype at = path.lastIndexOf(QLatin1String("./"));
    return at < 0 ? path : path.mid(at + 2);
}

// The text after the last "/OPS/" of a path (the whole path without one).
QString opsEnding(const QString& path)
{
    // "/x/OPS/images/a.png" gives "images/a.png", the same ending a relative link to that file
    // has.
    const qsizetype at = path.lastIndexOf(QLatin1String("/OPS/"));
    return at < 0 ? path : path.mid(at + 5);
}

QString fileName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The asset of the unit whose path ends with `ending`; an empty ending names none.
QString assetLookup(const Chapter* chapter, const QString& ending)
{
    return ending.isEmpty() ? QString() : KitabooAssetRepository::assetUuid(chapter->unitID(), ending);
}

QString unitFolder(const Chapter* chapter)
{
    // An empty path must stay empty: QDir would read it as the current directory of the process.
    const QString folder = chapter->unit().getAssetsBaseDir().path();
    return folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

// Empty for a book whose ISBN names no book's own folder.
QString bookFolder(const Chapter* chapter)
{
    return pgr::ResourceManager().getBookFolderFromIsbn(chapter->unit().getVolumeIsbn());
}

// `path` (as the map gives it, "./" kept) when, cleaned, it lies inside `folder`;
// empty otherwise: a link of a page never names a file outside its unit.
QString inside(const QString& folder, const QString& path)
{
    // Cleaning folds the ".." steps before the comparison: below "/u/1", the path
    // "/u/1/OPS/../../2/a.png" becomes "/u/2/a.png" and is refused. The slash keeps "/u/10" from
    // counting as inside "/u/1".
    const QString root = QDir::cleanPath(folder);
    if (!root.isEmpty() && QDir::cleanPath(path).startsWith(root + QLatin1Char('/')))
        return path;
    qCWarning(lcKitaboo) << "A link leads out of its folder, ignored:" << path << "below" << folder;
    return {};
}

// The file `relative` in the unit's "OPS" folder, "./" segments kept.
QString packagePath(const Chapter* chapter, const QString& relative)
{
    const QString folder = unitFolder(chapter);
    if (folder.isEmpty()) {
        qCWarning(lcKitaboo) << "No folder for the unit" << chapter->unit().getPgrid();
        return {};
    }
    // absoluteFilePath() joins without cleaning, so "./images/a.png" becomes
    // "<folder>/OPS/./images/a.png".
    return inside(folder, QDir(folder).absoluteFilePath(QStringLiteral("OPS/") + relative));
}

bool isAdditionalResource(const QString& path, bool absolute)
{
    return absolute && path.contains(kAdditionalResources);
}

} // namespace

QVariantMap ContentHandler::imageContentParms(QString path, Chapter* chapter, bool absolute)
{
    QVariantMap map{{QStringLiteral("type"), QStringLiteral("sheet")}};
    QString file = path;
    QString pgrid;
    if (absolute) {
        pgrid = assetLookup(chapter, opsEnding(path));
    } else {
        file = packagePath(chapter, path);
        // Looked up only for an accepted link, so a refused one leaves both the path and the
        // identifier empty.
        if (!file.isEmpty())
            pgrid = assetLookup(chapter, dotEnding(path));
    }
    map.insert(QStringLiteral("pgrid"), pgrid);
    map.insert(QStringLiteral("assetAbsolutePath"), file);
    if (isAdditionalResource(path, absolute))
        map.insert(QStringLiteral("outsideBook"), true);
    return map;
}

QVariantMap ContentHandler::bookMapContentParms(QString path, Chapter* chapter, bool absolute)
{
    QVariantMap map{{QStringLiteral("type"), QStringLiteral("map")}};
    QString file = path;
    QString templateId;
    if (isAdditionalResource(path, absolute)) {
        // Composed rather than looked up: with the ISBN 978, "/x/resources/der/m1.xml" gives
        // "978_m1.xml".
        templateId = chapter->unit().getVolumeIsbn() + QLatin1Char('_') + fileName(path);
        map.insert(QStringLiteral("outsideBook"), true);
    } else if (absolute) {
        templateId = assetLookup(chapter, opsEnding(path));
    } else {
        // Unlike an image link, a map link is cut to its ending before the path is built:
        // "../maps/m.xml" is sought as "OPS/maps/m.xml", not one level above "OPS".
        file = packagePath(chapter, dotEnding(path));
        if (!file.isEmpty())
            templateId = assetLookup(chapter, dotEnding(path));
    }
    map.insert(QStringLiteral("templateId"), templateId);
    map.insert(QStringLiteral("absolutePath"), file);
    const Book* book = chapter->book();
    // A chapter without a book falls back on the ISBN of its unit's volume.
    map.insert(QStringLiteral("isbn"), book ? book->isbn() : chapter->unit().getVolumeIsbn());
    return map;
}

QVariantMap ContentHandler::htmlContentParms(QString path, bool bookFolder, Chapter* chapter, bool absolute)
{
    QVariantMap map{{QStringLiteral("type"), QStringLiteral("browser")}};
    QString page = path;
    // The query is split off before the path is built, so that it does not become part of the file
    // name: "/a.html?id=3" gives the page "/a.html" and the query "id=3".
    if (path.contains(QLatin1Char('?'))) {
        const QString query = path.mid(path.lastIndexOf(QLatin1Char('?')) + 1);
        qCDebug(lcKitaboo) << "HTML contains a query:" << query;
        map.insert(QStringLiteral("query"), query);
        page = path.left(path.indexOf(QLatin1Char('?')));
    }
    if (!absolute) {
        // The parameter `bookFolder` hides the function of that name, hence the "::".
        const QString base = bookFolder ? ::bookFolder(chapter) : unitFolder(chapter);
        // The link starts with "/", hence nothing between "OPS" and it.
        page =
            base.isEmpty() ? QString() : inside(base, QStringLiteral("%1/%2%3").arg(base, QStringLiteral("OPS"), page));
    }
    map.insert(QStringLiteral("assetAbsolutePath"), page.isEmpty() ? QString() : QFileInfo(page).absoluteFilePath());
    return map;
}

QVariantMap ContentHandler::videoContentParms(QString path, Chapter* chapter, bool absolute)
{
    const QString file = absolute ? path : packagePath(chapter, path);
    // A refused link leaves the file, the identifier and the subtitles empty together.
    const QString pgrid = file.isEmpty() ? QString() : assetLookup(chapter, dotEnding(path));
    return {{QStringLiteral("type"), QStringLiteral("video")},
            {QStringLiteral("assetAbsolutePath"), file},
            {QStringLiteral("kitaboovideo"), file},
            {QStringLiteral("pgrid"), pgrid},
            {QStringLiteral("subtitles"), file.isEmpty() ? QString() : getSubtitlePath(file)},
            {QStringLiteral("chapter_uuid"), chapter->getUnitPgrid(QString())}};
}

QVariantMap ContentHandler::kitabooPDF(QString path)
{
    return {{QStringLiteral("type"), QStringLiteral("pdf")}, {QStringLiteral("asset"), path}};
}

QVariantMap ContentHandler::userMapWithTextContentParms(QString mapId, QStringList texts)
{
    return {{QStringLiteral("type"), QStringLiteral("map")},
            {QStringLiteral("mapId"), mapId},
            {QStringLiteral("textForNewNodes"), texts}};
}

QVariantMap ContentHandler::kitabooAudio(Chapter* chapter, QString path)
{
    // The path is passed on unchanged; only its ending serves to find the asset.
    return {{QStringLiteral("type"), QStringLiteral("audio")},
            {QStringLiteral("pgrid"), assetLookup(chapter, dotEnding(path))},
            {QStringLiteral("asset"), path}};
}

QString ContentHandler::getSubtitlePath(QString videoPath)
{
    // The match is case-sensitive: a video named "a.MP4" gets no subtitles.
    if (!videoPath.contains(QLatin1String(".mp4")))
        return {};
    // The order is the preference: with both files beside the video, the ".vtt" one is taken.
    for (const QLatin1String extension : {QLatin1String(".vtt"), QLatin1String(".srt")}) {
        QString candidate = videoPath;
        candidate.replace(QLatin1String(".mp4"), extension);
        // The link's "./" segments were kept until here: "/u/OPS/./v/a.mp4" is tried as
        // "/u/OPS/v/a.vtt".
        candidate.remove(QLatin1String("./"));
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}
