#include "kitaboo/kitaboolibraryservices.h"

#include "catalog/bookpaths.h"
#include "kitaboo/kitabooassetrepository.h"

#include <QDomDocument>
#include <QFile>

namespace {
QDomDocument bookToc(const QString& isbn)
{
    QDomDocument doc;
    const QString path = pgr::bookChildPath(isbn, QStringLiteral("OPS/book_toc.xml"));
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
        doc.setContent(file.readAll());
    return doc;
}
} // namespace

bool KitabooLibraryServices::isPresent(const pgr::Unit& unit)
{
    return !pgr::DocStructure::fromKitabooConfig(unit, bookToc(unit.getVolumeIsbn())).getPages().isEmpty();
}

pgr::DocStructure KitabooLibraryServices::docStructure(const pgr::Volume& volume, const pgr::Unit& unit)
{
    return pgr::DocStructure::fromKitabooConfig(unit, bookToc(volume.getIsbn()));
}

QList<QVariant> KitabooLibraryServices::findResources(int unitId, const QString& type)
{
    try {
        return KitabooAssetRepository::findResources(unitId, type);
    } catch (const QString&) {
        return {};
    }
}

QMap<QString, QString> KitabooLibraryServices::chapterRepository(const QString& isbn, const QString& chapterPgrid)
{
    const QHash<QString, QString> table = KitabooAssetRepository::chapterRepository(isbn, chapterPgrid);
    QMap<QString, QString> map;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

XmlParserInterface* KitabooLibraryServices::createParser(const QDir&)
{
    return nullptr;
}

QMap<QString, QVariant> KitabooLibraryServices::getAssetData(const QString& isbn, const QString& assetId,
                                                             const QString& unitPgrid)
{
    return KitabooAssetRepository::getAssetData(isbn, assetId, unitPgrid);
}
