#pragma once

#include "catalog/unit.h"
#include "content/automaticindexes.h"
#include "content/xmlparserinterface.h"

#include <QDomElement>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace pgr {

class Volume;

// Reader of a book of the program's own format: its volume description
// "volume.xml" (metadata, units, media, legends, colours, automatic indexes,
// info popups) and its spine "spine.xml" (table of contents). Each file is
// read once, on the first query that needs it, and kept as a DOM tree.
class VolumeParser : public XmlParserInterface
{
public:
    explicit VolumeParser(const QString& folder);
    explicit VolumeParser(const Volume& volume);
    ~VolumeParser() override;

    void loadVolumeXml(bool force);
    void loadSpineXml();
    void openVolume();

    QMap<QString, QVariant> parseMetadataInfo() override;
    QMap<QString, QVariant> parseToc() override;
    QString getTocXmlAsString() override { return {}; }
    QString getBookTocXmlAsString() override { return {}; }
    QList<InfoPopup> parseExtraContents() override;
    void reloadExtraContents() override;
    QList<MediaNavigatorItem> mediaList() override;

    QList<QDomElement> getMediaChildrenList();

    QString getUnitPos(int position);
    int getUnitId(int position);
    QString getUnitPgrid(QString id);
    int getUnitNumByPgrid(QString pgrid);
    int getUnitOrder(QString pgrid);
    QString getUnitName(const QString& pgrid);
    int getUnitByTagIndex(int position);
    Unit getUnit(int position);
    QString getUnitPgrid(int position);

    bool hasLegendIndex();
    QList<QDomElement> getGroupsList();
    QList<QDomElement> getLegendChildrenList();
    QMap<QString, QVariant> getLegendMetaInfo();
    QStringList getAvailableColors();

    bool hasAutomaticIndexes();
    QDomElement getAutomaticIndexes();
    bool followXmlOrder();
    bool searchTag(const QString& tag);
    double parseKitabooDVDFormatVersion() { return 0.0; }

    // Info popups and their sheets.
    QList<QDomElement> getSheetConfig(QVariant key);
    QList<QDomElement> createHelpXml();

    float getVersion();

    // Table of contents (spine.xml).
    QString getTitleFromH(QDomElement element);
    QMap<QString, QVariant> createTocLevel(QDomElement element, int level);
    QList<QVariant> createResourceIndexLevel(QDomElement unitElement, Indexes::AutoMaticIndex unitEntry);
    QList<QVariant> getResourceList(QDomNode indexNode, Indexes::ResourceIndexType indexType);
    // The resource indexes of an old spine, from the unit's own resources.
    QList<QVariant> buildResourceInfo(const Unit& unit);
    double getSpineVersion() const { return spineVersion; }

private:
    void ensureVolume();
    QList<QDomElement> unitList();
    // Position in the unit list of the first counted element with that pgrid.
    int findUnitElement(const QString& pgrid);

    QString isbn;
    float version = 2.0f;
    double spineVersion = 0;
    QString volumeXmlPath;
    QString spineXmlPath;
    QDomElement volumeRoot;
    QDomElement spineRoot;
    // The unit list, read once from the volume description read last: the lookups by
    // position ask for it again and again (a legend for each link).
    QList<QDomElement> units;
    bool unitsRead = false;
};

} // namespace pgr
