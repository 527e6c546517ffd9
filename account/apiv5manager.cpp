/*
 * Builds, sends and sorts the requests of the REST client. generateRequest picks the host and
 * headers, send starts the transfer and tags the reply with its address and database generation,
 * and networkRequestFinished turns the address back into an endpoint name. Failures become signals
 * there; successes go on to dispatchJson, which hands the parsed answer to the matching parser.
 * The current session signs authorised requests, so a reply may arrive after its user has gone:
 * the generation tag and the users/me request number tell such answers apart.
 */
#include "account/apiv5manager.h"

#include "account/accountlog.h"
#include "account/apireply.h"
#include "account/session.h"
#include "account/syncbridge.h"
#include "foundation/dbconfig.h"
#include "foundation/timeit.h"
#include "foundation/version.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QUrlQuery>

namespace {

// The address as first asked for. reply->url() may differ after a redirect, and the endpoint name
// must come from the request, not from where it ended.
const char* const kApiAddressProperty = "pgrApiAddress";
// The generation of the user database open when the request was sent.
const char* const kApiDatabaseProperty = "pgrApiDatabase";

// The port written in the address, or else 443 for https and 80 for any other scheme.
int apiDefaultPort(const QUrl& url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool apiSameOrigin(const QUrl& a, const QUrl& b)
{
    return !b.isEmpty() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && apiDefaultPort(a) == apiDefaultPort(b);
}

// Fixed endpoints must match in full; a report's name carries its id, so it is recognised by
// "reports/" anywhere in it.
bool apiIsKnownEndpoint(const QString& name)
{
    static const QStringList known{QStringLiteral("config"),         QStringLiteral("metadata"),
                                   QStringLiteral("sessions"),       QStringLiteral("books"),
                                   QStringLiteral("users/me"),       QStringLiteral("messages"),
                                   QStringLiteral("sessions-google")};
    return known.contains(name) || name.contains(QLatin1String("reports/"));
}

} // namespace

const QString ApiV5Manager::CONNECTION_ERROR_MESSAGE =
    QStringLiteral("Ops, c'è un errore di collegamento con il server. Riprova più tardi.");
const QString ApiV5Manager::SESSION_EXPIRED_MESSAGE =
    QStringLiteral("La tua sessione è scaduta. Esegui il logout dal menù utente e accedi di nuovo per scaricare i "
                   "contenuti.");

ApiV5Manager::ApiV5Manager(QObject* parent) : ApiV5Manager(ApiSettings::fromBuild(), parent) {}

// The server address is set after init() and without serverURLChanged. Once set, it replaces both
// the fast and the main base for endpoint requests.
ApiV5Manager::ApiV5Manager(QUrl serverUrl, QObject* parent) : ApiV5Manager(ApiSettings::fromBuild(), parent)
{
    m_serverURL = std::move(serverUrl);
}

ApiV5Manager::ApiV5Manager(const ApiSettings& settings, QObject* parent) : ApiClient(parent), m_settings(settings)
{
    init();
}

ApiV5Manager::~ApiV5Manager() = default;

void ApiV5Manager::init()
{
    m_network = new QNetworkAccessManager(this);
    // Needed before any authorised request, as generateRequest reads the token from m_session
    // without a null check.
    m_session = new Session(this);
    // 600000 milliseconds: messages are asked for every ten minutes.
    m_messagesTimer.setInterval(600000);

    // Network changes come from the system's network information; without a
    // backend the program keeps the result of its pings.
    QNetworkInformation* information = QNetworkInformation::instance();
    // instance() stays null until a backend is loaded, so it is asked again after a successful
    // load.
    if (!information && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        information = QNetworkInformation::instance();
    if (information) {
        connect(information, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) { notifyNetworkChanged(reachability); });
    } else {
        qCInfo(lcAccount) << "No network information backend: network changes are not followed";
    }

    // A new session asks for its messages at once instead of waiting for the timer's next turn.
    connect(this, &ApiV5Manager::userSessionChanged, this, [this] {
        Q_EMIT messageChanged();
        downloadMessages();
    });
    connect(SyncBridge::instance(), &SyncBridge::syncFinishedWithErrors, this,
            [this] { m_backOnlineSyncStarted = false; });
    connect(&m_messagesTimer, &QTimer::timeout, this, &ApiV5Manager::downloadMessages);
    m_messagesTimer.start();
}

void ApiV5Manager::setServerURL(const QUrl& url)
{
    if (url == m_serverURL)
        return;
    m_serverURL = url;
    Q_EMIT serverURLChanged();
}

void ApiV5Manager::setOnline(bool online)
{
    if (online == m_online)
        return;
    m_online = online;
    Q_EMIT onlineChanged();
}

QObject* ApiV5Manager::userSession() const
{
    return m_session;
}

// A negative time marks a failed request, zero or more a successful one; see endTiming.
QVariantMap ApiV5Manager::getTiming() const
{
    return QVariantMap{{QStringLiteral("config"), m_times[int(Family::Config)]},
                       {QStringLiteral("metadata"), m_times[int(Family::Metadata)]},
                       {QStringLiteral("books"), m_times[int(Family::Books)]}};
}

// The lookup is by exact name, without a query: "books" goes to the fast host, "reports/42" to the
// main one. A server address that was set takes every endpoint.
QString ApiV5Manager::getServerUrlFromEndPoint(const QString& endpoint) const
{
    if (!m_serverURL.isEmpty())
        return m_serverURL.toString();
    static const QStringList fastEndpoints{QStringLiteral("metadata"),        QStringLiteral("config"),
                                           QStringLiteral("books"),           QStringLiteral("sessions"),
                                           QStringLiteral("sessions-google"), QStringLiteral("users/me")};
    const QString base =
        fastEndpoints.contains(endpoint) ? m_settings.fastBase().toString() : m_settings.mainBase().toString();
    qCDebug(lcAccount) << "Server getServerUrlFromEndPoint:" << base << endpoint;
    return base;
}

QNetworkRequest ApiV5Manager::generateRequest(const QString& endpoint, bool authorised, int since) const
{
    QUrl address = QUrl(getServerUrlFromEndPoint(endpoint)).resolved(QUrl(endpoint));
    // Zero means no limit and leaves the query out, which dispatchJson later reads as a request
    // for the whole book list.
    if (since != 0) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("since"), QString::number(since));
        address.setQuery(query);
    }
    return generateRequest(address, authorised);
}

