/*
 * Stores the texts that go with legend colours, per book, as rows of ZLEGEND. Key -1 makes save()
 * insert with status C, other keys update with U, and remove() sets D and keeps the row, while
 * removeLegend() passes to Model::remove(). The finders share the findAll() that takes a
 * condition. findById() and findByPgrid() add no status condition, so rows marked D can be among
 * their results.
 */
#include "userdata/legend.h"

#include "content/contentreference.h"
#include "userdata/recordsql.h"
#include "userdata/statemeta.h"
#include "userdata/userdatalog.h"

#include <QDebug>
#include <QSqlError>

namespace pgr {

namespace {
const QString kLegendTable = QStringLiteral("ZLEGEND");
}

Legend::Legend() : Model(-1, kLegendTable) {}

Legend::Legend(int key) : Model(key, kLegendTable) {}

Legend::~Legend() = default;

// The ISBN goes out under both isbn and bookref, but fromQMap() reads it back from isbn, so a map
// meant for it must carry that key.
QVariantMap Legend::toQMap() const
{
    return {
        {QStringLiteral("id"), getId()},           {QStringLiteral("pgrid"), m_pgrId},
        {QStringLiteral("color"), m_color},        {QStringLiteral("text"), m_text},
        {QStringLiteral("legendId"), m_legendId},  {QStringLiteral("isbn"), m_volumeIsbn},
        {QStringLiteral("bookref"), m_volumeIsbn},
    };
}

// Missing keys give empty texts, so a partial map clears the fields it leaves out. The id is not
// read and the object keeps its key.
void Legend::fromQMap(QMap<QString, QVariant> map)
{
    m_pgrId = map.value(QStringLiteral("pgrid")).toString();
    m_color = map.value(QStringLiteral("color")).toString();
    m_text = map.value(QStringLiteral("text")).toString();
    m_legendId = map.value(QStringLiteral("legendId")).toString();
    m_volumeIsbn = map.value(QStringLiteral("isbn")).toString();
}

// The status is a literal in each statement and m_recStatus is set to match, so a status set
// beforehand has no effect here. Saving a row marked D turns it to U.
bool Legend::save(const QDateTime& time)
{
    QSqlQuery query = newQuery();
    QVariantMap binds{
        {QStringLiteral(":LEGENDID"), m_legendId}, {QStringLiteral(":ISBN"), m_volumeIsbn},
        {QStringLiteral(":PGRID"), m_pgrId},       {QStringLiteral(":TEXT"), m_text},
        {QStringLiteral(":COLORS"), m_color},      {QStringLiteral(":LASTUPDATED"), records::timeValue(time)},
    };
    if (getId() == -1) {
        m_created = time;
        m_recStatus = QStringLiteral("C");
        // Added for the insert alone: the update keeps the row's first creation time and has no
        // such placeholder.
        binds.insert(QStringLiteral(":CREATED"), records::timeValue(time));
        return insertRow(QStringLiteral("INSERT INTO ZLEGEND (ZLEGENDID, ZVOLUMEISBN, ZPGRID, ZRECSTATUS, "
                                        "ZTEXT, ZCOLORS, ZLASTUPDATED, ZCREATED) VALUES (:LEGENDID, "
                                        ":ISBN, :PGRID, 'C', :TEXT, :COLORS, :LASTUPDATED, :CREATED)"),
                         binds);
    }
    m_recStatus = QStringLiteral("U");
    qCDebug(lcUserdata) << "textToSave" << m_text << m_pgrId;
    binds.insert(QStringLiteral(":PK"), getId());
    return execBound(query,
                     QStringLiteral("UPDATE ZLEGEND SET ZPGRID=:PGRID, ZLEGENDID=:LEGENDID, ZVOLUMEISBN=:ISBN, "
                                    "ZRECSTATUS='U', ZTEXT=:TEXT, ZCOLORS=:COLORS, ZLASTUPDATED=:LASTUPDATED "
                                    "WHERE Z_PK=:PK"),
                     binds);
}

bool Legend::save()
{
    return save(QDateTime::currentDateTimeUtc());
}

// Writes the status column by itself, so text or colour changed in this object but not saved does
// not reach the row.
bool Legend::remove()
{
    m_recStatus = QStringLiteral("D");
    const QString sql = QStringLiteral("UPDATE ZLEGEND SET ZRECSTATUS='D' WHERE Z_PK=:PK");
    qCDebug(lcUserdata) << "****** remove ****" << sql << getId();
    QSqlQuery query = newQuery();
    return execBound(query, sql, {{QStringLiteral(":PK"), getId()}});
}

bool Legend::removeLegend()
{
    return Model::remove();
}

bool Legend::removeAll()
{
    return records::deleteRows(QStringLiteral("ZLEGEND"), true, QStringLiteral("legend texts"));
}

bool Legend::removeAllFromIsbn(QString isbn)
{
    return records::deleteRowsOfIsbn(QStringLiteral("ZLEGEND"), QStringLiteral("ZVOLUMEISBN"), isbn);
}

// Answers true when no row for this legendId in the selected book has a text, which includes
// having no rows at all and a failed query. Two rows with an empty text and "Verbs" give false.
// The book comes from ContentReference, so the answer changes with the selection.
bool Legend::hasColor(QString legendId) const
{
    const QString isbn = ContentReference::getInstance().getSelectedBook();
    const QList<Legend> found = findAll(QStringLiteral("ZLEGENDID=:LEGENDID AND ZVOLUMEISBN=:ISBN"),
                                        {{QStringLiteral(":LEGENDID"), legendId}, {QStringLiteral(":ISBN"), isbn}});
    for (const Legend& legend : found) {
        if (!legend.m_text.isEmpty())
            return false;
    }
    return true;
}

// An error is logged and returned as an empty list, so findByPgrid() reports a failed query as not
// found. Values belong in binds, since the condition goes into the SQL as text.
QList<Legend> Legend::findAll(const QString& condition, const QVariantMap& binds) const
{
    QList<Legend> result;
    QString sql =
        QStringLiteral("SELECT Z_PK, ZLEGENDID, ZVOLUMEISBN, ZPGRID, ZRECSTATUS, ZTEXT, ZCOLORS, ZLASTUPDATED, "
                       "ZCREATED FROM ZLEGEND");
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    // Lowest key first, the reverse of Bookmark, so findByPgrid() returns the row with the lowest
    // key when several share a pgrid.
    sql += QStringLiteral(" ORDER BY Z_PK ASC");
    QSqlQuery query = newQuery();
    if (!execBound(query, sql, binds)) {
        qCDebug(lcUserdata).noquote() << "error querying for legends (" + query.lastError().text() + ")";
        return result;
    }
    while (query.next()) {
        Legend legend(query.value(0).toInt());
        legend.m_legendId = query.value(1).toString();
        legend.m_volumeIsbn = query.value(2).toString();
        legend.m_pgrId = query.value(3).toString();
        legend.m_recStatus = query.value(4).toString();
        legend.m_text = query.value(5).toString();
        legend.m_color = query.value(6).toString();
        legend.m_lastUpdate = records::readTime(query.value(7));
        legend.m_created = records::readTime(query.value(8));
        result.append(legend);
    }
    return result;
}

QList<Legend> Legend::findByIsbn(const QString& isbn) const
{
    QVariantMap binds;
    const QString condition = records::bookCondition(binds, isbn);
    return findAll(condition, binds);
}

QList<Legend> Legend::findById(const QString& color, const QString& isbn, const QString& legendId) const
{
    return findAll(
        QStringLiteral("ZLEGENDID=:LEGENDID AND ZVOLUMEISBN=:ISBN AND ZCOLORS=:COLORS"),
        {{QStringLiteral(":LEGENDID"), legendId}, {QStringLiteral(":ISBN"), isbn}, {QStringLiteral(":COLORS"), color}});
}

// The pgrid is compared as given, without the cleaning that Bookmark applies. No match throws a
// QString, which a handler for std::exception does not catch.
Legend Legend::findByPgrid(QString pgrid) const
{
    const QString condition = QStringLiteral("ZPGRID=:PGRID");
    qCDebug(lcUserdata).noquote() << condition << pgrid;
    const QList<Legend> found = findAll(condition, {{QStringLiteral(":PGRID"), pgrid}});
    if (found.isEmpty())
        throw QString(QStringLiteral("Not found"));
    return found.first();
}

// The column is ZLASTUPDATED in this table, where ZBOOKMARK has ZLASTUPDATE. The bound name has to
// be the placeholder used in the condition.
QList<Legend> Legend::findChangedAfterSync(const StateMeta& state) const
{
    return findAll(records::changedAfterSyncCondition(QStringLiteral("ZLASTUPDATED")),
                   {{QStringLiteral(":syncedAt"), records::syncTimeText(state)}});
}

} // namespace pgr
