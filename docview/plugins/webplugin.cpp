/*
 * Shows one web page in the document view and reports the mouse on it. openDocument() turns a path
 * or address into a URL and starts the load. The end of the load reaches onEngineReady(), which
 * hooks the widget that takes the input and hands the web view to the document view. Until the
 * first load ends, refreshCurrentPage() does nothing, so page changes and resizes made before then
 * are only remembered or applied to the widget.
 */
#include "docview/plugins/webplugin.h"

#include "docview/docview.h"
#include "docview/docviewlog.h"
#include "docview/plugins/webfitting.h"
#include "docview/plugins/websupport.h"
#include "foundation/globals.h"
#include "web/serverreach.h"
#include "web/webappload.h"

#include <QChildEvent>
#include <QDebug>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

using namespace pgr::webplugins;

WEBPlugin::WEBPlugin(DOCView* view, QObject* parent) : DOCPlugin(view, parent)
{
    // Comes before makeWebView(): the engine reads the inspector's environment variable when it
    // starts, so setting it later would have no effect.
    enableInspectorFromSettings();
    web = makeWebView();
    web->page()->settings()->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    connect(web, &QWebEngineView::loadFinished, this, &WEBPlugin::onEngineReady);
    web->installEventFilter(this);
}

WEBPlugin::~WEBPlugin()
{
    // Null when something else has already deleted the widget. Otherwise deleteLater() leaves the
    // deletion to the event loop, so an event being delivered to the widget can finish first.
    if (web) {
        web->removeEventFilter(this);
        web->deleteLater();
    }
}

void WEBPlugin::setBackgroundColor(int r, int g, int b)
{
    background = {r, g, b};
}

bool WEBPlugin::openDocument(const QString& path)
{
    qCInfo(lcDocview) << "WEBPlugin opening: " << path;
    const bool isFile = QFileInfo::exists(path);
    address = path;
    // A file (a book's page, a web app's) comes from the loopback server; an address is
    // loaded as it is.
    const QUrl url = isFile ? Globals::resolveInternalUrl(path) : QUrl(path, QUrl::TolerantMode);
    pageCount = 1;
    currentPage = 1;
    // The text may stand anywhere in the path. Only the address reported by getAbsolutePath()
    // changes here, since `url` has been worked out above.
    if (address.contains(QLatin1String("tavola_periodica")))
        address = localAddress(address);
    qCInfo(lcDocview) << "WebPlugin isLocalFile" << (isFile ? "true" : "false");
    qCInfo(lcDocview) << "WebPlugin url: " << url;
    // The periodic table is a web app (the document view opens it in place of its
    // Flash file): without it the page is the program's message about it.
    const QString periodicTable = QStringLiteral("tavola_periodica/index.html");
    const QString scheme = url.scheme().toLower();
    if (!web) {
        // Compared as text with the absolute path, so another spelling of the same missing file
        // goes on to the branches below.
        return true;
    } else if (!isFile && path == webappPath(periodicTable)) {
        pgr::webapps::showMissing(web->page(), periodicTable);
    } else if (isFile) {
        // The page and its frames reach its own book and the web apps alone.
        pgr::web::reachServer(web->page(), pgr::web::bookReach(path));
        web->load(url);
    } else if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()) {
        // The host is required as well as the scheme: "http:page.html" has the scheme but no host,
        // and is refused.
        web->load(url);
    } else {
        // Neither a file nor a web address ("file:" spelt out, another scheme): not shown.
        qCWarning(lcDocview) << "WEBPlugin: not a file or a web address, not loaded:" << url.scheme();
    }
    // True in every case, a refused address included: a load only starts here, and its end comes
    // later through onEngineReady().
    return true;
}

// Runs after each load, not just the first. The result is ignored, so a failed load is put on show
// in the same way.
void WEBPlugin::onEngineReady(bool)
{
    qCInfo(lcDocview) << "pageIsLoaded" << address << (engineReady ? "true" : "false");
    if (!web)
        return;
    // The focus proxy is the inner widget that receives the input. It is hooked again after each
    // load because the engine may have replaced it; installing the same filter twice does not
    // double the events.
    if (web->focusProxy())
        web->focusProxy()->installEventFilter(this);
    if (!engineReady) {
        // Set before the view is asked to refresh, so that a refreshCurrentPage() reached from
        // there passes its guard.
        engineReady = true;
        view->refreshCurrentPage(true);
    }
    qCInfo(lcDocview) << "WebEnginePlugin::ready" << currentPage << pageHint;
    web->show();
    updateView();
    view->setPage(view->zoomedSize());
    view->setPage(web.data());
}

// The document has a single page, so nothing is loaded: the number and hint are stored and the
// same page is laid out again.
void WEBPlugin::goToPage(int page, DOCPageViewHint hint)
{
    currentPage = page;
    pageHint = int(hint);
    refreshCurrentPage();
}

void WEBPlugin::refreshCurrentPage()
{
    if (!engineReady || !web)
        return;
    view->beforeUpdatePage();
    view->viewport()->update();
    // Read once, so that the widget and the view's page get the same size.
    const QSize zoomed = view->zoomedSize();
    web->setFixedSize(zoomed);
    view->setPage(zoomed);
    view->setPage(web.data());
    view->afterUpdatePage();
}

void WEBPlugin::resizeEvent(QSize size)
{
    // This size lasts only until the first load ends; from then on refreshCurrentPage() replaces
    // it at once with the view's zoomed size.
    if (web)
        web->setFixedSize(size);
    refreshCurrentPage();
}

void WEBPlugin::onPageLoaded()
{
    qCInfo(lcDocview) << "WEBPlugin page loaded:" << address;
}

void WEBPlugin::onPageResize()
{
    refreshCurrentPage();
}

void WEBPlugin::updateView()
{
    view->viewport()->update();
    if (view->scene())
        view->scene()->update(view->sceneRect());
}

QPointF WEBPlugin::Widget2Doc(QPointF point) const
{
    // The zoomed size is read at each call, so a converted point is good only until the zoom
    // changes.
    return pgr::webfit::widgetToDoc800(point, view->zoomedSize());
}

QPointF WEBPlugin::Doc2Widget(QPointF point) const
{
    return pgr::webfit::docToWidget800(point, view->zoomedSize());
}

void WEBPlugin::on_toolSelected4plugIn(QString toolName, QCursor cursor)
{
    if (!web)
        return;
    // The select tool gives the cursor back to the page; other tools impose their own.
    if (toolName == QLatin1String("select"))
        web->unsetCursor();
    else
        web->setCursor(cursor);
}

void WEBPlugin::callJs(const QString& script) const
{
    runScript(web, script);
}

// Mouse events are reported and then passed on (false), so links and scripts in the page still get
// them. Only UpdateRequest is kept from the widget.
bool WEBPlugin::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Qt 6 hands the mouse to the view's render child, which appears once the page renders.
        if (watched == web) {
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                child->installEventFilter(this);
        }
        break;
    case QEvent::MouseButtonPress:
        Q_EMIT mouseEventAction(QStringLiteral("press"), static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseButtonRelease:
        Q_EMIT mouseEventAction(QStringLiteral("release"), static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseMove:
        // A move carries no button of its own, hence buttons(). The comparison is exact: with left
        // and right held together nothing is reported.
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::LeftButton)
            Q_EMIT mouseEventAction(QStringLiteral("move"), static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::UpdateRequest:
        updateView();
        return true;
    default:
        break;
    }
    return false;
}
