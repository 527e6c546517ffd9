/*
 * Maps rows of the ZVOLUMERESOURCE table to objects and back. A finder passes a condition with
 * named placeholders to select(), which makes one object per row and lets readRow() fill it;
 * refresh() reloads an existing object through the same readRow(). save() goes by the record id:
 * -1 means not stored yet and leads to an INSERT, another id to an UPDATE of that row. A failed
 * SELECT leaves only a log line: select() then returns an empty list and refresh() keeps the old
 * field values.
 */
#include "catalog/volumeresource.h"

#include "catalog/bookpaths.h"
#include "catalog/cataloglog.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace pgr {

using recordsql::Binds;

namespace {
const QString kVolumeResourceTable = QStringLiteral("ZVOLUMERESOURCE");
// readRow() fetches by position, so this order is binding: Z_PK is 0, ZVOLUMEID is 1 and ZUPDATED
// is 9. A new column belongs at the end, with a matching line in readRow() and in both statements
// of save().
const QString kVolumeResourceColumns = QStringLiteral(
    "Z_PK, ZVOLUMEID, ZVOLUMEISBN, ZTYPE, ZNAME, ZTITLE, ZLASTUPDATE, ZARCHIVEFILENAME, ZREADY, ZUPDATED");
} // namespace

// An object without a row is also enough to call the finders, which do not read its record fields.
VolumeResource::VolumeResource() : Model(-1, kVolumeResourceTable) {}

VolumeResource::VolumeResource(int id) : Model(id, kVolumeResourceTable) {}

void VolumeResource::setLastUpdate(const QDateTime& time)
{
    // Must run before the assignment below, because it compares with the previous time. For a
    // stored, ready record known at 10:00, a new time of 11:00 gives true; setting 11:00 once more
    // gives false, so a repeated call clears the flag.
    m_updated = getId() != -1 && !m_lastUpdate.isNull() && m_ready && m_lastUpdate < time;
    m_lastUpdate = time;
}

QFileInfo VolumeResource::getArchiveAbsolutePath() const
{
    const QString path = bookChildPath(m_volumeIsbn, m_archiveFileName);
    if (path.isEmpty())
        return QFileInfo();
    // With the trailing slash QFileInfo takes the path as a folder: for "/books/111/" path() is
    // "/books/111" and fileName() is empty.
    return QFileInfo(m_archiveFileName.isEmpty() ? path + QLatin1Char('/') : path);
}

bool VolumeResource::save()
{
    // Shared by both statements below; only :PK differs, so each branch adds its own.
    Binds binds = {
        {QStringLiteral(":VOLUMEID"), m_volumeId},
        {QStringLiteral(":VOLUMEISBN"), m_volumeIsbn},
        {QStringLiteral(":TYPE"), m_type},
        {QStringLiteral(":NAME"), m_name},
        {QStringLiteral(":TITLE"), m_title},
        {QStringLiteral(":LASTUPDATE"), recordsql::dateTimeValue(m_lastUpdate)},
        {QStringLiteral(":ARCHIVEFILENAME"), m_archiveFileName},
        {QStringLiteral(":READY"), m_ready ? 1 : 0},
        {QStringLiteral(":UPDATED"), m_updated ? 1 : 0},
    };
    QSqlQuery query = newQuery();
    if (getId() == -1) {
        // The key is bound as a null integer, since -1 is only the in-memory mark of an unsaved
        // record and must not reach the table.
        binds.insert(QStringLiteral(":PK"), QVariant(QMetaType::fromType<int>()));
        const QString sql = QStringLiteral("INSERT INTO %1 (Z_PK, ZVOLUMEID, ZVOLUMEISBN, ZTYPE, ZNAME, ZTITLE, "
                                           "ZLASTUPDATE, ZARCHIVEFILENAME, ZREADY, ZUPDATED) VALUES (:PK, :VOLUMEID, "
                                           ":VOLUMEISBN, :TYPE, :NAME, :TITLE, :LASTUPDATE, :ARCHIVEFILENAME, :READY, "
                                           ":UPDATED)")
                                .arg(getTableName());
        return insertRow(sql, binds);
    }
    binds.insert(QStringLiteral(":PK"), getId());
    const QString sql = QStringLiteral("UPDATE %1 SET ZVOLUMEID=:VOLUMEID, ZVOLUMEISBN=:VOLUMEISBN, ZTYPE=:TYPE, "
                                       "ZNAME=:NAME, ZTITLE=:TITLE, ZLASTUPDATE=:LASTUPDATE, "
                                       "ZARCHIVEFILENAME=:ARCHIVEFILENAME, ZREADY=:READY, ZUPDATED=:UPDATED WHERE "
                                       "Z_PK=:PK")
                            .arg(getTableName());
    if (!execBound(query, sql, binds)) {
        qCDebug(lcCatalog).noquote() << query.lastError().text() << " ( " << sql << ")";
        return false;
    }
    // An UPDATE that matches no row is no SQL error, so true does not prove that the row still
    // exists.
    return true;
}

