// Requests whose answers the caller reads itself: book resources, covers and
// signed-in ("tokenized") addresses; and the school platform's addresses.
#include "account/accountlog.h"
#include "account/apiv5manager.h"

#include "foundation/deviceid.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "foundation/version.h"

#include <QDebug>
#include <QJsonObject>
#include <QUrlQuery>

#include <memory>

// Gives nullptr for a refused path, so the caller must test the result before connecting to it.
QNetworkReply* ApiV5Manager::downloadResource(QString isbn, QString name)
{
    // ISBN and name are path text: "?", "#", "%" and blanks are encoded, and a
    // "." or ".." segment (which would leave the book's folder on the server
    // side) sends nothing.
    const QString path = pathText({QStringLiteral("books"), isbn, QStringLiteral("resource"), name});
    if (path.isEmpty()) {
        qCWarning(lcAccount) << "Resource not requested: a dot segment in" << isbn << name;
        return nullptr;
    }
    QNetworkReply* reply = send("GET", generateRequest(path, true, 0), QByteArray(), nullptr, false);

    // Going offline while the download runs cuts it off; only the first change
    // of the online state counts.
    struct Watch
    {
        QMetaObject::Connection finished;
        QMetaObject::Connection onlineChange;
    };
    // Each handler must drop both connections, whose handles exist only once connect() has
    // returned. The lambdas therefore share them through this pointer, which lives as long as a
    // lambda holds it.
    auto watch = std::make_shared<Watch>();
    watch->finished = connect(reply, &QNetworkReply::finished, this, [watch] {
        disconnect(watch->finished);
        disconnect(watch->onlineChange);
    });
    // With the reply as context object the connection goes when the reply is deleted, so the
    // captured pointer is not used after that.
    watch->onlineChange = connect(this, &ApiClient::onlineChanged, reply, [this, reply, watch] {
        disconnect(watch->finished);
        disconnect(watch->onlineChange);
        if (!reply->isFinished() && !online()) {
            // abort() ends the reply first, so directly connected finished() handlers have run
            // before resourceError goes out.
            reply->abort();
            Q_EMIT resourceError(QNetworkReply::OperationCanceledError);
        }
    });
    return reply;
}

QNetworkReply* ApiV5Manager::downloadCover(const QString& path)
{
    // A relative path is placed under the main root; a complete address in the argument replaces
    // it.
    const QUrl address = m_settings.mainRoot.resolved(QUrl(path));
    qCDebug(lcAccount) << "cover url" << address;
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_settings.transferTimeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, getUserAgent());
    return send("GET", request, QByteArray(), nullptr, false);
}

// The argument must be percent-encoded already: it is pasted into the query as it stands, and a
// bare "&" in it would start another parameter.
QNetworkReply* ApiV5Manager::generateTokenedUrl(const QString& encodedUrl)
{
    return send("GET", generateRequest(QStringLiteral("tokenizedUrl?url=") + encodedUrl, true, 0), QByteArray(),
                nullptr, false);
}

// Signals on failure as well: the receiver then gets the address as it was passed in, untrimmed,
// so there is still a link to open.
void ApiV5Manager::tryForAutologgingLinkFromUrl(const QString& address)
{
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(address.trimmed()));
    QNetworkReply* reply = generateTokenedUrl(encoded);
    connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
        QString answer = address;
        if (reply->error() == QNetworkReply::NoError)
            answer = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("url")).toString();
        reply->deleteLater();
        Q_EMIT autologgingLinkRequestFinished(answer);
    });
}

QUrl ApiV5Manager::vorsaDigitaleRedirectURL() const
{
    // The leading slash makes the path count from the host's root: whatever path the base has is
    // replaced.
    return m_settings.mainBase().resolved(QUrl(QStringLiteral("/usertokens/")));
}

QUrl ApiV5Manager::vorsaDigitaleURL() const
{
    const QString start = pgr::PgConfig::getInstance()->findOne(pgr::keys::vorsadigitaleStartUrl, QString());
    qCDebug(lcAccount) << "vorsaUrl" << start;
    QUrl address(start);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("targetUrl"), vorsaDigitaleRedirectURL().toString());
    query.addQueryItem(QStringLiteral("deviceId"), getMachineId());
    // Replaces any query of the stored start address.
    address.setQuery(query);
    return address;
}
