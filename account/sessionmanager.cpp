/*
 * Compares the user name at each session change with the last one seen and announces only a
 * difference. setup() has to run first: it records the starting name and makes the connection.
 */
#include "account/sessionmanager.h"

#include "account/accountlog.h"
#include "account/analyticsbridge.h"
#include "account/apiv5manager.h"
#include "account/session.h"
#include "foundation/globals.h"

#include <QDebug>

SessionManager::SessionManager() : QObject(nullptr) {}

void SessionManager::setup(ApiV5Manager* api)
{
    m_api = api ? api : Globals::apiManager;
    if (!m_api) {
        qCWarning(lcAccount) << "SessionManager: no REST client";
        return;
    }
    m_userName = m_api->session()->userName();
    connect(m_api, &ApiV5Manager::userSessionChanged, this, &SessionManager::userReplaced);
}

void SessionManager::userReplaced()
{
    const QString name = m_api->session()->userName();
    if (name != m_userName) {
        qCInfo(lcAccount) << "Session Changed" << name << m_userName;
        if (!Globals::dvdMode && name != QLatin1String("anonymous"))
            AnalyticsBridge::login(name, QString());
        Q_EMIT userChanged();
    }
    // Stored after the signal, so directly connected slots still get the previous name from
    // lastUserName().
    m_userName = name;
}
