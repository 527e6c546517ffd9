#include "account/apiv5manager.h"

ApiV5Manager::ApiV5Manager(QObject* parent) : ApiClient(parent) {}

void ApiV5Manager::setOnline(bool online)
{
    if (online == m_online)
        return;
    m_online = online;
    Q_EMIT onlineChanged();
}
