/*
 * Reads and writes the edition levels of a volume in ZPLUSBOOK. The look-ups by volume, level or
 * ISBN only build a condition with named placeholders and hand it to findAll, which runs the query
 * and fills the objects. save() chooses between INSERT and UPDATE by the key, where -1 means the
 * record is not stored yet.
 */
#include "catalog/plusbook.h"

#include "catalog/cataloglog.h"

#include <QDebug>
#include <QSqlQuery>

namespace pgr {

using recordsql::Binds;

namespace {
const QString kPlusBookTable = QStringLiteral("ZPLUSBOOK");
}

PlusBook::PlusBook() : Model(-1, kPlusBookTable) {}

PlusBook::PlusBook(int id) : Model(id, kPlusBookTable) {}

// Writes every column on both paths, so a record meant to change one field must be loaded first;
// otherwise the defaults replace the stored values.
bool PlusBook::save()
{
    Binds binds = {
        {QStringLiteral(":VOLUMEID"), m_volumeId}, {QStringLiteral(":LEVEL"), m_level},
        {QStringLiteral(":ISBN"), m_isbn},         {QStringLiteral(":UNIT"), m_unit},
        {QStringLiteral(":PAGE"), m_page},         {QStringLiteral(":LINK"), m_link},
        {QStringLiteral(":SHEET"), m_sheet},
    };
    QSqlQuery query = newQuery();
    if (getId() == -1) {
        const QString sql = QStringLiteral("INSERT INTO %1 (ZVOLUMEID, ZLEVEL, ZISBN, ZUNIT, ZPAGE, ZLINK, ZSHEET) "
                                           "VALUES (:VOLUMEID, :LEVEL, :ISBN, :UNIT, :PAGE, :LINK, :SHEET)")
                                .arg(getTableName());
        return insertRow(sql, binds);
    }
    // Only the UPDATE text has a :PK placeholder, so the key joins the shared binds here and not
    // above.
    binds.insert(QStringLiteral(":PK"), getId());
    const QString sql = QStringLiteral("UPDATE %1 SET ZVOLUMEID=:VOLUMEID, ZLEVEL=:LEVEL, ZISBN=:ISBN, ZUNIT=:UNIT, "
                                       "ZPAGE=:PAGE, ZLINK=:LINK, ZSHEET=:SHEET WHERE Z_PK=:PK")
                            .arg(getTableName());
    return execBound(query, sql, binds);
}

// Reads nothing from this object but its table, so a default-made PlusBook will do for asking.
// `condition` goes into the SQL text as it is: values belong in `binds`.
QList<PlusBook> PlusBook::findAll(const QString& condition, const Binds& binds) const
{
    QList<PlusBook> result;
    QSqlQuery query = newQuery();
    const QString sql = QStringLiteral("SELECT Z_PK, ZVOLUMEID, ZLEVEL, ZISBN, ZUNIT, ZPAGE, ZLINK, ZSHEET FROM %1%2 "
                                       "ORDER BY Z_PK")
                            .arg(getTableName(), recordsql::where(condition));
    // A failed query gives an empty list, which the caller cannot tell from no match.
    if (!execBound(query, sql, binds)) {
        qCDebug(lcCatalog).noquote() << "error querying for plusbooks (" << recordsql::lastDbError() << ")";
        return result;
    }
    while (query.next()) {
        // The value indexes follow the column order of the SELECT above; change both together.
        PlusBook p(query.value(0).toInt());
        p.m_volumeId = query.value(1).toInt();
        p.m_level = query.value(2).toString();
        p.m_isbn = query.value(3).toString();
        p.m_unit = query.value(4).toString();
        p.m_page = query.value(5).toString();
        p.m_link = query.value(6).toString();
        p.m_sheet = query.value(7).toString();
        result.append(p);
    }
    return result;
}

QList<PlusBook> PlusBook::findByVolumeId(int volumeId) const
{
    return findAll(QStringLiteral("ZVOLUMEID=:VOLUMEID"), {{QStringLiteral(":VOLUMEID"), volumeId}});
}

QList<PlusBook> PlusBook::findByVolumeIdLevel(int volumeId, const QString& level) const
{
    return findAll(QStringLiteral("ZVOLUMEID=:VOLUMEID AND ZLEVEL=:LEVEL"),
                   {{QStringLiteral(":VOLUMEID"), volumeId}, {QStringLiteral(":LEVEL"), level}});
}

QList<PlusBook> PlusBook::findByVolumeIdIsbn(int volumeId, const QString& isbn) const
{
    return findAll(QStringLiteral("ZVOLUMEID=:VOLUMEID AND ZISBN=:ISBN"),
                   {{QStringLiteral(":VOLUMEID"), volumeId}, {QStringLiteral(":ISBN"), isbn}});
}

} // namespace pgr
