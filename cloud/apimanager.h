#pragma once

#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

namespace pgr::net {

// The transport of the cloud states and of the user files: builds each request
// of the "saves" and "resources" endpoints (address, authorisation, user agent,
// body) and sends it on the shared network manager. The REST client held by
// Globals gives the address and signs the request; the session token goes only
// to the API's own hosts, also across redirects, and never to the log. Requests
// that return their reply leave it to the caller, who connects to it and
// releases it; the list and the uploads answer with this object's signals.
// Nothing is retried and nothing is shown to the user.
class ApiManager : public QObject
{
    Q_OBJECT

public:
    // The one transport, made by the first call (with `parent`); it lives until exit.
    static ApiManager* getInstance(QObject* parent = nullptr);
    ~ApiManager() override;

    // The main API base, resolved with "<endpoint>/<id>". Invalid when there is no
    // REST client or the id is not a plain id (it would change the path).
    QUrl resolveUrl(const QString& endpoint, const QString& id) const;

    // GET "saves/": answered by cloudSaveSuccess() or cloudSaveFailed().
    void cloudSaves();
    // GET, PUT (the incremental one as a PATCH) and DELETE of one state. Null when
    // the request cannot be made (no client, an id that is no plain id).
    QNetworkReply* cloudSave(const QString& id);
    QNetworkReply* cloudSave(const QString& id, const QJsonObject& document, bool incremental);
    QNetworkReply* deleteCloudState(const QString& id);
    // GET "resources/<id>": the bytes of one user file (null as above).
    QNetworkReply* downloadResource(const QString& id);
    // PUT of the file at `path` (or, when no file is there, of the local file of
    // the annotation `id` links to) under `id`; answered by uploadSuccess() or
    // uploadError(), always after this call has returned. Only files inside the
    // user's folder are sent.
    void uploadResource(const QString& id, const QString& path);
    // The clip picture of `id`: "<clips>/<id>.png".
    void uploadResource(const QString& id);
    // Drops the list request and the uploads in flight without a word (their
    // user's database closes): none of them answers any more.
    void dropRequests();

Q_SIGNALS:
    void cloudSaveSuccess(QJsonObject root);
    void cloudSaveFailed(QString message);
    void uploadError();
    void uploadSuccess();

private Q_SLOTS:
    void onCloudSaveFinished();
    void onUploadFinished();

private:
    explicit ApiManager(QObject* parent);
    QNetworkReply* send(const QByteArray& verb, const QUrl& address, const QByteArray& body,
                        const QByteArray& contentType);
    void failUploadLater(const QString& why);

    QPointer<QNetworkReply> m_listReply;
    QList<QPointer<QNetworkReply>> m_uploads;
};

} // namespace pgr::net