bool VolumeResource::remove()
{
    // The object keeps its id and fields, so a save() after this issues an UPDATE, not an INSERT.
    QSqlQuery query = newQuery();
    return execBound(query, QStringLiteral("DELETE FROM %1 WHERE Z_PK=:PK").arg(getTableName()),
                     {{QStringLiteral(":PK"), getId()}});
}

void VolumeResource::readRow(const QSqlQuery& query)
{
    m_volumeId = query.value(1).toInt();
    m_volumeIsbn = query.value(2).toString();
    m_type = query.value(3).toString();
    m_name = query.value(4).toString();
    m_title = query.value(5).toString();
    // This call may set m_updated from the object's earlier state. The stored flag, read last,
    // overrides that, so the m_updated line has to stay after this one.
    setLastUpdate(query.value(6).toDateTime());
    m_archiveFileName = query.value(7).toString();
    m_ready = query.value(8).toBool();
    m_updated = query.value(9).toBool();
}

void VolumeResource::refresh()
{
    QSqlQuery query = newQuery();
    if (!execBound(query,
                   QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK=:PK ORDER BY Z_PK").arg(kVolumeResourceColumns, getTableName()),
                   {{QStringLiteral(":PK"), getId()}})) {
        qCDebug(lcCatalog).noquote() << "error querying for volume resources (" << recordsql::lastDbError() << ")";
        return;
    }
    // When the row is gone the fields keep their present values, and the caller is not told.
    if (query.next())
        readRow(query);
}

QList<VolumeResource> VolumeResource::select(const QString& condition, const Binds& binds) const
{
    QList<VolumeResource> result;
    QSqlQuery query = newQuery();
    const QString sql =
        QStringLiteral("SELECT %1 FROM %2%3 ORDER BY Z_PK").arg(kVolumeResourceColumns, getTableName(), recordsql::where(condition));
    if (!execBound(query, sql, binds)) {
        qCDebug(lcCatalog).noquote() << "error querying for volume resources (" << recordsql::lastDbError() << ")";
        return result;
    }
    while (query.next()) {
        // The id is taken here because readRow() starts at column 1 and leaves the id alone.
        VolumeResource r(query.value(0).toInt());
        r.readRow(query);
        result.append(r);
    }
    return result;
}

QList<VolumeResource> VolumeResource::findByVolumeId(int volumeId) const
{
    return select(QStringLiteral("ZVOLUMEID=:VOLUMEID"), {{QStringLiteral(":VOLUMEID"), volumeId}});
}

QList<VolumeResource> VolumeResource::findByVolumeIdType(int volumeId, const QString& type) const
{
    return select(QStringLiteral("ZVOLUMEID=:VOLUMEID AND ZTYPE=:TYPE"),
                  {{QStringLiteral(":VOLUMEID"), volumeId}, {QStringLiteral(":TYPE"), type}});
}

QList<VolumeResource> VolumeResource::findByVolumeIdTypeName(int volumeId, const QString& type,
                                                             const QString& name) const
{
    // Nothing limits the match to one row, so callers must be ready for several, which come in key
    // order.
    return select(
        QStringLiteral("ZVOLUMEID=:VOLUMEID AND ZTYPE=:TYPE AND ZNAME=:NAME"),
        {{QStringLiteral(":VOLUMEID"), volumeId}, {QStringLiteral(":TYPE"), type}, {QStringLiteral(":NAME"), name}});
}

} // namespace pgr
