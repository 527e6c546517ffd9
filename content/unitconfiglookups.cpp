// What lies on a page and the description elements that page items open.
#include "content/contentlog.h"
#include "content/domhelpers.h"
#include "content/unitconfig.h"

#include "content/contentreference.h"
#include "content/volumeparser.h"
#include "guards/outsidepicture.h"

#include <QDebug>
#include <QSet>

#include <limits>
#include <optional>

namespace pgr {

namespace {

// Matched as a substring, so it counts anywhere in a path. The two support checks pair it with
// different endings.
const char* const mapsFolder = "assets/popup/mappe";

// The match is case sensitive and can fall inside a longer word: "assets/popup/esperiment" also
// finds "assets/popup/esperimenti/a.html".
bool containsAny(const QString& text, std::initializer_list<const char*> parts)
{
    for (const char* part : parts) {
        if (text.contains(QLatin1String(part)))
            return true;
    }
    return false;
}

// The content map of an item, made once and only when asked for: the checks of an item
// need it for some of its kinds alone.
class LazyMap
{
public:
    explicit LazyMap(const PageItem& item) : item(item) {}
    const QVariantMap& operator*()
    {
        if (!map)
            map = item.getQMap();
        return *map;
    }

private:
    // A reference and not a copy, so the item has to outlive its map.
    const PageItem& item;
    // The optional tells "not asked for yet" from a map that came out empty, which would otherwise
    // be made again at each use.
    std::optional<QVariantMap> map;
};

// The order of the two tests matters: the map is made only for an item whose plus book is not
// enabled.
bool hiddenByEdition(const PageItem& item, LazyMap& map)
{
    return !item.plusBookEnabled() && (*map).value(QStringLiteral("landing")).toString() == QLatin1String("hidden");
}

} // namespace

// Keys carry their brackets, so id "a" is stored as "[a]". When an id is repeated, the later
// element replaces the earlier one.
QMap<QString, QString> UnitConfig::iconTable()
{
    QMap<QString, QString> icons;
    for (const QDomElement& item : dom::elementsNamed(firstElement(QStringLiteral("icons")), QStringLiteral("item"))) {
        if (item.hasAttribute(QStringLiteral("id")))
            icons.insert(QLatin1Char('[') + item.attribute(QStringLiteral("id")) + QLatin1Char(']'), item.text());
    }
    return icons;
}

// The items of one listing share this single copy through the pointer, so they can keep using it
// independently of the object that listed them.
std::shared_ptr<UnitConfig> UnitConfig::itemSource()
{
    // Built before the copy, so that the copy shares them.
    pageToggles();
    static_cast<void>(assetsFolder());
    return std::make_shared<UnitConfig>(*this);
}

// Elements directly under the parent and those in a desktop device each become an item if their
// own support check accepts them. Other devices add no item and can only change the last one
// accepted, so the order of the document matters.
QList<PageItem> UnitConfig::getPageItems(QDomElement parent, const PageInfo& page, QMap<QString, QString> icons)
{
    ensureOpen();
    const std::shared_ptr<UnitConfig> source = itemSource();
    const auto made = [&](const QDomElement& element) {
        PageItem item(element, theVolume(), unit, page, icons);
        item.setConfig(source);
        return item;
    };
    QList<PageItem> items;
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() != QLatin1String("device")) {
            const PageItem item = made(child);
            if (isContentSupported(item, child))
                items.append(item);
            continue;
        }
        const QString type = child.attribute(QStringLiteral("type"));
        for (QDomElement e = child.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            const PageItem item = made(e);
            if (type == QLatin1String("desktop")) {
                if (isContentSupportedInDeviceTag(item, child))
                    items.append(item);
                continue;
            }
            // Another device's variant of the last item: its file becomes the
            // item's tablet path when both stand at the same place.
            const QDomElement variant = child.firstChildElement();
            // With the last item at (120, 80), a device whose first element has x="120" and y="80"
            // supplies the tablet path. A missing or unreadable coordinate counts as 0.
            if (!items.isEmpty() && items.last().getPos() == QPoint(variant.attribute(QStringLiteral("x")).toInt(),
                                                                    variant.attribute(QStringLiteral("y")).toInt()))
                items.last().setTabletPath(variant.text());
        }
    }
    return items;
}

