// The resources a unit configuration describes (maps, videos, animations), the
// page that holds a resource, and the downloadable package that carries an
// asset's file according to the book's manifest.
#include "content/contentlog.h"
#include "content/unitconfig.h"

#include "catalog/bookpaths.h"
#include "catalog/unitresource.h"
#include "content/confinedpath.h"
#include "content/domhelpers.h"
#include "foundation/safepath.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringView>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

namespace pgr {

// The packages of one manifest, read once and indexed for the unit: an asset's package is
// the "type" of the first resource entry, among those of the unit's archives, one of whose
// files' "path" contains the unit's pgrid, "/" and the asset's file. Every place where
// "pgrid/" occurs in such a path is kept, sorted by what follows it, so that the files
// whose path goes on with a candidate are found by a search rather than a walk.
class UnitConfig::ManifestPackages
{
public:
    // Empty (finding nothing) for a missing or broken manifest.
    static std::shared_ptr<const ManifestPackages> read(const QString& manifest, const QStringList& archives,
                                                        const QString& unitPgrid)
    {
        auto packages = std::make_shared<ManifestPackages>();
        QFile file(manifest);
        const QFileInfo info(file);
        packages->size = info.exists() ? info.size() : -1;
        packages->modified = info.lastModified();
        if (!info.exists())
            return packages;
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcContent) << "cannot read manifest" << manifest;
            return packages;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            qCWarning(lcContent) << "cannot parse manifest" << manifest << error.errorString();
            return packages;
        }
        const QString prefix = unitPgrid + QLatin1Char('/');
        const QJsonArray resources = document.object().value(QStringLiteral("resources")).toArray();
        for (const QJsonValue& value : resources) {
            const QJsonObject entry = value.toObject();
            if (!entry.value(QStringLiteral("is_resource")).toBool(false) ||
                !archives.contains(entry.value(QStringLiteral("path")).toString()))
                continue;
            const int entryIndex = int(packages->types.size());
            packages->types.append(entry.value(QStringLiteral("type")).toString());
            for (const QJsonValue& fileValue : entry.value(QStringLiteral("resources")).toArray()) {
                const int pathIndex = int(packages->paths.size());
                packages->paths.append(fileValue.toObject().value(QStringLiteral("path")).toString());
                const QString& path = packages->paths.last();
                for (qsizetype at = path.indexOf(prefix); at >= 0; at = path.indexOf(prefix, at + 1))
                    packages->places.push_back({pathIndex, int(at + prefix.size()), entryIndex});
            }
        }
        const ManifestPackages& read = *packages;
        std::sort(packages->places.begin(), packages->places.end(), [&read](const Place& a, const Place& b) {
            return read.rest(a) < read.rest(b) || (read.rest(a) == read.rest(b) && a.entry < b.entry);
        });
        return packages;
    }

    // Whether the file at `manifest` is still the one read.
    bool isCurrent(const QString& manifest) const
    {
        const QFileInfo info(manifest);
        return info.exists() ? info.size() == size && info.lastModified() == modified : size == -1;
    }

    // The package of the first entry holding one of the candidates; empty when none does.
    QString packageOf(const QList<QString>& candidates) const
    {
        int first = int(types.size());
        for (const QString& candidate : candidates) {
            auto it = std::lower_bound(places.begin(), places.end(), QStringView(candidate),
                                       [this](const Place& place, QStringView wanted) { return rest(place) < wanted; });
            for (; it != places.end() && rest(*it).startsWith(candidate); ++it)
                first = std::min(first, it->entry);
        }
        return first < types.size() ? types.at(first) : QString();
    }

private:
    struct Place
    {
        int path;
        int offset;
        int entry;
    };
    QStringView rest(const Place& place) const { return QStringView(paths.at(place.path)).mid(place.offset); }

    // The file as read: -1 when there was none.
    qint64 size = -1;
    QDateTime modified;
    QStringList types;
    QStringList paths;
    std::vector<Place> places;
};

QList<QVariant> UnitConfig::getResources(const QString& kind)
{
    ensureOpen();
    qCInfo(lcContent) << "searching for" << kind;
    QString tag = kind;
    if (kind == QLatin1String("videos"))
        tag = QStringLiteral("video");
    else if (kind == QLatin1String("maps"))
        tag = QStringLiteral("map");
    if (tag != QLatin1String("map") && tag != QLatin1String("video") && tag != QLatin1String("animation"))
        return {};

    // A resource listed again under the same file is left out before its package is looked up.
    QList<QVariant> list;
    QSet<QString> seen;
    for (const QDomElement& element : dom::elementsNamed(documentRoot(), tag)) {
        const QString path = resourcePath(element);
        if (seen.contains(path))
            continue;
        seen.insert(path);
        list.append(resToQMap(element));
    }
    return list;
}

