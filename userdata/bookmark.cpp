/*
 * Stores bookmarked pages as rows of ZBOOKMARK and finds them again by page, unit, book or time of
 * change. A key of -1 marks an object that has no row yet, and save() chooses insert or update by
 * it. The status column holds C after an insert, U after an update and D after remove(), which
 * leaves the row in place. Page references go through cleanPgrId() when set and when looked up, so
 * that the compared forms agree. The finders compose a condition with named values and hand both
 * to the findAll() that takes them.
 */
#include "userdata/bookmark.h"

#include "userdata/recordsql.h"
#include "userdata/statemeta.h"
#include "userdata/userdatalog.h"

#include <QDebug>
#include <QSqlError>

namespace pgr {

namespace {
const QString kBookmarkTable = QStringLiteral("ZBOOKMARK");
}

Bookmark::Bookmark() : Model(-1, kBookmarkTable) {}

// Sets the key and reads nothing: the other fields keep their defaults, so saving this object as
// it is would overwrite the row's page, unit and book with empty values.
Bookmark::Bookmark(int key) : Model(key, kBookmarkTable) {}

Bookmark::~Bookmark() = default;

void Bookmark::setPgrId(const QString& value)
{
    m_pgrId = cleanPgrId(value);
}

QVariantMap Bookmark::toQMap() const
{
    return {
        {QStringLiteral("id"), getId()},
        {QStringLiteral("pgrId"), m_pgrId},
        {QStringLiteral("unitPgrId"), m_unitPgrId},
        {QStringLiteral("volumeId"), m_volumeId},
        {QStringLiteral("volumeIsbn"), m_volumeIsbn},
    };
}

// The map's id is not taken over, so a later save() still goes by the object's own key; status and
// times stay too. A missing volumeId becomes -1, as a NULL column does in findAll().
void Bookmark::fromQMap(const QMap<QString, QVariant>& map)
{
    setPgrId(map.value(QStringLiteral("pgrId")).toString());
    m_unitPgrId = map.value(QStringLiteral("unitPgrId")).toString();
    m_volumeId = map.value(QStringLiteral("volumeId"), -1).toInt();
    m_volumeIsbn = map.value(QStringLiteral("volumeIsbn")).toString();
}

void Bookmark::fromCloudQMapFromString(const QMap<QString, QVariant>& metadata)
{
    // Cleaned like every other pgrid, so the page's bookmark is found again.
    setPgrId(metadata.value(QStringLiteral("bookmark")).toString());
}

// With key -1 a row is inserted with status C and both times set to the given time. With key 7,
// row 7 gets status U and keeps its ZCREATED; if it was marked D, hasBookmark() can find it again.
bool Bookmark::save(const QDateTime& time)
{
    if (getId() != -1) {
        m_recStatus = QStringLiteral("U");
        return dbUpdate(time);
    }
    m_recStatus = QStringLiteral("C");
    m_created = time;
    return insertRow(QStringLiteral("INSERT INTO ZBOOKMARK (ZPGRID, ZUNITPGRID, ZVOLUMEID, ZLASTUPDATE, "
                                    "ZRECSTATUS, ZCREATED, ZVOLUMEISBN) VALUES (:PGRID, :UNITPGRID, "
                                    ":VOLUMEID, :LASTUPDATE, :RECSTATUS, :CREATED, :VOLUMEISBN)"),
                     {{QStringLiteral(":PGRID"), m_pgrId},
                      {QStringLiteral(":UNITPGRID"), m_unitPgrId},
                      {QStringLiteral(":VOLUMEID"), m_volumeId},
                      {QStringLiteral(":LASTUPDATE"), records::timeValue(time)},
                      {QStringLiteral(":RECSTATUS"), m_recStatus},
                      {QStringLiteral(":CREATED"), records::timeValue(time)},
                      {QStringLiteral(":VOLUMEISBN"), m_volumeIsbn}});
}

bool Bookmark::save()
{
    return save(QDateTime::currentDateTimeUtc());
}

// Writes m_recStatus as it stands, so the caller sets the status first, as save() and remove() do.
bool Bookmark::dbUpdate(const QDateTime& time)
{
    QSqlQuery query = newQuery();
    return execBound(query,
                     QStringLiteral("UPDATE ZBOOKMARK SET ZPGRID=:PGRID, ZUNITPGRID=:UNITPGRID, ZVOLUMEID=:VOLUMEID, "
                                    "ZLASTUPDATE=:LASTUPDATE, ZRECSTATUS=:RECSTATUS, ZVOLUMEISBN=:VOLUMEISBN "
                                    "WHERE Z_PK=:PK"),
                     {{QStringLiteral(":PGRID"), m_pgrId},
                      {QStringLiteral(":UNITPGRID"), m_unitPgrId},
                      {QStringLiteral(":VOLUMEID"), m_volumeId},
                      {QStringLiteral(":LASTUPDATE"), records::timeValue(time)},
                      {QStringLiteral(":RECSTATUS"), m_recStatus},
                      {QStringLiteral(":VOLUMEISBN"), m_volumeIsbn},
                      {QStringLiteral(":PK"), getId()}});
}

// The time is moved on together with the status because findChangedAfterSync() selects by
// ZLASTUPDATE.
bool Bookmark::remove()
{
    m_recStatus = QStringLiteral("D");
    return dbUpdate(QDateTime::currentDateTimeUtc());
}

bool Bookmark::removeBookmark()
{
    return Model::remove();
}

bool Bookmark::removeAll(bool withDeleted)
{
    return records::deleteRows(QStringLiteral("ZBOOKMARK"), withDeleted, QStringLiteral("bookmarks"));
}

bool Bookmark::removeAllFromIsbn(const QString& isbn)
{
    return records::deleteRowsOfIsbn(QStringLiteral("ZBOOKMARK"), QStringLiteral("ZVOLUMEISBN"), isbn);
}

// The condition goes into the SQL as text, so values belong in binds. A failed query is logged and
// gives an empty list, the same answer as no match.
QList<Bookmark> Bookmark::findAll(const QString& condition, const QVariantMap& binds) const
{
    QList<Bookmark> result;
    QString sql = QStringLiteral("SELECT Z_PK, ZPGRID, ZUNITPGRID, ZVOLUMEID, ZRECSTATUS, ZVOLUMEISBN, ZLASTUPDATE, "
                                 "ZCREATED FROM ") +
                  getTableName();
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    // findByPgrId() and hasBookmark() take the first row and depend on the highest key coming
    // first.
    sql += QStringLiteral(" ORDER BY Z_PK DESC");
    QSqlQuery query = newQuery();
    if (!execBound(query, sql, binds)) {
        qCDebug(lcUserdata).noquote() << "error querying for bookmark (" + query.lastError().text() + ")";
        qCDebug(lcUserdata).noquote() << "   query: " + sql;
        return result;
    }
    while (query.next()) {
        Bookmark b(query.value(0).toInt());
        b.setPgrId(query.value(1).toString());
        b.m_unitPgrId = query.value(2).toString();
        b.m_volumeId = query.value(3).isNull() ? -1 : query.value(3).toInt();
        b.m_recStatus = query.value(4).toString();
        b.m_volumeIsbn = query.value(5).toString();
        b.m_lastUpdate = records::readTime(query.value(6));
        b.m_created = records::readTime(query.value(7));
        result.append(b);
    }
    return result;
}

QList<Bookmark> Bookmark::findAll() const
{
    return findAll(records::liveCondition());
}

// An unusable unit gives an empty list without a query. The two helpers work on the same binds,
// which must be complete before findAll() runs.
QList<Bookmark> Bookmark::findByVolumeAndUnit(const QString& isbn, const QString& unit, bool includeDeleted) const
{
    if (!records::isUsableUnit(unit))
        return {};
    QVariantMap binds;
    records::bindUnit(binds, unit);
    QString condition = records::unitCondition() + QStringLiteral(" AND ") + records::bookCondition(binds, isbn);
    if (!includeDeleted)
        condition += QStringLiteral(" AND ") + records::liveCondition();
    return findAll(condition, binds);
}

QList<Bookmark> Bookmark::findAllByPgrId(const QString& pgrId) const
{
    return findAll(QStringLiteral("ZPGRID=:PGRID"), {{QStringLiteral(":PGRID"), cleanPgrId(pgrId)}});
}

Bookmark Bookmark::findByPgrId(const QString& pgrId) const
{
    const QList<Bookmark> found = findAllByPgrId(pgrId);
    if (found.isEmpty())
        throw QString(QStringLiteral("Not found"));
    return found.first();
}

// The newest row decides: with row 5 at C and row 9 at D for one page the answer is false, while
// contains() says true because it counts deleted rows.
bool Bookmark::hasBookmark(const QString& pgrId) const
{
    const QList<Bookmark> found = findAllByPgrId(pgrId);
    return !found.isEmpty() && found.first().m_recStatus != QLatin1String("D");
}

bool Bookmark::contains(const QString& pgrId) const
{
    return !findAllByPgrId(pgrId).isEmpty();
}

QList<Bookmark> Bookmark::findByUnitPgrId(const QString& unit) const
{
    if (!records::isUsableUnit(unit))
        return {};
    QVariantMap binds;
    records::bindUnit(binds, unit);
    return findAll(records::liveCondition() + QStringLiteral(" AND ") + records::unitCondition(), binds);
}

// Unlike findByUnitPgrId(), this adds no live condition, so rows marked deleted are returned as
// well.
QList<Bookmark> Bookmark::findToChangeUnitPgrId(const QString& unit) const
{
    if (!records::isUsableUnit(unit))
        return {};
    QVariantMap binds;
    records::bindUnit(binds, unit);
    return findAll(records::unitCondition(), binds);
}

QList<Bookmark> Bookmark::findChangedAfterSync(const StateMeta& state) const
{
    return findAll(records::changedAfterSyncCondition(QStringLiteral("ZLASTUPDATE")),
                   {{QStringLiteral(":syncedAt"), records::syncTimeText(state)}});
}

} // namespace pgr
