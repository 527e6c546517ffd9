/*
 * Registers native objects on a web channel, then loads the page, and sends calls to the page as
 * script text. Channel and objects are held by weak pointers, so either may go first; the
 * destructor clears up what is left.
 */
#include "reader/webview.h"

#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "reader/readerlog.h"

#include <QDebug>
#include <QWebChannel>
#include <QWebEnginePage>

namespace {

// The remote inspector listens on the loopback address only, never on the network.
void enableRemoteInspector()
{
    const QString inspector =
        pgr::PgConfig::getInstance()->findOne(QString::fromLatin1(pgr::keys::inspector), QStringLiteral("none"));
    // A value already in the environment wins, so later views also return here once the first has
    // set it.
    if (inspector == QLatin1String("none") || qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING"))
        return;
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:9223");
    qCInfo(lcReader) << "web inspector on 127.0.0.1:9223 for" << inspector;
}

} // namespace

// The comma operator runs the inspector setup before the base class is built: the engine reads the
// variable as it starts, so the constructor's body would be too late.
WebView::WebView(QWidget* parent) : QWebEngineView((enableRemoteInspector(), parent)) {}

WebView::~WebView()
{
    if (!m_channel)
        return;
    const QHash<QString, QObject*> objects = m_channel->registeredObjects();
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
        m_channel->deregisterObject(it.value());
    m_channel->deleteLater();
    // Objects the page was given without an owner go with the view.
    for (const QPointer<QObject>& object : std::as_const(m_registered)) {
        // A view registered as its own native object is already being destroyed here.
        if (object && object != this && !object->parent())
            object->deleteLater();
    }
}

void WebView::initializeWebApp(const QUrl& url, QObject* nativeApp, QObject* nativeModel)
{
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("nativeApp"), nativeApp);
    m_registered.append(nativeApp);
    if (nativeModel) {
        m_channel->registerObject(QStringLiteral("nativeModel"), nativeModel);
        m_registered.append(nativeModel);
    }
    // Set before load(), so the page's first scripts find the channel.
    page()->setWebChannel(m_channel);
    qCInfo(lcReader) << "Webapp url: " << url;
    load(url);
}

QWebChannel* WebView::channel() const
{
    return m_channel;
}

void WebView::callJs(const QString& call)
{
    page()->runJavaScript(QStringLiteral("document.app.") + call + QStringLiteral(";"));
}