QString UnitConfig::resourcePath(const QDomElement& element) const
{
    const QString tag = element.tagName();
    if (tag == QLatin1String("map"))
        return getAssetAbsolutePath(element.attribute(QStringLiteral("href"))).first;
    if (tag == QLatin1String("video"))
        return getAssetAbsolutePath(element.text()).first;
    return {};
}

const QHash<QString, PageInfo>& UnitConfig::resourcePages(const QString& tag)
{
    ensureOpen();
    auto found = resourcePagesByTag.find(tag);
    if (found != resourcePagesByTag.end())
        return found.value();
    // Built once for every resource of the kind: a walk of every page per resource made
    // listing a long unit's resources grow with the square of its size.
    QHash<QString, PageInfo> pages;
    const DocStructure structure = getDocStructure();
    for (const QDomElement& page : dom::elementsNamed(documentRoot(), QStringLiteral("page"))) {
        PageInfo info;
        try {
            info = structure.getPageWithPgrId(page.attribute(QStringLiteral("pgrid")));
        } catch (const PageNotFound&) {
            continue; // a page element that names no page holds nothing that is found
        }
        for (const QDomElement& held : dom::elementsNamed(page, tag)) {
            const QString pgrid = held.attribute(QStringLiteral("pgrid"));
            if (!pages.contains(pgrid))
                pages.insert(pgrid, info);
        }
    }
    return resourcePagesByTag.insert(tag, pages).value();
}

QVariantMap UnitConfig::resToQMap(QDomElement element)
{
    ensureOpen();
    const QString tag = element.tagName();
    qCDebug(lcContent) << "resource: " << tag << " -> " << element.text();
    QVariantMap map;
    map.insert(QStringLiteral("type"), tag);
    map.insert(QStringLiteral("pgrid"), element.attribute(QStringLiteral("pgrid")));
    map.insert(QStringLiteral("unitpgrid"), unit.getPgrid());
    map.insert(QStringLiteral("chapter_title"), unit.getTitle());

    const QString path = resourcePath(element);
    if (tag == QLatin1String("map") || tag == QLatin1String("video")) {
        const QDomElement title = element.elementsByTagName(QStringLiteral("title")).at(0).toElement();
        if (!title.isNull()) {
            const QDomNode first = title.firstChild();
            map.insert(QStringLiteral("title"), first.isCDATASection() ? first.toCDATASection().data() : QString());
        }
        QString preview;
        const QDomElement previewElement = element.elementsByTagName(QStringLiteral("preview")).at(0).toElement();
        if (!previewElement.isNull()) {
            const QString picture = getAssetAbsolutePath(previewElement.attribute(QStringLiteral("thumbnail"))).first;
            if (!picture.isEmpty() && QFileInfo::exists(picture))
                preview = QString::fromUtf8(QUrl::fromLocalFile(picture).toEncoded(QUrl::FullyEncoded));
        }
        map.insert(QStringLiteral("preview"), preview);
        map.insert(QStringLiteral("isDownloaded"), !path.isEmpty() && QFileInfo::exists(path));
    }

    // A resource on no page is still listed, without its page.
    const QHash<QString, PageInfo>& pages = resourcePages(tag);
    const auto page = pages.constFind(element.attribute(QStringLiteral("pgrid")));
    if (page != pages.cend()) {
        map.insert(QStringLiteral("pagenumber"), QString());
        map.insert(QStringLiteral("pagetitle"), QStringLiteral("Pagina ") + page->label());
        map.insert(QStringLiteral("pagepgrid"), page->pgrId());
    }

    const bool present = !path.isEmpty() && QFileInfo::exists(path);
    map.insert(QStringLiteral("present"), present ? QStringLiteral("true") : QStringLiteral("false"));
    map.insert(QStringLiteral("resourceType"), tag);
    map.insert(QStringLiteral("assetPath"), path);
    map.insert(QStringLiteral("packageName"), getAssetResource(path, QStringList()));
    return map;
}