QList<PageItem> UnitConfig::getPageItemsForPage(const PageInfo& page)
{
    ensureOpen();
    const QDomElement pageElement = getPageXml(page);
    if (pageElement.isNull())
        return {};
    return getPageItems(pageElement, page, iconTable());
}

// Makes all the items of the page and returns the map of the first with this pgrid, so looking up
// many items one by one repeats that work.
QVariantMap UnitConfig::getPageItemForPage(const PageInfo& page, QString pgrid)
{
    for (const PageItem& item : getPageItemsForPage(page)) {
        if (item.getPgrid() == pgrid)
            return item.getQMap();
    }
    // Logged whenever nothing matched, which includes a page that has items but none with this
    // pgrid.
    qCWarning(lcContent) << "UnitConfig: PageItems is empty";
    return {};
}

// Unlike getPageItems, this skips boxes, takes only the first element of a desktop device, runs no
// support check and keeps just the items enabled for the plus book. getOpenPopupPageItem picks
// from this list by position, so a change of filter or order here changes which item an index
// opens.
QList<PageItem> UnitConfig::getPageItemsForOpenPopup(const PageInfo& page)
{
    ensureOpen();
    const QDomElement pageElement = getPageXml(page);
    const std::shared_ptr<UnitConfig> source = itemSource();
    QList<PageItem> items;
    for (QDomElement child = pageElement.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        QDomElement element = child;
        if (child.tagName() == QLatin1String("box"))
            continue;
        if (child.tagName() == QLatin1String("device")) {
            if (child.attribute(QStringLiteral("type")) != QLatin1String("desktop"))
                continue;
            element = child.firstChildElement();
            if (element.isNull())
                continue;
        }
        PageItem item(element, theVolume(), unit, page, {});
        item.setConfig(source);
        if (item.plusBookEnabled())
            items.append(item);
    }
    return items;
}

// A unit or item that cannot be found is thrown as a string literal, to be caught as const char*,
// while the element lookups further down throw a QString. A unit that is known but not present is
// no error: it comes back with a default item.
QPair<Unit, PageItem> UnitConfig::getOpenPopupPageItem(int unitIndex, int pageIndex, int itemIndex)
{
    qCDebug(lcContent) << "UNIT" << unitIndex << "PAGE" << pageIndex << "ITEM" << itemIndex;
    ContentReference& reference = ContentReference::getInstance();
    // -100 takes the unit the content reference already holds; other values are looked up as a tag
    // index in the selected book.
    const int unitId = unitIndex == -100 ? reference.getUnit()
                                         : VolumeParser(reference.getSelectedBook()).getUnitByTagIndex(unitIndex);
    if (unitId == -1) {
        qCDebug(lcContent) << "INVALID UNIT" << unitIndex;
        throw "Invalid unit";
    }
    Unit unit;
    // Whatever the lookup throws is replaced, so callers see one kind of error for a bad unit.
    try {
        unit = Unit().findById(unitId);
    } catch (...) {
        throw "Invalid unit";
    }
    UnitConfig config(unit);
    if (!config.isPresent()) {
        qCDebug(lcContent) << "UnitNotPresent";
        return {unit, PageItem()};
    }
    // The page index counts from 0 and the physical index from 1, so 0 asks for page 1.
    const PageInfo page = config.getDocStructure().getPageWithPhysIndex(pageIndex + 1);
    QList<PageItem> candidates;
    // The item index counts only items with a type. If the second of three items has none, index 1
    // means the third.
    for (const PageItem& item : config.getPageItemsForOpenPopup(page)) {
        if (!item.getType().isEmpty())
            candidates.append(item);
    }
    if (itemIndex < 0 || itemIndex >= candidates.size()) {
        qCDebug(lcContent) << "errore";
        throw "Invalid page item";
    }
    return {unit, candidates.at(itemIndex)};
}

