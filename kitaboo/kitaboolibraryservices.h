#pragma once

#include "library/kitabooservices.h"

// The Kitaboo package readers as the library objects use them. Start-up installs
// one instance with KitabooServices::setInstance.
class KitabooLibraryServices : public KitabooServices
{
public:
    bool isPresent(const pgr::Unit& unit) override;
    pgr::DocStructure docStructure(const pgr::Volume& volume, const pgr::Unit& unit) override;
    QList<QVariant> findResources(int unitId, const QString& type) override;
    QMap<QString, QString> chapterRepository(const QString& isbn, const QString& chapterPgrid) override;
    XmlParserInterface* createParser(const QDir& bookFolder) override;
    QMap<QString, QVariant> getAssetData(const QString& isbn, const QString& assetId,
                                         const QString& unitPgrid) override;
};
