/*
 * Stores and finds the user's toggle states as rows of ZTOGGLE, and converts them to and from the
 * maps of the app and of the cloud. Writes start from bindings(), which gives the values an insert
 * and an update share; each writer then adds the placeholders its own statement still lacks. Reads
 * run through findAll(where, binds), which alone turns rows into objects, so a new column has to
 * be added there as well as in both statements. The key decides how save() works: -1 means that
 * the object has no row yet.
 */
#include "userdata/toggle.h"

#include "userdata/recordsql.h"
#include "userdata/statemeta.h"
#include "userdata/userdatalog.h"

#include <QDebug>
#include <QSqlError>

namespace pgr {

namespace {
const QString kToggleTable = QStringLiteral("ZTOGGLE");
// Used by save() and dbUpdate(), which must both add :RECSTATUS and :PK to what bindings()
// returns. ZCREATED is left out, so an update keeps the creation time of the row.
const QString kUpdate =
    QStringLiteral("UPDATE ZTOGGLE SET ZUNITID=:UNITID, ZPGRID=:PGRID, ZVISIBLE=:VISIBLE, ZVOLUMEISBN=:VOLUMEISBN, "
                   "ZLASTUPDATED=:LASTUPDATED, ZRECSTATUS=:RECSTATUS, ZUNITPGRID=:UNITPGRID WHERE Z_PK=:PK");
} // namespace

Toggle::Toggle() : Model(-1, kToggleTable) {}

Toggle::Toggle(int key) : Model(key, kToggleTable) {}

Toggle::~Toggle() = default;

QVariantMap Toggle::toQMap() const
{
    return {
        {QStringLiteral("id"), getId()},        {QStringLiteral("pgrId"), m_pgrId},
        {QStringLiteral("unitId"), m_unitId},   {QStringLiteral("volumeIsbn"), m_volumeIsbn},
        {QStringLiteral("visible"), m_visible}, {QStringLiteral("unitPgrId"), m_unitPgrId},
    };
}

// The cloud knows a toggle by its pgrId and state only; unit, book and unitPgrId do not travel.
QVariantMap Toggle::toCloudQMap() const
{
    return {{QStringLiteral("toggle_id"), m_pgrId}, {QStringLiteral("state"), m_visible}};
}

// Replaces all five fields, also those the map lacks: without "unitId" the unit becomes 0, without
// "visible" the toggle is hidden. "id" is not read, so a map made by toQMap() does not bring its
// key back.
void Toggle::fromQMap(QMap<QString, QVariant> map)
{
    m_pgrId = map.value(QStringLiteral("pgrId")).toString();
    m_unitId = map.value(QStringLiteral("unitId"), 0).toInt();
    m_volumeIsbn = map.value(QStringLiteral("volumeIsbn")).toString();
    m_visible = map.value(QStringLiteral("visible"), false).toBool();
    m_unitPgrId = map.value(QStringLiteral("unitPgrId")).toString();
}

// Sets two fields and leaves the others as they were, so the unit and the book have to come from
// elsewhere before the toggle is saved.
void Toggle::fromCloudQMap(QMap<QString, QVariant> map)
{
    m_pgrId = map.value(QStringLiteral("toggle_id")).toString();
    m_visible = map.value(QStringLiteral("state"), false).toBool();
}

// The time comes from the caller and not from m_lastUpdate, so the stored ZLASTUPDATED is the
// moment of the write. The flag is stored as 1 or 0, which findAll() reads back with != 0.
QVariantMap Toggle::bindings(const QDateTime& time) const
{
    return {
        {QStringLiteral(":UNITID"), m_unitId},
        {QStringLiteral(":PGRID"), m_pgrId},
        {QStringLiteral(":VISIBLE"), m_visible ? 1 : 0},
        {QStringLiteral(":VOLUMEISBN"), m_volumeIsbn},
        {QStringLiteral(":LASTUPDATED"), records::timeValue(time)},
        {QStringLiteral(":UNITPGRID"), m_unitPgrId},
    };
}

bool Toggle::save(const QDateTime& time)
{
    QVariantMap binds = bindings(time);
    QSqlQuery query = newQuery();
    // A new toggle is inserted with status 'C' and its creation time; one with a key, say 7,
    // updates row 7 and gets 'U'. Either way m_recStatus is not consulted.
    if (getId() == -1) {
        m_created = time;
        binds.insert(QStringLiteral(":CREATED"), records::timeValue(time));
        return insertRow(QStringLiteral("INSERT INTO ZTOGGLE (ZUNITID, ZPGRID, ZVISIBLE, ZVOLUMEISBN, "
                                        "ZCREATED, ZLASTUPDATED, ZRECSTATUS, ZUNITPGRID) VALUES (:UNITID, "
                                        ":PGRID, :VISIBLE, :VOLUMEISBN, :CREATED, :LASTUPDATED, 'C', "
                                        ":UNITPGRID)"),
                         binds);
    }
    binds.insert(QStringLiteral(":RECSTATUS"), QStringLiteral("U"));
    binds.insert(QStringLiteral(":PK"), getId());
    return execBound(query, kUpdate, binds);
}

bool Toggle::save()
{
    return save(QDateTime::currentDateTimeUtc());
}

// Unlike save(), writes the status the object holds and never inserts. This is the way to store a
// status other than 'U'.
bool Toggle::dbUpdate(const QDateTime& time)
{
    QVariantMap binds = bindings(time);
    binds.insert(QStringLiteral(":RECSTATUS"), m_recStatus);
    binds.insert(QStringLiteral(":PK"), getId());
    QSqlQuery query = newQuery();
    return execBound(query, kUpdate, binds);
}

// Marks the row "D" and keeps it. It has to go through dbUpdate(), as save() would write 'U' over
// the mark. The other columns are written too, so unsaved changes of the object are stored with
// it.
bool Toggle::remove()
{
    m_recStatus = QStringLiteral("D");
    return dbUpdate(QDateTime::currentDateTimeUtc());
}

bool Toggle::removeToggle()
{
    // The qualified name matters: a plain remove() would call the marking one above.
    return Model::remove();
}

bool Toggle::removeAll()
{
    return records::deleteRows(QStringLiteral("ZTOGGLE"), true, QStringLiteral("toggles"));
}

// The condition goes into the SQL as it stands, so values belong in binds, under the placeholders
// the condition names. An empty condition selects the whole table.
QList<Toggle> Toggle::findAll(const QString& where, const QVariantMap& binds) const
{
    QList<Toggle> result;
    QString sql = QStringLiteral("SELECT Z_PK, ZUNITID, ZPGRID, ZVISIBLE, ZVOLUMEISBN, ZRECSTATUS, ZUNITPGRID, "
                                 "ZLASTUPDATED, ZCREATED FROM ZTOGGLE");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY Z_PK ASC");
    QSqlQuery query = newQuery();
    // A failed query is logged and gives an empty list, which a caller cannot tell from no match.
    if (!execBound(query, sql, binds)) {
        qCDebug(lcUserdata).noquote() << "error querying for toggles (" + query.lastError().text() + ")";
        return result;
    }
    while (query.next()) {
        // Built with its key, so that a later save() updates this row instead of inserting a
        // second one.
        Toggle toggle(query.value(0).toInt());
        // NULL becomes -1, the field's own default; toInt() alone would give 0.
        toggle.m_unitId = query.value(1).isNull() ? -1 : query.value(1).toInt();
        toggle.m_pgrId = query.value(2).toString();
        toggle.m_visible = query.value(3).toInt() != 0;
        toggle.m_volumeIsbn = query.value(4).toString();
        toggle.m_recStatus = query.value(5).toString();
        toggle.m_unitPgrId = query.value(6).toString();
        toggle.m_lastUpdate = records::readTime(query.value(7));
        toggle.m_created = records::readTime(query.value(8));
        result.append(toggle);
    }
    return result;
}

QList<Toggle> Toggle::findAll() const
{
    return findAll(QString());
}

QList<Toggle> Toggle::findByUnitId(int unitId) const
{
    return findAll(QStringLiteral("ZUNITID=:UNITID"), {{QStringLiteral(":UNITID"), unitId}});
}

Toggle Toggle::findByPgrAndVolumeIsbn(const QString& pgrid, const QString& volumeIsbn) const
{
    const QList<Toggle> found = findAll(QStringLiteral("ZPGRID=:PGRID AND ZVOLUMEISBN=:ISBN"),
                                        {{QStringLiteral(":PGRID"), pgrid}, {QStringLiteral(":ISBN"), volumeIsbn}});
    if (found.isEmpty())
        throw QString(QStringLiteral("Not found"));
    // With several matches this is the one with the lowest Z_PK, as findAll() sorts by it.
    return found.first();
}

QList<Toggle> Toggle::findByPgrUnitAndVolumeIsbn(const QString& pgrid, const QString& unitPgrid,
                                                 const QString& volumeIsbn) const
{
    QVariantMap binds{{QStringLiteral(":PGRID"), pgrid}, {QStringLiteral(":UNITPGRID"), unitPgrid}};
    const QString book = records::bookCondition(binds, volumeIsbn);
    return findAll(QStringLiteral("ZPGRID=:PGRID AND ZUNITPGRID=:UNITPGRID AND ") + book, binds);
}

QList<Toggle> Toggle::findByUnitPgrAndVolumeIsbn(const QString& unitPgrid, const QString& volumeIsbn) const
{
    QVariantMap binds{{QStringLiteral(":UNITPGRID"), unitPgrid}};
    const QString condition = QStringLiteral("ZUNITPGRID=:UNITPGRID AND ") + records::bookCondition(binds, volumeIsbn);
    qCDebug(lcUserdata).noquote() << condition << unitPgrid << volumeIsbn;
    return findAll(condition, binds);
}

QList<Toggle> Toggle::findChanged(const StateMeta& state) const
{
    // The name :syncedAt has to be the one used in the text that changedAfterSyncCondition()
    // returns.
    return findAll(records::changedAfterSyncCondition(QStringLiteral("ZLASTUPDATED")),
                   {{QStringLiteral(":syncedAt"), records::syncTimeText(state)}});
}

QList<Toggle> Toggle::findChangedAfterSync(const StateMeta& state) const
{
    return findChanged(state);
}

} // namespace pgr