// Empty when the page has no toggles or none of them lists the item.
QString UnitConfig::getToggleForPage(PageInfo page, QString itemPgrid)
{
    ensureOpen();
    return pageToggles().value(page.pgrId()).value(itemPgrid);
}

// Maps a page's pgrid to its items' pgrids, and each of those to its toggle's pgrid. The first
// call fills the index and later calls return the same member, so callers get a reference into
// this object.
const QHash<QString, QHash<QString, QString>>& UnitConfig::pageToggles()
{
    if (togglesIndexed)
        return togglesByPage;
    // Set even if the walk finds no toggle, so that a unit without any is not walked again at each
    // call.
    togglesIndexed = true;
    togglesByPage.clear();
    // One walk of "links": a toggle lists its items for every page it lies in, and the
    // first toggle of a page in document order that lists an item is the item's.
    QStringList pages;
    // One entry for each element the walk is inside, telling whether it added to pages. The
    // leaving callback needs it to know when to remove a page.
    QList<bool> named;
    dom::walkElements(
        firstElement(QStringLiteral("links")), std::numeric_limits<int>::max(),
        [&](const QDomElement& element, int) {
            const bool page = dom::isNamed(element, QStringLiteral("page"));
            named.append(page);
            if (page)
                pages.append(element.attribute(QStringLiteral("pgrid")));
            if (!dom::isNamed(element, QStringLiteral("toggle")))
                return dom::Walk::Into;
            const QString toggle = element.attribute(QStringLiteral("pgrid"));
            // Names are not trimmed: "a,b" lists "a" and "b", but "a, b" lists "a" and " b".
            const QStringList listed = element.text().split(QLatin1Char(','));
            QSet<QString> seen;
            // All enclosing pages get the items, not just the nearest. A pgrid that occurs twice
            // among them is handled once.
            for (const QString& pgrid : std::as_const(pages)) {
                if (seen.contains(pgrid))
                    continue;
                seen.insert(pgrid);
                QHash<QString, QString>& items = togglesByPage[pgrid];
                for (const QString& item : listed) {
                    if (!items.contains(item))
                        items.insert(item, toggle);
                }
            }
            return dom::Walk::Into;
        },
        [&](const QDomElement&, int) {
            // Entering and leaving must stay paired: each element takes off its own mark, and a
            // page also its pgrid, so that later siblings are not counted as lying in it.
            if (named.takeLast())
                pages.removeLast();
        });
    return togglesByPage;
}

// For elements outside a device tag. The tag is checked first, then the edition, and below version
// 3.0 nothing more is asked.
bool UnitConfig::isContentSupported(PageItem item, QDomElement element)
{
    if (!PageItem::supported(element)) {
        qCWarning(lcContent).noquote() << QStringLiteral("FOUND A NOT SUPPORTED TAG ") + element.tagName();
        return false;
    }
    LazyMap map(item);
    if (hiddenByEdition(item, map))
        return false;
    if (theVolume().getVersion() < 3.0)
        return true;
    // A picture in the maps folder is refused unless it ends in ".sme": "assets/popup/mappe/a.jpg"
    // fails here, while "assets/popup/mappe/a.sme" goes on to the asset check.
    const QString img = element.firstChildElement().attribute(QStringLiteral("img"));
    if (img.contains(QLatin1String(mapsFolder)) && !img.endsWith(QLatin1String(".sme")))
        return false;
    const QString asset = (*map).value(QStringLiteral("asset")).toString();
    return !containsAny(asset, {"assets/popup/esperiment", "assets/popup/html/mappe", "assets/popup/analisi"});
}

