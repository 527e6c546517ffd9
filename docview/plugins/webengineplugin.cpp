/*
 * Drives a web view that shows SWF frames, with flags marking how far the loading has come.
 * openDocument() takes the page size and frame count from the file; the end of the page load sets
 * engineReady, and fillWebFrames() then asks the web app for the document. The contentLoaded()
 * answer sets contentReady and replays the last page asked of goToPage(), which until then is only
 * noted in pendingPage. refreshCurrentPage() sizes the web view and hands it to the document view.
 * The event filter holds user input back from the web view, and point conversions are left to
 * PageFit.
 */
#include "docview/plugins/webengineplugin.h"

#include "content/swfinfo.h"
#include "docview/docview.h"
#include "docview/docviewlog.h"
#include "docview/plugins/webfitting.h"
#include "docview/plugins/websupport.h"
#include "foundation/globals.h"
#include "foundation/loadfailure.h"
#include "web/appfolder.h"
#include "web/serverreach.h"
#include "web/webappload.h"

#include <QChildEvent>
#include <QDebug>
#include <QGraphicsScene>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>

using namespace pgr::webplugins;

namespace {

// The input the web app must not receive: the page's own mouse and keys belong to
// the annotation layer over it. Layout, show and paint events go through.
bool webEngineInputEvent(QEvent::Type type)
{
    // eventFilter() returns this answer to Qt, so true swallows the event and a type not listed
    // here travels on to its widget.
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave:
        return true;
    default:
        return false;
    }
}

} // namespace

WebEnginePlugin::WebEnginePlugin(DOCView* view, QObject* parent) : DOCPlugin(view, parent)
{
    web = makeWebView();
    web->installEventFilter(this);
    channel = new QWebChannel(this);
    connect(web, &QWebEngineView::loadFinished, this, &WebEnginePlugin::onEngineReady);
    const QString entry = QStringLiteral("flash/index.html");
    const QString app = webappPath(entry);
    const QUrl address = Globals::resolveInternalUrl(app);
    qCInfo(lcDocview) << "webAppUrl:" << app;
    qCInfo(lcDocview) << "indexUrl:" << address;
    // The channel and its "plugin" object are in place before the load below, so the web app's
    // scripts can find them as soon as they start.
    web->page()->setWebChannel(channel);
    channel->registerObject(QStringLiteral("plugin"), this);
    appMissing = !pgr::webapps::load(web->page(), entry, address);
    connect(&repaintTimer, &QTimer::timeout, this, &WebEnginePlugin::updateView);
    repaintTimer.start(250);
    // Each resizeEvent() restarts this single shot, so a burst of resizes leads to one new layout,
    // 400 ms after the last of them.
    resizeTimer.setSingleShot(true);
    resizeTimer.setInterval(400);
    connect(&resizeTimer, &QTimer::timeout, this, &WebEnginePlugin::refreshCurrentPage);
}

WebEnginePlugin::~WebEnginePlugin()
{
    // The channel is a child of this object and is deleted only after this destructor's body, so
    // it can still be used here; the QPointer covers an earlier deletion.
    if (channel)
        channel->deregisterObject(this);
    if (web) {
        // deleteLater() keeps the view alive until the event loop runs again, so the filters come
        // off first and no late event reaches this object.
        web->removeEventFilter(this);
        if (QWidget* proxy = web->focusProxy())
            proxy->removeEventFilter(this);
        web->deleteLater();
    }
}

void WebEnginePlugin::resetExtraActivities()
{
    callPage(QStringLiteral("resetSolutions"));
}

void WebEnginePlugin::setBackgroundColor(int r, int g, int b)
{
    background = {r, g, b};
}

bool WebEnginePlugin::singlePage() const
{
    return view->isSinglePageMode();
}

void WebEnginePlugin::callPage(const QString& function, const QStringList& arguments)
{
    runScript(web, scriptCall(function, arguments));
}

