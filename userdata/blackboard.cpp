/*
 * Stores blackboards as rows of ZBLACKBOARD and converts them to and from the maps of a cloud
 * state. A board starts with the key -1 and is inserted by its first save; a board with a key is
 * updated. The searches go through findAll(where, binds), which builds the objects from the rows.
 * Deleting normally just marks a row with the status 'D', so a search has to ask for the live rows
 * itself. Whether a board is empty is not stored but asked of the annotations that refer to its
 * pgrid.
 */
#include "userdata/blackboard.h"

#include "foundation/globals.h"
#include "userdata/annotation.h"
#include "userdata/recordsql.h"
#include "userdata/statemeta.h"
#include "userdata/userdatalog.h"

#include <QDebug>
#include <QSqlError>

namespace pgr {

namespace {
const QString kBlackboardTable = QStringLiteral("ZBLACKBOARD");

Blackboard::SavedReporter& savedReporter()
{
    // Built on first use and shared by all boards in the process.
    static Blackboard::SavedReporter reporter;
    return reporter;
}
} // namespace

// The key -1 stands for a board without a row yet; save() tests for it.
Blackboard::Blackboard() : Model(-1, kBlackboardTable) {}

Blackboard::Blackboard(int key) : Model(key, kBlackboardTable) {}

Blackboard::~Blackboard() = default;

void Blackboard::setSavedReporter(SavedReporter reporter)
{
    // Replaces the reporter set before. An empty one turns reporting off, since save() tests it
    // before the call.
    savedReporter() = std::move(reporter);
}

void Blackboard::setPgrId(const QString& value)
{
    m_pgrId = cleanPgrId(value);
}

QVariantMap Blackboard::toQMap() const
{
    // "id" is the local row key here, whereas in toCloudQMap() it is the pgrid; the two maps are
    // not interchangeable.
    return {
        {QStringLiteral("id"), getId()},
        {QStringLiteral("isbn"), m_volumeIsbn},
        {QStringLiteral("pgrid"), m_pgrId},
        {QStringLiteral("background"), m_background},
    };
}

QVariantMap Blackboard::toCloudQMap() const
{
    return {
        {QStringLiteral("bookref"), m_volumeIsbn},
        {QStringLiteral("id"), m_pgrId},
        {QStringLiteral("background"), m_background},
    };
}

void Blackboard::fromCloudQMap(QMap<QString, QVariant>& map)
{
    // Missing fields become empty texts. The row key is not touched, so saving a freshly made
    // board after this inserts a row, even when the table already has its pgrid.
    m_volumeIsbn = map.value(QStringLiteral("bookref")).toString();
    setPgrId(map.value(QStringLiteral("id")).toString());
    m_background = map.value(QStringLiteral("background")).toString();
}

bool Blackboard::save(const QDateTime& time)
{
    QSqlQuery query = newQuery();
    // The caller's time goes into ZLASTUPDATED, and for a new row into ZCREATED too. This form
    // does not call the reporter; save() without a time does.
    if (getId() == -1) {
        m_created = time;
        m_recStatus = QStringLiteral("C");
        return insertRow(QStringLiteral("INSERT INTO ZBLACKBOARD (ZISBN, ZPGRID, ZBACKGROUND, "
                                        "ZLASTUPDATED, ZCREATED, ZRECSTATUS) VALUES (:ISBN, :PGRID, "
                                        ":BACKGROUND, :LASTUPDATED, :CREATED, 'C')"),
                         {{QStringLiteral(":ISBN"), m_volumeIsbn},
                          {QStringLiteral(":PGRID"), m_pgrId},
                          {QStringLiteral(":BACKGROUND"), m_background},
                          {QStringLiteral(":LASTUPDATED"), records::timeValue(time)},
                          {QStringLiteral(":CREATED"), records::timeValue(time)}});
    }
    // The update writes 'U' whatever the status was, so saving a board marked 'D' takes that mark
    // away.
    m_recStatus = QStringLiteral("U");
    return execBound(query,
                     QStringLiteral("UPDATE ZBLACKBOARD SET ZISBN=:ISBN, ZPGRID=:PGRID, ZBACKGROUND=:BACKGROUND, "
                                    "ZLASTUPDATED=:LASTUPDATED, ZRECSTATUS='U' WHERE Z_PK=:PK"),
                     {{QStringLiteral(":ISBN"), m_volumeIsbn},
                      {QStringLiteral(":PGRID"), m_pgrId},
                      {QStringLiteral(":BACKGROUND"), m_background},
                      {QStringLiteral(":LASTUPDATED"), records::timeValue(time)},
                      {QStringLiteral(":PK"), getId()}});
}

bool Blackboard::save()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The reporter runs before the row is written, so it must not expect to find the new values in
    // the table. In DVD mode it is not called.
    if (!Globals::dvdMode && savedReporter())
        savedReporter()(m_volumeIsbn, m_pgrId);
    return save(now);
}

