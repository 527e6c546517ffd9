// Problem reports: the report document, then its attachments as raw bytes.
#include "account/accountlog.h"
#include "account/apiv5manager.h"

#include <QDebug>
#include <QFile>
#include <QJsonObject>
#include <QMimeDatabase>

// The id goes through pathText, so a space or a "?" in it is percent-encoded and can't end the
// path or start a query. Nothing is returned: success comes back as reportSentSuccessfully and
// reportAnswered.
void ApiV5Manager::sendReport(const QString& id, const QJsonDocument& document)
{
    const QString endpoint = QStringLiteral("reports/") + pathText({id});
    // A refusal comes back through networkRequestFinished as sendReportError.
    send("POST", generateRequest(endpoint, true, 0), document.toJson(QJsonDocument::Indented));
}

// The device is streamed, so it must stay open until the returned reply finishes.
// networkRequestFinished also receives this reply and schedules its deletion, but emits nothing
// for an attachment: the outcome has to be read from the reply's own finished().
QNetworkReply* ApiV5Manager::sendReportAttachment(const QString& id, const QString& name, QIODevice* device,
                                                  const QMimeType& type)
{
    const QString endpoint =
        QStringLiteral("reports/") + pathText({id}) + QStringLiteral("/attachments/") + pathText({name});
    QNetworkRequest request = generateRequest(endpoint, true, 0);
    // Replaces the "application/json" that generateRequest sets for every request.
    request.setHeader(QNetworkRequest::ContentTypeHeader, type.name());
    return send("POST", request, QByteArray(), device);
}

QNetworkReply* ApiV5Manager::sendReportAttachment(const QString& id, QFile* file)
{
    // Only the part after the last slash is sent as the name: "/tmp/logs/run.txt" becomes
    // "run.txt".
    const QString name = file->fileName().section(QLatin1Char('/'), -1);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file->fileName());
    return sendReportAttachment(id, name, file, type);
}

namespace {

// Sends the file at `path` as an attachment; `done` gets whether it went through.
void reportAttachmentUpload(ApiV5Manager* api, const QString& id, const QString& path,
                            const std::function<void(bool)>& done)
{
    // The manager is the parent, so the file is freed with it if the upload never finishes.
    auto* file = new QFile(path, api);
    if (!file->open(QIODevice::ReadOnly)) {
        qCWarning(lcAccount) << "Can't read Attachment" << path;
        delete file;
        // Here `done` runs before this function returns; on the upload path it runs later, from
        // finished().
        done(false);
        return;
    }
    QNetworkReply* reply = api->sendReportAttachment(id, file);
    // send() connected networkRequestFinished to this signal first, so the body is already read by
    // now. The reply is still valid because deleteLater waits for the event loop, and a second
    // deleteLater does no harm.
    QObject::connect(reply, &QNetworkReply::finished, api, [reply, file, done] {
        const bool ok = reply->error() == QNetworkReply::NoError;
        file->deleteLater();
        reply->deleteLater();
        done(ok);
    });
}

} // namespace

void ApiV5Manager::sendReportScreenshot(const QString& id, const QString& path)
{
    reportAttachmentUpload(this, id, path, [this, id, path](bool ok) {
        if (ok)
            Q_EMIT reportScreenshotUploadedSuccessfully();
        else
            Q_EMIT reportScreenshotUploadFailed();
        Q_EMIT reportAttachmentFinished(id, path, ok);
    });
}

void ApiV5Manager::sendReportDebugLog(const QString& id, const QString& path)
{
    reportAttachmentUpload(this, id, path, [this, id, path](bool ok) {
        if (ok)
            Q_EMIT reportDebugLogUploadedSuccessfully();
        else
            Q_EMIT reportDebugLogUploadFailed();
        Q_EMIT reportAttachmentFinished(id, path, ok);
    });
}
