// The full volume sync: the stored volume description brought into the
// catalogue (edition levels, units, unit resources and their dependencies, units
// no longer listed, tool settings, glossary), then the step queue.

#include "sync/synclog.h"
#include "sync/volumesync.h"

#include "catalog/bookpaths.h"
#include "catalog/plusbook.h"
#include "foundation/dbconfig.h"
#include "foundation/dbwork.h"
#include "foundation/globals.h"
#include "sync/dbsync.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace pgr {

namespace {
// Compared with the volume's book value in doSyncVolumeFull. A match leaves the manifest, contents
// and asset steps out of the queue.
const QString kLocalBookMark = QStringLiteral("local");

// Searches descendants at every depth, not just direct children, and takes the first in document
// order. A missing tag gives a null element whose text is empty, so lookups can be chained without
// a check between them.
QDomElement fullSyncFirst(const QDomElement& parent, const QString& tag)
{
    return parent.elementsByTagName(tag).item(0).toElement();
}

QString fullSyncFirstText(const QDomElement& parent, const QString& tag)
{
    return fullSyncFirst(parent, tag).text();
}

// Tells an element that is present but empty from one that is missing, which fullSyncFirstText
// cannot do, as it returns empty text for both.
bool fullSyncHas(const QDomElement& parent, const QString& tag)
{
    return !parent.elementsByTagName(tag).isEmpty();
}

// "pagegroup" and "flash", each optionally followed by ":" and a value.
bool fullSyncKnownFeatures(const QString& features)
{
    if (features.isEmpty())
        return true;
    // Empty parts are kept and match neither name, so "pagegroup:2,flash" passes while
    // "pagegroup,,flash" fails, and syncUnitElement then leaves the unit alone.
    const QStringList parts = features.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        const QString name = part.section(QLatin1Char(':'), 0, 0);
        if (name != QLatin1String("pagegroup") && name != QLatin1String("flash"))
            return false;
    }
    return true;
}
} // namespace

// The count goes up after the signal, so the first call of a run announces 0 of the total and each
// later one the number of steps already behind it.
void VolumeSync::reportProgress()
{
    Q_EMIT volumeSyncProgress(m_volume.getId(), m_progressDone, m_progressTotal);
    ++m_progressDone;
}

// Hands the levels found in the description to the volume, then fills in the display behaviour of
// the stored rows. It runs before the units are read because createV3Resource takes the volume's
// levels for resources that name none. Without a "hasplusbooks" element nothing is changed.
void VolumeSync::editionLevelUpdate(const QDomElement& root)
{
    const QDomElement holder = fullSyncFirst(root, QStringLiteral("hasplusbooks"));
    if (holder.isNull())
        return;
    const QString unitDefault = fullSyncFirstText(holder, QStringLiteral("units"));
    const QString sheetDefault = fullSyncFirstText(holder, QStringLiteral("sheet"));
    const QString linkDefault = fullSyncFirstText(holder, QStringLiteral("link"));

    const QDomNodeList levels = holder.elementsByTagName(QStringLiteral("plusbook"));
    QMap<QString, QString> map;
    for (int i = 0; i < levels.size(); ++i) {
        const QDomElement level = levels.item(i).toElement();
        const QString id = level.attribute(QStringLiteral("id"));
        const QString isbn = level.attribute(QStringLiteral("isbn"));
        // A level lacking either value is kept out of the map; when an id is repeated, the last
        // ISBN wins.
        if (!id.isEmpty() && !isbn.isEmpty())
            map[id] = isbn;
        qCDebug(lcSync) << "levels" << map;
    }
    m_volume.addPlusBookLevels(map);
    if (Globals::dvdMode) {
        const QDomElement settings =
            fullSyncFirst(fullSyncFirst(root, QStringLiteral("volume")), QStringLiteral("settings"));
        m_volume.tryMatchPlusbook(map, fullSyncFirstText(settings, QStringLiteral("isbn")));
    }
    if (!levels.isEmpty()) {
        DbTransaction transaction;
        for (int i = 0; i < levels.size(); ++i) {
            const QDomElement level = levels.item(i).toElement();
            // The rows are looked up only after the map was handed to the volume above; a level
            // with no stored row is passed over.
            const QList<PlusBook> rows =
                PlusBook().findByVolumeIdLevel(m_volume.getId(), level.attribute(QStringLiteral("id")));
            if (rows.isEmpty())
                continue;
            PlusBook row = rows.first();
            const bool ownSheet = level.hasAttribute(QStringLiteral("defaultSheet"));
            // The attribute counts by its presence: a "defaultThumb" that is there but empty still
            // overrides the default shared by the levels.
            row.setUnitBehavior(level.hasAttribute(QStringLiteral("defaultThumb"))
                                    ? level.attribute(QStringLiteral("defaultThumb"))
                                    : unitDefault);
            row.setPageBehavior(QStringLiteral("hidden"));
            row.setLinkBehavior(ownSheet ? level.attribute(QStringLiteral("defaultSheet")) : linkDefault);
            row.setSheetBehavior(ownSheet ? level.attribute(QStringLiteral("defaultSheet")) : sheetDefault);
            row.save();
        }
    }
    m_volume.configPlusBookLevelIsbn(m_volume.getPlusBookIsbn().isEmpty() ? m_volume.getIsbn()
                                                                           : m_volume.getPlusBookIsbn());
}