bool Blackboard::remove()
{
    // The row stays in the table with the status 'D'; removePhysical() is the way to delete it.
    m_recStatus = QStringLiteral("D");
    QSqlQuery query = newQuery();
    return execBound(query, QStringLiteral("UPDATE ZBLACKBOARD SET ZRECSTATUS='D' WHERE Z_PK=:PK"),
                     {{QStringLiteral(":PK"), getId()}});
}

bool Blackboard::removePhysical()
{
    // The class name is needed: a plain remove() would be the one above, which just marks the row.
    return Model::remove();
}

bool Blackboard::removeAll(bool physical)
{
    // One statement over the live boards, so the answer is the real outcome.
    QSqlQuery query = newQuery();
    // Both forms are limited to live rows, so rows already marked as deleted stay even after a
    // physical removal.
    const QString sql = physical
                            ? QStringLiteral("DELETE FROM ZBLACKBOARD WHERE ") + records::liveCondition()
                            : QStringLiteral("UPDATE ZBLACKBOARD SET ZRECSTATUS='D' WHERE ") + records::liveCondition();
    const bool ok = execBound(query, sql);
    if (!ok)
        qCWarning(lcUserdata).noquote() << "could not delete the boards:" << query.lastError().text();
    return ok;
}

QList<Blackboard> Blackboard::findAll(const QString& where, const QVariantMap& binds) const
{
    QList<Blackboard> result;
    QString sql =
        QStringLiteral("SELECT Z_PK, ZISBN, ZPGRID, ZBACKGROUND, ZLASTUPDATED, ZRECSTATUS, ZCREATED FROM ZBLACKBOARD");
    // The condition becomes part of the statement as it stands, so values belong in binds. An
    // empty condition returns every row, deleted ones included.
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY Z_PK ASC");
    QSqlQuery query = newQuery();
    // A failed query gives an empty list, which the caller cannot tell from no match.
    if (!execBound(query, sql, binds)) {
        qCDebug(lcUserdata).noquote() << "error querying for blackboard (" + query.lastError().text() + ")";
        return result;
    }
    while (query.next()) {
        // The column numbers follow the order of the SELECT above; change both together.
        Blackboard board(query.value(0).toInt());
        board.m_volumeIsbn = query.value(1).toString();
        board.setPgrId(query.value(2).toString());
        board.m_background = query.value(3).toString();
        board.m_lastUpdate = records::readTime(query.value(4));
        board.m_recStatus = query.value(5).toString();
        board.m_created = records::readTime(query.value(6));
        result.append(board);
    }
    return result;
}

QList<Blackboard> Blackboard::findAll() const
{
    return findAll(records::liveCondition());
}

QList<Blackboard> Blackboard::findByIsbn(QString isbn) const
{
    QVariantMap binds;
    // bookCondition() also receives binds for the values its condition needs, so it has to run
    // before the search.
    const QString book = records::bookCondition(binds, isbn, QStringLiteral("ZISBN"));
    return findAll(records::liveCondition() + QStringLiteral(" AND ") + book, binds);
}

Blackboard Blackboard::findByPgrId(QString pgrId) const
{
    const QString condition = QStringLiteral("ZPGRID=:PGRID");
    qCDebug(lcUserdata).noquote() << condition << pgrId;
    // There is no live condition here, so a board marked as deleted is found too. With several
    // matches the lowest key wins, thanks to the order in findAll().
    const QList<Blackboard> found = findAll(condition, {{QStringLiteral(":PGRID"), pgrId}});
    // Callers must be ready to catch a QString; a failed query ends here as well.
    if (found.isEmpty())
        throw QString(QStringLiteral("Not found"));
    return found.first();
}

QList<Blackboard> Blackboard::findChangedAfterSync(const StateMeta& state) const
{
    // The name ":syncedAt" has to match the placeholder in the condition.
    return findAll(records::changedAfterSyncCondition(QStringLiteral("ZLASTUPDATED")),
                   {{QStringLiteral(":syncedAt"), records::syncTimeText(state)}});
}

QList<Blackboard> Blackboard::findAllNotEmpty() const
{
    QList<Blackboard> result;
    for (const Blackboard& board : findAll()) {
        // Runs one annotation search per live board, so the cost grows with the number of boards.
        if (!isEmpty(board.m_pgrId))
            result.append(board);
    }
    return result;
}

bool Blackboard::isEmpty(QString pgrId) const
{
    qCDebug(lcUserdata) << "looking if " << pgrId << "is empty";
    // Annotations on a board carry its pgrid as their ref, so no match means an empty board.
    return Annotation().findByRef(pgrId).isEmpty();
}

} // namespace pgr
