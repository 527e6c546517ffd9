// The content queries of a chapter: forwarded to the unit configuration reader
// for books of the program's own format, answered from the Kitaboo readers or
// with neutral values for Kitaboo books.
#include "catalog/bookpaths.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/kitabooservices.h"
#include "library/librarylog.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

// A chapter without a book gives false, so the queries below then take their branch for other
// formats.
bool Chapter::isPagora() const
{
    return m_book && m_book->format() == QLatin1String("pagora");
}

bool Chapter::baseDownloaded()
{
    // isPresent takes the unit itself, so this works even while m_unitConfig is null.
    if (isPagora())
        return pgr::UnitConfig::isPresent(m_unit);
    KitabooServices* kitaboo = KitabooServices::instance();
    // With no readers installed, a Kitaboo unit counts as not downloaded.
    return kitaboo && kitaboo->isPresent(m_unit);
}

// defaultValue reaches only the configuration reader; on the other path it is ignored and the
// unit's own pgrid is returned.
QString Chapter::getUnitPgrid(QString defaultValue)
{
    if (isPagora() && m_unitConfig)
        return m_unitConfig->getUnitPgrid(defaultValue);
    return m_unit.getPgrid();
}

// Also false while m_unitConfig is null, so a false answer does not prove that a configuration was
// read. isExplorer follows the same rule.
bool Chapter::isApplication()
{
    return isPagora() && m_unitConfig && m_unitConfig->isApplication();
}

bool Chapter::isExplorer()
{
    return isPagora() && m_unitConfig && m_unitConfig->isExplorer();
}

double Chapter::getVersion()
{
    if (isPagora() && m_unitConfig)
        return m_unitConfig->getVersion();
    return 1.0;
}

QPair<QString, QString> Chapter::documentAbsolutePath(bool annotated)
{
    if (isPagora() && m_unitConfig)
        return m_unitConfig->getDocumentAbsolutePath(annotated);
    // This branch ignores annotated. Assets in /data/u1 give the pair "/data/u1/OPS" and "xhtml";
    // a missing folder gives two empty strings.
    const QDir folder = m_unit.getAssetsBaseDir();
    if (pgr::isMissingFolder(folder))
        return {};
    return {folder.absolutePath() + QStringLiteral("/OPS"), QStringLiteral("xhtml")};
}

// Tries three sources in turn: the configuration reader, the installed Kitaboo readers (which also
// need the book, for its volume), and last a structure built from the unit's pgrid and an empty
// list.
pgr::DocStructure Chapter::docStructure()
{
    if (isPagora() && m_unitConfig)
        return m_unitConfig->getDocStructure();
    KitabooServices* kitaboo = KitabooServices::instance();
    if (kitaboo && m_book)
        return kitaboo->docStructure(m_book->volume(), m_unit);
    return pgr::DocStructure(m_unit.getPgrid(), QList<QString>{});
}

bool Chapter::hasAnnotatedDocument()
{
    // The format alone picks the branch, so a Pagora chapter without a configuration answers false
    // instead of asking the book.
    if (isPagora())
        return m_unitConfig && m_unitConfig->hasAnnotatedDocument();
    return m_book && m_book->hasAnnotatedDocument();
}

QString Chapter::unitCloudName(pgr::PageInfo page)
{
    if (isPagora() && m_unitConfig)
        return m_unitConfig->getUnitCloudName(page);
    // The fallback ignores page, so every page of the unit gets the same name.
    return m_unit.getPgrid();
}

// page is a non-const reference, so callers must pass a named object, not a temporary. The same
// holds for the asset of assetResource.
QList<pgr::PageItem> Chapter::pageItemsForPage(pgr::PageInfo& page)
{
    if (isPagora() && m_unitConfig)
        return m_unitConfig->getPageItemsForPage(page);
    return {};
}

pgr::PageInfo Chapter::findResourcePageByPgrId(QString const& pgrid, QString const& tag)
{
    if (isPagora() && m_unitConfig)
        return m_unitConfig->findResourcePageByPgrId(pgrid, tag);
    return pgr::PageInfo();
}

pgr::PageInfo Chapter::findResourcePage(QString const& name)
{
    if (isPagora() && m_unitConfig)
        return m_unitConfig->findResourcePage(name);
    return pgr::PageInfo();
}

QPair<QString, QString> Chapter::assetAbsolutePath(QString const& asset)
{
    if (isPagora() && m_unitConfig)
        return m_unitConfig->getAssetAbsolutePath(asset);
    return {};
}

QPair<QString, QString> Chapter::assetAbsolutePathWithSuffix(QString const& asset, QList<QString> const& suffixes)
{
    if (isPagora() && m_unitConfig)
        return m_unitConfig->getAssetAbsolutePathWithSuffix(asset, suffixes);
    return {};
}

