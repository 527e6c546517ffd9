/*
 * Stores the archive records of units in ZUNITRESOURCE and the parent-child links between them in
 * ZUNITRESOURCEDEPENDENCY. The finders hand a condition and its bound values to select(), which
 * creates one record per row from the key and lets UnitResourceReader fill in the rest. save()
 * writes the same columns back, choosing INSERT or UPDATE by whether the key is -1. A parent's
 * ready flag drives the enabled flag of its direct children, both when a link is added and when
 * the flag changes. Archive names and their edition levels are kept as colon-joined text and split
 * only on request.
 */
#include "catalog/unitresource.h"

#include "catalog/bookpaths.h"
#include "catalog/cataloglog.h"
#include "catalog/recordsql.h"
#include "foundation/bytesizes.h"

#include <cmath>
#include <QDebug>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

namespace pgr {

using recordsql::Binds;

namespace {
const QString kUnitResourceTable = QStringLiteral("ZUNITRESOURCE");
// The order is a contract with UnitResourceReader, which reads by position, so a new column needs
// a matching index there. Keep the separator exactly ", " because findChildren() prefixes the
// names by replacing it.
const QString kUnitResourceColumns = QStringLiteral(
    "Z_PK, ZVOLUMEISBN, ZUNITID, ZNAME, ZTITLE, ZPLUSBOOK, ZSIZE, ZLASTUPDATE, ZARCHIVEFILENAME, ZREADY, ZENABLED, "
    "ZUPDATED, ZPIN, ZDOWNLOADPLUS, ZFULLSIZE");
} // namespace

// Fills a record from the current row of a query that selected kUnitResourceColumns, in
// column order; the time goes before the stored flags so the stored updated
// flag wins.
class UnitResourceReader
{
public:
    // Position 0, the key, is left to the caller, which passes it to the constructor; refresh()
    // relies on this, as its record already has a key. The offset shifts all positions, for a
    // query that selects other columns first.
    static void read(UnitResource& r, const QSqlQuery& q, int offset = 0)
    {
        r.m_volumeIsbn = q.value(offset + 1).toString();
        r.m_unitId = q.value(offset + 2).toInt();
        r.m_name = q.value(offset + 3).toString();
        r.m_title = q.value(offset + 4).toString();
        r.setPlusBook(recordsql::splitKeepEmpty(q.value(offset + 5).toString(), QLatin1Char(',')));
        r.m_size = q.value(offset + 6).toLongLong();
        r.setLastUpdate(q.value(offset + 7).toDateTime());
        r.m_archiveFileName = q.value(offset + 8).toString();
        r.m_ready = q.value(offset + 9).toBool();
        r.m_enabled = q.value(offset + 10).toBool();
        r.m_updated = q.value(offset + 11).toBool();
        r.m_pin = q.value(offset + 12).toBool();
        r.m_downloadPlusBooks = q.value(offset + 13).toString();
        r.m_fullSize = q.value(offset + 14).toLongLong();
    }
};

UnitResource::UnitResource() : Model(-1, kUnitResourceTable) {}

UnitResource::UnitResource(int id) : Model(id, kUnitResourceTable) {}

void UnitResource::setPlusBook(const QString& tags)
{
    m_plusBook = recordsql::tagsFromText(tags);
}

void UnitResource::setPlusBook(const QList<QString>& tags)
{
    m_plusBook = recordsql::tagsFromList(tags);
}

// The comparison must come before the assignment because it needs the old time. The flag is
// recomputed on each call, not only raised: for a stored, ready record with time 10:00, setting
// 11:00 gives true, and setting 11:00 again gives false because the times are now equal.
void UnitResource::setLastUpdate(const QDateTime& time)
{
    m_updated = getId() != -1 && !m_lastUpdate.isNull() && m_ready && m_lastUpdate < time;
    m_lastUpdate = time;
}

// Counts from 0: "1,2:3" gives 1 and 2 for n=0, 3 for n=1 and an empty list for n=2. Empty groups
// keep their place, so later groups don't shift to a lower index.
QList<QString> UnitResource::getDownloadPlusBook(int n) const
{
    if (m_downloadPlusBooks.isEmpty() || n < 0)
        return {};
    const QStringList groups = recordsql::splitKeepEmpty(m_downloadPlusBooks, QLatin1Char(':'));
    if (n >= groups.size())
        return {};
    return recordsql::splitKeepEmpty(groups.at(n), QLatin1Char(','));
}

QString UnitResource::bookFolder() const
{
    return bookFolderPath(m_volumeIsbn);
}

QFileInfo UnitResource::getArchiveAbsolutePath() const
{
    const QString path = bookChildPath(m_volumeIsbn, m_archiveFileName);
    return path.isEmpty() ? QFileInfo() : QFileInfo(path);
}

QList<QFileInfo> UnitResource::getDownloadsAbsolutePath() const
{
    QList<QFileInfo> result;
    const QStringList names = recordsql::splitKeepEmpty(m_archiveFileName, QLatin1Char(':'));
    for (const QString& name : names) {
        qCDebug(lcCatalog) << "NAMES:" << name;
        const QString path = bookChildPath(m_volumeIsbn, name);
        // A refused name still takes a slot, so that entry n belongs to the n-th archive name.
        result.append(path.isEmpty() ? QFileInfo() : QFileInfo(path));
    }
    return result;
}

// A pin that is already set is left alone without looking at the disk. Otherwise it rises with the
// first file found and falls again at the first one missing, so it ends true only if no listed
// file is missing.
void UnitResource::pinDownloaded()
{
    if (m_pin)
        return;
    for (const QFileInfo& info : getDownloadsAbsolutePath()) {
        // A refused name has no path and so counts as a missing file.
        if (info.filePath().isEmpty() || !info.exists()) {
            m_pin = false;
            return;
        }
        m_pin = true;
    }
}

QString UnitResource::sizeText(qint64 size)
{
    // In double: the most negative count has no positive counterpart.
    const double magnitude = std::abs(double(size));
    double quotient = 0;
    QString unit;
    // The unit is chosen from the unrounded size, so 999999 bytes give "1000 Kb" and 1000000 give
    // "1 Mb".
    if (magnitude < 1000000) {
        quotient = double(size) / 1000.0;
        unit = QStringLiteral(" Kb");
    } else if (magnitude < 1000000000) {
        quotient = double(size) / 1000000.0;
        unit = QStringLiteral(" Mb");
    } else {
        quotient = double(size) / 1000000000.0;
        unit = QStringLiteral(" Gb");
    }
    // Two significant digits as long as that needs no exponent; from 100 upwards
    // (where general notation would switch to "2.5e+02") the whole number.
    const QLocale c = QLocale::c();
    // Rounding before the test catches values just under the limit: 99600000 bytes are 99.6, which
    // rounds to 1e+02, so the whole-number branch prints "100 Mb". 2500000 bytes stay in the short
    // form as "2.5 Mb", and 254000000 print "254 Mb".
    const double rounded = QString::number(quotient, 'g', 2).toDouble();
    const QString number =
        (rounded >= 100.0 || rounded <= -100.0) ? QString::number(qRound64(quotient)) : c.toString(quotient, 'g', 2);
    return number + unit;
}

qint64 UnitResource::getShownFullSize() const
{
    return m_fullSize != 0 ? m_fullSize : addByteCounts(m_size, m_size);
}

QString UnitResource::getSizeWithUnits() const
{
    return sizeText(m_size);
}

// A resource named "base" with 2500000 bytes gives "base - [2.5 Mb]".
QString UnitResource::toString() const
{
    return m_name + QStringLiteral(" - [") + getSizeWithUnits() + QStringLiteral("]");
}

// Writes all stored fields, not just changed ones, so saving an old copy puts its old values back
// into the row. The tags are joined with the comma that the reader splits on.
bool UnitResource::save()
{
    const Binds binds = {
        {QStringLiteral(":VOLUMEISBN"), m_volumeIsbn},
        {QStringLiteral(":UNITID"), m_unitId},
        {QStringLiteral(":NAME"), m_name},
        {QStringLiteral(":TITLE"), m_title},
        {QStringLiteral(":PLUSBOOK"), m_plusBook.join(QLatin1Char(','))},
        {QStringLiteral(":SIZE"), m_size},
        {QStringLiteral(":LASTUPDATE"), recordsql::dateTimeValue(m_lastUpdate)},
        {QStringLiteral(":ARCHIVEFILENAME"), m_archiveFileName},
        {QStringLiteral(":READY"), m_ready},
        {QStringLiteral(":ENABLED"), m_enabled},
        {QStringLiteral(":UPDATED"), m_updated},
        {QStringLiteral(":PIN"), m_pin},
        {QStringLiteral(":DOWNLOADPLUS"), m_downloadPlusBooks},
        {QStringLiteral(":FULLSIZE"), m_fullSize},
    };
    QSqlQuery query = newQuery();
    if (getId() == -1) {
        const QString sql =
            QStringLiteral("INSERT INTO %1 (ZVOLUMEISBN, ZUNITID, ZNAME, ZTITLE, ZPLUSBOOK, ZSIZE, ZLASTUPDATE, "
                           "ZARCHIVEFILENAME, ZREADY, ZENABLED, ZUPDATED, ZPIN, ZDOWNLOADPLUS, ZFULLSIZE) VALUES "
                           "(:VOLUMEISBN, :UNITID, :NAME, :TITLE, :PLUSBOOK, :SIZE, :LASTUPDATE, :ARCHIVEFILENAME, "
                           ":READY, :ENABLED, :UPDATED, :PIN, :DOWNLOADPLUS, :FULLSIZE)")
                .arg(getTableName());
        return insertRow(sql, binds);
    }
    // The key goes into a copy used only for the UPDATE, since the INSERT text has no :PK
    // placeholder.
    Binds withKey = binds;
    withKey.insert(QStringLiteral(":PK"), getId());
    const QString sql =
        QStringLiteral("UPDATE %1 SET ZVOLUMEISBN=:VOLUMEISBN, ZUNITID=:UNITID, ZNAME=:NAME, ZTITLE=:TITLE, "
                       "ZPLUSBOOK=:PLUSBOOK, ZSIZE=:SIZE, ZLASTUPDATE=:LASTUPDATE, "
                       "ZARCHIVEFILENAME=:ARCHIVEFILENAME, ZREADY=:READY, ZENABLED=:ENABLED, ZUPDATED=:UPDATED, "
                       "ZPIN=:PIN, ZDOWNLOADPLUS=:DOWNLOADPLUS, ZFULLSIZE=:FULLSIZE WHERE Z_PK=:PK")
            .arg(getTableName());
    return execBound(query, sql, withKey);
}

bool UnitResource::remove()
{
    // The links go first, and a failure there ends the call, so the row is not deleted while links
    // to it may remain. The key is bound under two names, one for each side of a link.
    QSqlQuery query = newQuery();
    if (!execBound(query, QStringLiteral("DELETE FROM ZUNITRESOURCEDEPENDENCY WHERE ZPARENTID=:PK OR ZCHILDID=:PK2"),
                   {{QStringLiteral(":PK"), getId()}, {QStringLiteral(":PK2"), getId()}}))
        return false;
    QSqlQuery del = newQuery();
    return execBound(del, QStringLiteral("DELETE FROM %1 WHERE Z_PK=:PK").arg(getTableName()),
                     {{QStringLiteral(":PK"), getId()}});
}

// Replaces unsaved changes with the stored values. A record without a key, a failed query or a row
// that no longer exists leaves the fields as they were.
void UnitResource::refresh()
{
    if (getId() == -1)
        return;
    QSqlQuery query = newQuery();
    if (!execBound(query, QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK=:PK").arg(kUnitResourceColumns, getTableName()),
                   {{QStringLiteral(":PK"), getId()}})) {
        qCDebug(lcCatalog).noquote() << "error querying for unit resources (" << query.lastError().text() << ")";
        return;
    }
    if (query.next())
        UnitResourceReader::read(*this, query);
}

// A failed query is logged and gives an empty list, which callers can't tell from no match. The
// condition becomes part of the SQL, so values belong in the binds, under the placeholder names
// the condition uses.
QList<UnitResource> UnitResource::select(const QString& condition, const Binds& binds) const
{
    QList<UnitResource> result;
    QSqlQuery query = newQuery();
    const QString sql =
        QStringLiteral("SELECT %1 FROM %2%3 ORDER BY Z_PK").arg(kUnitResourceColumns, getTableName(), recordsql::where(condition));
    if (!execBound(query, sql, binds)) {
        qCDebug(lcCatalog).noquote() << "error querying for unit resources (" << query.lastError().text() << ")";
        return result;
    }
    while (query.next()) {
        UnitResource r(query.value(0).toInt());
        UnitResourceReader::read(r, query);
        result.append(r);
    }
    return result;
}

QList<UnitResource> UnitResource::findAll(const QString& condition) const
{
    return select(condition, {});
}

// Throws a QString, not a std::exception, so a handler must catch that type. A failed query ends
// in the same throw, since select() then returns no rows.
UnitResource UnitResource::findById(int id) const
{
    const QList<UnitResource> rows = select(QStringLiteral("Z_PK=:PK"), {{QStringLiteral(":PK"), id}});
    if (rows.isEmpty())
        throw QStringLiteral("Not found");
    return rows.first();
}

QList<UnitResource> UnitResource::findByVolumeIsbn(const QString& isbn) const
{
    return select(QStringLiteral("ZVOLUMEISBN=:ISBN"), {{QStringLiteral(":ISBN"), isbn}});
}

QList<UnitResource> UnitResource::findByUnitId(int unitId) const
{
    return select(QStringLiteral("ZUNITID=:UNITID"), {{QStringLiteral(":UNITID"), unitId}});
}

QList<UnitResource> UnitResource::findByUnitIdName(int unitId, const QString& name) const
{
    return select(QStringLiteral("ZUNITID=:UNITID AND ZNAME=:NAME"),
                  {{QStringLiteral(":UNITID"), unitId}, {QStringLiteral(":NAME"), name}});
}

QList<UnitResource> UnitResource::findChildren() const
{
    QList<UnitResource> result;
    // Turns "Z_PK, ZVOLUMEISBN" into "R.Z_PK, R.ZVOLUMEISBN" and so on. Both joined tables have a
    // ZUNITID column, so the bare name would be ambiguous.
    const QString columns =
        QStringLiteral("R.") + QString(kUnitResourceColumns).replace(QLatin1String(", "), QLatin1String(", R."));
    QSqlQuery query = newQuery();
    // The join also compares the unit, so a link counts only while the child still belongs to the
    // unit recorded with it.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 R JOIN ZUNITRESOURCEDEPENDENCY D ON R.ZUNITID=D.ZUNITID "
                                       "AND R.Z_PK=D.ZCHILDID WHERE D.ZPARENTID=:PK ORDER BY R.Z_PK")
                            .arg(columns, getTableName());
    if (!execBound(query, sql, {{QStringLiteral(":PK"), getId()}})) {
        qCDebug(lcCatalog).noquote() << "error querying for dependent resources (" << query.lastError().text() << ")";
        return result;
    }
    while (query.next()) {
        UnitResource r(query.value(0).toInt());
        UnitResourceReader::read(r, query);
        result.append(r);
    }
    return result;
}

