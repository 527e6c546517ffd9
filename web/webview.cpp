#include "web/webview.h"

#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "web/loopbackgate.h"
#include "web/webappload.h"
#include "web/weblog.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

// The remote inspector listens on the loopback address only, never on the network,
// and only when the setting asks for it. It must be set before the first view.
void enableRemoteInspector()
{
    const QString inspector =
        pgr::PgConfig::getInstance()->findOne(QString::fromLatin1(pgr::keys::inspector), QStringLiteral("none"));
    if (inspector.isEmpty() || inspector == QLatin1String("none") ||
        qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING"))
        return;
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:16310");
    qCInfo(lcWeb) << "web inspector on 127.0.0.1:16310 for" << inspector;
}

// Releases an object the view was given, unless a parent owns it (the host that
// hands itself as the application object is being destroyed with its children).
void releaseGiven(const QPointer<QObject>& object, const QObject* view)
{
    if (object && object != view && !object->parent())
        object->deleteLater();
}

} // namespace

WebView::WebView(QWidget* parent) : QWebEngineView((enableRemoteInspector(), parent))
{
    // The profile its pages start with; a page of another profile is guarded where
    // that profile is made.
    pgr::web::guardProfile(QWebEngineProfile::defaultProfile());
    // Whatever the view shows reads no local file and no remote address as local
    // content; its web app comes from the program's server (initializeWebApp()).
    QWebEngineSettings* pageSettings = page()->settings();
    pageSettings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    pageSettings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
}

WebView::~WebView()
{
    if (m_channel) {
        const QHash<QString, QObject*> objects = m_channel->registeredObjects();
        for (auto it = objects.cbegin(); it != objects.cend(); ++it)
            m_channel->deregisterObject(it.value());
        m_channel->deleteLater();
    }
    releaseGiven(m_model, this);
    releaseGiven(m_app, this);
}

void WebView::initializeWebApp(const QUrl& url, QObject* app, QObject* model)
{
    m_channel = new QWebChannel;
    m_app = app;
    m_model = model;
    page()->setWebChannel(m_channel);
    if (app)
        m_channel->registerObject(QStringLiteral("nativeApp"), app);
    if (model)
        m_channel->registerObject(QStringLiteral("nativeModel"), model);
    qCDebug(lcWeb) << "Webapp url: " << url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    // From the program's server, fenced in its folder: the objects are the web app's
    // alone, and no page outside its folder is shown with them.
    pgr::webapps::open(page(), url);
}

QWebChannel* WebView::channel() const
{
    return m_channel;
}

void WebView::callJs(const QString& call)
{
    page()->runJavaScript(QStringLiteral("document.app.") + call + QStringLiteral(";"));
}

QVariant WebView::onjs_runMode()
{
    return m_app ? m_app->property("runmode") : QVariant();
}

void WebView::contextMenuEvent(QContextMenuEvent* event)
{
    QWebEngineView::contextMenuEvent(event);
}
