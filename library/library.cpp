#include "library/library.h"

#include "library/apiclient.h"
#include "foundation/pgconfig.h"

Library::Library(QObject* parent) : QObject(parent), m_config(pgr::PgConfig::getInstance())
{
    connect(m_config, &pgr::PgConfig::lastViewedVolumeChanged, this, &Library::reloadLastViewed);
    // The REST client (Globals::apiManager) is built before the library.
    if (ApiClient* client = ApiClient::instance())
        connect(client, &ApiClient::onlineChanged, this, [this] { m_offlineErrorShown = false; });
}

void Library::reloadLastViewed(QString) {}
