#pragma once

#include "account/loginwebview.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class ApiV5Manager;
class LoopbackListener;
class QPushButton;

// Google sign-in in an embedded web view: Google's authorization page sends
// the browser back to the loopback address with an authorization code, which
// the REST client exchanges for an id token and signs in with. The window sends
// a random "state" and takes a code only from an address that matches the
// loopback redirect exactly and carries that state back. When the portal has no
// account for the Google user the window shows the portal's sign-up page, and
// the identity provider's Google login there starts the authorization again.
// The left bar owns the window and deletes it on closeGoogleWindowRequested().
//
// On a shared computer the redirect port is anybody's to take: the sign-in starts
// only once the window listens on it itself (otherwise it says why it cannot sign in
// and loads nothing), each authorization carries a PKCE challenge (S256) whose
// verifier only the exchange sends, and the view's pages reach nothing of this
// computer but the window's own listener and the provider's addresses. Any process of
// the computer may connect to that listener while the window is open: it is a
// LoopbackListener, which resets another account's connections as they come, and of
// the user's own keeps a request head of a few KiB at most, takes no body, and closes
// a connection past its bounds, after its one answer, or idle.
class LoginGoogleWindow : public QWidget
{
    Q_OBJECT

public:
    // `api`: the program's client when null.
    explicit LoginGoogleWindow(QWidget* parent = nullptr, ApiV5Manager* api = nullptr);
    ~LoginGoogleWindow() override;

    // The loopback address Google sends the browser back to, at the redirect port.
    static QUrl redirectUrl();
    // The redirect port: 3434, the one the provider knows.
    static constexpr quint16 defaultRedirectPort = 3434;
    static quint16 redirectPort();
    // The tests give the windows a port of their own, so that what they check does not
    // depend on whether another program of the computer holds 3434.
    static void setRedirectPort(quint16 port);
    // The authorization address of the running attempt (with its "state").
    QUrl authorizationUrl() const { return m_authorizationUrl; }
    LoginWebView* webView() const { return m_webView; }
    // Whether the window's listener could take the redirect port.
    bool listening() const;
    // The listener on the redirect port (null when the window has none).
    LoopbackListener* redirectListener() const { return m_redirectListener; }
    // What the window says when it cannot sign in (the port is another program's).
    static QString portTakenText();
    // What it says when the portal's sign-up page is one it may not open.
    static QString signUpRefusedText();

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
    // A notice in place of the view (it stays hidden), named `name`.
    void showNotice(const QString& name, const QString& text);

    ApiV5Manager* m_api;
    QString m_state;
    // The PKCE verifier of the running attempt; its challenge went with the request.
    QString m_codeVerifier;
    QUrl m_authorizationUrl;
    QWidget* m_container = nullptr;
    QPointer<LoginWebView> m_webView;
    QPushButton* m_closeButton = nullptr;
    LoopbackListener* m_redirectListener = nullptr;
};