void VolumeSync::doSyncVolumeFull()
{
    doSyncVolumeFull(false);
}

// Brings the stored description into the catalogue in one transaction, then fills the step queue
// and starts it. With `local` true, or for a local book, chapter covers are the only step queued.
void VolumeSync::doSyncVolumeFull(bool local)
{
    const DeleteHold::Scope held(m_deleteHold, this);
    // The flags are reset only when no run is active. updateVolumeResources reads the last two to
    // decide whether a late manifest of the edition level has to end the run.
    if (!m_running) {
        m_running = true;
        m_queueDone = false;
        m_levelManifestPending = false;
    }
    bindToDatabase();
    // Steps left from an earlier run are dropped here; the queue is filled again only after the
    // catalogue is updated.
    m_tokenQueue.clear();
    qCDebug(lcSync) << "Volume ID before reload: " << m_volume.getId()
                    << "Volume ISBN before reload: " << m_volume.getIsbn() << m_operationCount;
    m_errors.clear();
    m_volume.reload();
    qCDebug(lcSync) << "Volume ID after reload: " << m_volume.getId()
                    << "Volume ISBN after reload: " << m_volume.getIsbn();

    m_volumeXml = getXmlFromVolume(m_volume);
    if (m_volumeXml.isNull())
        return;
    const QDomElement root = m_volumeXml;
    qCDebug(lcSync) << "#PLUSBOOOK MANAGER" << root.childNodes().count();
    editionLevelUpdate(root);

    // Taken before the loop, so elements are matched against the units of the previous state; a
    // unit added by an earlier element of this run is not in this list.
    const QList<Unit> oldUnits = m_volume.getUnits();
    const QDomNodeList unitElements =
        fullSyncFirst(root, QStringLiteral("volume")).elementsByTagName(QStringLiteral("unit"));
    const bool localBook = m_volume.getBook() == kLocalBookMark;

    m_progressDone = 0;
    // Example: 10 units give 17. A book that is not local adds 2, an "assets" element 1, and
    // "a|b|c" in "filesToDownload" 3, which makes 23. Empty parts count too, just as
    // doSyncOtherAssets keeps them when it splits the same text.
    m_progressTotal = unitElements.size() + 7;
    if (!localBook) {
        m_progressTotal += 2;
        if (fullSyncHas(root, QStringLiteral("assets")))
            m_progressTotal += 1;
        const QDomNodeList files = root.elementsByTagName(QStringLiteral("filesToDownload"));
        if (!files.isEmpty())
            m_progressTotal += int(files.item(0).toElement().text().split(QLatin1Char('|')).size());
    }
    reportProgress();

    DbTransaction transaction;
    QStringList seen;
    QList<Unit> processed;
    // Events run inside the steps below: after each, a run abandoned meanwhile (its
    // database closed) writes nothing more, into whatever database is open now.
    for (int i = 0; i < unitElements.size() && m_running; ++i)
        syncUnitElement(unitElements.item(i).toElement(), oldUnits, seen, processed);
    if (!m_running)
        return;
    reportProgress();
    // Holds only units that were read in full; those skipped for their level or features, or kept
    // for a pending migration, are not in it.
    for (Unit& unit : processed)
        unit.save();

    // Must come after a complete loop: with `seen` cut short by an abandoned run, units still
    // listed in the description would be deleted. The check of m_running above prevents that.
    removeUnlistedUnits(seen);
    reportProgress();
    syncToolSettings(root);
    if (!m_running)
        return;
    syncGlossary(root);
    if (!m_running)
        return;
    reportProgress();
    // Has to precede the branch below, where a book without contents reloads the volume from the
    // database and would lose changes not yet saved.
    m_volume.save();

    if (localBook || local) {
        // A book placed on disk by hand (or on the disc) that carries its spine
        // shows its table of contents, in every edition.
        if (localBook && fullSyncHas(root, QStringLiteral("toc")) &&
            QFileInfo::exists(QDir(bookFolder()).filePath(QStringLiteral("spine.xml"))))
            m_volume.setHasTOC(true);
        // Done here because no manifest step follows; in the other branch the volume is marked
        // valid when the manifest is applied.
        m_volume.setIsInvalid(false);
        m_volume.save();
    } else {
        m_tokenQueue.append(VolumeResources);
        if (!fullSyncHas(root, QStringLiteral("toc"))) {
            const QString spine = QDir(bookFolder()).filePath(QStringLiteral("spine.xml"));
            // With an empty folder the path would be a bare "spine.xml", resolved against the
            // working directory, so the folder is checked before a leftover spine is deleted.
            if (!bookFolder().isEmpty() && QFileInfo::exists(spine))
                QFile::remove(spine);
            m_volume.reload();
            m_volume.setHasTOC(false);
            m_volume.save();
        } else {
            m_tokenQueue.append(VolumeToc);
            m_tokenQueue.append(Posters);
        }
        DbSync::getInstance()->forceMessageChange(QStringLiteral("SCARICAMENTO RISORSE IN CORSO"));
        // The two asset steps look for their elements inside the first "book" as well, so each is
        // queued only when it will find its element.
        const QDomElement book = fullSyncFirst(root, QStringLiteral("book"));
        if (fullSyncHas(book, QStringLiteral("assets")))
            m_tokenQueue.append(InternalAssets);
        if (fullSyncHas(book, QStringLiteral("filesToDownload")))
            m_tokenQueue.append(OtherAssets);
    }
    // Closed before the queue starts, since its steps open transactions of their own and wait for
    // network replies.
    transaction.end();
    m_tokenQueue.append(ChapterCovers);
    qCDebug(lcSync) << "READY TO SYNC TOKES OPERATION";
    doSyncTokenOperations();
}