// For elements in a desktop device tag. Both version ranges test the item's asset, but with
// different lists, so a new kind of file may need an entry in each.
bool UnitConfig::isContentSupportedInDeviceTag(PageItem item, QDomElement device)
{
    LazyMap map(item);
    if (hiddenByEdition(item, map))
        return false;
    const QString asset = (*map).value(QStringLiteral("asset")).toString();
    if (theVolume().getVersion() >= 3.0) {
        if (containsAny(asset, {"assets/popup/esperiment", "assets/popup/html/mappe", "assets/popup/cmap/cmap", ".cmap",
                                "assets/popup/html/swf", ".jar"}))
            return false;
        const QDomElement first = device.firstChildElement();
        if (first.firstChildElement().attribute(QStringLiteral("img")).contains(QLatin1String(".swf")) ||
            first.text().contains(QLatin1String(".swf")))
            return false;
        // Here only the ".html" files of the maps folder are refused. An empty asset passes,
        // unlike below version 3.0.
        return !(asset.contains(QLatin1String(mapsFolder)) && asset.endsWith(QLatin1String(".html")));
    }
    if (containsAny(asset, {".swf", "assets/popup/swf", "assets/popup/cmap/cmap", ".cmap", ".flv", ".jar"}))
        return false;
    return !asset.isEmpty();
}

// A result that is not an element, a null node included, turns into a null element, so callers
// have to test isNull().
QDomElement UnitConfig::getGenerigTagConfig(const QString& tag, const QString& pgrid)
{
    ensureOpen();
    return getNodeWithPgrId(tag, pgrid).toElement();
}

QDomElement UnitConfig::getQtiConfig(const QString& pgrid)
{
    return getGenerigTagConfig(QStringLiteral("qti"), pgrid);
}

QDomElement UnitConfig::getVideoConfig(const QString& pgrid)
{
    return getGenerigTagConfig(QStringLiteral("video"), pgrid);
}

// Only a missing link throws. A link without a callout gives a null element, because at(0) of an
// empty list is a null node.
QDomElement UnitConfig::getCalloutConfig(const QString& pgrid)
{
    const QDomElement link = getGenerigTagConfig(QStringLiteral("link"), pgrid);
    if (link.isNull())
        throw QStringLiteral("Callout tag not found");
    return link.elementsByTagName(QStringLiteral("callout")).at(0).toElement();
}

QDomElement UnitConfig::getAudioConfig(const QString& pgrid)
{
    ensureOpen();
    ownDocument();
    for (const QDomElement& audio : dom::elementsNamed(root, QStringLiteral("audio"))) {
        qCDebug(lcContent) << "audio candidate" << audio.attribute(QStringLiteral("pgrid"));
        // An element without a pgrid is compared as "-", so a search for an empty pgrid does not
        // pick it up.
        if (audio.attribute(QStringLiteral("pgrid"), QStringLiteral("-")) == pgrid)
            return audio;
    }
    qCDebug(lcContent) << "audio not found" << pgrid;
    throw QStringLiteral("Audio tag not found");
}

VideoMetadata UnitConfig::videoMetadata(QString pgrid)
{
    const QDomElement video = elementToRead(QStringLiteral("video"), pgrid);
    // A text the files map does not know gives an empty file name, and the metadata then has no
    // video URL.
    const QString file = filesMap.value(video.text());
    VideoMetadata metadata = VideoMetadata::fromUnit(file, video.attribute(QStringLiteral("subtitles")), unit);
    metadata.setPgrid(video.attribute(QStringLiteral("pgrid")));
    metadata.setWidth(video.attribute(QStringLiteral("width")).toInt());
    metadata.setHeight(video.attribute(QStringLiteral("height")).toInt());
    metadata.setX(video.attribute(QStringLiteral("x")).toInt());
    metadata.setY(video.attribute(QStringLiteral("y")).toInt());
    metadata.setStartAt(video.attribute(QStringLiteral("startAt")));
    metadata.setStopAt(video.attribute(QStringLiteral("stopAt")));
    // The default applies only if both are 0, which is also what a missing or unreadable attribute
    // gives. A width of 640 without a height stays 640 by 0.
    if (metadata.getWidth() == 0 && metadata.getHeight() == 0) {
        metadata.setWidth(800);
        metadata.setHeight(600);
    }
    return metadata;
}

