#include "account/loginwebview.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// Reports each navigation of the main frame it accepts.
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
        if (isMainFrame)
            Q_EMIT m_view->webPageChange(url);
        return true;
    }

private:
    LoginWebView* m_view;
};

} // namespace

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
    delete m_view; // with its page, before the profile
}

void LoginWebView::openDocument(const QUrl& url)
{
    m_view->load(url);
}

void LoginWebView::openDocument(const QString& url)
{
    openDocument(QUrl(url));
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
