#include "account/loginvrsdwindow.h"

#include "account/accountlog.h"
#include "account/apiv5manager.h"
#include "account/loginwebview.h"
#include "foundation/globals.h"

#include <QApplication>
#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>

namespace {

QUrl vrsdOriginOf(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

bool vrsdMatchesRedirect(const QUrl& url, const QUrl& redirect)
{
    return !redirect.isEmpty() && url.scheme() == redirect.scheme() && url.host() == redirect.host() &&
           url.port() == redirect.port() && url.path() == redirect.path();
}

// The address as text without the value of its "token" item, for the log and
// the address line.
QString vrsdWithoutToken(const QUrl& url)
{
    QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("token")))
        return url.toString();
    QUrl shown = url;
    query.removeAllQueryItems(QStringLiteral("token"));
    query.addQueryItem(QStringLiteral("token"), QStringLiteral("…"));
    shown.setQuery(query);
    return shown.toString();
}

} // namespace

LoginVrsdWindow::LoginVrsdWindow(QWidget* parent, ApiV5Manager* api)
    : QWidget(parent), m_api(api ? api : Globals::apiManager)
{
    const QUrl start = m_api ? m_api->vorsaDigitaleURL() : QUrl();
    const LoginWindowFrame frame =
        buildLoginWindowFrame(this, 35, QRect(860, 10, 20, 20), QStringLiteral(":/icons/Close_panel.png"));
    m_closeButton = frame.closeButton;
    m_container = frame.container;
    m_webView = frame.webView;
    connect(m_closeButton, &QPushButton::clicked, this, &LoginVrsdWindow::on_VorsaWindowClose);
    m_addressLabel = new QLabel(frame.header);
    m_addressLabel->setGeometry(0, 0, 850, 35);
    m_addressLabel->setStyleSheet(QStringLiteral("border: 1px solid #969696; color:#969696;"));
    m_addressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_addressLabel->setCursor(Qt::IBeamCursor);
    m_addressLabel->setText(start.toString());
    // The platform's pages are outside sites: of this computer the view reaches the
    // redirect's place alone (a stand-in of the publisher's), never another account's
    // page that could choose the session the program signs into.
    if (m_api)
        m_webView->reachThisComputerOnlyAt({vrsdOriginOf(m_api->vorsaDigitaleRedirectURL())});
    m_webView->openDocument(start);
    connect(m_webView, &LoginWebView::webPageChange, this, &LoginVrsdWindow::on_webPageChange);
    m_container->show();
    m_webView->show();
}

LoginVrsdWindow::~LoginVrsdWindow() = default;

void LoginVrsdWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2 + 100);
    }
}

void LoginVrsdWindow::on_webPageChange(QUrl url)
{
    if (!m_webView || !m_api)
        return;
    // The session token is not shown nor logged.
    m_addressLabel->setText(vrsdWithoutToken(url));
    const QUrl redirect = m_api->vorsaDigitaleRedirectURL();
    // The token is taken from the service's own address alone, and only where the view's
    // gate lets the view go.
    const bool atRedirect = vrsdMatchesRedirect(url, redirect) && m_webView->gateAllows(url);
    qCInfo(lcAccount) << "web_page" << vrsdWithoutToken(url) << (atRedirect ? "true" : "false");
    if (!atRedirect)
        return;
    const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    if (token.isEmpty()) {
        qCInfo(lcAccount) << "school platform: redirect without a token";
        return;
    }
    qCDebug(lcAccount) << "WebEngineWidget::url()" << vrsdWithoutToken(m_webView->url());
    qCDebug(lcAccount) << "**** TOKEN ACQUIRED";
    QCoreApplication::instance()->setProperty("login_origin", QStringLiteral("vorsaDigitale"));
    m_api->loginSession(token);
    Q_EMIT closeVRSDWindowRequested();
}

void LoginVrsdWindow::on_VorsaWindowClose()
{
    Q_EMIT closeVRSDWindowRequested();
}
