// Opening a unit configuration, its map of asset files and the rules that turn
// asset names into paths inside the unit's folder.
#include "content/unitconfig.h"
#include "content/bookxml.h"
#include "content/contentlog.h"
#include "content/domhelpers.h"

#include "foundation/dbconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>

namespace pgr {

using dom::elementsNamed;

// A configuration file as parsed on one thread, with the bytes it was parsed from.
// Readers of those bytes on that thread share it and only read it: a reader copies what
// it hands out (see UnitConfig::ownCopy and UnitConfig::ownDocument).
struct ParsedConfigFile
{
    QString path;
    QByteArray content;
    QDomDocument document;
    QThread* thread = nullptr;
};

namespace {

// The configuration files read lately on this thread: opening a unit's pages, sheets
// and media reads the same file again and again. A file is read each time, and parsed
// again only when its bytes changed. Each thread keeps its own, so a kept document is
// never read by two threads.
struct ParsedFiles
{
    QHash<QString, std::shared_ptr<const ParsedConfigFile>> files;
    QStringList order; // least recently used first
};

ParsedFiles& parsedFiles()
{
    thread_local ParsedFiles cache;
    return cache;
}

// Unit files are a few hundred kilobytes at most; a few of them are kept.
constexpr qsizetype keptFiles = 4;

std::shared_ptr<const ParsedConfigFile> parsedContent(const QString& key, const QByteArray& content)
{
    ParsedFiles& cache = parsedFiles();
    const auto found = cache.files.constFind(key);
    if (found != cache.files.cend() && found.value()->content == content) {
        cache.order.removeOne(key);
        cache.order.append(key);
        return found.value();
    }
    auto parsed = std::make_shared<ParsedConfigFile>();
    BookXmlError error;
    if (!parseBookXml(parsed->document, content, &error)) {
        qCWarning(lcContent) << "unit configuration" << key << "not read: line" << error.line << error.message;
        return {};
    }
    parsed->path = key;
    parsed->content = content;
    parsed->thread = QThread::currentThread();
    cache.order.removeOne(key);
    cache.order.append(key);
    cache.files.insert(key, parsed);
    while (cache.order.size() > keptFiles)
        cache.files.remove(cache.order.takeFirst());
    return parsed;
}

// This thread's parse of the bytes `file` was parsed from (the same file, or the same
// bytes parsed again when it was parsed on another thread).
std::shared_ptr<const ParsedConfigFile> onThisThread(const std::shared_ptr<const ParsedConfigFile>& file)
{
    if (!file || file->thread == QThread::currentThread())
        return file;
    return parsedContent(file->path, file->content);
}

// The node reached from `document` by the child positions of `path`.
QDomNode nodeAt(const QDomNode& document, const QList<int>& path)
{
    QDomNode node = document;
    for (const int index : path) {
        node = node.firstChild();
        for (int i = 0; i < index && !node.isNull(); ++i)
            node = node.nextSibling();
    }
    return node;
}

// The first element named `tag` below `root` whose "pgrid" is `pgrid`.
QDomElement elementWithPgrid(const QDomElement& root, const QString& tag, const QString& pgrid)
{
    if (root.isNull())
        return {};
    for (const QDomElement& e : elementsNamed(root, tag)) {
        if (e.attribute(QStringLiteral("pgrid"), QStringLiteral("-")) == pgrid)
            return e;
    }
    return {};
}

} // namespace

UnitConfig::UnitConfig(const Unit& unit) : unit(unit) {}

UnitConfig::UnitConfig(const QString& path)
{
    pathFolder = QFileInfo(path).absolutePath();
    openConfig(path);
    opened = true;
}

std::shared_ptr<const ParsedConfigFile> UnitConfig::parsedFile(QFile& file)
{
    return parsedContent(QFileInfo(file).absoluteFilePath(), file.readAll());
}

const QDomElement& UnitConfig::readableRoot()
{
    if (kept && kept->thread != QThread::currentThread()) {
        kept = onThisThread(kept);
        root = kept->document.documentElement();
    }
    return root;
}

const QDomElement& UnitConfig::documentRoot()
{
    if (ownElement)
        ownDocument();
    return readableRoot();
}

QDomElement UnitConfig::elementToRead(const QString& tag, const QString& pgrid)
{
    ensureOpen();
    const QDomElement& top = readableRoot();
    if (!ownElement)
        return elementWithPgrid(top, tag, pgrid);
    // The document as this reader holds it: the shared parse, with its own copy in
    // place of the sheet it copied, in document order.
    const QDomElement shared = nodeAt(top.ownerDocument(), ownElement->path).toElement();
    const auto inside = [&shared](QDomNode node) {
        for (; !node.isNull(); node = node.parentNode()) {
            if (node == shared)
                return true;
        }
        return false;
    };
    const auto matches = [&pgrid](const QDomElement& e) {
        return e.attribute(QStringLiteral("pgrid"), QStringLiteral("-")) == pgrid;
    };
    bool copySearched = false;
    for (const QDomElement& e : elementsNamed(top, tag)) {
        if (!inside(e)) {
            if (matches(e))
                return e;
            continue;
        }
        if (copySearched)
            continue;
        copySearched = true;
        const QDomElement& copy = ownElement->element;
        if (copy.tagName() == tag && matches(copy))
            return copy;
        const QDomElement found = elementWithPgrid(copy, tag, pgrid);
        if (!found.isNull())
            return found;
    }
    return {};
}

void UnitConfig::ownDocument()
{
    if (!kept)
        return;
    kept = onThisThread(kept);
    own = kept->document.cloneNode(true).toDocument();
    if (ownElement) {
        // The sheet handed out before takes the place of its copy here: the caller's
        // element and what was written into it are now part of the whole document.
        const QDomNode counterpart = nodeAt(own, ownElement->path);
        QDomNode element = ownElement->element;
        if (element.ownerDocument() != ownElement->document) // taken over by a copy of this reader
            element = own.importNode(element, true);
        counterpart.parentNode().replaceChild(element, counterpart);
        ownElement.reset();
    }
    kept.reset();
    root = own.documentElement();
    pageXmlByPgrid.clear();
    pageXmlIndexed = false;
    togglesByPage.clear();
    togglesIndexed = false;
}

QDomElement UnitConfig::ownCopy(const QDomElement& element)
{
    OwnElement copy;
    QList<QDomNode> ancestors;
    for (QDomNode node = element; !node.isNull() && !node.isDocument(); node = node.parentNode()) {
        int index = 0;
        for (QDomNode before = node.previousSibling(); !before.isNull(); before = before.previousSibling())
            ++index;
        copy.path.prepend(index);
        if (node != element)
            ancestors.prepend(node);
    }
    // Importing sets the new document up; before it, it is a null node.
    QList<QDomNode> copies;
    for (const QDomNode& ancestor : std::as_const(ancestors))
        copies.append(copy.document.importNode(ancestor, false));
    const QDomNode alone = copy.document.importNode(element, true);
    QDomNode parent = copy.document;
    for (const QDomNode& ancestor : std::as_const(copies))
        parent = parent.appendChild(ancestor);
    copy.element = parent.appendChild(alone).toElement();
    ownElement = std::move(copy);
    return ownElement->element;
}

bool UnitConfig::isPresent(const Unit& unit)
{
    const QFileInfo file = unit.getConfigAbsolutePath();
    return !file.filePath().isEmpty() && file.exists();
}

bool UnitConfig::isPresent(int unitId)
{
    try {
        return isPresent(Unit().findById(unitId));
    } catch (...) {
        return false;
    }
}

bool UnitConfig::isPresent()
{
    return isPresent(unit);
}

void UnitConfig::ensureOpen()
{
    if (!opened)
        openConfig();
}

void UnitConfig::openConfig()
{
    qCInfo(lcContent) << "opening config " << (opened ? "true" : "false");
    structure.reset(); // the volume's version may change it
    resourcePagesByTag.clear();
    // The volume record is read when something needs it: a file that states its
    // version needs it for nothing else while a sheet or a page opens.
    volumePending = true;
    const QFileInfo file = unit.getConfigAbsolutePath();
    qCDebug(lcContent) << "#####" << file.absoluteFilePath() << file.absolutePath();
    const bool read = openConfig(file.filePath().isEmpty() ? QString() : file.absoluteFilePath());
    bool versioned = false;
    if (read)
        root.attribute(QStringLiteral("version")).toDouble(&versioned);
    if (!versioned)
        version = theVolume().getVersion();
    if (read)
        opened = true;
}

const Volume& UnitConfig::theVolume()
{
    if (volumePending) {
        volumePending = false;
        try {
            volume = Volume().findById(unit.getVolumeId());
        } catch (...) {
            // Without its volume the configuration still reads; the version then
            // comes from the file or stays that of the previous volume.
        }
    }
    return volume;
}

bool UnitConfig::openConfig(const QString& path)
{
    qCInfo(lcContent) << "open__________CONFIG" << path;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcContent).noquote() << QStringLiteral("cannot open ") + path;
        return false;
    }
    std::shared_ptr<const ParsedConfigFile> parsed = parsedFile(file);
    file.close();
    if (!parsed) {
        qCWarning(lcContent).noquote() << QStringLiteral("cannot parse ") + path << version;
        return false;
    }
    kept = std::move(parsed);
    own = QDomDocument();
    ownElement.reset();
    root = kept->document.documentElement();
    pageXmlByPgrid.clear();
    pageXmlIndexed = false;
    togglesByPage.clear();
    togglesIndexed = false;
    structure.reset();
    resourcePagesByTag.clear();
    bool ok = false;
    const double rootVersion = root.attribute(QStringLiteral("version")).toDouble(&ok);
    if (ok)
        version = rootVersion;

    filesMap.clear();
    const QDomElement map = firstElement(QStringLiteral("filesMap"));
    for (const QDomElement& entry : elementsNamed(map, QStringLiteral("entry"))) {
        if (entry.hasAttribute(QStringLiteral("key")))
            filesMap.insert(entry.attribute(QStringLiteral("key")), entry.text());
    }

    const QString rootPgrid = root.attribute(QStringLiteral("pgrid"));
    qCInfo(lcContent) << "UnitConfigPgrid" << rootPgrid << unit.getPgrid();
    if (!rootPgrid.isEmpty() && rootPgrid != unit.getPgrid() && unit.getId() != -1) {
        // The catalogue follows the file, but only with an identifier of the
        // form the catalogue keys units by.
        if (QUuid::fromString(Model::cleanPgrId(rootPgrid)).isNull()) {
            qCWarning(lcContent) << "unit configuration pgrid is not an identifier, catalogue left alone:" << rootPgrid;
        } else {
            unit.setPgrid(rootPgrid);
            unit.save();
        }
    }
    qCInfo(lcContent) << "CONFIG FILE IS OPEN";
    opened = true;
    return true;
}

