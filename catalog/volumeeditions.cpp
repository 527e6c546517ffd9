// Edition levels, favourites and tool settings of a volume.
#include "catalog/cataloglog.h"
#include "catalog/plusbook.h"
#include "catalog/volume.h"
#include "foundation/dbconfig.h"

#include <QDebug>
#include <QRegularExpression>

namespace pgr {

namespace {
bool isBaseOrNone(const QString& level)
{
    return level.isEmpty() || level == QLatin1String("0");
}
} // namespace

// With level "1" and level ISBN "B" on a volume with ISBN "A" this gives "B"; with level "0" or
// none it gives "A".
QString Volume::plusBookLevelIsbn() const
{
    return isBaseOrNone(m_plusBook) ? m_isbn : m_plusBookIsbn;
}

QList<QString> Volume::getPlusbookLevels() const
{
    QList<QString> levels;
    for (const PlusBook& row : PlusBook().findByVolumeId(getId()))
        levels.append(row.getLevel());
    return levels;
}

// With a level above the base, a unit belongs if it is tagged "0" or with that level. For the
// base, or no level, it belongs if it has no tags or is tagged "0", or if its resource named
// "base" is pinned.
QList<Unit> Volume::getPlusBookUnits() const
{
    QList<Unit> result;
    const bool levelSelected = !isBaseOrNone(m_plusBook);
    for (const Unit& unit : getUnits()) {
        const QStringList tags = unit.getPlusBook();
        if (levelSelected) {
            // A unit without tags is left out here, while the base case below accepts it.
            if (tags.contains(QStringLiteral("0")) || tags.contains(m_plusBook))
                result.append(unit);
            continue;
        }
        if (tags.isEmpty() || tags.contains(QStringLiteral("0"))) {
            result.append(unit);
            continue;
        }
        // Queried last and only for units tagged solely with other levels, since it costs a
        // database query per unit.
        const QList<UnitResource> base = UnitResource().findByUnitIdName(unit.getId(), QStringLiteral("base"));
        if (!base.isEmpty() && base.first().getPin())
            result.append(unit);
    }
    return result;
}

QList<UnitResource> Volume::filterByLevel(const QList<UnitResource>& resources) const
{
    // Only an empty level switches the filter off. Level "0" does filter, unlike in
    // plusBookLevelIsbn(), where the two are treated alike. Pinned resources pass at any level.
    if (m_plusBook.isEmpty())
        return resources;
    QList<UnitResource> result;
    for (const UnitResource& r : resources) {
        if (r.getPlusBook().contains(m_plusBook) || r.getPin())
            result.append(r);
    }
    return result;
}

QList<UnitResource> Volume::getPlusBookUnitResources(Unit const& unit) const
{
    return filterByLevel(UnitResource().findByUnitId(unit.getId()));
}

QList<UnitResource> Volume::getPlusBookUnitResources() const
{
    qCDebug(lcCatalog) << "plusbook level" << m_plusBook << "empty:" << m_plusBook.isEmpty();
    return filterByLevel(UnitResource().findByVolumeIsbn(m_isbn));
}

// Makes the stored levels match the map. With rows "1" and "2" and a map of "0" and "1", row "1"
// gets a new ISBN if it differs, row "2" is removed and row "0" is created. Unchanged rows are not
// rewritten.
void Volume::addPlusBookLevels(QMap<QString, QString> const& levels)
{
    QSet<QString> kept;
    for (PlusBook row : PlusBook().findByVolumeId(getId())) {
        if (levels.contains(row.getLevel())) {
            kept.insert(row.getLevel());
            const QString isbn = levels.value(row.getLevel());
            if (row.getIsbn() != isbn) {
                row.setIsbn(isbn);
                row.save();
            }
        } else {
            row.remove();
        }
    }
    for (auto it = levels.cbegin(); it != levels.cend(); ++it) {
        // Key "-1" gets no new row, and levels handled above must not be added twice.
        if (it.key() == QLatin1String("-1") || kept.contains(it.key()))
            continue;
        PlusBook row;
        row.setVolumeId(getId());
        row.setLevel(it.key());
        row.setIsbn(it.value());
        row.save();
    }
    // An ISBN without a level was stored before the levels were known. Now that the rows exist it
    // is resolved to its level, or dropped when no row has it.
    if (m_plusBook.isEmpty() && !m_plusBookIsbn.isEmpty()) {
        const QList<PlusBook> rows = PlusBook().findByVolumeIdIsbn(getId(), m_plusBookIsbn);
        if (rows.isEmpty()) {
            m_plusBookIsbn.clear();
            m_plusBook.clear();
        } else {
            m_plusBookIsbn = rows.first().getIsbn();
            m_plusBook = rows.first().getLevel();
        }
        save();
    }
}

// Sets the pair in memory only; the caller has to save. Without a match both fields stay as they
// are. If several levels share the ISBN the last key wins, in string order, where "10" comes
// before "2".
void Volume::tryMatchPlusbook(QMap<QString, QString> levels, QString isbn)
{
    for (auto it = levels.cbegin(); it != levels.cend(); ++it) {
        if (it.value() == isbn) {
            m_plusBook = it.key();
            m_plusBookIsbn = isbn;
        }
    }
}

void Volume::configPlusBookLevelIsbn(QString const& isbn)
{
    qCDebug(lcCatalog) << "## CHECK PLUSBOOK" << isbn << "##";
    const QString oldLevel = m_plusBook;
    if (!m_plusBook.isEmpty() && !isbn.isEmpty()) {
        const QList<PlusBook> rows = PlusBook().findByVolumeIdIsbn(getId(), isbn);
        // An ISBN with no stored level, or one of the level already selected, changes nothing and
        // writes nothing.
        if (rows.isEmpty() || rows.first().getLevel() == m_plusBook)
            return;
        m_plusBookIsbn = rows.first().getIsbn();
        m_plusBook = rows.first().getLevel();
        save();
        const QString newLevel = m_plusBook;
        // Leaving the base level marks as updated each resource whose download list names the new
        // level. A list "1,2:3" splits into "1", "2" and "3", so level "2" matches but "20" would
        // not. A move between two levels above the base, say "1" to "2", enters neither branch.
        if (oldLevel == QLatin1String("0") && newLevel != QLatin1String("0")) {
            static const QRegularExpression separators(QStringLiteral("[,:]"));
            for (UnitResource r : UnitResource().findByVolumeIsbn(m_isbn)) {
                const QStringList tags = r.getDownloadPlusBooks().split(separators);
                qCDebug(lcCatalog) << r.getDownloadPlusBooks() << tags;
                if (tags.contains(newLevel)) {
                    r.setUpdated(true);
                    r.save();
                }
            }
        } else if (oldLevel != QLatin1String("0") && newLevel == QLatin1String("0")) {
            for (UnitResource r : UnitResource().findByVolumeIsbn(m_isbn)) {
                if (r.getPlusBook().contains(QStringLiteral("0"))) {
                    r.pinDownloaded();
                    r.save();
                }
            }
        }
        return;
    }
    // Reached when no level is selected yet or no ISBN was given; the volume's own ISBN then
    // stands in for a missing one. If no row matches, only the ISBN is stored and the level is
    // left alone.
    const QString lookup = isbn.isEmpty() ? m_isbn : isbn;
    const QList<PlusBook> rows = PlusBook().findByVolumeIdIsbn(getId(), lookup);
    if (rows.isEmpty()) {
        m_plusBookIsbn = lookup;
    } else {
        m_plusBookIsbn = rows.first().getIsbn();
        m_plusBook = rows.first().getLevel();
    }
    save();
}

void Volume::clearPlusBookLevels()
{
    // Declared first so that its scope covers the units, resources, level rows and the volume's
    // own save.
    DbTransaction transaction;
    for (Unit unit : Unit().findAllByVolumeISBN(m_isbn)) {
        unit.setPlusBook(QString());
        unit.save();
    }
    for (UnitResource r : UnitResource().findByVolumeIsbn(m_isbn)) {
        r.setPlusBook(QString());
        r.save();
    }
    for (PlusBook row : PlusBook().findByVolumeId(getId()))
        row.remove();
    m_plusBookIsbn.clear();
    m_plusBook.clear();
    save();
}

// Marking at 10:00, un-marking at 11:00 and marking again at 12:00 leaves created at 10:00 and
// last updated at 12:00. Neither the flag nor the database is touched here.
void Volume::updateDateFavorite(bool favorite, QDateTime time)
{
    if (favorite && !m_createdFavorite.isValid())
        m_createdFavorite = time;
    m_lastUpdatedFavorite = time;
}

void Volume::updateDateFavorite(bool favorite)
{
    updateDateFavorite(favorite, QDateTime::currentDateTimeUtc());
}

QList<Volume> Volume::findFavorite() const
{
    return findAll(QStringLiteral("ZFAVORITE=1"));
}

// Also finds volumes that are no longer favourites but still carry a time, so removeFavorites()
// clears those as well.
QList<Volume> Volume::findActivityOnFavorite() const
{
    return findAll(
        QStringLiteral("ZFAVORITE=1 OR ZCREATEDFAVORITE IS NOT NULL OR ZLASTUPDATEFAVORITE IS NOT NULL"));
}

QList<Volume> Volume::findFavoriteChangedAfterSync(QDateTime const& syncedAt) const
{
    // SQLite's datetime() brings both sides to the same text form in whole seconds, so a change
    // within the same second as the sync is not returned. A row with no time compares as NULL and
    // is left out.
    const QString condition = QStringLiteral("Datetime(ZLASTUPDATEFAVORITE) > Datetime(:SYNCEDAT)");
    qCDebug(lcCatalog) << condition << syncedAt;
    return findAll(condition, {{QStringLiteral(":SYNCEDAT"), syncedAt.toUTC().toString(Qt::ISODate)}});
}

bool Volume::removeFavoritesInfo(QList<Volume> volumes)
{
    for (Volume& v : volumes) {
        v.setFavorite(false);
        v.setCreatedFavorite(QDateTime());
        v.setLastUpdatedFavorite(QDateTime());
        // Clears the stored times only for volumes that have an id, as those from the finders do;
        // save() skips these columns for a new volume.
        v.save();
    }
    return true;
}

bool Volume::removeFavorites()
{
    return removeFavoritesInfo(findActivityOnFavorite());
}

QList<ToolConfig> Volume::getToolConfigs() const
{
    return ToolConfig().findByVolumeId(getId());
}

bool Volume::addToolConfig(QString const& name, QList<QString> const& colors)
{
    if (!ensureSaved())
        return false;
    // Starts from a fresh record on each call, without looking for one of the same name as
    // addVolumeResource() does.
    ToolConfig tool;
    tool.setVolumeId(getId());
    tool.setName(name);
    tool.setColors(colors);
    return tool.save();
}

} // namespace pgr
