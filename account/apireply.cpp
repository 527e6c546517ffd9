/*
 * Presents a chain of network requests as one reply, so that redirects are followed under this
 * class's own rules. issue() sends one hop with automatic redirects off. When it ends,
 * onFinished() either hands it to followRedirect(), which checks the target and issues the next
 * hop, or copies its status and headers and ends the reply through finish(). Body data stays in
 * the current hop and is read through it, while a hop known to be a redirect keeps its data hidden
 * from the caller.
 */
#include "account/apireply.h"

#include <QNetworkAccessManager>

namespace {

// Hops go out as custom requests whatever the verb, so the operation the caller sees is worked out
// here. The match is exact: "get" counts as custom.
QNetworkAccessManager::Operation apiReplyOperation(const QByteArray& verb)
{
    if (verb == "GET")
        return QNetworkAccessManager::GetOperation;
    if (verb == "POST")
        return QNetworkAccessManager::PostOperation;
    if (verb == "PUT")
        return QNetworkAccessManager::PutOperation;
    if (verb == "DELETE")
        return QNetworkAccessManager::DeleteOperation;
    if (verb == "HEAD")
        return QNetworkAccessManager::HeadOperation;
    return QNetworkAccessManager::CustomOperation;
}

bool apiReplyIsRedirect(QNetworkReply* hop)
{
    const int status = hop->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Other 3xx codes, and a listed one without a valid target, are final answers: a 304 reaches
    // the caller as it is.
    const bool redirectStatus = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    return redirectStatus && hop->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
}

} // namespace

ApiReply::ApiReply(QNetworkAccessManager* manager, const QNetworkRequest& request, const QByteArray& verb,
                   const QByteArray& body, QIODevice* device, HostCheck mayAuthorise, QObject* parent)
    : QNetworkReply(parent), m_manager(manager), m_original(request), m_verb(verb), m_body(body), m_device(device),
      m_mayAuthorise(std::move(mayAuthorise))
{
    setRequest(request);
    setUrl(request.url());
    setOperation(apiReplyOperation(verb));
    QNetworkReply::open(QIODevice::ReadOnly);
    issue(request);
}

ApiReply::~ApiReply()
{
    // The hops belong to the network manager (which deletes every reply it
    // still holds when it goes); the current one goes with this reply.
    if (m_hop) {
        // Without this, abort() would emit finished() into onFinished() while the object is being
        // destroyed.
        disconnect(m_hop, nullptr, this, nullptr);
        m_hop->abort();
        m_hop->deleteLater();
    }
}

void ApiReply::issue(const QNetworkRequest& request)
{
    QNetworkRequest hopRequest(request);
    hopRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* hop = nullptr;
    // A device goes before the byte array. A null array means no body at all, while an empty one
    // that is not null is still passed as a body.
    if (m_device)
        hop = m_manager->sendCustomRequest(hopRequest, m_verb, m_device.data());
    else if (!m_body.isNull())
        hop = m_manager->sendCustomRequest(hopRequest, m_verb, m_body);
    else
        hop = m_manager->sendCustomRequest(hopRequest, m_verb);
    m_hop = hop;
    // Cleared for the new hop, or the flag of the redirect before it would hold back its data.
    m_redirecting = false;
    hop->setReadBufferSize(readBufferSize());
    connect(hop, &QNetworkReply::metaDataChanged, this, &ApiReply::onMetaDataChanged);
    connect(hop, &QNetworkReply::readyRead, this, [this] {
        if (!m_redirecting)
            Q_EMIT readyRead();
    });
    connect(hop, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (!m_redirecting)
            Q_EMIT downloadProgress(received, total);
    });
    connect(hop, &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress);
    connect(hop, &QNetworkReply::finished, this, &ApiReply::onFinished);
}

void ApiReply::onMetaDataChanged()
{
    QNetworkReply* hop = m_hop;
    if (!hop)
        return;
    // Set before the body arrives, so that the redirect's own page is not shown as data.
    m_redirecting = apiReplyIsRedirect(hop);
    if (m_redirecting)
        return;
    copyMetaData(hop);
    Q_EMIT metaDataChanged();
}

void ApiReply::copyMetaData(QNetworkReply* hop)
{
    setUrl(hop->url());
    for (const auto& [name, value] : hop->rawHeaderPairs())
        setRawHeader(name, value);
    for (const auto attribute : {QNetworkRequest::HttpStatusCodeAttribute, QNetworkRequest::HttpReasonPhraseAttribute,
                                 QNetworkRequest::ConnectionEncryptedAttribute})
        setAttribute(attribute, hop->attribute(attribute));
}