QDomElement UnitConfig::firstElement(const QString& tag)
{
    const QDomElement& top = documentRoot();
    return top.isNull() ? QDomElement() : top.elementsByTagName(tag).at(0).toElement();
}

QString UnitConfig::assetsFolder() const
{
    if (!pathFolder.isEmpty() && unit.getVolumeIsbn().isEmpty())
        return pathFolder;
    if (unit.getVolumeIsbn().isEmpty())
        return {};
    // Every asset lookup asks for it: it is worked out again only when the books' folder
    // (the current user's) changed. A refused folder is not kept, so it is reported at
    // every lookup, as before.
    const QString books = DbConfig::getInstance()->getBaseDirectory().absolutePath();
    if (!unitFolder.isEmpty() && books == unitFolderBooks)
        return unitFolder;
    const QDir dir = unit.getAssetsBaseDir();
    const QString folder = dir.isAbsolute() ? dir.absolutePath() : QString();
    unitFolder = folder;
    unitFolderBooks = books;
    return folder;
}

QString UnitConfig::assetPath(const QString& relative) const
{
    const QString folder = assetsFolder();
    if (folder.isEmpty() || relative.isEmpty())
        return {};
    return safeChildPath(folder, relative);
}

QString UnitConfig::getUnitPgrid(QString defaultValue)
{
    ensureOpen();
    // An empty attribute names no unit, like a missing one.
    const QString pgrid = documentRoot().attribute(QStringLiteral("pgrid"));
    return pgrid.isEmpty() ? defaultValue : pgrid;
}

