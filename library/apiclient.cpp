#include "library/apiclient.h"

#include <QPointer>

namespace {
QPointer<ApiClient>& currentApiClient()
{
    static QPointer<ApiClient> client;
    return client;
}
} // namespace

ApiClient::ApiClient(QObject* parent) : QObject(parent)
{
    currentApiClient() = this;
}

ApiClient::~ApiClient() = default;

ApiClient* ApiClient::instance()
{
    return currentApiClient().data();
}
