/*
 * Turns an endpoint and an id into an address, then into a signed request, and hands that to an
 * ApiReply on the shared network manager. An invalid address from resolveUrl() stops a request
 * before anything is sent. The list reply is held in m_listReply and the upload replies in
 * m_uploads; their finished slots forget the reply before they emit the result, so a receiver may
 * start a new request at once. Failures found before sending are emitted through a zero timer,
 * once the caller has returned to the event loop.
 */
#include "cloud/apimanager.h"

#include "account/apireply.h"
#include "account/apiv5manager.h"
#include "cloud/cloudlog.h"
#include "foundation/globals.h"
#include "foundation/namsingleton.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "userdata/annotation.h"
#include "userdata/recordsql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QTimer>

#include <utility>

namespace pgr::net {

namespace {

const QString kGenericListError =
    QStringLiteral("Attenzione! Si è verificato un errore inaspettato.\n Aspetta qualche minuto e riprova.");

// The local file an upload sends: the path itself, or the annotation's linked file.
QString apiUploadSource(const QString& id, const QString& path)
{
    if (QFileInfo::exists(path))
        return path;
    const QList<Annotation> annotations = Annotation().findByPgrId(id);
    // Without an annotation the missing path goes back unchanged, and the caller's own checks then
    // report the failure.
    if (annotations.isEmpty())
        return path;
    const QString link = annotations.first().getLink();
    const QString local = QUrl(link).toLocalFile();
    return local.isEmpty() ? link : local;
}

// Uploads read only below the user's folder: a row or a link naming any other
// file must not send it to the server.
bool apiInsideUserFolder(const QString& path)
{
    const QString home = records::userHomePath();
    if (home.isEmpty() || path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    // With the home "/u/me", "/u/me/clips/a.png" becomes "clips/a.png", but "/u/other/a.png"
    // becomes "../other/a.png", which climbs out of the folder and must be turned down.
    return !safeChildPath(home, QDir(home).relativeFilePath(path)).isEmpty();
}

} // namespace

ApiManager* ApiManager::getInstance(QObject* parent)
{
    static ApiManager* transport = nullptr;
    // Only the first call's parent counts; a parent given later is ignored.
    if (!transport)
        transport = new ApiManager(parent);
    return transport;
}

ApiManager::ApiManager(QObject* parent) : QObject(parent) {}

ApiManager::~ApiManager()
{
    delete m_listReply.data();
}

QUrl ApiManager::resolveUrl(const QString& endpoint, const QString& id) const
{
    if (!Globals::apiManager)
        return {};
    if (!id.isEmpty() && !records::isSafeId(id)) {
        qCWarning(lcCloud).noquote() << "no request for the id" << id << "of" << endpoint << ": not a plain id";
        return {};
    }
    const QUrl base(Globals::apiManager->getServerUrlFromEndPoint(endpoint));
    // An empty id gives "saves/", the address of the list. Resolving replaces whatever follows the
    // last slash of the base path: "/api/" gives "/api/saves/7", but "/api" would give "/saves/7".
    return base.resolved(QUrl(endpoint + QLatin1Char('/') + id));
}

QNetworkReply* ApiManager::send(const QByteArray& verb, const QUrl& address, const QByteArray& body,
                                const QByteArray& contentType)
{
    ApiV5Manager* client = Globals::apiManager;
    if (!client || !address.isValid())
        return nullptr;
    QNetworkRequest request = client->generateRequest(address, true);
    // Setting an invalid QVariant removes the header, so a request without a body does not
    // announce a type that generateRequest() may have set.
    if (contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    else
        request.setRawHeader("Content-Type", contentType);
    qCInfo(lcCloud).noquote() << verb << address.toString();
    // Looks the client up again at each call instead of capturing the pointer, because the reply
    // can outlive this function and the client may have changed by then.
    auto mayAuthorise = [](const QUrl& url) { return Globals::apiManager && Globals::apiManager->isApiHost(url); };
    return new ApiReply(NAMSingleton::getInstance()->get(), request, verb, body, nullptr, mayAuthorise);
}

void ApiManager::cloudSaves()
{
    // A new list request replaces the one in flight. Disconnecting first keeps the old reply from
    // reaching the slot.
    if (m_listReply) {
        m_listReply->disconnect(this);
        m_listReply->deleteLater();
    }
    m_listReply = send("GET", resolveUrl(QStringLiteral("saves"), QString()), QByteArray(), "application/json");
    if (!m_listReply) {
        // Delayed so that the caller can finish its own work before the signal comes. The message
        // is empty here, unlike the texts sent for a failed answer.
        QTimer::singleShot(0, this, [this] { Q_EMIT cloudSaveFailed(QString()); });
        return;
    }
    connect(m_listReply, &QNetworkReply::finished, this, &ApiManager::onCloudSaveFinished);
}

void ApiManager::onCloudSaveFinished()
{
    QNetworkReply* reply = m_listReply;
    if (!reply || sender() != reply)
        return;
    QByteArray body = reply->readAll();
    // Anything after a zero byte would make the parser reject the whole body, so the text is cut
    // there.
    const int zero = body.indexOf('\0');
    if (zero >= 0)
        body.truncate(zero);
    // The round trip through QString turns invalid UTF-8 into replacement characters, which the
    // JSON parser would otherwise refuse. A body that is no JSON object gives an empty root.
    const QJsonObject root = QJsonDocument::fromJson(QString::fromUtf8(body).toUtf8()).object();
    const bool failed = reply->error() != QNetworkReply::NoError;
    // Cleared before the signals, so that a receiver calling cloudSaves() does not meet the
    // finished reply. deleteLater() keeps the reply alive for errorString() below.
    m_listReply = nullptr;
    reply->deleteLater();
    if (failed) {
        qCWarning(lcCloud).noquote() << "the list of states failed:" << reply->errorString();
        Q_EMIT cloudSaveFailed(root.contains(QStringLiteral("message"))
                                   ? root.value(QStringLiteral("message")).toVariant().toString()
                                   : kGenericListError);
        return;
    }
    Q_EMIT cloudSaveSuccess(root);
}

QNetworkReply* ApiManager::cloudSave(const QString& id)
{
    return send("GET", resolveUrl(QStringLiteral("saves"), id), QByteArray(), QByteArray());
}

QNetworkReply* ApiManager::cloudSave(const QString& id, const QJsonObject& document, bool incremental)
{
    const QUrl address = resolveUrl(QStringLiteral("saves"), id);
    if (!address.isValid() || !Globals::apiManager)
        return nullptr;
    // A body without a type would be sent as a form by the network layer.
    QNetworkRequest request = Globals::apiManager->generateRequest(address, true);
    // The request still travels as a PUT; the header asks the server to treat it as a PATCH.
    if (incremental)
        request.setRawHeader("X-HTTP-Method-Override", "PATCH");
    qCInfo(lcCloud).noquote() << "PUT" << address.toString() << (incremental ? "(update)" : "(whole)");
    auto mayAuthorise = [](const QUrl& url) { return Globals::apiManager && Globals::apiManager->isApiHost(url); };
    return new ApiReply(NAMSingleton::getInstance()->get(), request, "PUT",
                        QJsonDocument(document).toJson(QJsonDocument::Indented), nullptr, mayAuthorise);
}

QNetworkReply* ApiManager::deleteCloudState(const QString& id)
{
    return send("DELETE", resolveUrl(QStringLiteral("saves"), id), QByteArray(), QByteArray());
}

QNetworkReply* ApiManager::downloadResource(const QString& id)
{
    return send("GET", resolveUrl(QStringLiteral("resources"), id), QByteArray(), QByteArray());
}

void ApiManager::uploadResource(const QString& id)
{
    QString clips;
    try {
        clips = ResourceManager().getClipDir().absolutePath();
    } catch (...) {
        return failUploadLater(QStringLiteral("no upload of %1: no user's folder").arg(id));
    }
    uploadResource(id, clips + QLatin1Char('/') + id + QStringLiteral(".png"));
}

void ApiManager::failUploadLater(const QString& why)
{
    qCWarning(lcCloud).noquote() << why;
    // With this object as the timer's context, the signal is dropped if the object is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { Q_EMIT uploadError(); });
}

void ApiManager::uploadResource(const QString& id, const QString& path)
{
    const QUrl address = resolveUrl(QStringLiteral("resources"), id);
    if (!address.isValid())
        return failUploadLater(QStringLiteral("no upload of %1: no address").arg(id));
    // The folder check has to follow this step, because the annotation's link can replace the path
    // that was passed in.
    const QString source = apiUploadSource(id, path);
    if (!apiInsideUserFolder(source))
        return failUploadLater(QStringLiteral("no upload of %1: %2 is not in the user's folder").arg(id, source));
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return failUploadLater(QStringLiteral("no upload of %1: %2 cannot be read").arg(id, source));
    const QByteArray bytes = file.readAll();
    file.close();
    const QByteArray type = QMimeDatabase().mimeTypeForFileNameAndData(source, bytes).name().toUtf8();
    QNetworkReply* reply = send("PUT", address, bytes, type);
    if (!reply)
        return failUploadLater(QStringLiteral("no upload of %1: no API client").arg(id));
    // A QPointer turns null when its reply is destroyed; such entries are swept out before a new
    // one is added.
    m_uploads.removeAll(nullptr);
    m_uploads.append(reply);
    connect(reply, &QNetworkReply::finished, this, &ApiManager::onUploadFinished);
}

void ApiManager::dropRequests()
{
    // Both members are emptied before the loop, so nothing that runs during abort() finds a reply
    // that is being dropped.
    QList<QPointer<QNetworkReply>> replies = std::exchange(m_uploads, {});
    replies.append(std::exchange(m_listReply, nullptr));
    for (const QPointer<QNetworkReply>& reply : std::as_const(replies)) {
        if (!reply)
            continue;
        // abort() emits finished(), so the slots have to be disconnected first or they would
        // report a failure.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void ApiManager::onUploadFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // Forgotten first, so that a dropRequests() called from a receiver of the signals below no
    // longer touches this reply.
    m_uploads.removeAll(reply);
    qCDebug(lcCloud).noquote() << "upload answer" << reply->url().toString() << reply->readAll();
    const bool failed = reply->error() != QNetworkReply::NoError;
    if (failed)
        qCWarning(lcCloud).noquote() << "upload to" << reply->url().toString() << "failed:" << reply->errorString();
    reply->close();
    reply->deleteLater();
    if (failed)
        Q_EMIT uploadError();
    else
        Q_EMIT uploadSuccess();
}

} // namespace pgr::net
