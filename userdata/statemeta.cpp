/*
 * Loads and stores the ZSTATEMETA rows and turns them into maps for display. An object with key -1
 * is new and save() inserts it; one built by a query carries its row's key and is updated. The
 * finders all go through the three-argument findAll(). resetCurrentFlags() changes the table only,
 * so objects read before it keep their old flag and sync time, and saving one writes those back.
 */
#include "userdata/statemeta.h"

#include "userdata/recordsql.h"
#include "userdata/userdatalog.h"

#include <QDebug>
#include <QSqlError>

namespace pgr {

namespace {
const QString kStateMetaTable = QStringLiteral("ZSTATEMETA");

// One source shared by all StateMeta objects, created on first use and empty until
// setLastActionSource() fills it. toQMap() checks for that before calling it.
StateMeta::LastActionSource& lastActionSource()
{
    static StateMeta::LastActionSource source;
    return source;
}
} // namespace

StateMeta::StateMeta() : Model(-1, kStateMetaTable) {}

StateMeta::StateMeta(int key) : Model(key, kStateMetaTable) {}

StateMeta::~StateMeta() = default;

// findByPgrId() cleans its argument in the same way, so stored and searched ids compare equal.
void StateMeta::setPgrId(const QString& value)
{
    m_pgrId = cleanPgrId(value);
}

void StateMeta::setLastActionSource(LastActionSource source)
{
    lastActionSource() = std::move(source);
}

QVariantMap StateMeta::toQMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("id"), getId());
    map.insert(QStringLiteral("title"), m_title);
    map.insert(QStringLiteral("pgrid"), m_pgrId);
    map.insert(QStringLiteral("created_at"), m_createdAt);
    map.insert(QStringLiteral("updated_at"), m_updatedAt);
    map.insert(QStringLiteral("synced_at"), m_syncedAt);
    map.insert(QStringLiteral("current"), m_current);
    if (m_current) {
        // Without the cloud service the latest known action is the sync itself.
        const auto& source = lastActionSource();
        map.insert(QStringLiteral("last_action_at"), source ? source(m_pgrId) : m_syncedAt);
    }
    return map;
}

bool StateMeta::save()
{
    qCDebug(lcUserdata).noquote() << "SAVING_STATE_META___IS_CURRENT:" << (m_current ? "true" : "false");
    QVariantMap binds{
        {QStringLiteral(":PGRID"), m_pgrId},
        {QStringLiteral(":TITLE"), m_title},
        {QStringLiteral(":CREATED"), records::timeValue(m_createdAt)},
        {QStringLiteral(":UPDATED"), records::timeValue(m_updatedAt)},
        {QStringLiteral(":CURRENT"), m_current ? 1 : 0},
        {QStringLiteral(":SYNCED"), records::timeValue(m_syncedAt)},
    };
    QSqlQuery query = newQuery();
    if (getId() == -1) {
        return insertRow(QStringLiteral("INSERT INTO ZSTATEMETA (ZPGRID, ZTITLE, ZCREATED, ZUPDATED, "
                                        "ZCURRENT, ZSYNCED) VALUES (:PGRID, :TITLE, :CREATED, :UPDATED, "
                                        ":CURRENT, :SYNCED)"),
                         binds);
    }
    // Bound only for the update, as the insert has no :PK placeholder.
    binds.insert(QStringLiteral(":PK"), getId());
    return execBound(query,
                     QStringLiteral("UPDATE ZSTATEMETA SET ZPGRID=:PGRID, ZTITLE=:TITLE, ZCREATED=:CREATED, "
                                    "ZUPDATED=:UPDATED, ZCURRENT=:CURRENT, ZSYNCED=:SYNCED WHERE Z_PK=:PK"),
                     binds);
}

// The condition is pasted into the SQL as it stands, so values belong in the binds, as
// findByPgrId() does with :PGRID. A failed query gives an empty list, which looks the same as no
// match.
QList<StateMeta> StateMeta::findAll(const QString& condition, bool ordered, const QVariantMap& binds) const
{
    QList<StateMeta> result;
    QString sql = QStringLiteral("SELECT Z_PK, ZPGRID, ZTITLE, ZCREATED, ZUPDATED, ZCURRENT, ZSYNCED FROM ZSTATEMETA");
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    // The current state comes first, the others by latest update.
    if (ordered)
        sql += QStringLiteral(" ORDER BY ZCURRENT DESC, ZUPDATED DESC");
    QSqlQuery query = newQuery();
    if (!execBound(query, sql, binds)) {
        qCDebug(lcUserdata).noquote() << "error querying for state meta (" + query.lastError().text() + ")";
        return result;
    }
    while (query.next()) {
        // The column numbers follow the SELECT list above, so both must change together.
        StateMeta state(query.value(0).toInt());
        state.setPgrId(query.value(1).toString());
        state.m_title = query.value(2).toString();
        state.m_createdAt = records::readTime(query.value(3));
        state.m_updatedAt = records::readTime(query.value(4));
        state.m_current = query.value(5).toInt() != 0;
        state.m_syncedAt = records::readTime(query.value(6));
        result.append(state);
    }
    return result;
}

QList<StateMeta> StateMeta::findAll() const
{
    return findAll(QString(), true);
}

QList<StateMeta> StateMeta::findAll(const QString& condition) const
{
    return findAll(condition, false);
}

StateMeta StateMeta::findByPgrId(const QString& pgrId) const
{
    const QList<StateMeta> found =
        findAll(QStringLiteral("ZPGRID=:PGRID"), false, {{QStringLiteral(":PGRID"), cleanPgrId(pgrId)}});
    // Also reached when the query itself fails, since findAll() then answers an empty list.
    if (found.isEmpty())
        throw QString(QStringLiteral("Not found"));
    return found.first();
}

// Touches every row and clears the sync times along with the flags, so no state counts as synced
// until one is saved again with a time.
bool StateMeta::resetCurrentFlags()
{
    QSqlQuery query = newQuery();
    return execBound(query, QStringLiteral("UPDATE ZSTATEMETA SET ZCURRENT=0, ZSYNCED=''"));
}

} // namespace pgr