bool WebEnginePlugin::openDocument(const QString& path)
{
    qCInfo(lcDocview) << "opendocument with pluginPath:" << path;
    documentPath = path;
    // With these flags down, goToPage() only notes its page until loadFinished raises engineReady
    // again.
    engineReady = false;
    contentReady = false;
    framesRequested = false;
    SWFInfo info;
    if (!info.parseFile(path))
        return false;
    pageWidth = info.getSizeF().width();
    pageHeight = info.getSizeF().height();
    pageCount = info.getFrameCount();
    qCInfo(lcDocview) << "openDocument Swf" << info.getSizeF() << path;
    // From now on the web app reaches the document's book and the web apps alone.
    if (web)
        pgr::web::reachServer(web->page(), pgr::web::bookReach(path));
    // A glossary path is loaded straight into the view in place of the web app. The folder limit
    // is set before the load so that it already covers it, and the load ends in onEngineReady()
    // like the first one.
    if (path.contains(QLatin1String("glossar")) && web) {
        const QUrl glossary = Globals::resolveInternalUrl(path);
        pgr::web::keepInAppFolder(web->page(), glossary);
        web->load(glossary);
    }
    return true;
}

void WebEnginePlugin::onEngineReady(bool ok)
{
    qCInfo(lcDocview) << "Page loaded:" << ok << documentPath << (engineReady ? "true" : "false") << view->zoomedSize();
    // Set even when the load failed: the flag says that loading has ended, and the point
    // conversions and resizeEvent() depend on it.
    engineReady = true;
    // Qt 6 hands mouse and keys to the view's render child: filter there too.
    if (web && web->focusProxy())
        web->focusProxy()->installEventFilter(this);
    // No web app will ever answer with its frames (it is missing, or the view shows why
    // it did not load): the message takes the page's place.
    if (appMissing || (web && pgr::showsLoadFailure(web->page()))) {
        refreshCurrentPage();
        return;
    }
    // A pendingPage of -1 means that no page was asked for yet; goToPage() then requests the
    // frames itself, so either order of the two events works.
    if (ok && pendingPage != -1 && !documentPath.isEmpty())
        fillWebFrames();
}

void WebEnginePlugin::fillWebFrames()
{
    if (!web)
        return;
    qCInfo(lcDocview) << "set webview size:" << view->size();
    web->setFixedSize(view->size());
    // Raised before the calls so that a goToPage() arriving while the web app is still loading
    // does not ask for the frames a second time.
    framesRequested = true;
    // Sizes travel as text with six significant digits: 1234.5678 becomes "1234.57".
    callPage(QStringLiteral("setDocumentSize"),
             {QString::number(pageWidth, 'g', 6), QString::number(pageHeight, 'g', 6)});
    const QString address = localAddress(documentPath);
    const QString mode = pgr::webfit::viewModeName(viewMode);
    if (singlePage())
        callPage(QStringLiteral("loadWebPage"), {address, mode});
    else
        callPage(QStringLiteral("loadWebPages"), {address, address, mode});
}

void WebEnginePlugin::contentLoaded()
{
    // Must be set before goToPage(), which would otherwise just note the page again. Of several
    // pages asked for during loading, only the last is shown.
    contentReady = true;
    qCInfo(lcDocview) << "swf frames loaded" << pendingPage << currentPage;
    goToPage(pendingPage, pendingHint);
    refreshCurrentPage();
}

void WebEnginePlugin::goToPage(int page, DOCPageViewHint hint)
{
    pendingPage = page;
    pendingHint = hint;
    if (!contentReady) {
        qCInfo(lcDocview) << "GOTOPAGE frame not loaded yet...";
        // A page asked for after the web app had already loaded: ask for the frames now.
        if (engineReady && !framesRequested && !documentPath.isEmpty())
            fillWebFrames();
        return;
    }
    // With extra activities on, the request stays in pendingPage, while currentPage and the frame
    // on show are left alone.
    if (extraActivities)
        return;
    const pgr::DocStructure structure = view->getDocStructure();
    try {
        if (singlePage()) {
            // The lookup comes before any change, so when it throws PageNotFound, currentPage and
            // the overlays stay as they were.
            const pgr::PageInfo info = structure.getPageWithPhysIndex(page);
            currentPage = page;
            overlays.clear();
            qCInfo(lcDocview) << "Loading Page" << info.toString();
            // Source pages count from 1 and the web app's frames from 0, so source page 5 is sent
            // as "4".
            callPage(QStringLiteral("gotoPage"), {QString::number(info.sourcePageNumber() - 1)});
        } else {
            const QPair<pgr::PageInfo, pgr::PageInfo> pair = structure.getPagePairWithPhysIndex(page);
            // An empty side of the spread is sent as "-1": a lone right page 1 gives gotoPages
            // with -1 and 0.
            const auto frame = [](const pgr::PageInfo& side) {
                return side.isEmpty() ? QStringLiteral("-1") : QString::number(side.sourcePageNumber() - 1);
            };
            currentPage = page;
            overlays.clear();
            qCInfo(lcDocview) << "Loading Pages" << frame(pair.first) << frame(pair.second);
            callPage(QStringLiteral("gotoPages"), {frame(pair.first), frame(pair.second)});
        }
    } catch (const pgr::PageNotFound&) {
        qCWarning(lcDocview) << "WebEnginePlugin: no page" << page << "in the unit's structure";
    }
}