// Looks for a direct link only, from this record as parent to the child. A failed query also gives
// false, in which case addChild() goes on to try the INSERT.
bool UnitResource::hasChild(const UnitResource& child) const
{
    QSqlQuery query = newQuery();
    if (!execBound(query,
                   QStringLiteral("SELECT count(*) FROM ZUNITRESOURCEDEPENDENCY WHERE ZPARENTID=:PARENT AND "
                                  "ZCHILDID=:CHILD"),
                   {{QStringLiteral(":PARENT"), getId()}, {QStringLiteral(":CHILD"), child.getId()}})) {
        qCDebug(lcCatalog).noquote() << "error querying for dependent resource (" << query.lastError().text() << ")";
        return false;
    }
    return query.next() && query.value(0).toInt() > 0;
}

// A link that already exists counts as success and leaves the child's row untouched.
bool UnitResource::addChild(UnitResource child)
{
    if (getId() == -1 || child.getId() == -1 || m_unitId != child.m_unitId)
        return false;
    if (hasChild(child))
        return true;
    QSqlQuery query = newQuery();
    const bool ok = execBound(
        query,
        QStringLiteral("INSERT INTO ZUNITRESOURCEDEPENDENCY (ZUNITID, ZPARENTID, ZCHILDID) VALUES (:UNITID, :PARENT, "
                       ":CHILD)"),
        {{QStringLiteral(":UNITID"), m_unitId},
         {QStringLiteral(":PARENT"), getId()},
         {QStringLiteral(":CHILD"), child.getId()}});
    if (ok) {
        // The child is a copy, so the caller's object keeps its old enabled flag while the row
        // gets the new one. The flag follows the parent both ways: a parent that is not ready
        // disables the child.
        child.setEnabled(m_ready);
        child.save();
    }
    return ok;
}

// Children are rewritten only when the flag changes, so the test must come before m_ready is
// assigned; this record itself is saved in either case. The change stops at direct children,
// because their own ready flags stay as they are.
bool UnitResource::setReadyAndUpdateDependencies(bool ready)
{
    bool saved = true;
    if (ready != m_ready) {
        for (UnitResource child : findChildren()) {
            child.setEnabled(ready);
            // save() stands first so that a failure with one child doesn't short-circuit the saves
            // of the children after it.
            saved = child.save() && saved;
        }
    }
    m_ready = ready;
    return save() && saved;
}

} // namespace pgr
