#include "account/logingooglewindow.h"

#include "account/accountlog.h"
#include "account/apiv5manager.h"
#include "account/loginwebview.h"
#include "foundation/globals.h"
#include "loopback/loopbacklistener.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QHostAddress>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QUrlQuery>
#include <QWebEngineView>

#include <utility>

namespace {

// `words` random 32-bit words, base64url without padding.
QString googleRandomText(int words)
{
    QByteArray bytes(4 * words, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), words);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A random state of 128 bits, URL-safe.
QString googleNewState()
{
    return googleRandomText(4);
}

// A PKCE code verifier (RFC 7636): 256 random bits, 43 characters of the unreserved set.
QString googleNewCodeVerifier()
{
    return googleRandomText(8);
}

// Its S256 challenge: BASE64URL(SHA-256(verifier)).
QString googleCodeChallenge(const QString& verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The origin of `url` (scheme, host, port), for the view's gate.
QUrl googleOriginOf(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// What the browser's visit of the redirect address shows while the code is exchanged.
const QByteArray& googleRedirectPage()
{
    static const QByteArray page =
        QByteArrayLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>PagoraX</title></head><body>") +
        QStringLiteral("<div style='position:absolute;top:30%;left:35%;'>Stiamo caricando la pagina….<div>").toUtf8() +
        QByteArrayLiteral("</body></html>");
    return page;
}

// The listener's answer to a request at the redirect port: the page above to the
// browser's visit, and one answer on each connection. The code is not read here: the
// window reads it from the view's own navigation, which no other process can make.
AnswerQueue::Answer googleRedirectAnswer(const RequestHead& request, bool* closeAfter, RefusalLog& refusals)
{
    *closeAfter = true;
    AnswerQueue::Answer answer;
    QByteArray body = googleRedirectPage();
    QByteArray type = QByteArrayLiteral("text/html; charset=utf-8");
    if (request.method != "GET" && request.method != "HEAD") {
        refusals.note(QtInfoMsg, "google login: refused a request at the redirect port",
                      QString::fromLatin1(request.method.left(20)));
        answer.status = 405;
        body = QByteArrayLiteral("method not allowed\n");
        type = QByteArrayLiteral("text/plain");
    } else if (request.url().path() != LoginGoogleWindow::redirectUrl().path()) {
        // What a browser asks besides the page (its icon).
        refusals.note(QtDebugMsg, "google login: no page at the redirect port for", request.url().path().left(100));
        answer.status = 404;
        body = QByteArrayLiteral("not found\n");
        type = QByteArrayLiteral("text/plain");
    }
    answer.headers = {{QByteArrayLiteral("Content-Type"), type},
                      {QByteArrayLiteral("Content-Length"), QByteArray::number(body.size())},
                      {QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")}};
    answer.body = body;
    return answer;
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
    m_container->show();

    // The port first: whoever listens on it receives the browser's visit with the
    // code. Only answers that visit; the code is read from the web view's address.
    // Bound to the loopback interface alone.
    m_redirectListener = new LoopbackListener(
        lcAccount,
        [this](const RequestHead& request, bool* closeAfter) {
            return googleRedirectAnswer(request, closeAfter, m_redirectListener->refusals());
        },
        this);
    m_redirectListener->listen(
        [](QTcpServer& listener) { return listener.listen(QHostAddress::LocalHost, redirectPort()); });
    if (!m_redirectListener->isListening()) {
        qCWarning(lcAccount) << "google login: the loopback port" << redirectPort()
                             << "is taken by another program: the sign-in does not start"
                             << m_redirectListener->errorString();
        showNotice(QStringLiteral("portTakenNotice"), portTakenText());
        return;
    }

    if (m_api) {
        // The view reaches the window's own listener and the provider's pages, and no
        // other listener of this computer.
        m_webView->reachThisComputerOnlyAt({googleOriginOf(redirectUrl()),
                                            googleOriginOf(m_api->settings().googleAuthUrl),
                                            googleOriginOf(m_api->settings().idpGoogleLoginUrl)});
    }
    startAuthorization();
    m_webView->show();

    if (m_api) {
        connect(m_api, &ApiV5Manager::sessionRequireSignup, this, &LoginGoogleWindow::on_sessionRequireSignup);
        connect(m_api, &ApiV5Manager::userSessionChanged, this, &LoginGoogleWindow::on_loginSuccess);
        connect(m_api, &ApiV5Manager::sessionError, this, &LoginGoogleWindow::on_loginError);
    }
}

QString LoginGoogleWindow::portTakenText()
{
    return QStringLiteral("Al momento non è possibile accedere con Google: un altro programma di questo computer "
                          "sta usando la porta %1, che serve per l'accesso.\nChiudi questa finestra e riprova più "
                          "tardi, oppure accedi con e-mail e password.")
        .arg(redirectPort());
}

QString LoginGoogleWindow::signUpRefusedText()
{
    return QStringLiteral("Al momento non è possibile completare l'accesso con Google: la pagina di registrazione "
                          "indicata dal servizio non può essere aperta.\nChiudi questa finestra e riprova più tardi, "
                          "oppure accedi con e-mail e password.");
}

void LoginGoogleWindow::showNotice(const QString& name, const QString& text)
{
    auto* notice = new QLabel(text, m_container);
    notice->setObjectName(name);
    notice->setTextFormat(Qt::PlainText);
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);
    notice->setGeometry(100, 200, 700, 200);
    notice->setStyleSheet(QStringLiteral("color: #565656; font-size: 18px;"));
    notice->show();
    if (m_webView)
        m_webView->hide();
}

LoginGoogleWindow::~LoginGoogleWindow() = default;

namespace {
quint16 googleRedirectPort = LoginGoogleWindow::defaultRedirectPort;
}

QUrl LoginGoogleWindow::redirectUrl()
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(googleRedirectPort));
}

quint16 LoginGoogleWindow::redirectPort()
{
    return googleRedirectPort;
}

void LoginGoogleWindow::setRedirectPort(quint16 port)
{
    googleRedirectPort = port;
}

bool LoginGoogleWindow::listening() const
{
    return m_redirectListener && m_redirectListener->isListening();
}

void LoginGoogleWindow::startAuthorization()
{
    if (!m_api || !m_webView)
        return;
    m_state = googleNewState();
    m_codeVerifier = googleNewCodeVerifier();
    QUrl address = m_api->settings().googleAuthUrl;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), m_api->settings().googleClientId);
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid email profile"));
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectUrl().toString());
    query.addQueryItem(QStringLiteral("state"), m_state);
    // A code that reaches another program is of no use without the verifier, which
    // never leaves this window but for the exchange.
    query.addQueryItem(QStringLiteral("code_challenge"), googleCodeChallenge(m_codeVerifier));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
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
        m_api->retrieveGoogleTokenFromCode(code, m_api->settings().googleClientId, redirectUrl().toString(),
                                           std::exchange(m_codeVerifier, QString()));
        return;
    }
    const QString idpLogin = m_api->settings().idpGoogleLoginUrl.toString();
    if (!idpLogin.isEmpty() && url.toString().startsWith(idpLogin))
        startAuthorization();
}

void LoginGoogleWindow::on_sessionRequireSignup(QString url)
{
    qCInfo(lcAccount) << "google login require signup";
    if (!m_webView)
        return;
    // The portal's answer names the page. One that is no web page, or that the view's
    // gate refuses (another listener of this computer), would load nothing, and the
    // window would stay on the loopback page without a word.
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    const bool webPage = address.isValid() && !address.host().isEmpty() &&
                         (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
    if (!webPage || !m_webView->gateAllows(address)) {
        qCWarning(lcAccount).noquote() << "google login: the sign-up page is not opened, the view may not reach it:"
                                       << address
                                              .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                                                        QUrl::RemoveFragment)
                                              .toString()
                                              .left(200);
        showNotice(QStringLiteral("signUpRefusedNotice"), signUpRefusedText());
        return;
    }
    m_webView->openDocument(address);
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