void WebEnginePlugin::refreshCurrentPage()
{
    if (!web)
        return;
    const QSize zoomed = view->zoomedSize();
    // Fitting to the width may make the page taller than the area: an 800 x 600 page in a 1000 x
    // 500 area needs 750 pixels. The maximum keeps the widget from becoming lower than the area.
    int height = zoomed.height();
    if (singlePage() && (viewMode == DOCFitWidth || viewMode == DOCFitWidthTop))
        height = std::max(height, pgr::webfit::heightAtWidth(zoomed.width(), QSizeF(pageWidth, pageHeight)));
    const QSize size(zoomed.width(), height);
    // The new size and setPage() must stay between beforeUpdatePage() and afterUpdatePage(), which
    // bracket the change for the document view.
    view->beforeUpdatePage();
    web->setFixedSize(size);
    qCInfo(lcDocview) << "WebEnginePlugin::refreshCurrentPage()" << getCurrentPageSize() << zoomed << size;
    view->setPage(web.data());
    callPage(QStringLiteral("removeHiddens"));
    view->afterUpdatePage();
    updateView();
}

void WebEnginePlugin::updateView()
{
    view->viewport()->update();
    if (view->scene())
        view->scene()->update(view->sceneRect());
}

QSizeF WebEnginePlugin::getCurrentPageSize() const
{
    // Fractions are cut off here, so 595.8 is reported as 595; the conversions below work with the
    // full values.
    return QSizeF(int(pageWidth), int(pageHeight));
}

QPointF WebEnginePlugin::Widget2Doc(QPointF point) const
{
    if (!engineReady)
        return QPointF(0, 0);
    // Built anew on each call, so a changed view mode or page size counts at once. This direction
    // measures against the zoomed size, Doc2Widget() against the scene rectangle.
    const pgr::webfit::PageFit fit{QSizeF(pageWidth, pageHeight), singlePage(), int(viewMode)};
    return fit.widgetToDoc(point, view->zoomedSize());
}

QPointF WebEnginePlugin::Doc2Widget(QPointF point) const
{
    if (!engineReady)
        return QPointF(0, 0);
    const pgr::webfit::PageFit fit{QSizeF(pageWidth, pageHeight), singlePage(), int(viewMode)};
    const QSizeF scene = view->sceneRect().size();
    if (fit.single && fit.valid())
        qCDebug(lcDocview) << "SinglePageMode" << pageWidth / pageHeight << scene.width() / scene.height()
                           << fit.fitsByWidth(scene.width(), scene.height()) << pgr::webfit::viewModeName(viewMode);
    return fit.docToWidget(point, scene);
}

void WebEnginePlugin::resizeEvent(QSize)
{
    if (engineReady)
        resizeTimer.start();
}

void WebEnginePlugin::addOverlay(const QPoint&, const QString& id)
{
    if (!contentReady)
        return;
    // The position in this list is the number by which showOverlay() and hideOverlay() address the
    // item, so the append and the createHidden call must stay paired: the second id added is
    // overlay 1. Ids added before contentLoaded() are dropped.
    overlays.append(id);
    callPage(QStringLiteral("createHidden"), {id});
}

void WebEnginePlugin::showOverlay(const QString& id)
{
    const int index = overlays.indexOf(id);
    if (index >= 0)
        runScript(web, QStringLiteral("showOverlay(%1)").arg(index));
}

void WebEnginePlugin::hideOverlay(const QString& id)
{
    const int index = overlays.indexOf(id);
    if (index >= 0)
        runScript(web, QStringLiteral("hideOverlay(%1)").arg(index));
}

bool WebEnginePlugin::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the web view handle its new child as well. The cast gives null for a
    // child that is not a widget, which then gets no filter.
    if (event->type() == QEvent::ChildAdded && watched == web) {
        // The render child appears once the page renders; it receives the input.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            child->installEventFilter(this);
        return false;
    }
    // The watched widget does not receive this event; the whole viewport and scene are repainted
    // in its place.
    if (event->type() == QEvent::UpdateRequest) {
        updateView();
        return true;
    }
    return webEngineInputEvent(event->type());
}
