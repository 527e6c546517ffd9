#include "reader/webactivities.h"

#include "foundation/globals.h"
#include "foundation/loadfailure.h"
#include "foundation/resourcemanager.h"
#include "reader/readerlog.h"
#include "userdata/scormmanager.h"
#include "web/jsinjector.h"
#include "web/serverreach.h"
#include "web/webappload.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QResizeEvent>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

constexpr int scormCloseFallbackMs = 5000;

// Where the start file of a wrapper (a path in the web-apps folder) is.
QString webappFile(const QString& entry)
{
    return pgr::ResourceManager().getWebappsDir(entry).absolutePath();
}

// A script's result as the text the page meant: a text as it is, a structure as its
// JSON text; nothing for null or undefined.
QString scormResultText(const QVariant& result)
{
    if (!result.isValid() || result.isNull())
        return {};
    if (result.typeId() == QMetaType::QString)
        return result.toString();
    const QJsonDocument document = QJsonDocument::fromVariant(result);
    if (!document.isNull())
        return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    return result.toString();
}

// What the wrapper reaches through "pg": the one call it makes, and nothing else of
// the window (a published widget would offer the page all its slots). A call that
// arrives once the window went is dropped.
class ScormBridge : public QObject
{
    Q_OBJECT

public:
    explicit ScormBridge(ScormActityWidget* window) : QObject(window), m_window(window) {}

public Q_SLOTS:
    void sendDataToApp(const QString& data)
    {
        if (m_window)
            m_window->sendDataToApp(data);
    }

private:
    QPointer<ScormActityWidget> m_window;
};

} // namespace

ScormActityWidget::ScormActityWidget(QWidget* parent) : ContentWidget(parent)
{
    m_view = new QWebEngineView(this);
    m_view->page()->scripts().insert(JSInjector::getWebChannel());
    auto* channel = new QWebChannel(m_view->page());
    channel->registerObject(QStringLiteral("pg"), new ScormBridge(this));
    m_view->page()->setWebChannel(channel);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    // The wrapper and the activity come from the loopback server: scripts and local
    // storage, and no local file or other site read as local content.
    QWebEngineSettings* settings = m_view->settings();
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_fallback.setInterval(scormCloseFallbackMs);
    m_fallback.setSingleShot(true);
    m_fallback.setTimerType(Qt::PreciseTimer);
    connect(&m_fallback, &QTimer::timeout, this, [this] {
        qCInfo(lcReader) << "the SCORM activity did not answer in time; its earlier state stays" << m_model.id();
        endCloseRequest();
    });
}

ScormActityWidget::~ScormActityWidget()
{
    m_fallback.stop();
}

void ScormActityWidget::openScormActivity(const ScormDataModel& model)
{
    m_model = model;
    // The activity runs in the wrapper's frame; without the wrapper the window shows
    // the program's message in its place.
    const QString entry = QStringLiteral("scorm-wrapper/index.html");
    // The wrapper and the activity reach the activity's book and the web apps alone.
    pgr::web::reachServer(m_view->page(), pgr::web::bookReach(m_model.url()));
    if (!pgr::webapps::load(m_view->page(), entry, Globals::resolveInternalUrl(webappFile(entry))))
        return;
    const QString script = openPopupScript();
    // The program's page of a failed load has no wrapper to ask.
    connect(m_view, &QWebEngineView::loadFinished, this, [this, script](bool) {
        if (!pgr::showsLoadFailure(m_view->page()))
            m_view->page()->runJavaScript(script);
    });
}

QString ScormActityWidget::openPopupScript() const
{
    const QString activity = Globals::resolveInternalUrl(m_model.url()).toString();
    const QString state =
        m_model.data().isEmpty() ? JSInjector::literal(QStringLiteral("{}")) : JSInjector::stateLiteral(m_model.data());
    return QStringLiteral("openpopup(") + JSInjector::literal(activity) + QLatin1Char(',') + state +
           QStringLiteral(");");
}

void ScormActityWidget::saveContentAndCloseWidget()
{
    // Without the wrapper no activity ran: nothing to wait for.
    if (!pgr::webapps::missingEntry(m_view->page()).isEmpty()) {
        Q_EMIT contentSaved();
        return;
    }
    // Asked again while the first request waits: the page's one answer ends both.
    if (m_pendingCloses++ > 0)
        return;
    m_fallback.start();
    m_view->page()->runJavaScript(QStringLiteral("unloadIframe();"));
}

void ScormActityWidget::endCloseRequest()
{
    m_fallback.stop();
    const int answers = m_pendingCloses;
    m_pendingCloses = 0;
    for (int i = 0; i < answers; ++i)
        Q_EMIT contentSaved();
}

void ScormActityWidget::sendDataToApp(const QString& data)
{
    store(data);
    // Data sent after the fallback ended the request is kept, and answers nothing.
    if (m_pendingCloses > 0)
        endCloseRequest();
}

void ScormActityWidget::store(const QString& data)
{
    m_model.update(data);
    ScormManager::save(m_model);
}

void ScormActityWidget::saveContent()
{
    requestState(true);
}

void ScormActityWidget::storeWithoutAsking()
{
    // Without the wrapper no activity runs: no state to ask for.
    if (pgr::webapps::missingEntry(m_view->page()).isEmpty())
        requestState(false);
}

void ScormActityWidget::requestState(bool answer)
{
    QPointer<ScormActityWidget> self(this);
    m_view->page()->runJavaScript(QStringLiteral("requestScormData();"), [self, answer](const QVariant& result) {
        if (!self)
            return;
        const QString text = scormResultText(result);
        if (!text.isEmpty())
            self->store(text);
        if (answer)
            Q_EMIT self->contentSaveComplete();
    });
}

void ScormActityWidget::resizeEvent(QResizeEvent* event)
{
    ContentWidget::resizeEvent(event);
    m_view->resize(event->size());
}

YoutubeVideoWidget::YoutubeVideoWidget(const QString& videoId, QWidget* parent) : ContentWidget(parent)
{
    m_view = new QWebEngineView(this);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const QString entry = QStringLiteral("youtube-wrapper/index.html");
    const QString script = JSInjector::call(QStringLiteral("loadYoutubeVideo"), {videoId}) + QLatin1Char(';');
    // The wrapper reads nothing of a book: the web apps alone.
    pgr::web::reachServer(m_view->page(), pgr::web::bookReach(QString()));
    if (!pgr::webapps::load(m_view->page(), entry, Globals::resolveInternalUrl(webappFile(entry))))
        return;
    // The program's page of a failed load has no wrapper to ask.
    connect(m_view, &QWebEngineView::loadFinished, this, [this, script](bool) {
        if (!pgr::showsLoadFailure(m_view->page()))
            m_view->page()->runJavaScript(script);
    });
}

YoutubeVideoWidget::~YoutubeVideoWidget() = default;

void YoutubeVideoWidget::saveContentAndCloseWidget()
{
    Q_EMIT contentSaved();
}

void YoutubeVideoWidget::resizeEvent(QResizeEvent* event)
{
    ContentWidget::resizeEvent(event);
    m_view->resize(event->size());
}

#include "webactivities.moc"