// Finds the stored unit for one element or starts a new one, fills it, adds it to the volume and
// builds its resources. Units to be saved by the caller go into `processed`.
void VolumeSync::syncUnitElement(const QDomElement& element, const QList<Unit>& oldUnits, QStringList& seen,
                                 QList<Unit>& processed)
{
    const QString id = element.attribute(QStringLiteral("id"));
    const QString href = element.hasAttribute(QStringLiteral("href")) ? element.attribute(QStringLiteral("href")) : id;
    const QString pgrid =
        element.hasAttribute(QStringLiteral("pgrid")) ? element.attribute(QStringLiteral("pgrid")) : id;
    const QString features = element.attribute(QStringLiteral("features"));
    const QString levels = element.attribute(QStringLiteral("plusbook"));
    // Noted before the checks below, so a unit with level "-1" or an unknown feature is not
    // updated but is not removed as unlisted either.
    seen.append(Model::cleanPgrId(pgrid));
    if (levels == QLatin1String("-1") || !fullSyncKnownFeatures(features))
        return;

    // baseName stops at the first dot and drops the folder: "units/u01.v2.zip" gives "u01".
    const QString name = href.isEmpty() ? pgrid : QFileInfo(href).baseName();
    qCDebug(lcSync) << ".... updating unit " << name;
    const bool currentFormat =
        m_volume.getVersion() >= 3.0 && m_volume.getBookFormat() == QLatin1String("pagora");

    Unit unit;
    bool found = false;
    if (currentFormat) {
        for (const Unit& old : oldUnits) {
            // Units waiting for migration are matched by the element's id, not by the name derived
            // from href. Only the first match is examined; if it is not pending, the search by
            // name below decides.
            if (old.getName() != id)
                continue;
            if (old.isV2MigrationPending()) {
                unit = old;
                found = true;
                const QList<UnitResource> base = UnitResource().findByUnitIdName(unit.getId(), QStringLiteral("base"));
                if (!base.isEmpty() && base.first().isReady()) {
                    // Downloaded before the migration: only its cover is taken.
                    unit.setThumbnailUrl(fullSyncFirstText(element, QStringLiteral("thumb")));
                    // Saved at once because it never enters `processed`. Its pending flag stays
                    // set, so doSyncVolumeResources leaves the sizes of its resources as they are.
                    unit.save();
                    return;
                }
            }
            break;
        }
    }
    if (!found) {
        for (const Unit& old : oldUnits) {
            if (old.getName() == name) {
                unit = old;
                found = true;
                break;
            }
        }
    }

    readUnitElement(element, unit, true);
    // Comes before the resources are built, because they are stored under the unit's id.
    m_volume.addUnit(unit);
    processed.append(unit);

    if (element.elementsByTagName(QStringLiteral("resource")).isEmpty())
        createLegacyResource(href, unit);
    else
        createUnitResources(element, unit);
    reportProgress();
}

