/*
 * Makes the client constructed last reachable through instance() and marks refused sessions inside
 * plain error texts. sessionRefusedError() writes a prefix that isSessionRefusedError() later
 * looks for, so both must keep using kSessionRefused.
 */
#include "library/apiclient.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>

namespace {
QPointer<ApiClient>& currentApiClient()
{
    // Turns null when that client is destroyed; an older client still alive does not take its
    // place.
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

namespace {
const QLatin1String kSessionRefused("session refused: ");
} // namespace

bool ApiClient::sessionRefused(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::AuthenticationRequiredError || error == QNetworkReply::ContentAccessDenied;
}

QString ApiClient::sessionRefusedError(int status)
{
    return kSessionRefused + QStringLiteral("http error %1").arg(status);
}

bool ApiClient::isSessionRefusedError(const QString& errors)
{
    const QStringList each = errors.split(QLatin1Char(';'));
    // One match is enough: "timeout; session refused: http error 401" counts, since the second
    // piece is trimmed before the test.
    return std::any_of(each.cbegin(), each.cend(),
                       [](const QString& error) { return error.trimmed().startsWith(kSessionRefused); });
}
