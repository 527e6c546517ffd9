// Data 1.0 to 1.1: units identified by the pgrid of their configuration, and the
// cloud names of the unit parts that hold pages, sheets and tests.
#include "userdata/migrations.h"

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/docstructure.h"
#include "content/unitconfig.h"
#include "content/volumeparser.h"
#include "userdata/annotation.h"
#include "userdata/bookmark.h"
#include "userdata/sheetanswer.h"
#include "userdata/userdatalog.h"

#include <QDebug>

#include <memory>

namespace pgr {

// Gives units the identifier found in their configuration, passes it on to the records that refer
// to them, and fills in missing folder names. The same cached configurations answer the look-ups
// for cloud names and selectable answers. This pointer is the shared state: the look-ups return an
// empty text while it is null, but migrateUnitsFrom10to11() needs it set before it meets a unit
// with a configuration.
UnitCacheMigration* unitCache = nullptr;

// The cache owns its configurations, so pointers handed out by openCfg() end with it.
UnitCacheMigration::~UnitCacheMigration()
{
    qDeleteAll(m_configs);
    m_configs.clear();
}

UnitConfig* UnitCacheMigration::openCfg(const Unit& unit)
{
    // The key holds the unit's pgrid at the time of the call. After a unit has been given a new
    // pgrid, the next call builds a second entry and the old one stays until destruction.
    const QString key = QStringLiteral("%1:%2").arg(unit.getVolumeIsbn(), unit.getPgrid());
    auto it = m_configs.find(key);
    if (it == m_configs.end())
        it = m_configs.insert(key, new UnitConfig(unit));
    return it.value();
}

namespace {

// The configuration of a unit of a volume, or null (the look-ups then answer
// the empty text).
UnitConfig* configOf(const QString& unitPgrid, const QString& volumeIsbn)
{
    if (!unitCache)
        return nullptr;
    const Unit unit = Unit().findByPgrIdAndVolumeISBN(unitPgrid, volumeIsbn);
    if (!UnitConfig::isPresent(unit))
        return nullptr;
    return unitCache->openCfg(unit);
}

// The unit reference of a dependent record once its unit's pgrid is `newPgrid`.
QString rewrittenReference(const QString& reference, const QString& newPgrid)
{
    // With the new pgrid "n1", "old:p3" becomes "n1:p3" and a plain "old" becomes "n1". Only the
    // second part is carried over.
    const QStringList parts = reference.split(QLatin1Char(':'));
    return parts.size() >= 2 ? newPgrid + QLatin1Char(':') + parts.at(1) : newPgrid;
}

} // namespace

QString addCloudNameFromElement(const QString& unitPgrid, const QString& volumeIsbn, const QString& elementPgrid,
                                const QString& tag)
{
    // Anything thrown on the way, such as by a failed search, ends as the empty text, so one bad
    // record does not stop the caller.
    try {
        UnitConfig* config = configOf(unitPgrid, volumeIsbn);
        if (!config)
            return {};
        return config->getUnitCloudName(config->findResourcePageByPgrId(elementPgrid, tag));
    } catch (...) {
        return {};
    }
}

QString addCloudNameFromPage(const QString& unitPgrid, const QString& volumeIsbn, const QString& pagePgrid)
{
    try {
        UnitConfig* config = configOf(unitPgrid, volumeIsbn);
        if (!config)
            return {};
        PageInfo page;
        // The document structure is searched first, and only PageNotFound leads on to the resource
        // pages tagged "sheet". Other exceptions go to the outer handler.
        try {
            page = config->getDocStructure().getPageWithPgrId(pagePgrid);
        } catch (const PageNotFound&) {
            page = config->findResourcePageByPgrId(pagePgrid, QStringLiteral("sheet"));
        }
        return config->getUnitCloudName(page);
    } catch (...) {
        return {};
    }
}

QString geSelectableCorrectAnswer(const QString& unitPgrid, const QString& volumeIsbn, const QString& sheetPgrid,
                                  const QString& itemPgrid)
{
    try {
        UnitConfig* config = configOf(unitPgrid, volumeIsbn);
        if (!config)
            return {};
        return config->findSelectablePgrid(sheetPgrid, itemPgrid);
    } catch (...) {
        return {};
    }
}

void migrateUnitsFrom10to11()
{
    qCDebug(lcUserdata) << "START_MIGRATE_UNITS_FROM_11";
    QMap<QString, std::shared_ptr<VolumeParser>> parsers;
    for (Unit unit : Unit().findAll()) {
        const Volume volume = Volume().findById(unit.getVolumeId());
        qCDebug(lcUserdata) << "Unit__" << unit.getId() << unit.getConfigFileName() << unit.getPgrid();
        if (!unit.getConfigFileName().isEmpty() && UnitConfig::isPresent(unit)) {
            // The old pgrid is kept because the dependent records below are still found by it; the
            // unit itself is changed after them.
            const QString current = unit.getPgrid();
            const QString newPgrid = unitCache->openCfg(unit)->getUnitPgrid(current);
            for (Annotation annotation : Annotation().findToChangeUnitPgrId(current)) {
                annotation.setUnitPgrId(rewrittenReference(annotation.getUnitPgrId(), newPgrid));
                if (annotation.getRecStatus() != QLatin1String("D"))
                    qCDebug(lcUserdata) << "SAVING ANNOTATION FROM SHEET_MIGRATION"
                                        << (annotation.save() ? "true" : "false");
            }
            // Answers are narrowed by the volume's ISBN as well, while annotations and bookmarks
            // are looked up by pgrid alone.
            for (SheetAnswer answer : SheetAnswer().findToChangeUnitPgrId(current, unit.getVolumeIsbn())) {
                answer.setUnitPgrId(rewrittenReference(answer.getUnitPgrId(), newPgrid));
                // An answer with status "D" is not written back and keeps its stored reference.
                if (answer.getRecStatus() != QLatin1String("D"))
                    answer.save();
            }
            for (Bookmark bookmark : Bookmark().findToChangeUnitPgrId(current)) {
                bookmark.setUnitPgrId(rewrittenReference(bookmark.getUnitPgrId(), newPgrid));
                if (bookmark.getRecStatus() != QLatin1String("D"))
                    bookmark.save();
            }
            unit.setPgrid(newPgrid);
            unit.save();
        }
        // A folder name already set marks this second part as done for the unit.
        if (!unit.getDirName().isEmpty())
            continue;
        if (volume.getVersion() >= 3.0 && volume.getBookFormat() == QLatin1String("pagora")) {
            // The subscript inserts a null pointer for a new ISBN, so the parser is built once per
            // ISBN and shared by its units.
            auto& parser = parsers[volume.getIsbn()];
            if (!parser)
                parser = std::make_shared<VolumeParser>(volume);
            if (unit.isV2MigrationPending()) {
                qCDebug(lcUserdata) << "unit lost for v2migrationpending" << unit.getPgrid() << unit.getName()
                                    << parser->getUnitPgrid(unit.getName());
                // Has to come before the name is replaced below, since the pgrid is looked up by
                // the present name.
                unit.setPgrid(parser->getUnitPgrid(unit.getName()));
            }
            try {
                unit.setName(parser->getUnitName(unit.getPgrid()));
            } catch (...) {
                // Skips the save, so the folder name stays empty and a later run takes the unit up
                // again.
                continue;
            }
            // The name used here is the one just read from the parser; a pending unit without a
            // present configuration gets its pgrid instead.
            unit.setDirName(unit.isV2MigrationPending() && UnitConfig::isPresent(unit) ? unit.getName()
                                                                                       : unit.getPgrid());
        } else {
            unit.setDirName(unit.getName());
        }
        unit.save();
    }
}

} // namespace pgr