void ApiReply::onFinished()
{
    QNetworkReply* hop = m_hop;
    if (!hop || isFinished())
        return;
    if (hop->error() == QNetworkReply::NoError && apiReplyIsRedirect(hop)) {
        followRedirect(hop);
        return;
    }
    copyMetaData(hop);
    // abort() leaves the hop before cancelling it: a hop that ends cancelled here
    // ran out of its transfer time-out, which is a failure, not the caller's cancel.
    if (hop->error() == QNetworkReply::OperationCanceledError) {
        finish(QNetworkReply::TimeoutError, tr("Connection timed out"));
        return;
    }
    finish(hop->error(), hop->errorString());
}

void ApiReply::followRedirect(QNetworkReply* hop)
{
    const int status = hop->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl target = hop->url().resolved(hop->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
    // With 1 left, the first redirect brings it to 0 and is followed; the second brings it to -1
    // and ends the reply with that redirect's status and headers.
    if (--m_redirectsLeft < 0) {
        copyMetaData(hop);
        finish(QNetworkReply::TooManyRedirectsError, tr("Too many redirects"));
        return;
    }
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        copyMetaData(hop);
        finish(QNetworkReply::ProtocolUnknownError, tr("Redirect to an unsupported scheme"));
        return;
    }
    if (hop->url().scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http")) {
        copyMetaData(hop);
        finish(QNetworkReply::InsecureRedirectError, tr("Insecure redirect"));
        return;
    }

    // Starts from the first request, not the last hop's, so a token removed for one target is back
    // when a later one passes the check.
    QNetworkRequest next(m_original);
    next.setUrl(target);
    // The session token goes only where the API itself answers.
    if (!m_mayAuthorise || !m_mayAuthorise(target))
        next.setRawHeader("Authorization", QByteArray());
    // As browsers do: 303, and 301/302 after anything but GET or HEAD, go on
    // with GET and no body; 307 and 308 repeat the request with its body.
    const bool keepsMethod = status == 307 || status == 308 || m_verb == "GET" || m_verb == "HEAD";
    // A POST answered by 302 goes on as GET without body, by 307 as POST with it. The change is
    // kept in the members, so later hops stay GET.
    if (!keepsMethod || status == 303) {
        m_verb = "GET";
        m_body = QByteArray();
        m_device = nullptr;
        setOperation(QNetworkAccessManager::GetOperation);
    } else if (m_device) {
        // The last hop may have read the device, so it must go back to its start; a sequential one
        // cannot.
        if (m_device->isSequential() || !m_device->reset()) {
            copyMetaData(hop);
            finish(QNetworkReply::ContentReSendError, tr("The request body cannot be sent again"));
            return;
        }
    }

    // The old hop is let go before redirected() is emitted: an abort() from a handler then finds
    // no hop and just finishes the reply.
    disconnect(hop, nullptr, this, nullptr);
    hop->deleteLater();
    m_hop = nullptr;
    setUrl(target);
    Q_EMIT redirected(target);
    if (isFinished()) // aborted by a handler of redirected()
        return;
    issue(next);
}

void ApiReply::finish(QNetworkReply::NetworkError error, const QString& errorText)
{
    if (error != QNetworkReply::NoError) {
        setError(error, errorText);
        Q_EMIT errorOccurred(error);
    }
    setFinished(true);
    Q_EMIT finished();
}

void ApiReply::abort()
{
    if (isFinished())
        return;
    if (m_hop) {
        // Otherwise the cancelled hop would come back through onFinished() and be reported as a
        // time-out.
        disconnect(m_hop, nullptr, this, nullptr);
        m_hop->abort();
    }
    // Called by its full name: the override below would call abort() again.
    QNetworkReply::close();
    finish(QNetworkReply::OperationCanceledError, tr("Operation canceled"));
}

void ApiReply::close()
{
    if (!isFinished()) {
        abort();
        return;
    }
    QNetworkReply::close();
}

void ApiReply::setReadBufferSize(qint64 size)
{
    // The hop holds the data: a bound of this reply is a bound of its hops.
    QNetworkReply::setReadBufferSize(size);
    if (m_hop)
        m_hop->setReadBufferSize(size);
}

qint64 ApiReply::bytesAvailable() const
{
    qint64 pending = 0;
    if (m_hop && !m_redirecting)
        pending = m_hop->bytesAvailable();
    return QNetworkReply::bytesAvailable() + pending;
}

qint64 ApiReply::readData(char* data, qint64 maxSize)
{
    qint64 read = 0;
    if (m_hop && !m_redirecting)
        read = m_hop->read(data, maxSize);
    // 0 means that more may come, -1 that the data has ended. The hop is kept after finish(), so
    // what it still holds can be read before -1 appears.
    if (read <= 0)
        return isFinished() ? -1 : 0;
    return read;
}
