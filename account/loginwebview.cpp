#include "account/loginwebview.h"

#include "account/accountlog.h"
#include "foundation/loadfailure.h"
#include "foundation/refusedaddress.h"

#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// Reports each navigation of the main frame it accepts. A navigation the gate refuses
// goes no further: the engine may follow a redirect to such an address before the
// profile's interceptor has refused it, and the address would have heard the request.
class LoginWebPage : public QWebEnginePage
{
public:
    LoginWebPage(QWebEngineProfile* profile, QObject* parent, LoginWebView* view)
        : QWebEnginePage(profile, parent), m_view(view)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        Q_UNUSED(type);
        if (m_sayingRefusal && isMainFrame && url.scheme() == QLatin1String("data")) {
            // The program's own words about the address refused below: no address of the
            // sign-in's pages.
            m_sayingRefusal = false;
            return true;
        }
        if (!m_view->gateAllows(url)) {
            const QUrl shown =
                url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
            qCWarning(lcAccount).noquote() << "sign-in view: navigation refused by the gate:" << shown.toString();
            if (isMainFrame) {
                // The view says why it stays without the page, once the refusal is done.
                QTimer::singleShot(0, this, [this, shown] {
                    m_sayingRefusal = true;
                    QWebEnginePage* page = this;
                    // That page finishes well, and is no page of the sign-in.
                    pgr::markLoadFailureShown(page);
                    page->setHtml(pgr::refusedAddressPage(shown));
                });
            }
            return false;
        }
        // The program's page of a failed load is no page of the sign-in: no answer.
        if (isMainFrame && !pgr::isLoadFailureNavigation(this, url))
            Q_EMIT m_view->webPageChange(url);
        return true;
    }

private:
    LoginWebView* m_view;
    bool m_sayingRefusal = false;
};

LoginWebView::ProfileGuard& profileGuard()
{
    static LoginWebView::ProfileGuard guard;
    return guard;
}

} // namespace

void LoginWebView::setProfileGuard(ProfileGuard guard)
{
    profileGuard() = std::move(guard);
}

LoginWebView::LoginWebView(QWidget* parent) : QWidget(parent)
{
    // The view (and with it its page) is made before the profile, so that it
    // also goes first: a page must not outlive its profile.
    m_view = new QWebEngineView(this);
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpAcceptLanguage(QStringLiteral("it"));
    m_view->setPage(new LoginWebPage(m_profile, m_view, this));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

LoginWebView::~LoginWebView()
{
    delete m_view; // with its page, before the profile (and the gate the profile holds)
}

void LoginWebView::reachThisComputerOnlyAt(const QList<QUrl>& origins)
{
    if (m_guarded) {
        qCWarning(lcAccount) << "sign-in view: its gate is set already";
        return;
    }
    m_localOrigins = origins;
}

bool LoginWebView::openDocument(const QUrl& url)
{
    if (!m_guarded) {
        if (!profileGuard()) {
            // Deny by default: a page of this view could reach any listener of this
            // computer, another account's among them.
            qCWarning(lcAccount) << "sign-in view without the web engine's gate: nothing is opened";
            return false;
        }
        m_gate = profileGuard()(m_profile, m_localOrigins);
        m_guarded = true;
    }
    m_view->load(url);
    return true;
}

bool LoginWebView::gateAllows(const QUrl& url) const
{
    return m_guarded && m_gate && m_gate(url);
}

bool LoginWebView::openDocument(const QString& url)
{
    return openDocument(QUrl(url));
}

QUrl LoginWebView::url() const
{
    return m_view->url();
}

LoginWindowFrame buildLoginWindowFrame(QWidget* window, int headerHeight, const QRect& closeGeometry,
                                       const QString& closeImage)
{
    LoginWindowFrame frame;
    window->setFixedSize(920, 700);
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    window->setStyleSheet(QStringLiteral("background-color:#FFF; padding-left:0px;"));
    auto* layout = new QVBoxLayout(window);

    frame.header = new QWidget(window);
    frame.header->setFixedSize(900, headerHeight);
    frame.closeButton = new QPushButton(frame.header);
    frame.closeButton->setGeometry(closeGeometry);
    frame.closeButton->setCursor(Qt::PointingHandCursor);
    frame.closeButton->setStyleSheet(QStringLiteral("background-color: #FFF; border: 1px solid #969696; "
                                                    "image: url(\"%1\"); margin: 0px 0px 0px 0px;")
                                         .arg(closeImage));
    layout->addWidget(frame.header);

    frame.container = new QWidget(window);
    frame.container->setFixedSize(900, 700);
    frame.container->setStyleSheet(QStringLiteral("padding:0px;"));
    layout->addWidget(frame.container);
    frame.webView = new LoginWebView(frame.container);
    frame.webView->setFixedSize(900, 650);
    frame.webView->setStyleSheet(QStringLiteral("padding:0px;"));
    return frame;
}
