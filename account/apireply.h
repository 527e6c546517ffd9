#pragma once

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <functional>

class QNetworkAccessManager;

// The reply of an authorised API request. It follows redirects itself so that
// the "Authorization" header reaches only the API's own hosts: a redirect to
// any other host (a download host of the book files, say) is sent again without
// it. Everything else behaves as the reply of the network layer: the caller
// reads the final answer's headers, status and body, and sees redirected(),
// the progress signals, errorOccurred() and finished().
class ApiReply : public QNetworkReply
{
    Q_OBJECT

public:
    // Whether a request to this address may carry the Authorization header.
    using HostCheck = std::function<bool(const QUrl& address)>;

    // Starts `verb` for `request` (which carries the header) with `body`, or
    // streams `device` when it is not null (it must stay open until finished).
    ApiReply(QNetworkAccessManager* manager, const QNetworkRequest& request, const QByteArray& verb,
             const QByteArray& body, QIODevice* device, HostCheck mayAuthorise, QObject* parent = nullptr);
    ~ApiReply() override;

    void abort() override;
    void close() override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    // Bounds the data held in memory before it is read (0: no bound), also for the
    // requests that follow a redirect.
    void setReadBufferSize(qint64 size) override;

    // Redirects followed before giving up with TooManyRedirectsError.
    static constexpr int maximumRedirects = 20;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void issue(const QNetworkRequest& request);
    void onMetaDataChanged();
    void onFinished();
    // Sends the request again to the redirect's target, or finishes with an error.
    void followRedirect(QNetworkReply* hop);
    void copyMetaData(QNetworkReply* hop);
    void finish(QNetworkReply::NetworkError error, const QString& errorText);

    QNetworkAccessManager* m_manager;
    QNetworkRequest m_original;
    QByteArray m_verb;
    QByteArray m_body;
    QPointer<QIODevice> m_device;
    HostCheck m_mayAuthorise;
    QPointer<QNetworkReply> m_hop;
    bool m_redirecting = false;
    int m_redirectsLeft = maximumRedirects;
};