// Derives href, pgrid and name by the same rules as syncUnitElement; the two must stay in step, or
// a unit would be stored under a name the next run does not find.
void VolumeSync::readUnitElement(const QDomElement& element, Unit& unit, bool withOrder) const
{
    const QString id = element.attribute(QStringLiteral("id"));
    const QString href = element.hasAttribute(QStringLiteral("href")) ? element.attribute(QStringLiteral("href")) : id;
    const QString pgrid =
        element.hasAttribute(QStringLiteral("pgrid")) ? element.attribute(QStringLiteral("pgrid")) : id;
    const QString name = href.isEmpty() ? pgrid : QFileInfo(href).baseName();
    const bool currentFormat =
        m_volume.getVersion() >= 3.0 && m_volume.getBookFormat() == QLatin1String("pagora");
    unit.setPlusBook(element.attribute(QStringLiteral("plusbook")));
    if (!pgrid.isEmpty())
        unit.setPgrid(pgrid);
    unit.setName(name);
    // With id "12", href "u01.zip" and no pgrid, the name is "u01" in both cases, but the folder
    // is "12" in the current format and "u01" otherwise. Resource archive paths start with this
    // folder.
    unit.setDirName(currentFormat ? pgrid : name);
    unit.setTitle(fullSyncFirstText(element, QStringLiteral("unittitle")));
    unit.setDisplayTitle(fullSyncFirstText(element, QStringLiteral("displaytitle")));
    unit.setArchiveFileName(href);
    unit.setThumbnailUrl(fullSyncFirstText(element, QStringLiteral("thumb")));
    unit.setV2MigrationPending(false);
    // A missing order keeps the stored one; text that is not a number becomes 0.
    const QString order = fullSyncFirstText(element, QStringLiteral("unitorder"));
    if (withOrder && !order.isEmpty())
        unit.setUnitOrder(order.toInt());
}

