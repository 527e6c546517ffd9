#pragma once

#include "foundation/model.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace pgr {

// The local user row (ZUSER, in practice the one row with key 1). Its user name
// names the current user's folder. No password is ever stored.
class User : public Model
{
public:
    User();
    explicit User(int id);
    ~User() override = default;

    QString getUserName() const { return m_userName; }
    void setUserName(const QString& name) { m_userName = name; }
    QString getCredentialUserName() const { return m_credentialUserName; }
    void setCredentialUserName(const QString& name) { m_credentialUserName = name; }
    QString getPgrId() const { return m_pgrId; }
    void setPgrId(const QString& pgrid) { m_pgrId = cleanPgrId(pgrid); }
    QDateTime getLastUpdate() const { return m_lastUpdate; }
    void setLastUpdate(const QDateTime& time) { m_lastUpdate = time; }
    int getLoggedWith() const { return m_loggedWith; }
    void setLoggedWith(int kind) { m_loggedWith = kind; }
    QString getUserSession() const { return m_session; }
    void setCurrentSession(const QString& session) { m_session = session; }
    QString getUserRole() const { return m_role; }
    void setUserRole(const QString& role) { m_role = role; }
    int getMyoUserID() const { return m_myoUserId; }
    void setMyoUserID(int id) { m_myoUserId = id; }
    int getPagoraUserID() const { return m_pagoraUserId; }
    void setPagoraUserID(int id) { m_pagoraUserId = id; }
    QString getMyoRole() const { return m_myoRole; }
    void setMyoRole(const QString& role) { m_myoRole = role; }

    // Updates the stored row with this record's key; true when the statement ran.
    bool save();

    QList<User> findAll();
    // Throws the QString "Not found" when no row has that key.
    User findById(int id);
    // Exact, untrimmed match of ZUSERNAME.
    QList<User> findByUserName(const QString& name);

    // Resets row 1 to the signed-out "anonymous" state, keeping its pgrid.
    static void logoutUser();

private:
    QList<User> find(const QString& condition, const QString& placeholder, const QVariant& value);

    QString m_userName;
    QString m_credentialUserName;
    QString m_pgrId;
    QDateTime m_lastUpdate;
    int m_loggedWith = 0;
    QString m_session;
    QString m_role;
    int m_myoUserId = 0;
    int m_pagoraUserId = 0;
    QString m_myoRole;
};

} // namespace pgr
