/*
 * Answers lookups on a book's asset list by parsing the XML, flattening it into Asset records and
 * scanning these in document order. Each query goes through parseRepoXml and assetsOf, so a book
 * without a readable list yields empty results. Queries that take a unit id first turn it into an
 * ISBN and a pgrid with unitKeys. Filters on a path ending test the raw path, while the paths
 * handed out are normalised to hold "/OPS/".
 */
#include "kitaboo/kitabooassetrepository.h"

#include "catalog/bookpaths.h"
#include "catalog/unit.h"
#include "content/bookxml.h"
#include "kitaboo/kitaboolog.h"

#include <QDebug>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QList>

namespace {
struct Asset
{
    QString uuid;
    QString path;
    QString chapter;
    QString page;
};

// Picks up asset elements at any depth in document order, which decides the winner where a lookup
// takes the first match. A missing attribute becomes an empty string.
QList<Asset> assetsOf(const QDomDocument& doc)
{
    QList<Asset> assets;
    const QDomNodeList nodes = doc.elementsByTagName(QStringLiteral("asset"));
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement e = nodes.at(i).toElement();
        assets.append({e.attribute(QStringLiteral("uuid")), e.attribute(QStringLiteral("path")),
                       e.attribute(QStringLiteral("chapter_uuid")), e.attribute(QStringLiteral("page_uuid"))});
    }
    return assets;
}

// The ISBN and pgrid of a unit record; the unit finder's "Not found" passes through.
QPair<QString, QString> unitKeys(int unitId)
{
    const pgr::Unit unit = pgr::Unit().findById(unitId);
    return {unit.getVolumeIsbn(), unit.getPgrid()};
}

// An unknown kind gives an empty name, which assetName then compares like any other.
QString folderFor(const QString& kind)
{
    const QString k = kind.toLower();
    if (k == QLatin1String("audios"))
        return QStringLiteral("audio");
    if (k == QLatin1String("videos"))
        return QStringLiteral("video");
    if (k == QLatin1String("other"))
        return QStringLiteral("documents");
    return {};
}
} // namespace

QDomDocument KitabooAssetRepository::parseRepoXml(QString isbn)
{
    QDomDocument doc;
    const QString path = pgr::bookChildPath(isbn, QStringLiteral("OPS/asset_repository.xml"));
    if (path.isEmpty())
        return doc;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return doc;
    pgr::BookXmlError error;
    // A parse error is logged and doc is returned all the same, so callers get no error of their
    // own to handle.
    if (!pgr::parseBookXml(doc, file.readAll(), &error))
        qCWarning(lcKitaboo) << "asset_repository.xml not well-formed:" << path << "line" << error.line
                             << error.message;
    return doc;
}

QString KitabooAssetRepository::normalizeV4AssetPath(QString path)
{
    // "images/a.png" becomes "/OPS/images/a.png"; a second pass changes nothing, because the
    // result already holds the marker.
    return path.contains(QLatin1String("/OPS/")) ? path : QStringLiteral("/OPS/") + path;
}

QString KitabooAssetRepository::assetUuid(int unitId, QString ending)
{
    const auto [isbn, pgrid] = unitKeys(unitId);
    for (const Asset& a : assetsOf(parseRepoXml(isbn))) {
        // The first asset of the unit with this ending wins; an empty ending matches the unit's
        // first asset.
        if (a.chapter == pgrid && a.path.endsWith(ending))
            return a.uuid;
    }
    return {};
}

QString KitabooAssetRepository::assetPath(QString isbn, QString uuid)
{
    for (const Asset& a : assetsOf(parseRepoXml(isbn))) {
        if (a.uuid == uuid)
            return normalizeV4AssetPath(a.path);
    }
    return {};
}

QVariantMap KitabooAssetRepository::getAssetData(QString isbn, QString uuid, QString unitPgrid)
{
    for (const Asset& a : assetsOf(parseRepoXml(isbn))) {
        if (a.uuid == uuid && a.chapter == unitPgrid)
            return {{QStringLiteral("path"), normalizeV4AssetPath(a.path)}, {QStringLiteral("pagepgrid"), a.page}};
    }
    return {};
}

QHash<QString, QString> KitabooAssetRepository::chapterRepository(QString isbn, QString unitPgrid)
{
    QHash<QString, QString> table;
    for (const Asset& a : assetsOf(parseRepoXml(isbn))) {
        // Assets with the same normalised path share one key, and the later uuid replaces the
        // earlier one.
        if (a.chapter == unitPgrid)
            table.insert(normalizeV4AssetPath(a.path), a.uuid);
    }
    return table;
}

QString KitabooAssetRepository::assetName(int unitId, QString kind)
{
    const auto [isbn, pgrid] = unitKeys(unitId);
    const QString wanted = folderFor(kind).toLower();
    QString result;
    for (const Asset& a : assetsOf(parseRepoXml(isbn))) {
        if (a.chapter != pgrid)
            continue;
        // "/OPS/audio/a.mp3" splits into "", "OPS", "audio" and "a.mp3", so index 2 is the folder.
        // The result is set before the test: when no folder matches, the unit's last asset
        // decides, and a unit without assets gives an empty string.
        result = normalizeV4AssetPath(a.path).split(QLatin1Char('/')).value(2);
        if (result.toLower() == wanted)
            break;
    }
    return result;
}

QVariantList KitabooAssetRepository::findResources(int unitId, QString type)
{
    // "map" stands for paths ending in ".sme"; any other type is itself the ending, so "pdf" finds
    // "docs/a.pdf". The scan covers the whole book, and "unitpgrid" tells which unit an entry
    // belongs to.
    const QString ending = type == QLatin1String("map") ? QStringLiteral(".sme") : type;
    const QString isbn = unitKeys(unitId).first;
    QVariantList list;
    const QList<Asset> assets = assetsOf(parseRepoXml(isbn));
    QString package;
    // A flag of its own, since an empty package is a possible answer. assetName parses the file
    // again, so it is asked once, at the first match.
    bool packageKnown = false;
    for (const Asset& a : assets) {
        if (!a.path.endsWith(ending))
            continue;
        if (!packageKnown) {
            // A normalised path is no key of the kind table: the folder of the
            // unit's last asset, the same for every entry.
            package = assetName(unitId, normalizeV4AssetPath(a.path));
            packageKnown = true;
        }
        list.append(QVariantMap{{QStringLiteral("pgrid"), a.uuid},
                                {QStringLiteral("pagepgrid"), a.page},
                                {QStringLiteral("unitpgrid"), a.chapter},
                                {QStringLiteral("assetRelativePath"), normalizeV4AssetPath(a.path)},
                                {QStringLiteral("resourceType"), type},
                                {QStringLiteral("packageName"), package}});
    }
    return list;
}
