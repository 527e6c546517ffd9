#pragma once

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/docstructure.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace pgr {

// Reader of one unit's configuration file: the unit document, the map of asset
// files, pages and page groups, the items laid over each page and the
// descriptions of the unit's media, sheets, tests and resources. A plain value;
// the file is read on the first lookup that needs it and kept.
//
// Names of assets and files come from a downloaded file: every path this class
// answers lies inside the unit's folder; a name that is absolute or climbs out
// of it gives the empty pair and a warning.
class UnitConfig
{
public:
    explicit UnitConfig(const Unit& unit);
    explicit UnitConfig(const QString& path);

    static bool isPresent(const Unit& unit);
    static bool isPresent(int unitId);
    bool isPresent();

    void openConfig();
    bool openConfig(const QString& path);

    double getVersion() { return version; }
    Unit getUnit() const { return unit; }

    QString getUnitPgrid(QString defaultValue);
    QDomNode getFileMap();
    bool isApplication();
    QString getAppPath();
    bool isExplorer();
    QPair<QString, QString> getApplicationAbsolutePath();
    QPair<QString, QString> getExplorerAbsolutePath();
    QPair<QString, QString> getDocumentAbsolutePath(bool preferAnnotated);
    QPair<QString, QString> getDocumentAbsolutePath() { return getDocumentAbsolutePath(true); }
    bool hasAnnotatedDocument();
    DocStructure getDocStructure();
    QString getPagePgr(int index);
    QDomElement getPageXml(const PageInfo& page);
    QString getUnitCloudName(const PageInfo& page);

    QDomNode getNodeWithPgrId(const QString& tag, const QString& pgrid);
    QPair<QString, QString> getMappedFileWithSuffix(const QString& name, QList<QString> suffixes) const;
    QPair<QString, QString> getAssetAbsolutePath(const QString& name) const;
    QPair<QString, QString> getAssetAbsolutePathWithSuffix(const QString& name, const QList<QString>& suffixes);

    // Lookups by page, item and pgrid.
    QString getToggleForPage(PageInfo page, QString itemPgrid);

    // Unit resources and asset packages.
    QList<QVariant> getResources(const QString& kind);
    QVariantMap resToQMap(QDomElement element);
    PageInfo findResourcePage(const QString& name);
    PageInfo findResourcePageByPgrId(const QString& pgrid, const QString& tag);
    QString getAssetResource(const QString& asset, const QStringList& suffixes);
    QString getAssetResourceFromFile(const QString& manifest, const QList<QString>& candidates);

private:
    void ensureOpen();
    // The unit's folder, absolute; empty when the unit names no safe folder.
    QString assetsFolder() const;
    // `relative` inside the unit's folder, or empty (with a warning) when it
    // would leave it.
    QString assetPath(const QString& relative) const;
    QDomElement firstElement(const QString& tag) const;

    Unit unit;
    bool opened = false;
    Volume volume;
    double version = 0;
    QDomElement root;
    QMap<QString, QString> filesMap;
    // Folder of a configuration opened from a path: it stands in for the unit's
    // folder, which such a configuration has no record of.
    QString pathFolder;
};

} // namespace pgr