PageInfo UnitConfig::findResourcePage(const QString& name)
{
    ensureOpen();
    const DocStructure structure = getDocStructure();
    for (const QDomElement& page : dom::elementsNamed(documentRoot(), QStringLiteral("page"))) {
        for (const QString& tag : {QStringLiteral("audio"), QStringLiteral("video"), QStringLiteral("external")}) {
            const QList<QDomElement> candidates = dom::elementsNamed(page, tag);
            if (tag == QLatin1String("external"))
                qCInfo(lcContent) << "cerco externals" << name << candidates.size();
            for (const QDomElement& candidate : candidates) {
                if (candidate.text() != name)
                    continue;
                try {
                    return structure.getPageWithPgrId(page.attribute(QStringLiteral("pgrid")));
                } catch (const PageNotFound&) {
                    // That page element names no page: look further.
                }
            }
        }
    }
    throw PageNotFound();
}

PageInfo UnitConfig::findResourcePageByPgrId(const QString& pgrid, const QString& tag)
{
    const QHash<QString, PageInfo>& pages = resourcePages(tag);
    const auto found = pages.constFind(pgrid);
    if (found == pages.cend())
        throw PageNotFound();
    return found.value();
}

QList<QString> UnitConfig::assetCandidates(const QString& asset, const QStringList& suffixes)
{
    QList<QString> candidates;
    if (asset.startsWith(QLatin1Char('/')) || asset.startsWith(QLatin1String("C:/"))) {
        QString inside = asset;
        const QString folder = assetsFolder();
        if (!folder.isEmpty())
            inside.remove(folder + QLatin1Char('/'));
        candidates.append(inside);
    } else if (suffixes.isEmpty()) {
        for (auto it = filesMap.cbegin(); it != filesMap.cend(); ++it) {
            if (it.key().contains(asset + QLatin1Char('.')))
                candidates.append(it.value());
        }
    } else {
        for (const QString& suffix : suffixes) {
            const auto it = filesMap.constFind(asset + QLatin1Char('.') + suffix);
            if (it != filesMap.cend())
                candidates.append(it.value());
        }
    }
    // Only files inside the unit's folder can belong to one of its packages.
    QList<QString> inside;
    for (const QString& candidate : std::as_const(candidates)) {
        if (!confinedPathOrEmpty(candidate, "asset file outside the unit").isEmpty())
            inside.append(candidate);
    }
    return inside;
}

QString UnitConfig::getAssetResource(const QString& asset, const QStringList& suffixes)
{
    ensureOpen();
    if (theVolume().getVersion() < 3.0 && theVolume().getBookFormat() == QLatin1String("pagora"))
        return QStringLiteral("base");
    const QList<QString> inside = assetCandidates(asset, suffixes);
    if (inside.isEmpty())
        return {};
    const QString bookFolder = bookFolderPath(theVolume().getIsbn());
    if (bookFolder.isEmpty())
        return {};
    QString package = getAssetResourceFromFile(bookFolder + QStringLiteral("/manifest.json"), inside);
    const QString editionIsbn = theVolume().getPlusBookIsbn();
    // An edition level without an ISBN of its own has no manifest of its own.
    if (package.isEmpty() && theVolume().hasPlusBook() && !editionIsbn.isEmpty() &&
        editionIsbn != theVolume().getIsbn()) {
        if (isSafeName(editionIsbn))
            package =
                getAssetResourceFromFile(bookFolder + QStringLiteral("/manifest_%1.json").arg(editionIsbn), inside);
        else
            qCWarning(lcContent) << "refused edition ISBN" << editionIsbn;
    }
    return package;
}

const UnitConfig::ManifestPackages& UnitConfig::manifestPackages(const QString& manifest)
{
    auto found = manifests.find(manifest);
    if (found == manifests.end() || !found.value()->isCurrent(manifest)) {
        // The unit's archives are read again with the manifest: both change when a book is updated.
        QStringList archives;
        for (const UnitResource& resource : UnitResource().findByUnitId(unit.getId()))
            archives.append(resource.getArchiveFileName().split(QLatin1Char(':')));
        found = manifests.insert(manifest, ManifestPackages::read(manifest, archives, unit.getPgrid()));
    }
    return *found.value();
}

QString UnitConfig::getAssetResourceFromFile(const QString& manifest, const QList<QString>& candidates)
{
    return manifestPackages(manifest).packageOf(candidates);
}

} // namespace pgr