// Works in two passes: every resource is stored first and linked to its parent afterwards, because
// "dependencies" may name a resource that comes later in the list.
void VolumeSync::createUnitResources(const QDomElement& element, const Unit& unit)
{
    const DeleteHold::Scope held(m_deleteHold, this);
    const QDomNodeList resources = element.elementsByTagName(QStringLiteral("resource"));
    // A missing "device" means desktop, and case is ignored; resources for other devices are
    // neither stored nor linked.
    const auto desktop = [](const QDomElement& e) {
        return e.attribute(QStringLiteral("device"), QStringLiteral("desktop")).toLower() == QLatin1String("desktop");
    };
    // Events run in the loops: once this database closes, nothing more is written
    // (into whatever database is open then).
    const DbGeneration generation;
    for (int i = 0; i < resources.size(); ++i) {
        if (!generation.processEvents())
            return;
        const QDomElement resource = resources.item(i).toElement();
        if (!resource.attribute(QStringLiteral("type")).isEmpty() && desktop(resource))
            createV3Resource(resource, unit);
    }
    for (int i = 0; i < resources.size(); ++i) {
        if (!generation.processEvents())
            return;
        const QDomElement resource = resources.item(i).toElement();
        const QString type = resource.attribute(QStringLiteral("type"));
        const QString parentName = resource.attribute(QStringLiteral("dependencies"));
        if (type.isEmpty() || parentName.isEmpty() || !desktop(resource))
            continue;
        const QList<UnitResource> parents = UnitResource().findByUnitIdName(unit.getId(), parentName);
        const QList<UnitResource> children = UnitResource().findByUnitIdName(unit.getId(), type);
        if (!parents.isEmpty() && !children.isEmpty()) {
            UnitResource parent = parents.first();
            parent.addChild(children.first());
        }
    }
}

// For units without "resource" elements: one resource named "base" stands for the whole archive.
// An existing one is reused, so repeated runs do not add duplicates.
void VolumeSync::createLegacyResource(const QString& archive, const Unit& unit)
{
    const QList<UnitResource> existing = UnitResource().findByUnitIdName(unit.getId(), QStringLiteral("base"));
    UnitResource resource = existing.isEmpty() ? UnitResource() : existing.first();
    resource.setVolumeIsbn(m_volume.getIsbn());
    resource.setUnitId(unit.getId());
    resource.setName(QStringLiteral("base"));
    resource.setTitle(QStringLiteral("base"));
    resource.setArchiveFileName(archive.isEmpty() ? unit.getDirName() : archive);
    resource.setPlusBook(QList<QString>(unit.getPlusBook()));
    resource.setDownloadPlusBooks(unit.getPlusBook().join(QLatin1Char(',')));
    resource.setEnabled(true);
    resource.save();
}

