/*
 * Reads and updates the local user rows in ZUSER. The finders all go through find(), which runs
 * one SELECT and turns its rows into User records; save() writes a record back under its key.
 * There is no INSERT here, so the row has to exist before save() can have an effect. logoutUser()
 * joins the two: it loads row 1, changes it and stores it.
 */
#include "catalog/user.h"

#include "catalog/cataloglog.h"
#include "foundation/dbconfig.h"

#include <QDebug>
#include <QSqlError>
#include <QVariant>

namespace pgr {

User::User() : Model(-1, QStringLiteral("ZUSER")) {}

User::User(int id) : Model(id, QStringLiteral("ZUSER")) {}

// Takes at most one bound value, whose placeholder must be the one used in the condition; an empty
// condition selects all rows. A failed query gives an empty list, just like no match.
QList<User> User::find(const QString& condition, const QString& placeholder, const QVariant& value)
{
    QList<User> users;
    QSqlQuery query = newQuery();
    QString sql = QStringLiteral("SELECT Z_PK, ZUSERNAME, ZCREDUSERNAME, ZPGRID, ZLASTUPDATE, ZLOGGEDWITH, ZROLE, "
                                 "ZCURR_SESSION, ZMYO_USER_ID, ZPAGORA_USER_ID, ZMYO_ROLE FROM ")
                  + m_tableName;
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    sql += QStringLiteral(" ORDER BY Z_PK");
    query.prepare(sql);
    if (!placeholder.isEmpty())
        query.bindValue(placeholder, value);
    if (!query.exec()) {
        qCDebug(lcCatalog) << "error querying for users (" << DbConfig::getInstance()->getDb().lastError().text()
                           << ")";
        return users;
    }
    while (query.next()) {
        User user(query.value(0).toInt());
        user.m_userName = query.value(1).toString();
        user.m_credentialUserName = query.value(2).toString();
        // Goes through the setter so that stored ids get the same cleaning as newly set ones.
        user.setPgrId(query.value(3).toString());
        user.m_lastUpdate = query.value(4).toDateTime();
        user.m_loggedWith = query.value(5).toInt();
        user.m_role = query.value(6).toString();
        user.m_session = query.value(7).toString();
        user.m_myoUserId = query.value(8).toInt();
        user.m_pagoraUserId = query.value(9).toInt();
        user.m_myoRole = query.value(10).toString();
        users.append(user);
    }
    return users;
}

QList<User> User::findAll()
{
    return find(QString(), QString(), QVariant());
}

// A failed query also ends in the throw, since find() then returns no rows.
User User::findById(int id)
{
    const QList<User> users = find(QStringLiteral("Z_PK=:PK"), QStringLiteral(":PK"), id);
    if (users.isEmpty())
        throw QString(QStringLiteral("Not found"));
    return users.first();
}

QList<User> User::findByUserName(const QString& name)
{
    return find(QStringLiteral("ZUSERNAME=:USERNAME"), QStringLiteral(":USERNAME"), name);
}

// True means only that the statement ran: with a key that matches no row, such as the default -1,
// nothing is stored and the result is still true.
bool User::save()
{
    QSqlQuery query = newQuery();
    query.prepare(QStringLiteral("UPDATE ") + m_tableName
                  + QStringLiteral(" SET ZUSERNAME=:USERNAME, ZCREDUSERNAME=:CREDUSERNAME, "
                                   "ZCREDPASSWORD=:CREDPASSWORD, ZPGRID=:PGRID, ZLASTUPDATE=:LASTUPDATE, "
                                   "ZLOGGEDWITH=:LOGGEDWITH, ZROLE=:ROLE, ZCURR_SESSION=:CURR_SESSION, "
                                   "ZMYO_USER_ID=:MYO_USER_ID, ZPAGORA_USER_ID=:PAGORA_USER_ID, "
                                   "ZMYO_ROLE=:MYO_ROLE WHERE Z_PK=:PK"));
    query.bindValue(QStringLiteral(":USERNAME"), m_userName);
    query.bindValue(QStringLiteral(":CREDUSERNAME"), m_credentialUserName);
    // Bound from a constant, as the record has no password field, so each save replaces whatever
    // the column held.
    query.bindValue(QStringLiteral(":CREDPASSWORD"), QString(QLatin1String("")));
    query.bindValue(QStringLiteral(":PGRID"), m_pgrId);
    query.bindValue(QStringLiteral(":LASTUPDATE"), m_lastUpdate);
    query.bindValue(QStringLiteral(":LOGGEDWITH"), m_loggedWith);
    query.bindValue(QStringLiteral(":ROLE"), m_role);
    query.bindValue(QStringLiteral(":CURR_SESSION"), m_session);
    query.bindValue(QStringLiteral(":MYO_USER_ID"), m_myoUserId);
    query.bindValue(QStringLiteral(":PAGORA_USER_ID"), m_pagoraUserId);
    query.bindValue(QStringLiteral(":MYO_ROLE"), m_myoRole);
    query.bindValue(QStringLiteral(":PK"), getId());
    return query.exec();
}

// Needs row 1 to exist; otherwise the "Not found" thrown by findById() passes through to the
// caller.
void User::logoutUser()
{
    User first = User().findById(1);
    first.setLoggedWith(0);
    first.setCurrentSession(QString());
    first.save();

    // Loaded again so that the full reset starts from the row as now stored. The first save has
    // already ended the session, and that holds even if this second one fails.
    User user = User().findById(1);
    user.setUserName(QStringLiteral("anonymous"));
    user.setCredentialUserName(QStringLiteral("anonymous"));
    user.setLastUpdate(QDateTime());
    user.setLoggedWith(0);
    user.setUserRole(QString());
    user.setCurrentSession(QString());
    user.setMyoRole(QString());
    user.setMyoUserID(0);
    user.setPagoraUserID(0);
    user.save();
}

} // namespace pgr