// `authorised` is a wish, not a guarantee: for a host outside the API the request is still built,
// but without the token. send() then treats it as a plain request, since it looks only at the
// header.
QNetworkRequest ApiV5Manager::generateRequest(const QUrl& address, bool authorised) const
{
    QNetworkRequest request(address);
    if (authorised) {
        // The session token goes only to the API's own hosts.
        if (isApiHost(address)) {
            qCInfo(lcAccount) << "request cookie for" << address.toString();
            request.setRawHeader("Authorization", m_session->authToken().toUtf8());
        } else {
            qCWarning(lcAccount) << "No authorisation for a host outside the API:" << address.host();
        }
    }
    // Redirects from https to http are not followed. Sign-in requests that carry a credential
    // replace this with the stricter same-origin policy.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_settings.transferTimeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, getUserAgent());
    return request;
}

// Also consulted by ApiReply while the request runs, so it reads the server address as it is at
// that moment.
bool ApiV5Manager::isApiHost(const QUrl& address) const
{
    return apiSameOrigin(address, m_settings.fastRoot) || apiSameOrigin(address, m_settings.mainRoot) ||
           (!m_serverURL.isEmpty() && apiSameOrigin(address, m_serverURL));
}

// The Authorization header decides the path: with it an ApiReply handles the redirects, without it
// the network manager's own calls do. With `dispatch` false, networkRequestFinished is not
// connected, and the caller must read and release the reply.
QNetworkReply* ApiV5Manager::send(const QByteArray& verb, const QNetworkRequest& request, const QByteArray& body,
                                  QIODevice* device, bool dispatch)
{
    QNetworkReply* reply = nullptr;
    if (request.hasRawHeader("Authorization")) {
        reply = new ApiReply(
            m_network, request, verb, body, device, [this](const QUrl& address) { return isApiHost(address); }, this);
    } else if (verb == "GET" && !device && body.isNull()) {
        // The test is for a null body, not an empty one: QByteArray("") is empty but not null and
        // would go through sendCustomRequest.
        reply = m_network->get(request);
    } else if (verb == "POST" && device) {
        reply = m_network->post(request, device);
    } else if (verb == "POST") {
        reply = m_network->post(request, body);
    } else if (verb == "DELETE" && !device && body.isNull()) {
        reply = m_network->deleteResource(request);
    } else if (device) {
        reply = m_network->sendCustomRequest(request, verb, device);
    } else {
        reply = m_network->sendCustomRequest(request, verb, body);
    }
    reply->setProperty(kApiAddressProperty, request.url());
    // Compared again when a book list arrives, to see whether the same user database is still
    // open.
    reply->setProperty(kApiDatabaseProperty, pgr::DbConfig::getInstance()->generation());
    connect(reply, &QNetworkReply::downloadProgress, this, &ApiV5Manager::dataReceived);
    if (dispatch)
        connect(reply, &QNetworkReply::finished, this, [this, reply] { networkRequestFinished(reply); });
    return reply;
}

