/*
 * Answers the library's questions about Kitaboo units by handing each to the package reader that
 * knows it and fitting the result to the interface's types. It keeps no state: whatever a call
 * needs is built for that call.
 */
#include "kitaboo/kitaboolibraryservices.h"

#include "kitaboo/kitabooassetrepository.h"
#include "kitaboo/kitabootocparser.h"
#include "kitaboo/unitconfigkitaboo.h"

bool KitabooLibraryServices::isPresent(const pgr::Unit& unit)
{
    return UnitConfigKitaboo::isPresent(unit);
}

pgr::DocStructure KitabooLibraryServices::docStructure(const pgr::Volume& volume, const pgr::Unit& unit)
{
    UnitConfigKitaboo config(volume);
    config.openVolume();
    return config.getDocStructure(unit);
}

QList<QVariant> KitabooLibraryServices::findResources(int unitId, const QString& type)
{
    try {
        // Only a thrown QString becomes an empty list; any other exception type passes on to the
        // caller.
        return KitabooAssetRepository::findResources(unitId, type);
    } catch (const QString&) {
        return {};
    }
}

QMap<QString, QString> KitabooLibraryServices::chapterRepository(const QString& isbn, const QString& chapterPgrid)
{
    const QHash<QString, QString> table = KitabooAssetRepository::chapterRepository(isbn, chapterPgrid);
    // The interface wants a QMap, so the hash is copied entry by entry and comes out sorted by
    // key.
    QMap<QString, QString> map;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

XmlParserInterface* KitabooLibraryServices::createParser(const QDir& bookFolder)
{
    // No pointer to the new parser is kept here, so its lifetime is up to the caller.
    return new pgr::KitabooTocParser(bookFolder);
}

QMap<QString, QVariant> KitabooLibraryServices::getAssetData(const QString& isbn, const QString& assetId,
                                                             const QString& unitPgrid)
{
    return KitabooAssetRepository::getAssetData(isbn, assetId, unitPgrid);
}
