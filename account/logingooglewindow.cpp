#include "account/logingooglewindow.h"

#include "account/accountlog.h"
#include "account/apiv5manager.h"
#include "account/loginwebview.h"
#include "foundation/globals.h"

#include <QDebug>
#include <QOAuthHttpServerReplyHandler>
#include <QPushButton>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebEngineView>

namespace {

// A random state of 128 bits, URL-safe.
QString googleNewState()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool googleIsRedirect(const QUrl& url)
{
    const QUrl redirect = LoginGoogleWindow::redirectUrl();
    const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    return url.scheme() == redirect.scheme() && url.host() == redirect.host() && url.port() == redirect.port() &&
           path == redirect.path();
}

} // namespace

LoginGoogleWindow::LoginGoogleWindow(QWidget* parent, ApiV5Manager* api)
    : QWidget(parent), m_api(api ? api : Globals::apiManager)
{
    qCInfo(lcAccount) << "google login start";
    const LoginWindowFrame frame =
        buildLoginWindowFrame(this, 24, QRect(860, 2, 20, 21), QStringLiteral(":/icons/Close_panel_over.png"));
    m_closeButton = frame.closeButton;
    m_container = frame.container;
    m_webView = frame.webView;
    connect(m_closeButton, &QPushButton::clicked, this, &LoginGoogleWindow::on_GoogleWindowClose);

    connect(m_webView, &LoginWebView::webPageChange, this, &LoginGoogleWindow::on_webPageChange);
    startAuthorization();
    m_container->show();
    m_webView->show();

    if (m_api) {
        connect(m_api, &ApiV5Manager::sessionRequireSignup, this, &LoginGoogleWindow::on_sessionRequireSignup);
        connect(m_api, &ApiV5Manager::userSessionChanged, this, &LoginGoogleWindow::on_loginSuccess);
        connect(m_api, &ApiV5Manager::sessionError, this, &LoginGoogleWindow::on_loginError);
    }

    // Only answers the browser's visit of the loopback address; the code is
    // read from the web view's address. Bound to the loopback interface alone.
    m_replyHandler = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, redirectPort, this);
    m_replyHandler->setCallbackText(
        QStringLiteral("<div style='position:absolute;top:30%;left:35%;'>Stiamo caricando la pagina….<div>"));
    if (!m_replyHandler->isListening())
        qCWarning(lcAccount) << "google login: the loopback port" << redirectPort << "is taken";
}

LoginGoogleWindow::~LoginGoogleWindow() = default;

QUrl LoginGoogleWindow::redirectUrl()
{
    return QUrl(QStringLiteral("http://127.0.0.1:3434/"));
}

bool LoginGoogleWindow::listening() const
{
    return m_replyHandler && m_replyHandler->isListening();
}

void LoginGoogleWindow::startAuthorization()
{
    if (!m_api || !m_webView)
        return;
    m_state = googleNewState();
    QUrl address = m_api->settings().googleAuthUrl;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), m_api->settings().googleClientId);
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid email profile"));
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectUrl().toString());
    query.addQueryItem(QStringLiteral("state"), m_state);
    address.setQuery(query);
    m_authorizationUrl = address;
    m_webView->openDocument(address);
}

void LoginGoogleWindow::on_webPageChange(QUrl url)
{
    if (!m_webView || !m_api)
        return;
    if (googleIsRedirect(url)) {
        qCInfo(lcAccount) << "google login on redirect url";
        const QUrlQuery query(url);
        // The state proves that the answer belongs to this window's request.
        if (m_state.isEmpty() || query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != m_state) {
            qCWarning(lcAccount) << "google login: redirect without this window's state, ignored";
            return;
        }
        const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        if (code.isEmpty()) {
            qCInfo(lcAccount) << "google login: redirect without a code";
            return;
        }
        qCInfo(lcAccount) << "google login code founded";
        m_state.clear(); // a code is taken once
        m_api->retrieveGoogleTokenFromCode(code, m_api->settings().googleClientId, redirectUrl().toString());
        return;
    }
    const QString idpLogin = m_api->settings().idpGoogleLoginUrl.toString();
    if (!idpLogin.isEmpty() && url.toString().startsWith(idpLogin))
        startAuthorization();
}

void LoginGoogleWindow::on_sessionRequireSignup(QString url)
{
    qCInfo(lcAccount) << "google login require signup";
    if (m_webView)
        m_webView->openDocument(QUrl(url));
}

void LoginGoogleWindow::on_loginSuccess()
{
    qCInfo(lcAccount) << "google login Success";
    Q_EMIT closeGoogleWindowRequested();
}

void LoginGoogleWindow::on_loginError(QString message)
{
    qCInfo(lcAccount) << "google login error" << message;
    Q_EMIT closeGoogleWindowRequested();
}

void LoginGoogleWindow::on_GoogleWindowClose()
{
    Q_EMIT closeGoogleWindowRequested();
}
