// Opening a unit configuration, its map of asset files and the rules that turn
// asset names into paths inside the unit's folder.
#include "content/unitconfig.h"
#include "content/contentlog.h"
#include "content/domhelpers.h"

#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QUuid>

namespace pgr {

using dom::elementList;

namespace {

// The configuration files read lately, as parsed, with the bytes they were parsed from:
// opening a unit's pages, sheets and media reads the same file again and again. A file
// is read each time, and parsed again only when its bytes changed; each reader gets its
// own copy of the document (readers may change theirs).
struct ParsedFile
{
    QByteArray content;
    QDomDocument document;
};

struct ParsedFiles
{
    QMutex mutex;
    QHash<QString, ParsedFile> files;
    QStringList order; // least recently used first
};

ParsedFiles& parsedFiles()
{
    static ParsedFiles cache;
    return cache;
}

// Unit files are a few hundred kilobytes at most; a few of them are kept.
constexpr qsizetype keptFiles = 4;

} // namespace

UnitConfig::UnitConfig(const Unit& unit) : unit(unit) {}

UnitConfig::UnitConfig(const QString& path)
{
    pathFolder = QFileInfo(path).absolutePath();
    openConfig(path);
    opened = true;
}

QDomDocument UnitConfig::parsedDocument(QFile& file)
{
    const QString key = QFileInfo(file).absoluteFilePath();
    const QByteArray content = file.readAll();
    ParsedFiles& cache = parsedFiles();
    {
        const QMutexLocker lock(&cache.mutex);
        const auto found = cache.files.constFind(key);
        if (found != cache.files.cend() && found->content == content) {
            cache.order.removeOne(key);
            cache.order.append(key);
            return found->document.cloneNode(true).toDocument();
        }
    }
    QDomDocument document;
    if (!document.setContent(content))
        return {};
    const QMutexLocker lock(&cache.mutex);
    cache.order.removeOne(key);
    cache.order.append(key);
    cache.files.insert(key, {content, document.cloneNode(true).toDocument()});
    while (cache.order.size() > keptFiles)
        cache.files.remove(cache.order.takeFirst());
    return document;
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
    QDomDocument document = parsedDocument(file);
    file.close();
    if (document.isNull()) {
        qCWarning(lcContent).noquote() << QStringLiteral("cannot parse ") + path << version;
        return false;
    }
    root = document.documentElement();
    pageXmlByPgrid.clear();
    pageXmlIndexed = false;
    structure.reset();
    bool ok = false;
    const double rootVersion = root.attribute(QStringLiteral("version")).toDouble(&ok);
    if (ok)
        version = rootVersion;

    filesMap.clear();
    const QDomElement map = firstElement(QStringLiteral("filesMap"));
    for (const QDomElement& entry : elementList(map.elementsByTagName(QStringLiteral("entry")))) {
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

QDomElement UnitConfig::firstElement(const QString& tag) const
{
    return root.isNull() ? QDomElement() : root.elementsByTagName(tag).at(0).toElement();
}

QString UnitConfig::assetsFolder() const
{
    if (!pathFolder.isEmpty() && unit.getVolumeIsbn().isEmpty())
        return pathFolder;
    if (unit.getVolumeIsbn().isEmpty())
        return {};
    const QDir dir = unit.getAssetsBaseDir();
    return dir.isAbsolute() ? dir.absolutePath() : QString();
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
    return root.attribute(QStringLiteral("pgrid"), defaultValue);
}

QDomNode UnitConfig::getFileMap()
{
    ensureOpen();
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
    QDomNodeList groups = root.elementsByTagName(QStringLiteral("pageGroups"));
    if (groups.isEmpty())
        groups = root.elementsByTagName(QStringLiteral("displaypagegroups"));
    structure = DocStructure::fromXml(root.elementsByTagName(QStringLiteral("page")),
                                      root.elementsByTagName(QStringLiteral("pages")), groups, version,
                                      theVolume().getBook() != QLatin1String("local"), unit.getPgrid());
    return *structure;
}

QString UnitConfig::getPagePgr(int index)
{
    ensureOpen();
    const QDomNodeList pages = root.elementsByTagName(QStringLiteral("page"));
    qCDebug(lcContent) << "page pgrid at" << index << "of" << pages.size();
    if (index < 0 || index >= pages.size())
        return {};
    return pages.at(index).toElement().attribute(QStringLiteral("pgrid"));
}

QDomElement UnitConfig::getPageXml(const PageInfo& page)
{
    ensureOpen();
    if (!pageXmlIndexed) {
        const QDomElement links = firstElement(QStringLiteral("links"));
        for (const QDomElement& e : elementList(links.elementsByTagName(QStringLiteral("page")))) {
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
    for (const QDomElement& e : elementList(root.elementsByTagName(tag))) {
        if (e.attribute(QStringLiteral("pgrid"), QStringLiteral("-")) == pgrid)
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
