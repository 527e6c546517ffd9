// Reading "volume.xml" and "spine.xml" of a book folder, and the queries on the
// volume description: metadata, units, media, legends, colours and automatic
// indexes.
#include "content/volumeparser.h"
#include "content/bookxml.h"
#include "content/contentlog.h"
#include "content/domhelpers.h"

#include "catalog/volume.h"
#include "content/confinedpath.h"
#include "foundation/resourcemanager.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>

namespace pgr {

using dom::elementsNamed;
using dom::firstOf;

namespace {

// Reads one XML file into a root element; false (and the root untouched) on failure.
bool readXml(const QString& path, QDomElement& root, const char* cannotOpen, const char* cannotParse)
{
    QFile file(path);
    // The path stays empty when the constructor refused the folder, so for such a book every read
    // ends here with a warning.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcContent).noquote() << cannotOpen << path;
        return false;
    }
    QDomDocument document;
    BookXmlError error;
    if (!parseBookXml(document, file.readAll(), &error)) {
        qCWarning(lcContent).noquote() << cannotParse;
        qCWarning(lcContent) << path << "line" << error.line << error.message;
        return false;
    }
    // QDom nodes are reference counted, so the element and what lies under it outlive the local
    // document.
    root = document.documentElement();
    return true;
}

} // namespace

// A refused folder still gives a usable object: both paths stay empty, the loads fail and the
// queries find no description to read. Accepted or not, no file is opened here.
VolumeParser::VolumeParser(const QString& folder) : isbn(folder)
{
    // The folder name comes from the catalogue or the server: it must name a book's
    // own folder inside the user's folder, or nothing is read.
    const QString path = ResourceManager().getBookFolderFromIsbn(isbn);
    if (path.isEmpty()) {
        qCWarning(lcContent) << "refused book folder" << isbn;
        return;
    }
    const QDir book(path);
    volumeXmlPath = book.absoluteFilePath(QStringLiteral("volume.xml"));
    spineXmlPath = book.absoluteFilePath(QStringLiteral("spine.xml"));
}

// Delegating puts the volume's ISBN through the same folder check as a folder name.
VolumeParser::VolumeParser(const Volume& volume) : VolumeParser(volume.getIsbn()) {}

VolumeParser::~VolumeParser() = default;

void VolumeParser::loadVolumeXml(bool force)
{
    if (!volumeRoot.isNull() && !force)
        return;
    // Read into a local element, so that a forced reload that fails leaves the old tree, unit list
    // and version in place together.
    QDomElement root;
    if (!readXml(volumeXmlPath, root, "Cannot open volume xml:", "Cannot set volume xml content."))
        return;
    volumeRoot = root;
    // The cached units are elements of the tree just replaced. They must go with it, or lookups by
    // position would keep answering from the old file.
    units.clear();
    unitsRead = false;
    bool ok = false;
    // A missing version counts as 2.0, and so does one that is not a number: "3.1" gives 3.1,
    // "abc" gives 2.0. The pgrid queries below refuse anything under 3.
    const float v = volumeRoot.attribute(QStringLiteral("version"), QStringLiteral("2.0")).toFloat(&ok);
    version = ok ? v : 2.0f;
}

void VolumeParser::loadSpineXml()
{
    // A failed read leaves the root null, so the next call tries the file again.
    if (!spineRoot.isNull())
        return;
    readXml(spineXmlPath, spineRoot, "Cannot open spine xml:", "Cannot set spine xml content.");
}

void VolumeParser::openVolume()
{
    loadVolumeXml(false);
    loadSpineXml();
}

void VolumeParser::ensureVolume()
{
    // Only success fills the root: while the file cannot be read, each query that comes through
    // here tries it again and logs again.
    if (volumeRoot.isNull())
        loadVolumeXml(false);
}

float VolumeParser::getVersion()
{
    ensureVolume();
    return version;
}

QMap<QString, QVariant> VolumeParser::parseMetadataInfo()
{
    ensureVolume();
    const QDomElement settings = firstOf(volumeRoot, QStringLiteral("settings"));
    // A missing "coverO" and an empty one both read as empty text, so either falls back to
    // "cover".
    QString cover = firstOf(settings, QStringLiteral("coverO")).text();
    if (cover.isEmpty())
        cover = firstOf(settings, QStringLiteral("cover")).text();
    // The cover is a path written in the book's file, so it is handed out only through the
    // confinement check.
    return {
        {QStringLiteral("title"), firstOf(settings, QStringLiteral("volumetitle")).text()},
        {QStringLiteral("authors"), firstOf(settings, QStringLiteral("author")).text()},
        {QStringLiteral("cover"), confinedPathOrEmpty(cover, "cover picture")},
    };
}