// Returns the text of the first option marked "true" under the matching select, not a pgrid. If
// that select has no such option the search goes on, and an empty string means none was found.
QString UnitConfig::findSelectablePgrid(const QString& sheetPgrid, const QString& selectPgrid)
{
    ensureOpen();
    const QDomElement sheet = getNodeWithPgrId(QStringLiteral("sheet"), sheetPgrid).toElement();
    for (QDomElement selectable = sheet.firstChildElement(QStringLiteral("selectable")); !selectable.isNull();
         selectable = selectable.nextSiblingElement(QStringLiteral("selectable"))) {
        for (QDomElement select = selectable.firstChildElement(QStringLiteral("select")); !select.isNull();
             select = select.nextSiblingElement(QStringLiteral("select"))) {
            if (select.attribute(QStringLiteral("pgrid")) != selectPgrid)
                continue;
            for (QDomElement option = select.firstChildElement(QStringLiteral("option")); !option.isNull();
                 option = option.nextSiblingElement(QStringLiteral("option"))) {
                qCDebug(lcContent) << "option" << option.text() << option.attribute(QStringLiteral("correct"));
                if (option.attribute(QStringLiteral("correct")) == QLatin1String("true"))
                    return option.text();
            }
        }
    }
    return {};
}

// Finds the first parentType element holding the wanted child, compared by text or by pgrid, and
// returns that parent's pgrid. Despite the name it does not climb: a child counts only directly
// under the parent or directly inside its desktop device. Throws a QString when there is none.
QString UnitConfig::firstAncestor(const QString& parentType, const QString& value, const QString& childType,
                                  bool byText)
{
    ensureOpen();
    qCDebug(lcContent) << "first ancestor" << parentType << value << childType;
    const auto matches = [&](const QDomElement& child) {
        return child.tagName() == childType &&
               (byText ? child.text() : child.attribute(QStringLiteral("pgrid"))) == value;
    };
    for (const QDomElement& parent : dom::elementsNamed(documentRoot(), parentType)) {
        for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            bool found = matches(child);
            if (!found && child.tagName() == QLatin1String("device") &&
                child.attribute(QStringLiteral("type")) == QLatin1String("desktop")) {
                for (QDomElement inner = child.firstChildElement(); !inner.isNull() && !found;
                     inner = inner.nextSiblingElement())
                    found = matches(inner);
            }
            if (found)
                return parent.attribute(QStringLiteral("pgrid"));
        }
    }
    throw QStringLiteral("parent node not found");
}

QString UnitConfig::getPgrIdOfFirstAncestor(const QString& parentType, const QString& childPgrid,
                                            const QString& childType)
{
    return firstAncestor(parentType, childPgrid, childType, false);
}

QString UnitConfig::getPgrIdOfFirstAncestorWithAsset(const QString& parentType, const QString& asset,
                                                     const QString& childType)
{
    return firstAncestor(parentType, asset, childType, true);
}

// (-1, -1) means that no sheet, picture element or file was found; (0, 0) means that the file
// exists but its size could not be read.
QSize UnitConfig::getExplorableSize(const QString& pgrid)
{
    const QDomElement sheet = getGenerigTagConfig(QStringLiteral("sheet"), pgrid);
    if (sheet.isNull())
        return QSize(-1, -1);
    // The picture is the first node under the sheet's parent, and it must be an element carrying
    // the "img" attribute.
    const QDomElement picture = sheet.parentNode().firstChild().toElement();
    if (picture.isNull())
        return QSize(-1, -1);
    QString img = picture.attribute(QStringLiteral("img"));
    // The lookup below adds the suffixes itself, so "a/b.jpg" has to become "a/b" first.
    if (img.endsWith(QLatin1String(".jpg")))
        img.chop(4);
    const QString path = getAssetAbsolutePathWithSuffix(img, {"swf", "pdf", "jpg"}).first;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QSize(-1, -1);
    // Only the size is read, of a raster picture.
    const QSize size = pgr::readOutsidePictureSize(path);
    return size.isValid() ? size : QSize(0, 0);
}

} // namespace pgr
