#include "web/webpage.h"

#include "foundation/loadfailure.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "web/contentsafety.h"
#include "web/loopbackgate.h"
#include "web/weblog.h"
#include "web/websettings.h"
#include "web/webview.h"

#include <QAuthenticator>
#include <QDebug>
#include <QWebEngineView>

namespace {

WebPage::Authentication& configuredAuthentication()
{
    static WebPage::Authentication authentication{QStringLiteral(PGR_WEB_AUTH_HOST), QStringLiteral(PGR_WEB_AUTH_USER),
                                                  QStringLiteral(PGR_WEB_AUTH_PASSWORD)};
    return authentication;
}

bool isQuizService(const QUrl& url)
{
    const QString quiz = QStringLiteral(PGR_QUIZ_HOST).toLower();
    const QString host = url.host().toLower();
    return !quiz.isEmpty() && !host.isEmpty() && (host == quiz || host.endsWith(QLatin1Char('.') + quiz));
}

} // namespace

WebPage::Authentication WebPage::authentication()
{
    return configuredAuthentication();
}

void WebPage::setAuthentication(const Authentication& authentication)
{
    configuredAuthentication() = authentication;
}

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
{
    qCInfo(lcWeb) << "HAS_SELECTION" << hasSelection();
    connect(this, &QWebEnginePage::authenticationRequired, this, &WebPage::handleAuthenticationRequired);
    // A link to another listener of this computer shows the program's words, not the
    // engine's page of the refusal.
    pgr::web::sayWhenAddressRefused(this);
}

bool WebPage::isCriticalConsoleError(const QString& message)
{
    const QString setting =
        pgr::PgConfig::getInstance()->findOne(QString::fromLatin1(pgr::keys::consoleErrorMessageCritical), QString());
    const QStringList fragments = setting.split(QLatin1Char('|'));
    for (const QString& fragment : fragments) {
        if (!fragment.isEmpty() && message.contains(fragment))
            return true;
    }
    return false;
}

void WebPage::handleAuthenticationRequired(const QUrl& url, QAuthenticator* authenticator)
{
    qCInfo(lcWeb) << "handleAuthenticationRequired" << pgr::reader::loggableUrl(url);
    const Authentication configured = configuredAuthentication();
    // Only the configured host, and only over https: the credentials never travel in
    // clear nor reach a host that merely asks for them.
    const bool ours = !configured.host.isEmpty() &&
                      url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                      url.host().compare(configured.host, Qt::CaseInsensitive) == 0;
    if (!ours || configured.user.isEmpty()) {
        qCInfo(lcWeb) << "authentication not answered for" << url.host();
        *authenticator = QAuthenticator();
        return;
    }
    authenticator->setUser(configured.user);
    authenticator->setPassword(configured.password);
}

QWebEnginePage* WebPage::createWindow(QWebEnginePage::WebWindowType type)
{
    Q_UNUSED(type);
    auto* view = qobject_cast<QWebEngineView*>(parent());
    // In full screen the view has no parent widget: no window then.
    auto* host = view ? dynamic_cast<WebViewHost*>(view->parentWidget()) : nullptr;
    if (!host)
        return nullptr;
    WebView* created = host->createView(false);
    return created ? created->page() : nullptr;
}

void WebPage::javaScriptConsoleMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString& message,
                                       int lineNumber, const QString& sourceID)
{
    if (level != QWebEnginePage::ErrorMessageLevel)
        return;
    qCCritical(lcWeb).noquote() << "Console error: " << message << " - lineNumber:" << lineNumber
                                << " - sourceID:" << pgr::reader::loggableUrl(QUrl(sourceID));
    if (isCriticalConsoleError(message))
        Q_EMIT webPage_openExternally();
}

bool WebPage::acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame)
{
    qCDebug(lcWeb) << "acceptNavigationRequest: " << pgr::reader::loggableUrl(url) << type;
    if (url.toString().contains(QLatin1String("pagora-feature://play")))
        return false;
    if (isQuizService(url)) {
        pgr::reader::openWithSystem(url);
        Q_EMIT webPage_closeSplit();
        return false;
    }
    // The base class asks the page's navigationRequested listeners (a fence around a
    // web app's objects) before anything is fetched.
    if (!QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame))
        return false;
    // The program's page of a failed load is no address the browser went to.
    if (isMainFrame && pgr::isLoadFailureNavigation(this, url))
        return true;
    Q_EMIT webPageChange(url);
    return true;
}