QList<MediaNavigatorItem> VolumeParser::mediaList()
{
    ensureVolume();
    const QDomElement media = firstOf(volumeRoot, QStringLiteral("media"));
    qCDebug(lcContent).noquote() << "Finding 'media' element in volume configuration..."
                                 << (media.isNull() ? "Not found!" : "Found!");
    QList<MediaNavigatorItem> list;
    for (QDomNode child = media.firstChild(); !child.isNull(); child = child.nextSibling()) {
        const QDomElement e = child.toElement();
        MediaNavigatorItem item;
        item.title = e.attribute(QStringLiteral("title"));
        item.type = e.tagName();
        // The parts are kept as written: "a, b" gives "a" and " b", and a missing attribute gives
        // one empty tag, not an empty list.
        item.tags = e.attribute(QStringLiteral("tags")).split(QLatin1Char(','));
        item.filePath = confinedPathOrEmpty(e.text(), "media file");
        list.append(item);
    }
    return list;
}

QList<QDomElement> VolumeParser::getMediaChildrenList()
{
    ensureVolume();
    // This searches the whole tree, at any depth, and takes the first match in document order.
    // Only its child elements are listed; text and comments between them are passed over.
    const QDomNodeList media = volumeRoot.elementsByTagName(QStringLiteral("media"));
    if (media.isEmpty()) {
        qCDebug(lcContent) << "No 'media' elements found!";
        return {};
    }
    if (media.size() > 1)
        qCWarning(lcContent) << "Multiple 'media' element found! Using first one...";
    QList<QDomElement> list;
    for (QDomElement e = media.at(0).firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        list.append(e);
    return list;
}

QList<QDomElement> VolumeParser::unitList()
{
    ensureVolume();
    // The flag, not an empty list, tells that the units were read, so a volume without units is
    // not searched again. It stays false while there is no tree, so a later successful load still
    // fills the list.
    if (!unitsRead && !volumeRoot.isNull()) {
        units = elementsNamed(firstOf(volumeRoot, QStringLiteral("units")), QStringLiteral("unit"));
        unitsRead = true;
    }
    return units;
}

// Despite the name, this takes a position and returns the pgrid written there, or an empty string
// when the position is out of range.
QString VolumeParser::getUnitPos(int position)
{
    const QList<QDomElement> units = unitList();
    if (position < 0 || position >= units.size())
        return {};
    return units.at(position).attribute(QStringLiteral("pgrid"));
}

// Turns a position in volume.xml into a catalogue id by counting, which relies on the catalogue
// holding the same units in the same order, less those with plusbook -1. With units A, B (plusbook
// -1) and C, position 2 counts only A and takes catalogue entry 1; position 1 gives -1.
int VolumeParser::getUnitId(int position)
{
    const QList<QDomElement> units = unitList();
    if (position < 0 || position >= units.size())
        return -1;
    // A missing attribute converts to 0, so a unit without "plusbook" is counted.
    if (units.at(position).attribute(QStringLiteral("plusbook")).toInt() == -1)
        return -1;
    int count = 0;
    for (int i = 0; i < position; ++i) {
        if (units.at(i).attribute(QStringLiteral("plusbook")).toInt() != -1)
            ++count;
    }
    const QList<Volume> volumes = Volume().findByIsbn(isbn);
    if (volumes.isEmpty())
        return -1;
    const QList<Unit> catalogue = volumes.first().getUnits();
    // The catalogue may hold fewer units than the file lists.
    if (count >= catalogue.size())
        return -1;
    qCDebug(lcContent) << "UnitName" << catalogue.at(count).getName();
    return catalogue.at(count).getId();
}

// Looks up by the "id" attribute; the overload taking an int goes by position, so the argument's
// type decides which one runs.
QString VolumeParser::getUnitPgrid(QString id)
{
    // The version holds its 2.0 default until the file is read, so loading must come before the
    // test.
    ensureVolume();
    if (version < 3) {
        qCWarning(lcContent) << "calling getUnitPgrid() for 2.0 volumes is not supported";
        return {};
    }
    for (const QDomElement& unit : unitList()) {
        if (unit.attribute(QStringLiteral("id")) == id)
            return unit.attribute(QStringLiteral("pgrid"));
    }
    return {};
}

// Units with plusbook -1 are never matched but still take up a position: if the first unit is one,
// a match on the second returns 1. The result therefore fits unitList(), not the catalogue count
// made in getUnitId().
int VolumeParser::findUnitElement(const QString& pgrid)
{
    const QList<QDomElement> units = unitList();
    for (int i = 0; i < units.size(); ++i) {
        if (units.at(i).attribute(QStringLiteral("plusbook")).toInt() == -1)
            continue;
        if (units.at(i).attribute(QStringLiteral("pgrid")) == pgrid)
            return i;
    }
    return -1;
}

int VolumeParser::getUnitNumByPgrid(QString pgrid)
{
    ensureVolume();
    if (version < 3) {
        // Refused: no position, rather than the position of the first unit.
        qCWarning(lcContent) << "calling getUnitPgrid() for 2.0 volumes is not supported";
        return -1;
    }
    return findUnitElement(pgrid);
}

// Returns 0 for a refused version, an unknown pgrid, a missing "unitorder" or text that is not a
// number, so a caller cannot tell these apart from a written 0.
int VolumeParser::getUnitOrder(QString pgrid)
{
    ensureVolume();
    if (version < 3) {
        qCWarning(lcContent) << "calling getUnitPgrid() for 2.0 volumes is not supported";
        return 0;
    }
    const int position = findUnitElement(pgrid);
    if (position == -1)
        return 0;
    const QDomElement order = firstOf(unitList().at(position), QStringLiteral("unitorder"));
    if (order.isNull()) {
        qCDebug(lcContent) << "Qualcosa non va: unitOrderTag è NULL.";
        return 0;
    }
    return order.text().toInt();
}

QString VolumeParser::getUnitName(const QString& pgrid)
{
    ensureVolume();
    for (const QDomElement& unit : elementsNamed(volumeRoot, QStringLiteral("unit"))) {
        // A unit without a pgrid is known by its href, so the argument may be either. A unit with
        // pgrid "P1" and href "u1.zip" answers "P1" with "u1.zip"; one with only href "u2.zip"
        // answers to "u2.zip".
        const QString key = unit.hasAttribute(QStringLiteral("pgrid")) ? unit.attribute(QStringLiteral("pgrid"))
                                                                       : unit.attribute(QStringLiteral("href"));
        if (key != pgrid)
            continue;
        return unit.hasAttribute(QStringLiteral("href")) ? unit.attribute(QStringLiteral("href"))
                                                         : unit.attribute(QStringLiteral("id"));
    }
    const QString message = QStringLiteral("Unit %1 not found").arg(pgrid);
    qCDebug(lcContent).noquote() << message;
    // The thrown object is a QString, not a std::exception, so callers need a handler for that
    // type or a catch-all.
    throw message;
}

Unit VolumeParser::getUnit(int position)
{
    const QList<QDomElement> units = unitList();
    if (position < 0 || position >= units.size())
        return Unit();
    const QDomElement element = units.at(position);
    const QString pgrid = element.attribute(QStringLiteral("pgrid"));
    qCDebug(lcContent) << "UnitAtrribute" << pgrid;
    // Whatever the catalogue lookups throw becomes a default Unit, the same answer as for a
    // position out of range. Units without a pgrid are looked up by their archive name.
    try {
        if (!pgrid.isEmpty())
            return Unit().findByPgrIdAndVolumeISBN(pgrid, isbn);
        return Unit().findByArchiveAndVolumeISBN(element.attribute(QStringLiteral("href")), isbn);
    } catch (...) {
        return Unit();
    }
}

// Finds the unit by pgrid or archive through getUnit(), not by counting as getUnitId() does, so
// units with plusbook -1 are looked up too.
int VolumeParser::getUnitByTagIndex(int position)
{
    const Unit unit = getUnit(position);
    return unit.getId();
}

QString VolumeParser::getUnitPgrid(int position)
{
    const QList<QDomElement> units = unitList();
    if (position < 0 || position >= units.size())
        return {};
    const QDomElement element = units.at(position);
    // The catalogue is asked by name without the extension: href "u1.zip" is looked up as "u1".
    // Only a unit with no href is looked up by its pgrid, or failing that its id.
    const QString name = element.attribute(QStringLiteral("href")).remove(QStringLiteral(".zip"));
    try {
        if (!name.isEmpty())
            return Unit().findByNameAndVolumeISBN(name, isbn).getPgrid();
        QString key = element.attribute(QStringLiteral("pgrid"));
        if (key.isEmpty())
            key = element.attribute(QStringLiteral("id"));
        return Unit().findByPgrIdAndVolumeISBN(key, isbn).getPgrid();
    } catch (...) {
        return {};
    }
}

// This gates the other legend queries: without a "tool" element whose text is exactly
// "legendIndex" they return nothing, even if the file has a "legendIndex" element.
bool VolumeParser::hasLegendIndex()
{
    ensureVolume();
    if (volumeRoot.isNull())
        return false;
    for (const QDomElement& tool : elementsNamed(volumeRoot, QStringLiteral("tool"))) {
        if (tool.text() == QLatin1String("legendIndex"))
            return true;
    }
    return false;
}

QList<QDomElement> VolumeParser::getGroupsList()
{
    if (!hasLegendIndex())
        return {};
    const QDomElement menu = firstOf(firstOf(volumeRoot, QStringLiteral("legendIndex")), QStringLiteral("menu"));
    return elementsNamed(menu, QStringLiteral("group"));
}

QList<QDomElement> VolumeParser::getLegendChildrenList()
{
    QList<QDomElement> list;
    // The links of all groups run together in group order, so the result no longer shows where one
    // group ends.
    for (const QDomElement& group : getGroupsList())
        list.append(elementsNamed(group, QStringLiteral("link")));
    return list;
}

QMap<QString, QVariant> VolumeParser::getLegendMetaInfo()
{
    QMap<QString, QVariant> map;
    if (!hasLegendIndex())
        return map;
    for (const QString& name :
         {QStringLiteral("legendLink"), QStringLiteral("legendPanelTitle"), QStringLiteral("legendInstructions"),
          QStringLiteral("legendColorSave"), QStringLiteral("legendColorChange")}) {
        const QDomElement e = firstOf(volumeRoot, name);
        // A missing element leaves its key out of the map, while an empty one gives an empty
        // string.
        if (!e.isNull())
            map.insert(name, e.text());
    }
    return map;
}

QStringList VolumeParser::getAvailableColors()
{
    QStringList colours;
    if (!hasLegendIndex())
        return colours;
    const QDomElement settings = firstOf(volumeRoot, QStringLiteral("toolSettings"));
    for (const QDomElement& colors : elementsNamed(settings, QStringLiteral("colors"))) {
        for (const QString& part : colors.text().split(QLatin1Char(','))) {
            // The file lists colours without the hash sign: "ff0000, 00ff00,ff0000" gives
            // "#ff0000" and "#00ff00", each kept at its first place.
            const QString colour = QLatin1Char('#') + part.trimmed();
            if (!colours.contains(colour))
                colours.append(colour);
        }
    }
    return colours;
}

bool VolumeParser::hasAutomaticIndexes()
{
    ensureVolume();
    return !firstOf(volumeRoot, QStringLiteral("automaticIndexes")).isNull();
}

QDomElement VolumeParser::getAutomaticIndexes()
{
    ensureVolume();
    return firstOf(volumeRoot, QStringLiteral("automaticIndexes"));
}

bool VolumeParser::followXmlOrder()
{
    ensureVolume();
    const QDomElement indexes = firstOf(volumeRoot, QStringLiteral("automaticIndexes"));
    const QDomElement popups = firstOf(volumeRoot, QStringLiteral("infopopups"));
    const int a = indexes.isNull() ? -1 : indexes.lineNumber();
    const int b = popups.isNull() ? -1 : popups.lineNumber();
    return a != -1 && a < b;
}

bool VolumeParser::searchTag(const QString& tag)
{
    ensureVolume();
    // The search covers all descendants of the root but not the root element itself.
    return !volumeRoot.isNull() && !volumeRoot.elementsByTagName(tag).isEmpty();
}

} // namespace pgr
