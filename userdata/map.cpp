/*
 * Writes and reads the rows of ZMAP. A save first checks the pgrid, then inserts or updates
 * depending on whether the object already has a key. Nearly all finders only build a condition and
 * its bound values and pass them to the general findAll, which turns rows into Map objects.
 * Removal comes in two forms: a mark in the status column, which the live condition of several
 * finders is there to filter, and a call to the base class.
 */
#include "userdata/map.h"

#include "userdata/recordsql.h"
#include "userdata/statemeta.h"
#include "userdata/userdatalog.h"

#include <QDebug>
#include <QSqlError>

namespace pgr {

namespace {
// Used by the constructors and, through getTableName(), by findAll. The INSERT and UPDATE texts
// spell the table name out, so a rename has to touch them as well.
const QString kMapTable = QStringLiteral("ZMAP");
}

Map::Map() : Model(-1, kMapTable) {}

Map::Map(int key) : Model(key, kMapTable) {}

Map::~Map() = default;

bool Map::isValidPgrId(const QString& pgrId)
{
    return records::isSafeId(pgrId);
}

// The key "id" holds the pgrid, not the numeric key of the row. The record status is not part of
// the map.
QVariantMap Map::toQMap() const
{
    return {
        {QStringLiteral("id"), m_pgrId},
        {QStringLiteral("sheetPgrId"), m_sheetPgrId},
        {QStringLiteral("volumeIsbn"), m_volumeIsbn},
        {QStringLiteral("title"), m_title},
        {QStringLiteral("templateName"), m_templateName},
        {QStringLiteral("creationTime"), m_creationTime},
        {QStringLiteral("updateTime"), m_updateTime},
    };
}

// A key of -1, as the default constructor sets it, means the map has no row yet and leads to an
// INSERT with status C. Any other key leads to an UPDATE with status U. On insert, both time
// columns take the given time, not the values of the time members.
bool Map::save(const QDateTime& time)
{
    if (!isValidPgrId(m_pgrId)) {
        qCWarning(lcUserdata).noquote() << "map not saved: its pgrid cannot name a folder:" << m_pgrId;
        return false;
    }
    if (getId() != -1) {
        m_recStatus = QStringLiteral("U");
        m_updateTime = time;
        return dbUpdate();
    }
    m_recStatus = QStringLiteral("C");
    return insertRow(QStringLiteral("INSERT INTO ZMAP (ZPGRID, ZSHEETPGRID, ZVOLUMEISBN, ZTITLE, "
                                    "ZTEMPLATENAME, ZRECSTATUS, ZCREATIONTIME, ZUPDATETIME) VALUES "
                                    "(:PGRID, :SHEETPGRID, :VOLUMEISBN, :TITLE, :TEMPLATENAME, "
                                    ":RECSTATUS, :CREATIONTIME, :UPDATETIME)"),
                     {{QStringLiteral(":PGRID"), m_pgrId},
                      {QStringLiteral(":SHEETPGRID"), m_sheetPgrId},
                      {QStringLiteral(":VOLUMEISBN"), m_volumeIsbn},
                      {QStringLiteral(":TITLE"), m_title},
                      {QStringLiteral(":TEMPLATENAME"), m_templateName},
                      {QStringLiteral(":RECSTATUS"), m_recStatus},
                      {QStringLiteral(":CREATIONTIME"), records::timeValue(time)},
                      {QStringLiteral(":UPDATETIME"), records::timeValue(time)}});
}

bool Map::save()
{
    return save(QDateTime::currentDateTimeUtc());
}

bool Map::dbUpdate()
{
    QSqlQuery query = newQuery();
    return execBound(query,
                     QStringLiteral("UPDATE ZMAP SET ZPGRID=:PGRID, ZSHEETPGRID=:SHEETPGRID, ZVOLUMEISBN=:VOLUMEISBN, "
                                    "ZTITLE=:TITLE, ZTEMPLATENAME=:TEMPLATENAME, ZCREATIONTIME=:CREATIONTIME, "
                                    "ZUPDATETIME=:UPDATETIME, ZRECSTATUS=:RECSTATUS WHERE Z_PK=:PK"),
                     {{QStringLiteral(":PGRID"), m_pgrId},
                      {QStringLiteral(":SHEETPGRID"), m_sheetPgrId},
                      {QStringLiteral(":VOLUMEISBN"), m_volumeIsbn},
                      {QStringLiteral(":TITLE"), m_title},
                      {QStringLiteral(":TEMPLATENAME"), m_templateName},
                      {QStringLiteral(":CREATIONTIME"), records::timeValue(m_creationTime)},
                      {QStringLiteral(":UPDATETIME"), records::timeValue(m_updateTime)},
                      {QStringLiteral(":RECSTATUS"), m_recStatus},
                      {QStringLiteral(":PK"), getId()}});
}

// Keeps the row and only sets its status to D. The new update time is written with it, as
// findChangedAfterSync selects on that column.
bool Map::remove()
{
    m_recStatus = QStringLiteral("D");
    m_updateTime = QDateTime::currentDateTimeUtc();
    return dbUpdate();
}

bool Map::removeMap()
{
    // The qualifier is needed: a plain remove() would call the method above, which only marks the
    // row.
    return Model::remove();
}

// The condition goes into the SQL as it stands, so values belong in the binds, under the
// placeholder names used in the condition. An empty condition selects every row, whatever its
// status. A failed query gives an empty list too, so a caller cannot tell it from a search without
// hits.
QList<Map> Map::findAll(const QString& condition, const QVariantMap& binds) const
{
    QList<Map> result;
    QString sql = QStringLiteral("SELECT Z_PK, ZPGRID, ZSHEETPGRID, ZVOLUMEISBN, ZTITLE, ZTEMPLATENAME, ZCREATIONTIME, "
                                 "ZUPDATETIME, ZRECSTATUS FROM ") +
                  getTableName();
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    QSqlQuery query = newQuery();
    if (!execBound(query, sql, binds)) {
        qCDebug(lcUserdata).noquote() << "error querying for map (" + query.lastError().text() + ")";
        return result;
    }
    // Values are read by position, so this block must follow the column order of the SELECT above.
    while (query.next()) {
        Map map(query.value(0).toInt());
        map.m_pgrId = query.value(1).toString();
        map.m_sheetPgrId = query.value(2).toString();
        map.m_volumeIsbn = query.value(3).toString();
        map.m_title = query.value(4).toString();
        map.m_templateName = query.value(5).toString();
        map.m_creationTime = records::readTime(query.value(6));
        map.m_updateTime = records::readTime(query.value(7));
        map.m_recStatus = query.value(8).toString();
        result.append(map);
    }
    return result;
}

QList<Map> Map::findAll() const
{
    return findAll(records::liveCondition());
}

// Has no live condition, so a map that remove() marked with D is found as well.
QList<Map> Map::findByPgrId(const QString& pgrId) const
{
    return findAll(QStringLiteral("ZPGRID=:PGRID"), {{QStringLiteral(":PGRID"), pgrId}});
}

QList<Map> Map::findByVolumeIsbn(const QString& isbn) const
{
    QVariantMap binds;
    // Done in its own statement before findAll, because the condition and its binds are built
    // together and findAll needs both complete.
    const QString book = records::bookCondition(binds, isbn);
    return findAll(records::liveCondition() + QStringLiteral(" AND ") + book, binds);
}

QList<Map> Map::findByTemplateName(const QString& name) const
{
    return findAll(records::liveCondition() + QStringLiteral(" AND ZTEMPLATENAME=:TEMPLATE"),
                   {{QStringLiteral(":TEMPLATE"), name}});
}

QList<Map> Map::findByTemplateNameTitle(const QString& name, const QString& title) const
{
    return findAll(records::liveCondition() + QStringLiteral(" AND ZTEMPLATENAME=:TEMPLATE AND ZTITLE=:TITLE"),
                   {{QStringLiteral(":TEMPLATE"), name}, {QStringLiteral(":TITLE"), title}});
}

// Looks at live maps only. A map whose sheet reference is TEMPORARY does not count, even when
// template and book match.
bool Map::existsModifiedMapsForTemplateAndIsbn(const QString& name, const QString& isbn) const
{
    for (const Map& map : findByTemplateName(name)) {
        if (map.m_sheetPgrId != QLatin1String("TEMPORARY") && map.m_volumeIsbn == isbn)
            return true;
    }
    return false;
}

QList<Map> Map::findChangedAfterSync(const StateMeta& state) const
{
    return findAll(records::changedAfterSyncCondition(QStringLiteral("ZUPDATETIME")),
                   {{QStringLiteral(":syncedAt"), records::syncTimeText(state)}});
}

} // namespace pgr
