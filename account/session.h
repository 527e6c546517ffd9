#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace Publisher {
// The account kinds: the numbers of the service's "logged_with" and "editor"
// values and of the local user row's logged-with column. Any other number is
// carried unchanged.
enum AccountType : int {
    ProductAccount = 0,        // the product's own account, also the anonymous session's
    PortalAccount = 1,         // the publisher's portal
    SchoolPlatformAccount = 3, // the school platform
};
} // namespace Publisher

// Who is signed in: the API session token, the user's identity on the service,
// the account kind, the roles, the linked accounts and the BES flag. A plain
// data holder owned by the REST client, which replaces it at every sign-in and
// sign-out and announces it with userSessionChanged(); only idChanged() is ever
// emitted by the session itself. Neither the token nor authToken() is logged.
class Session : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id WRITE setID NOTIFY idChanged)
    Q_PROPERTY(QString userID READ userID NOTIFY userIDChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY userNameChanged)
    Q_PROPERTY(QString myoUserName READ myoUserName NOTIFY myoUserNameChanged)
    Q_PROPERTY(int accountType READ accountType NOTIFY accountTypeChanged)
    Q_PROPERTY(QString role READ role NOTIFY roleChanged)
    Q_PROPERTY(QString myoRole READ getMyoRole NOTIFY myoRoleChanged)
    Q_PROPERTY(bool loggedWithMyo READ loggedWithMyo NOTIFY loggedWithMyoChanged)

public:
    // One account the service links to the user.
    struct Account
    {
        QString username;
        Publisher::AccountType editor = Publisher::ProductAccount;
        int editorUserId = 0;
    };

    // The anonymous session.
    explicit Session(QObject* parent = nullptr);
    // A session from a successful sign-in answer ("token", "account").
    Session(const QVariantMap& answer, QObject* parent);

    // Refreshes the user data from a "users/me" answer or the offline map (the
    // keys of "account" at the top level); keeps the token and the BES flag.
    void update(const QVariantMap& map);

    QString id() const { return m_id; }
    // Stores the token; emits idChanged() when it differs from the stored one.
    void setID(const QString& token);
    QString userID() const { return m_userID; }
    QString userName() const { return m_userName; }
    QString myoUserName() const { return m_myoUserName; }
    Publisher::AccountType accountType() const { return m_accountType; }
    QString role() const { return m_role; }
    QString getMyoRole() const { return m_myoRole; }
    QList<Account> accounts() const { return m_accounts; }

    // "Bearer " and the token: the Authorization header of authorised requests.
    QString authToken() const;
    void setUserIsBes(bool bes) { m_bes = bes; }
    bool isUserBES() const { return m_bes; }

    // The first linked portal account (editor 1) as {"username", "logged",
    // "editor_user_id"}; empty when there is none.
    QVariantMap orvessaAccount() const;
    // True when the portal account has a non-zero user id.
    bool loggedWithMyo() const;

    static Publisher::AccountType getTypeFromInt(int n) { return static_cast<Publisher::AccountType>(n); }

Q_SIGNALS:
    void idChanged();
    void userIDChanged();
    void userNameChanged();
    void accountTypeChanged();
    void roleChanged();
    void myoRoleChanged();
    void loggedWithMyoChanged();
    void myoUserNameChanged();

private:
    void readUser(const QVariantMap& map);

    QString m_id;
    QString m_userID;
    QString m_userName = QStringLiteral("anonymous");
    QString m_myoUserName;
    Publisher::AccountType m_accountType = Publisher::ProductAccount;
    QList<Account> m_accounts;
    QString m_role;
    bool m_bes = false;
    QString m_myoRole;
};
