#pragma once

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/docstructure.h"
#include "content/pageitem.h"
#include "content/videometadata.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace pgr {

struct ParsedConfigFile;

// Reader of one unit's configuration file: the unit document, the map of asset
// files, pages and page groups, the items laid over each page and the
// descriptions of the unit's media, sheets, tests and resources. The file is
// read on the first lookup that needs it and kept.
//
// Every reader has a document of its own: what a caller writes into an element
// it got stays with the reader it came from, and a reader sees the file as it
// was read plus its own changes only. Readers of the same bytes on one thread
// share one parse that nobody writes; a reader takes a copy of just the sheet it
// hands out, and of the whole document once it hands out anything else.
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
    QList<PageItem> getPageItemsForPage(const PageInfo& page);
    QVariantMap getPageItemForPage(const PageInfo& page, QString pgrid);
    QList<PageItem> getPageItems(QDomElement parent, const PageInfo& page, QMap<QString, QString> icons);
    QList<PageItem> getPageItemsForOpenPopup(const PageInfo& page);
    // Throws "Invalid unit" or "Invalid page item" (C strings) and PageNotFound.
    static QPair<Unit, PageItem> getOpenPopupPageItem(int unitIndex, int pageIndex, int itemIndex);
    QString getToggleForPage(PageInfo page, QString itemPgrid);
    bool isContentSupported(PageItem item, QDomElement element);
    bool isContentSupportedInDeviceTag(PageItem item, QDomElement device);

    QDomElement getGenerigTagConfig(const QString& tag, const QString& pgrid);
    QDomElement getSheetConfig(const QString& pgrid);
    QDomElement getQtiConfig(const QString& pgrid);
    QDomElement getVideoConfig(const QString& pgrid);
    // Throw the QString texts "Callout tag not found" and "Audio tag not found".
    QDomElement getCalloutConfig(const QString& pgrid);
    QDomElement getAudioConfig(const QString& pgrid);
    VideoMetadata videoMetadata(QString pgrid);

    QString findSelectablePgrid(const QString& sheetPgrid, const QString& selectPgrid);
    // Throw the QString text "parent node not found".
    QString getPgrIdOfFirstAncestor(const QString& parentType, const QString& childPgrid, const QString& childType);
    QString getPgrIdOfFirstAncestorWithAsset(const QString& parentType, const QString& asset, const QString& childType);
    QSize getExplorableSize(const QString& pgrid);

    // Unit resources and asset packages.
    QList<QVariant> getResources(const QString& kind);
    QVariantMap resToQMap(QDomElement element);
    PageInfo findResourcePage(const QString& name);
    PageInfo findResourcePageByPgrId(const QString& pgrid, const QString& tag);
    QString getAssetResource(const QString& asset, const QStringList& suffixes);
    QString getAssetResourceFromFile(const QString& manifest, const QList<QString>& candidates);

private:
    // The packages of one manifest as read for this unit, with the file's size and date then.
    class ManifestPackages;
    // The manifest's packages, read again only when the file's size or date changed.
    const ManifestPackages& manifestPackages(const QString& manifest);
    // The page of each resource named `tag`, by its pgrid: the first page element holding
    // it that names a page.
    const QHash<QString, PageInfo>& resourcePages(const QString& tag);
    // The file of a listed resource ("map" and "video" only; empty for the others).
    QString resourcePath(const QDomElement& element) const;
    // The asset's candidate files inside the unit's folder.
    QList<QString> assetCandidates(const QString& asset, const QStringList& suffixes);

    void ensureOpen();
    // The parse of an open configuration file kept for this thread when the file holds
    // the same bytes, else parsed now; null when it does not parse.
    static std::shared_ptr<const ParsedConfigFile> parsedFile(QFile& file);
    // The document element for lookups that may walk the whole document: this reader's
    // own document once it has one (or has a sheet of its own), else the shared parse
    // read on this thread.
    const QDomElement& documentRoot();
    // The document element of what this reader reads now, without copying anything:
    // the whole document of its own, else the shared parse read on this thread.
    const QDomElement& readableRoot();
    // The first element named `tag` whose "pgrid" is `pgrid`, as this reader's document
    // holds it, for reading here only (it may belong to the shared parse).
    QDomElement elementToRead(const QString& tag, const QString& pgrid);
    // Makes the whole document this reader's own (the sheet it copied before becomes
    // part of it), before an element outside that sheet is handed out.
    void ownDocument();
    // `element` of the shared parse, copied alone (with its ancestors, without their
    // other children) into a document of this reader.
    QDomElement ownCopy(const QDomElement& element);
    QMap<QString, QString> iconTable();
    QString firstAncestor(const QString& parentType, const QString& value, const QString& childType, bool byText);
    // The unit's folder, absolute; empty when the unit names no safe folder.
    QString assetsFolder() const;
    // `relative` inside the unit's folder, or empty (with a warning) when it
    // would leave it.
    QString assetPath(const QString& relative) const;
    QDomElement firstElement(const QString& tag);

    Unit unit;
    bool opened = false;
    // The unit's volume record, read on first use after the file is opened.
    const Volume& theVolume();
    Volume volume;
    bool volumePending = false;
    double version = 0;
    // The file as parsed, shared with the other readers of the same bytes on the thread
    // that parsed it; never written. Null once this reader has a whole document of its own.
    std::shared_ptr<const ParsedConfigFile> kept;
    // This reader's whole document, made from `kept` when it was first needed.
    QDomDocument own;
    // The one sheet this reader copied alone from `kept`: where it lies in the file's
    // document (child positions from the document down) and the copy handed out.
    struct OwnElement
    {
        QList<int> path;
        QDomDocument document;
        QDomElement element;
    };
    std::optional<OwnElement> ownElement;
    QDomElement root;
    QMap<QString, QString> filesMap;
    // The page elements of "links" by pgrid (the first of each), built on first use: a
    // unit's pages are looked up one by one, and a walk over all of them per page made
    // reading a long unit's items quadratic.
    QHash<QString, QDomElement> pageXmlByPgrid;
    bool pageXmlIndexed = false;
    // The toggles of the pages of "links" by the page's pgrid, each the toggle pgrid by
    // the item pgrid it lists (the first toggle listing it), built on first use: a box
    // asks for its toggle, and a walk over the page's toggles for each box made reading
    // a page of many boxes quadratic.
    const QHash<QString, QHash<QString, QString>>& pageToggles();
    QHash<QString, QHash<QString, QString>> togglesByPage;
    bool togglesIndexed = false;
    // This reader as the items it reads keep it (PageItem::setConfig), made for each
    // reading of items: they look their assets and toggles up there.
    std::shared_ptr<UnitConfig> itemSource();
    // The page structure, built on first use from the file as read (opening a unit asks
    // for it several times, and a long unit's takes a while to build).
    std::optional<DocStructure> structure;
    // The pages of the resources by tag, built on first use like the structure.
    QHash<QString, QHash<QString, PageInfo>> resourcePagesByTag;
    // The manifests read by path: a listing of resources, and a download of several
    // assets, ask each for one asset's package.
    QHash<QString, std::shared_ptr<const ManifestPackages>> manifests;
    // Folder of a configuration opened from a path: it stands in for the unit's
    // folder, which such a configuration has no record of.
    QString pathFolder;
    // The unit's folder as last worked out, and the books' folder it was worked out in.
    mutable QString unitFolder;
    mutable QString unitFolderBooks;
};

} // namespace pgr
