/*
 * Reads the service's maps into typed fields and answers questions about the signed-in user from
 * them. The sign-in constructor and update() share readUser(), which replaces the identity, the
 * roles and the linked accounts, so a key missing from the map clears its value. The token stays
 * out of that path: only the constructor and setID() write it.
 */
#include "account/session.h"

Session::Session(QObject* parent) : QObject(parent) {}

Session::Session(const QVariantMap& answer, QObject* parent) : QObject(parent)
{
    m_id = answer.value(QStringLiteral("token")).toString();
    // A missing or non-object "account" reads as an empty one: the user name is
    // then empty (the caller refuses such an answer).
    readUser(answer.value(QStringLiteral("account")).toMap());
}

void Session::update(const QVariantMap& map)
{
    readUser(map);
}

void Session::readUser(const QVariantMap& map)
{
    m_userID = map.value(QStringLiteral("pgrid")).toString();
    // A missing or non-numeric value reads as 0, ProductAccount; a number without an enumerator,
    // such as 2, is kept as it is.
    m_accountType = getTypeFromInt(map.value(QStringLiteral("logged_with")).toInt());
    m_userName = map.value(QStringLiteral("username")).toString();
    m_role = map.value(QStringLiteral("role")).toString();
    m_myoRole = map.value(QStringLiteral("myo_role")).toString();
    // Without this, a repeated update() would append the same accounts again.
    m_accounts.clear();
    const QVariantList list = map.value(QStringLiteral("accounts")).toList();
    for (const QVariant& element : list) {
        const QVariantMap entry = element.toMap();
        Account account;
        account.username = entry.value(QStringLiteral("username")).toString();
        account.editor = getTypeFromInt(entry.value(QStringLiteral("editor")).toInt());
        account.editorUserId = entry.value(QStringLiteral("editor_user_id")).toInt();
        m_accounts.append(account);
    }
    // Must follow the loop, as orvessaAccount() searches m_accounts; without a portal account the
    // name becomes empty.
    m_myoUserName = orvessaAccount().value(QStringLiteral("username")).toString();
}

void Session::setID(const QString& token)
{
    if (token == m_id)
        return;
    m_id = token;
    Q_EMIT idChanged();
}

QString Session::authToken() const
{
    return QStringLiteral("Bearer %1").arg(m_id);
}

QVariantMap Session::orvessaAccount() const
{
    for (const Account& account : m_accounts) {
        if (account.editor == Publisher::PortalAccount) {
            return QVariantMap{{QStringLiteral("username"), account.username},
                               {QStringLiteral("logged"), true},
                               {QStringLiteral("editor_user_id"), account.editorUserId}};
        }
    }
    return {};
}

bool Session::loggedWithMyo() const
{
    // Without a portal account the default empty string converts to 0, hence false.
    return orvessaAccount().value(QStringLiteral("editor_user_id"), QString()).toInt() != 0;
}