QDomNode UnitConfig::getFileMap()
{
    ensureOpen();
    ownDocument();
    return firstElement(QStringLiteral("filesMap"));
}

bool UnitConfig::isApplication()
{
    ensureOpen();
    return !firstElement(QStringLiteral("application")).isNull();
}

QString UnitConfig::getAppPath()
{
    ensureOpen();
    return firstElement(QStringLiteral("application")).text();
}

bool UnitConfig::isExplorer()
{
    ensureOpen();
    return !firstElement(QStringLiteral("explorer")).isNull();
}

QPair<QString, QString> UnitConfig::getApplicationAbsolutePath()
{
    if (!isApplication())
        return {};
    return getAssetAbsolutePath(firstElement(QStringLiteral("application")).text());
}

QPair<QString, QString> UnitConfig::getExplorerAbsolutePath()
{
    if (!isExplorer())
        return {};
    return getAssetAbsolutePath(firstElement(QStringLiteral("explorer")).text());
}

QPair<QString, QString> UnitConfig::getDocumentAbsolutePath(bool preferAnnotated)
{
    ensureOpen();
    const QString text = firstElement(QStringLiteral("content")).text();
    if (text.trimmed().isEmpty())
        return {};
    if (preferAnnotated) {
        const auto annotated = getMappedFileWithSuffix(text + QStringLiteral("-annotato"), {QStringLiteral("pdf")});
        if (!annotated.first.isEmpty())
            return {assetPath(annotated.first), QStringLiteral("pdf")};
    }
    QString base = text;
    base.remove(QStringLiteral(".swf")).remove(QStringLiteral(".pdf"));
    const QList<QString> suffixes{QStringLiteral("pdf"), QStringLiteral("swf")};
    const auto mapped = getMappedFileWithSuffix(base, suffixes);
    if (!mapped.first.isEmpty())
        return {assetPath(mapped.first), mapped.second};
    const QString path = assetPath(base);
    if (path.isEmpty())
        return {};
    const QFileInfo found = ResourceManager().getExistingFileWithSuffix(path, suffixes);
    return {found.absoluteFilePath(), found.completeSuffix()};
}

