/*
 * Chooses and builds the frame in which the map editor runs: create() asks the installed factory
 * and otherwise makes the web view's frame. That frame narrows what its page may reach before
 * loading it, and widens this by the map's folder once one is shown.
 */
#include "maps/mapappframe.h"

#include "maps/mapslog.h"

#include "web/webappload.h"
#include "web/webview.h"

#include <QDebug>
#include <QVBoxLayout>
#include <QWebEnginePage>

namespace {

// A static inside a function is built at its first use, so a factory can be installed at any time,
// even during static initialisation.
MapAppFrame::Factory& installedFactory()
{
    static MapAppFrame::Factory factory;
    return factory;
}

// The program's frame: the web view of the local web apps, filling the frame.
class WebMapAppFrame : public MapAppFrame
{
public:
    explicit WebMapAppFrame(QWidget* parent) : MapAppFrame(parent), m_view(new WebView(this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
        m_view->setObjectName(QStringLiteral("webView"));
        m_view->setUrl(QUrl(QStringLiteral("about:blank")));
        connect(m_view->page(), &QWebEnginePage::renderProcessTerminated, this,
                [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                    qCWarning(pgr::lcMaps) << "the map editor's page process ended:" << status << code;
                    Q_EMIT editorEnded();
                });
    }
    // Confining comes before loading, so the page never runs with the folder of an earlier map
    // still open to it. showMapFolder() therefore has to follow start().
    void start(const QUrl& url, QObject* app, QObject* model) override
    {
        // Until a map is on show the editor reaches the web apps alone.
        pgr::webapps::confine(m_view->page(), QString());
        m_view->initializeWebApp(url, app, model);
    }
    // While the page stands for a missing web app, its limits stay as they are.
    void showMapFolder(const QString& folder) override
    {
        if (pgr::webapps::missingEntry(m_view->page()).isEmpty())
            pgr::webapps::confine(m_view->page(), QString(), {folder});
    }
    void callJs(const QString& call) override { m_view->callJs(call); }
    void reload() override { m_view->reload(); }
    void showMissingWebapp(const QString& entry) override { pgr::webapps::showMissing(m_view->page(), entry); }

private:
    WebView* m_view;
};

} // namespace

MapAppFrame::MapAppFrame(QWidget* parent) : QWidget(parent) {}

MapAppFrame::~MapAppFrame() = default;

MapAppFrame* MapAppFrame::create(QWidget* parent)
{
    if (installedFactory())
        return installedFactory()(parent);
    return new WebMapAppFrame(parent);
}

void MapAppFrame::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}
