#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class ApiV5Manager;
class LoginWebView;
class QOAuthHttpServerReplyHandler;
class QPushButton;

// Google sign-in in an embedded web view: Google's authorization page sends
// the browser back to the loopback address with an authorization code, which
// the REST client exchanges for an id token and signs in with. The window sends
// a random "state" and takes a code only from an address that matches the
// loopback redirect exactly and carries that state back. When the portal has no
// account for the Google user the window shows the portal's sign-up page, and
// the identity provider's Google login there starts the authorization again.
// The left bar owns the window and deletes it on closeGoogleWindowRequested().
class LoginGoogleWindow : public QWidget
{
    Q_OBJECT

public:
    // `api`: the program's client when null.
    explicit LoginGoogleWindow(QWidget* parent = nullptr, ApiV5Manager* api = nullptr);
    ~LoginGoogleWindow() override;

    // The loopback address Google sends the browser back to.
    static QUrl redirectUrl();
    static constexpr quint16 redirectPort = 3434;
    // The authorization address of the running attempt (with its "state").
    QUrl authorizationUrl() const { return m_authorizationUrl; }
    LoginWebView* webView() const { return m_webView; }
    // Whether the loopback reply handler could take the port.
    bool listening() const;

Q_SIGNALS:
    void closeGoogleWindowRequested();

public Q_SLOTS:
    void on_GoogleWindowClose();
    void on_webPageChange(QUrl url);
    void on_sessionRequireSignup(QString url);
    void on_loginSuccess();
    void on_loginError(QString message);

private:
    // Opens Google's authorization page with a fresh "state".
    void startAuthorization();

    ApiV5Manager* m_api;
    QString m_state;
    QUrl m_authorizationUrl;
    QWidget* m_container = nullptr;
    QPointer<LoginWebView> m_webView;
    QPushButton* m_closeButton = nullptr;
    QOAuthHttpServerReplyHandler* m_replyHandler = nullptr;
};
