/*
 * Puts a web view into the document view and has the local web app in it build one activity page.
 * Building needs two things that may come in either order, the finished load of the web app and an
 * opened document: openDocument() and pageLoaded() each check for the other, and whichever comes
 * second calls loadExtraPage(). The unit's address has to be set by then, since the script call
 * hands it over. The page size from the SWF header drives the widget's size and both point
 * conversions.
 */
#include "docview/plugins/extraactivityplugin.h"

#include "content/swfinfo.h"
#include "docview/docview.h"
#include "docview/docviewlog.h"
#include "docview/plugins/webfitting.h"
#include "docview/plugins/websupport.h"
#include "foundation/globals.h"
#include "foundation/loadfailure.h"
#include "foundation/resourcemanager.h"
#include "web/serverreach.h"
#include "web/webappload.h"

#include <QDebug>
#include <QGraphicsScene>
#include <QWebEngineView>

#include <algorithm>

using namespace pgr::webplugins;

ExtraActivityPlugin::ExtraActivityPlugin(DOCView* view, QObject* parent) : DOCPlugin(view, parent)
{
    web = makeWebView();
    if (view->scene())
        view->scene()->setBackgroundBrush(Qt::white);
    // The argument is ignored: this lays out the web view at the view's zoomed size, as no page
    // size is known yet. It has to follow makeWebView(), because refreshCurrentPage() returns at
    // once without a web view.
    resizeEvent(view->size());
    const QString entry = QStringLiteral("extra-activity/index2.html");
    const QString app = webappPath(entry);
    qCInfo(lcDocview) << "webAppUrl:" << app;
    appMissing = !pgr::webapps::load(web->page(), entry, Globals::resolveInternalUrl(app));
    connect(&repaintTimer, &QTimer::timeout, this, &ExtraActivityPlugin::updateView);
    // Repaints the view about every 10 ms for as long as this object lives; the timer is a member
    // and stops with it.
    repaintTimer.start(10);
    connect(web, &QWebEngineView::loadFinished, this, &ExtraActivityPlugin::pageLoaded);
}

ExtraActivityPlugin::~ExtraActivityPlugin()
{
    // Null when the widget has already been deleted elsewhere, so it is not deleted twice.
    if (web)
        web->deleteLater();
}

void ExtraActivityPlugin::setupUnitPath(QString folder)
{
    unitAddress = localAddress(folder);
    if (!web)
        return;
    // From now on the web app reaches the unit's book, the web apps and the sheet files
    // of the user's temporary folder alone.
    QStringList reach = pgr::web::bookReach(folder);
    try {
        reach.append(pgr::ResourceManager().getTmpDir().absolutePath());
    } catch (const QString& error) {
        // The book stays in the list; just the temporary folder is left out.
        qCWarning(lcDocview) << "Extra activity: no temporary folder:" << error;
    }
    pgr::web::reachServer(web->page(), reach);
}

void ExtraActivityPlugin::setBackgroundColor(int r, int g, int b)
{
    background = {r, g, b};
}

bool ExtraActivityPlugin::openDocument(const QString& path)
{
    documentPath = path;
    SWFInfo info;
    if (!info.parseFile(path))
        return false;
    pageWidth = info.getSize().width();
    pageHeight = info.getSize().height();
    if (loaded)
        loadExtraPage();
    qCInfo(lcDocview) << "open Extra Activity Document" << path;
    return true;
}

void ExtraActivityPlugin::pageLoaded(bool ok)
{
    // The program's message about a missing web app, or about a load that failed, is no
    // page to fill.
    const bool failed = web && pgr::showsLoadFailure(web->page());
    loaded = ok && !appMissing && !failed;
    if (ok && !failed && !documentPath.isEmpty())
        loadExtraPage();
}

QString ExtraActivityPlugin::getSheetConfig() const
{
    return localAddress(pgr::ResourceManager().getTmpDir().absolutePath() + QStringLiteral("/sheet.xml"));
}

void ExtraActivityPlugin::loadExtraPage()
{
    QString sheet;
    try {
        sheet = getSheetConfig();
    } catch (const QString& error) {
        // No current user: there is no temporary folder to point the web app at.
        qCWarning(lcDocview) << "Extra activity: no temporary folder:" << error;
        return;
    }
    const QString player = localAddress(webappPath(QStringLiteral("extra-activity/extraActivities.swf")));
    runScript(web, scriptCall(QStringLiteral("doCreateExtraPage"), {unitAddress, sheet, player}));
}

void ExtraActivityPlugin::refreshCurrentPage()
{
    if (!web)
        return;
    const QSize zoomed = view->zoomedSize();
    QSize size = zoomed;
    // Before a document there is no page size: the widget takes the zoomed size.
    if (pageWidth > 0) {
        // Four fifths of the zoomed width, the fifth rounded down: 1003 gives 1003 - 200 = 803.
        size.setWidth(zoomed.width() - zoomed.width() / 5);
        int height = pgr::webfit::heightAtWidth(zoomed.width(), QSizeF(pageWidth, pageHeight));
        // At fit width a single page is at least as high as the zoomed view: with a zoomed height
        // of 600, a computed 450 becomes 600 and 900 stays.
        if (view->isSinglePageMode() && (viewMode == DOCFitWidth || viewMode == DOCFitWidthTop))
            height = std::max(height, zoomed.height());
        size.setHeight(height);
    }
    view->beforeUpdatePage();
    web->setFixedSize(size);
    view->setPage(web.data());
    view->afterUpdatePage();
    updateView();
}

void ExtraActivityPlugin::resizeEvent(QSize)
{
    refreshCurrentPage();
}

void ExtraActivityPlugin::updateView()
{
    if (!view)
        return;
    view->viewport()->update();
    if (view->scene())
        view->scene()->update(view->sceneRect());
}

QPointF ExtraActivityPlugin::Widget2Doc(QPointF point) const
{
    // Until the web app has loaded there is no page to measure against, and each point becomes the
    // origin.
    if (!loaded)
        return QPointF(0, 0);
    const pgr::webfit::PageFit fit{QSizeF(pageWidth, pageHeight), view->isSinglePageMode(), int(viewMode)};
    return fit.widgetToDoc(point, view->zoomedSize());
}

QPointF ExtraActivityPlugin::Doc2Widget(QPointF point) const
{
    if (!loaded)
        return QPointF(0, 0);
    const pgr::webfit::PageFit fit{QSizeF(pageWidth, pageHeight), view->isSinglePageMode(), int(viewMode)};
    return fit.docToWidget(point, view->sceneRect().size());
}