// The type serves as the resource's name and as its key within the unit, so a second element of
// the same type updates the first one's row.
void VolumeSync::createV3Resource(QDomElement element, Unit unit)
{
    const QString type = element.attribute(QStringLiteral("type"));
    const QList<UnitResource> existing = UnitResource().findByUnitIdName(unit.getId(), type);
    const bool isNew = existing.isEmpty();
    UnitResource resource = isNew ? UnitResource() : existing.first();
    resource.setVolumeIsbn(m_volume.getIsbn());
    resource.setUnitId(unit.getId());
    resource.setName(type);

    const bool ownLevels = element.hasAttribute(QStringLiteral("plusbook"));
    if (ownLevels)
        resource.setPlusBook(element.attribute(QStringLiteral("plusbook")));
    else
        resource.setPlusBook(m_volume.getPlusbookLevels());
    const QStringList resourceLevels = resource.getPlusBook();

    if (element.hasAttribute(QStringLiteral("href"))) {
        const QString text = element.text();
        resource.setTitle(text.isEmpty() ? type : text);
        // parseManifestJson looks this string up among the manifest's paths, so it must match them
        // exactly, for example "12/base.zip"; otherwise the resource gets no size.
        resource.setArchiveFileName(unit.getDirName() + QLatin1Char('/') + element.attribute(QStringLiteral("href")));
    } else {
        resource.setTitle(fullSyncFirstText(element, QStringLiteral("label")));
        QString fallback;
        // The level whose ISBN is the volume's own, used for downloads when neither they nor the
        // resource name levels; empty if there is no such row.
        if (m_volume.hasPlusBook()) {
            const QList<PlusBook> rows = PlusBook().findByVolumeIdIsbn(m_volume.getId(), m_volume.getIsbn());
            if (!rows.isEmpty())
                fallback = rows.first().getLevel();
        }
        QString archives;
        QString levelList;
        const QDomNodeList downloads = element.elementsByTagName(QStringLiteral("download"));
        for (int i = 0; i < downloads.size(); ++i) {
            const QDomElement download = downloads.item(i).toElement();
            if (download.attribute(QStringLiteral("device"), QStringLiteral("desktop")).toLower() !=
                QLatin1String("desktop"))
                continue;
            // Several archives are joined by colons, as in "12/a.zip:12/b.zip"; parseManifestJson
            // splits at the same sign and adds up their sizes.
            if (!archives.isEmpty())
                archives += QLatin1Char(':');
            archives += unit.getDirName() + QLatin1Char('/') + download.text();
            if (!levelList.isEmpty())
                levelList += QLatin1Char(':');
            const bool downloadLevels = download.hasAttribute(QStringLiteral("plusbook"));
            // When both name levels, only the shared ones count: a download with "2,4,2" in a
            // resource for 1, 2 and 3 gives "2". If only one side names levels, its list is taken
            // as it is.
            if (downloadLevels && ownLevels) {
                QStringList common;
                for (const QString& level : download.attribute(QStringLiteral("plusbook")).split(QLatin1Char(','))) {
                    if (resourceLevels.contains(level) && !common.contains(level))
                        common.append(level);
                }
                qCDebug(lcSync) << "INTERSECTION: " << common;
                levelList += common.join(QLatin1Char(','));
            } else if (downloadLevels) {
                levelList += download.attribute(QStringLiteral("plusbook"));
            } else if (ownLevels) {
                levelList += resourceLevels.join(QLatin1Char(','));
            } else {
                levelList += fallback;
            }
        }
        resource.setDownloadPlusBooks(levelList);
        resource.setArchiveFileName(archives);
    }
    // Only a new resource gets a starting state, on for "base" and off for other types; an
    // existing one keeps the state it has.
    if (isNew)
        resource.setEnabled(type == QLatin1String("base"));
    resource.save();
}

void VolumeSync::removeUnlistedUnits(const QStringList& seen)
{
    // Books of this format below version 2.9 keep their unlisted units.
    if (m_volume.getVersion() < 2.9 && m_volume.getBookFormat() == QLatin1String("pagora"))
        return;
    const QSet<QString> listed(seen.cbegin(), seen.cend());
    for (Unit unit : Unit().findAllByVolumeISBN(m_volume.getIsbn())) {
        qCDebug(lcSync) << "trying to removie units not found" << unit.getId() << unit.getPgrid();
        // Compares the stored pgrid with the ids cleaned by Model::cleanPgrId in syncUnitElement;
        // an uncleaned id in the list could miss its unit and have it deleted.
        if (listed.contains(unit.getPgrid()))
            continue;
        qCDebug(lcSync) << "removing unit not found" << unit.getId();
        unit.remove();
    }
}

} // namespace pgr