// Takes the segment after "reports/" (8 characters) and decodes it:
// "reports/42/attachments/run.txt" gives "42". A name without "reports/" gives a null string.
QString ApiV5Manager::reportIdOf(const QString& name)
{
    const qsizetype at = name.indexOf(QLatin1String("reports/"));
    return at < 0 ? QString() : QUrl::fromPercentEncoding(name.mid(at + 8).section(QLatin1Char('/'), 0, 0).toUtf8());
}

QString ApiV5Manager::endpointName(const QUrl& address) const
{
    QString name = address.toString();
    name.remove(m_settings.fastBase().toString());
    name.remove(m_settings.mainBase().toString());
    if (!m_serverURL.isEmpty())
        name.remove(m_serverURL.toString());
    const qsizetype query = name.indexOf(QLatin1Char('?'));
    if (query >= 0)
        name.truncate(query);
    return name;
}

// Starting a family that is already being timed drops the earlier stopwatch.
void ApiV5Manager::startTiming(Family family, const QString& name)
{
    m_stopwatches[int(family)] = std::make_unique<TimeIt>(name);
}

// A failure is stored negated, so 2.5 becomes -2.5. The stopwatch is then released, and a second
// end without a new start leaves the stored time alone.
void ApiV5Manager::endTiming(Family family, bool success)
{
    std::unique_ptr<TimeIt>& stopwatch = m_stopwatches[int(family)];
    if (!stopwatch)
        return;
    const double elapsed = stopwatch->elapsed();
    m_times[int(family)] = float(success ? elapsed : -elapsed);
    stopwatch.reset();
}

void ApiV5Manager::networkRequestFinished(QNetworkReply* reply)
{
    QUrl address = reply->property(kApiAddressProperty).toUrl();
    if (address.isEmpty())
        address = reply->url();
    const QString name = endpointName(address);
    qCDebug(lcAccount) << "request finished endpoint is -> " << name;

    const QString tokenEndpoint = m_settings.googleTokenUrl.toString();
    // Tested before the known endpoints: the token address is not below an API base, so its name
    // is still the full address and the check further down would drop it.
    if (!tokenEndpoint.isEmpty() && name.contains(tokenEndpoint)) {
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            qCWarning(lcAccount) << "google Error" << answer << QJsonDocument::fromJson(answer).object();
            qCWarning(lcAccount) << "retrieve google token error: " << reply->errorString();
            // The sign-in window waits for either a session or an error.
            Q_EMIT sessionError(CONNECTION_ERROR_MESSAGE);
        } else {
            const QVariantMap map = QJsonDocument::fromJson(answer).object().toVariantMap();
            // Second step of the Google sign-in: the id token is exchanged for a session at
            // "sessions-google", whose answer comes back through this method.
            loginUserFromGoogle(map.value(QStringLiteral("id_token")).toString());
        }
        return;
    }
    // Replies of other endpoints (resources, covers, signed-in addresses)
    // belong to the code that started them.
    if (!apiIsKnownEndpoint(name))
        return;
    qCInfo(lcAccount) << "Endpoint request finished: " << name << address.query();

    // The book list is the user's whose database was open when it was asked for:
    // after a sign-out or another user's sign-in it is nobody's now, and neither it
    // nor its failure goes to the library sync of the user signed in since.
    if (name == QLatin1String("books") &&
        reply->property(kApiDatabaseProperty).toULongLong() != pgr::DbConfig::getInstance()->generation()) {
        qCInfo(lcAccount) << "A book list asked for another user's database: dropped";
        // Dropped without booksError or endTiming, so a books stopwatch still running is left for
        // the request that started it since.
        reply->deleteLater();
        return;
    }

    if (reply->error() != QNetworkReply::NoError) {
        const QNetworkReply::NetworkError error = reply->error();
        qCWarning(lcAccount) << QStringLiteral("Network error for `%1`: %2").arg(name, reply->errorString());
        const QByteArray answer = reply->readAll();
        // Sign-out is a DELETE on the same "sessions" endpoint. Its failure is only logged, as the
        // local session has already been replaced by then.
        const bool signIn = (name == QLatin1String("sessions") &&
                             reply->operation() != QNetworkAccessManager::DeleteOperation) ||
                            name == QLatin1String("sessions-google");
        // Released before anything is told: a handler may open a box whose
        // event loop runs what is pending.
        reply->deleteLater();
        if (name.contains(QLatin1String("config"))) {
            endTiming(Family::Config, false);
            Q_EMIT configError(error);
        } else if (name.contains(QLatin1String("metadata"))) {
            endTiming(Family::Metadata, false);
            Q_EMIT metadataError(error);
        } else if (name.contains(QLatin1String("books"))) {
            endTiming(Family::Books, false);
            Q_EMIT booksError(error);
        } else if (signIn) {
            signInRefused(name, answer);
        } else if (name.contains(QLatin1String("reports/")) && !name.contains(QLatin1String("attachments/"))) {
            // An answer that is not JSON, or has no "message", gives an empty text; the report
            // still counts as refused.
            const QString message =
                QJsonDocument::fromJson(answer).object().value(QStringLiteral("message")).toString();
            Q_EMIT sendReportError(message);
            Q_EMIT reportAnswered(reportIdOf(name), false, message);
        }
        return;
    }
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    // The reply can still be asked for its operation and properties, because deleteLater takes
    // effect only back in the event loop.
    dispatchJson(name, reply, body);
}