QString Chapter::toggleForPage(pgr::PageInfo page, QString pgrid)
{
    if (isPagora() && m_unitConfig)
        return m_unitConfig->getToggleForPage(page, pgrid);
    return {};
}

QString Chapter::assetResource(QString& asset, QStringList const& list)
{
    if (isPagora() && m_unitConfig)
        return m_unitConfig->getAssetResource(asset, list);
    return {};
}

QString Chapter::pgrIdOfFirstAncestor(QString const& parentType, QString const& childPgrid, QString const& childType)
{
    if (isPagora() && m_unitConfig)
        return m_unitConfig->getPgrIdOfFirstAncestor(parentType, childPgrid, childType);
    return {};
}

QString Chapter::pgrIdOfFirstAncestorWithAsset(QString const& parentType, QString const& asset,
                                               QString const& childType)
{
    if (isPagora() && m_unitConfig)
        return m_unitConfig->getPgrIdOfFirstAncestorWithAsset(parentType, asset, childType);
    return {};
}

// Nothing is caught here, so an exception from the reader goes on to the caller.
QDomElement Chapter::audioConfig(QString const& pgrid)
{
    if (isPagora() && m_unitConfig)
        return m_unitConfig->getAudioConfig(pgrid);
    return {};
}

// Pagora books return the configuration reader's list as it comes. For Kitaboo books the readers'
// maps are filtered by what is on disk, then completed with path, page titles, chapter title and
// type.
QList<QVariant> Chapter::findResource(QString const& type)
{
    if (isPagora())
        return m_unitConfig ? m_unitConfig->getResources(type) : QList<QVariant>{};
    KitabooServices* kitaboo = KitabooServices::instance();
    if (!kitaboo)
        return {};
    const QList<QVariant> items = kitaboo->findResources(m_unitID, type);
    // Fetched once before the loop, because each kept item looks up its page in it.
    const pgr::DocStructure structure = docStructure();
    const QDir folder = m_unit.getAssetsBaseDir();
    if (pgr::isMissingFolder(folder))
        return {};
    const QString base = folder.absolutePath();
    QList<QVariant> result;
    for (const QVariant& item : items) {
        QVariantMap map = item.toMap();
        const QString relative = map.value(QStringLiteral("assetRelativePath")).toString();
        // The repository's paths come from a downloaded file: no climbing out.
        if (relative.contains(QLatin1String("..")))
            continue;
        // No separator is added, so the relative path has to begin with a slash: /data/u1 and
        // /OPS/a.mp3 give /data/u1/OPS/a.mp3.
        const QString assetPath = base + relative;
        map.insert(QStringLiteral("assetPath"), assetPath);
        if (!QFileInfo::exists(assetPath))
            continue;
        map.insert(QStringLiteral("present"), QStringLiteral("true"));
        try {
            const pgr::PageInfo page = structure.getPageWithPgrId(map.value(QStringLiteral("pagepgrid")).toString());
            map.insert(QStringLiteral("pagetitle"), QStringLiteral("Pagina ") + page.label());
            map.insert(QStringLiteral("title"), QStringLiteral("Pagina ") + page.label());
        } catch (...) {
            // A failed page lookup does not drop the item: pagetitle becomes empty and title keeps
            // whatever the reader's map held.
            map.insert(QStringLiteral("pagetitle"), QString());
        }
        map.insert(QStringLiteral("pagenumber"), QString());
        map.insert(QStringLiteral("isDownloaded"), true);
        map.insert(QStringLiteral("preview"), QString());
        map.insert(QStringLiteral("chapter_title"), m_unit.getTitle());
        map.insert(QStringLiteral("type"), type);
        result.append(map);
    }
    qCDebug(lcLibrary) << "resourceList" << result.size();
    return result;
}

QString Chapter::assetIdFromPath(QString path)
{
    if (path.contains(QLatin1String("Orvessa/PagoraX"))) {
        // Keeps what follows the last /OPS: /x/OPS/img/a.png becomes ./img/a.png here, and the
        // replace below turns that into /OPS/img/a.png, the key form of the repository map.
        path = QLatin1Char('.') + path.split(QStringLiteral("/OPS")).last();
        qCInfo(lcLibrary) << "Uniformed path in order to get pgrid: " << path;
    }
    path.replace(QStringLiteral("./"), QStringLiteral("/OPS/"));
    // Loaded on first use and then kept. An empty result is not remembered as loaded, so the next
    // call asks the readers again.
    if (m_assetPgrids.isEmpty() && m_book) {
        if (KitabooServices* kitaboo = KitabooServices::instance())
            m_assetPgrids = kitaboo->chapterRepository(m_book->isbn(), m_pgrid);
    }
    const QString id = m_assetPgrids.value(path);
    if (id.isEmpty())
        qCWarning(lcLibrary) << "No PgrId found for" << path;
    return id;
}
