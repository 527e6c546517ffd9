#include "library/apiclient.h"

#include <QPointer>

namespace {
QPointer<ApiClient>& current()
{
    static QPointer<ApiClient> client;
    return client;
}
} // namespace

ApiClient::ApiClient(QObject* parent) : QObject(parent)
{
    current() = this;
}

ApiClient::~ApiClient() = default;

ApiClient* ApiClient::instance()
{
    return current().data();
}