void ApiV5Manager::dispatchJson(const QString& name, QNetworkReply* reply, const QByteArray& body)
{
    // Text that is not valid JSON gives a null document and so an empty map. Branches that must
    // tell this from an empty object check isObject.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const bool isObject = document.isObject();
    const QVariantMap map = document.object().toVariantMap();

    if (name == QLatin1String("config")) {
        // A body that is no JSON object (a portal's error page served with 200)
        // must not switch every sign-in method off.
        if (!isObject) {
            endTiming(Family::Config, false);
            qCWarning(lcAccount) << "config: the answer is not a JSON object, configuration kept";
            Q_EMIT configError(QNetworkReply::ProtocolFailure);
            return;
        }
        parseConfig(map);
    } else if (name == QLatin1String("metadata")) {
        endTiming(Family::Metadata, true);
        parseMetadata(map);
    } else if (name == QLatin1String("sessions") || name == QLatin1String("sessions-google")) {
        if (!map.value(QStringLiteral("token")).toString().isEmpty()) {
            // True only when the session was taken at once. If another user's session has to end
            // first, parseUserSession returns false and its own callback asks for the
            // configuration later.
            if (parseUserSession(map))
                downloadConfig();
        } else if (reply->operation() == QNetworkAccessManager::DeleteOperation) {
            qCInfo(lcAccount) << "Logout";
        } else {
            // A sign-in answer without a token signs nobody in: say so, so that
            // the login form unlocks.
            qCWarning(lcAccount) << "Sign-in answer without a token";
            Q_EMIT sessionError(CONNECTION_ERROR_MESSAGE);
        }
    } else if (name == QLatin1String("books")) {
        // Without a "books" array the answer is broken, not an empty list (which
        // would make the library sync hide every book).
        if (!isObject || !document.object().value(QStringLiteral("books")).isArray()) {
            endTiming(Family::Books, false);
            qCWarning(lcAccount) << "books: the answer holds no book list, list kept";
            Q_EMIT booksError(QNetworkReply::ProtocolFailure);
            return;
        }
        endTiming(Family::Books, true);
        const QUrl asked = reply->property(kApiAddressProperty).toUrl();
        // A list asked for with "since" holds only part of the books: "books?since=5" gives false,
        // plain "books" gives true. It is set before parseBooks, so whatever that call starts
        // already sees the new value.
        m_booksListWhole = !QUrlQuery(asked.isEmpty() ? reply->url() : asked).hasQueryItem(QStringLiteral("since"));
        parseBooks(map);
    } else if (name == QLatin1String("users/me")) {
        // The number ties the answer to the request it was sent for; applyUserMe ignores an answer
        // whose number is no longer the awaited one.
        if (parseUserMe(map, reply->property(usersMeRequestProperty).toULongLong()))
            usersMeApplied();
    } else if (name.contains(QLatin1String("messages"))) {
        parseMessages(map);
    } else if (name.contains(QLatin1String("reports/")) && !name.contains(QLatin1String("attachments/"))) {
        // Answers to attachments are left out, so an uploaded file is not taken for a sent report.
        Q_EMIT reportSentSuccessfully();
        Q_EMIT reportAnswered(reportIdOf(name), true, QString());
    }
}

// Seconds since the epoch, from m_clock when one is set.
qint64 ApiV5Manager::now() const
{
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

// Encodes each segment but keeps slashes as separators: {"a b/c", "d"} gives "a%20b/c/d". A "." or
// ".." part anywhere empties the whole result, because resolving the address would otherwise climb
// out of the intended folder.
QString ApiV5Manager::pathText(const QStringList& segments)
{
    QStringList encoded;
    for (const QString& segment : segments) {
        for (const QString& part : segment.split(QLatin1Char('/'))) {
            if (part == QLatin1String(".") || part == QLatin1String(".."))
                return {};
            encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(part)));
        }
    }
    return encoded.join(QLatin1Char('/'));
}
