// The resources a unit configuration describes (maps, videos, animations), the
// page that holds a resource, and the downloadable package that carries an
// asset's file according to the book's manifest.
#include "content/contentlog.h"
#include "content/unitconfig.h"

#include "catalog/bookpaths.h"
#include "catalog/unitresource.h"
#include "content/confinedpath.h"
#include "foundation/safepath.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

namespace pgr {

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

    QList<QVariant> list;
    QSet<QString> seen;
    const QDomNodeList elements = documentRoot().elementsByTagName(tag);
    for (int i = 0; i < elements.size(); ++i) {
        const QVariantMap map = resToQMap(elements.at(i).toElement());
        const QString path = map.value(QStringLiteral("assetPath")).toString();
        if (seen.contains(path))
            continue;
        seen.insert(path);
        list.append(map);
    }
    return list;
}

QVariantMap UnitConfig::resToQMap(QDomElement element)
{
    const QString tag = element.tagName();
    qCDebug(lcContent) << "resource: " << tag << " -> " << element.text();
    QVariantMap map;
    map.insert(QStringLiteral("type"), tag);
    map.insert(QStringLiteral("pgrid"), element.attribute(QStringLiteral("pgrid")));
    map.insert(QStringLiteral("unitpgrid"), unit.getPgrid());
    map.insert(QStringLiteral("chapter_title"), unit.getTitle());

    QString path;
    if (tag == QLatin1String("map") || tag == QLatin1String("video")) {
        const QString asset = tag == QLatin1String("map") ? element.attribute(QStringLiteral("href")) : element.text();
        path = getAssetAbsolutePath(asset).first;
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

    try {
        const PageInfo page = findResourcePageByPgrId(element.attribute(QStringLiteral("pgrid")), tag);
        map.insert(QStringLiteral("pagenumber"), QString());
        map.insert(QStringLiteral("pagetitle"), QStringLiteral("Pagina ") + page.label());
        map.insert(QStringLiteral("pagepgrid"), page.pgrId());
    } catch (const PageNotFound&) {
        // A resource on no page is still listed, without its page.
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
    const QDomNodeList pages = documentRoot().elementsByTagName(QStringLiteral("page"));
    for (int i = 0; i < pages.size(); ++i) {
        const QDomElement page = pages.at(i).toElement();
        for (const QString& tag : {QStringLiteral("audio"), QStringLiteral("video"), QStringLiteral("external")}) {
            const QDomNodeList candidates = page.elementsByTagName(tag);
            if (tag == QLatin1String("external"))
                qCInfo(lcContent) << "cerco externals" << name << candidates.size();
            for (int j = 0; j < candidates.size(); ++j) {
                if (candidates.at(j).toElement().text() != name)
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
    ensureOpen();
    const DocStructure structure = getDocStructure();
    const QDomNodeList pages = documentRoot().elementsByTagName(QStringLiteral("page"));
    for (int i = 0; i < pages.size(); ++i) {
        const QDomElement page = pages.at(i).toElement();
        const QDomNodeList candidates = page.elementsByTagName(tag);
        for (int j = 0; j < candidates.size(); ++j) {
            if (candidates.at(j).toElement().attribute(QStringLiteral("pgrid")) != pgrid)
                continue;
            try {
                return structure.getPageWithPgrId(page.attribute(QStringLiteral("pgrid")));
            } catch (const PageNotFound&) {
                // Look further.
            }
        }
    }
    throw PageNotFound();
}

QString UnitConfig::getAssetResource(const QString& asset, const QStringList& suffixes)
{
    ensureOpen();
    if (theVolume().getVersion() < 3.0 && theVolume().getBookFormat() == QLatin1String("pagora"))
        return QStringLiteral("base");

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

QString UnitConfig::getAssetResourceFromFile(const QString& manifest, const QList<QString>& candidates)
{
    QStringList archives;
    for (const UnitResource& resource : UnitResource().findByUnitId(unit.getId()))
        archives.append(resource.getArchiveFileName().split(QLatin1Char(':')));

    QFile file(manifest);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcContent) << "cannot read manifest" << manifest;
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcContent) << "cannot parse manifest" << manifest << error.errorString();
        return {};
    }

    const QString prefix = unit.getPgrid() + QLatin1Char('/');
    const QJsonArray resources = document.object().value(QStringLiteral("resources")).toArray();
    for (const QJsonValue& value : resources) {
        const QJsonObject entry = value.toObject();
        if (!entry.value(QStringLiteral("is_resource")).toBool(false))
            continue;
        const bool ours = archives.contains(entry.value(QStringLiteral("path")).toString());
        const QJsonArray files = entry.value(QStringLiteral("resources")).toArray();
        for (const QJsonValue& fileValue : files) {
            const QString path = fileValue.toObject().value(QStringLiteral("path")).toString();
            for (const QString& candidate : candidates) {
                if (ours && path.contains(prefix + candidate))
                    return entry.value(QStringLiteral("type")).toString();
            }
        }
    }
    return {};
}

} // namespace pgr