bool UnitConfig::hasAnnotatedDocument()
{
    ensureOpen();
    const QString text = firstElement(QStringLiteral("content")).text();
    return !text.trimmed().isEmpty() &&
           !getMappedFileWithSuffix(text + QStringLiteral("-annotato"), {QStringLiteral("pdf")}).first.isEmpty();
}

DocStructure UnitConfig::getDocStructure()
{
    ensureOpen();
    if (structure)
        return *structure;
    const QDomElement& top = documentRoot();
    QDomNodeList groups = top.elementsByTagName(QStringLiteral("pageGroups"));
    if (groups.isEmpty())
        groups = top.elementsByTagName(QStringLiteral("displaypagegroups"));
    structure = DocStructure::fromXml(top.elementsByTagName(QStringLiteral("page")),
                                      top.elementsByTagName(QStringLiteral("pages")), groups, version,
                                      theVolume().getBook() != QLatin1String("local"), unit.getPgrid());
    return *structure;
}

QString UnitConfig::getPagePgr(int index)
{
    ensureOpen();
    const QDomNodeList pages = documentRoot().elementsByTagName(QStringLiteral("page"));
    qCDebug(lcContent) << "page pgrid at" << index << "of" << pages.size();
    if (index < 0 || index >= pages.size())
        return {};
    return pages.at(index).toElement().attribute(QStringLiteral("pgrid"));
}

