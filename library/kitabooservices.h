#pragma once

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/docstructure.h"

#include <QDir>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

class XmlParserInterface;

// What the library needs of the Kitaboo package readers, which belong to a later
// library: that library implements this class and installs one instance.
class KitabooServices
{
public:
    virtual ~KitabooServices() = default;

    // The installed readers, or null (then Kitaboo questions get neutral answers).
    static KitabooServices* instance();
    static void setInstance(KitabooServices* services);

    // The unit's base contents are on disk.
    virtual bool isPresent(const pgr::Unit& unit) = 0;
    virtual pgr::DocStructure docStructure(const pgr::Volume& volume, const pgr::Unit& unit) = 0;
    // The unit's assets of one kind, each a map with at least "assetRelativePath"
    // and "pagepgrid".
    virtual QList<QVariant> findResources(int unitId, const QString& type) = 0;
    // Normalised asset path ("/OPS/...") to asset uuid, for one chapter.
    virtual QMap<QString, QString> chapterRepository(const QString& isbn, const QString& chapterPgrid) = 0;
    // The description reader of the package in `bookFolder`; owned by the caller.
    virtual XmlParserInterface* createParser(const QDir& bookFolder) = 0;
    // What the package's asset repository says of one asset of a unit: at least
    // "path" (the asset's path) and "pagepgrid" (its page); empty when unknown.
    virtual QMap<QString, QVariant> getAssetData(const QString& isbn, const QString& assetId,
                                                 const QString& unitPgrid)
    {
        Q_UNUSED(isbn);
        Q_UNUSED(assetId);
        Q_UNUSED(unitPgrid);
        return {};
    }
};