QDomElement UnitConfig::getPageXml(const PageInfo& page)
{
    ensureOpen();
    ownDocument();
    if (!pageXmlIndexed) {
        const QDomElement links = firstElement(QStringLiteral("links"));
        for (const QDomElement& e : elementsNamed(links, QStringLiteral("page"))) {
            const QString pgrid = e.attribute(QStringLiteral("pgrid"));
            if (!pageXmlByPgrid.contains(pgrid))
                pageXmlByPgrid.insert(pgrid, e);
        }
        pageXmlIndexed = true;
    }
    return pageXmlByPgrid.value(page.pgrId());
}

QString UnitConfig::getUnitCloudName(const PageInfo& page)
{
    ensureOpen();
    const QString prefix = unit.getPgrid() + QLatin1Char(':');
    const QDomElement pageGroups = firstElement(QStringLiteral("pageGroups"));
    if (pageGroups.isNull())
        return prefix + unit.getName();
    const QDomNodeList groups = pageGroups.elementsByTagName(QStringLiteral("group"));
    const int index = page.groupIndex();
    if (index < 0 || index >= groups.size())
        return prefix;
    return prefix + groups.at(index).toElement().attribute(QStringLiteral("unitname"));
}

QDomNode UnitConfig::getNodeWithPgrId(const QString& tag, const QString& pgrid)
{
    if (root.isNull())
        return {};
    ownDocument();
    return elementWithPgrid(root, tag, pgrid);
}

QDomElement UnitConfig::getSheetConfig(const QString& pgrid)
{
    ensureOpen();
    // A sheet may be described as a "sheet", or as the "bottom" or "top" of one.
    const QList<QString> tags{QStringLiteral("sheet"), QStringLiteral("bottom"), QStringLiteral("top")};
    if (kept && !ownElement) {
        // Opening a sheet reads and writes only that sheet: it alone is copied.
        const QDomElement& top = readableRoot();
        for (const QString& tag : tags) {
            const QDomElement e = elementWithPgrid(top, tag, pgrid);
            if (!e.isNull())
                return ownCopy(e);
        }
        return {};
    }
    for (const QString& tag : tags) {
        const QDomElement e = getGenerigTagConfig(tag, pgrid);
        if (!e.isNull())
            return e;
    }
    return {};
}

QPair<QString, QString> UnitConfig::getMappedFileWithSuffix(const QString& name, QList<QString> suffixes) const
{
    for (const QString& suffix : std::as_const(suffixes)) {
        const auto it = filesMap.constFind(name + QLatin1Char('.') + suffix);
        if (it == filesMap.cend())
            continue;
        const QString path = assetPath(it.value());
        if (!path.isEmpty() && QFileInfo::exists(path))
            return {it.value(), suffix};
    }
    return {};
}

QPair<QString, QString> UnitConfig::getAssetAbsolutePath(const QString& name) const
{
    const auto it = filesMap.constFind(name);
    if (it != filesMap.cend()) {
        const QString path = assetPath(it.value());
        if (path.isEmpty())
            return {};
        return {path, QFileInfo(name).completeSuffix()};
    }
    const QString path = assetPath(name);
    if (path.isEmpty())
        return {};
    return {path, QFileInfo(path).completeSuffix()};
}

QPair<QString, QString> UnitConfig::getAssetAbsolutePathWithSuffix(const QString& name, const QList<QString>& suffixes)
{
    // The file map is part of the configuration: a lookup made before anything
    // else opened it must read it first.
    ensureOpen();
    static const QRegularExpression extension(QStringLiteral("\\.\\w+$"));
    QString stem = name;
    stem.remove(extension);
    if (stem.endsWith(QStringLiteral("assets/popup/ote/ote"))) {
        // The online-test guide is shared by every book.
        const QDir working = ResourceManager().getPagoraWorkingDir(false);
        return {working.absoluteFilePath(QStringLiteral("common/ote.pdf")), QStringLiteral("pdf")};
    }
    const auto mapped = getMappedFileWithSuffix(stem, suffixes);
    if (!mapped.first.isEmpty())
        return {assetPath(mapped.first), mapped.second};
    const QString path = assetPath(stem);
    if (path.isEmpty())
        return {};
    const QFileInfo found = ResourceManager().getExistingFileWithSuffix(path, suffixes);
    return {found.absoluteFilePath(), found.completeSuffix()};
}

} // namespace pgr
