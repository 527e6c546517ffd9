/*
 * Shows a draggable movie in a web view and places it on the sheet. The constructor settles the
 * movie's path, takes the stage size from the file and starts the load; dragReady() reports
 * success through loaded(). swfDraggableRow() creates the view, has it drawn inside a proxy,
 * scales it and registers the proxy with the controller.
 */
#include "sheetitems/sheetswfdraggable.h"

#include "content/swfinfo.h"
#include "foundation/globals.h"
#include "foundation/loadfailure.h"
#include "sheetitems/sheetitemslog.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetkinds.h"
#include "sheets/sheetview.h"
#include "web/serverreach.h"

#include <QFile>
#include <QGraphicsProxyWidget>
#include <QWebEngineSettings>

using namespace pgr;

SheetSwfDraggable::SheetSwfDraggable(const SheetItem& item, SheetConfig* config, SheetView* sheetView)
    : QWebEngineView(static_cast<QWidget*>(nullptr)), view(sheetView), sheetConf(config), sheetItem(item)
{
    path = item.properties.value(QStringLiteral("asset")).toString();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The movie comes from the loopback server: the page needs its scripts only.
    QWebEngineSettings* web = settings();
    web->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    web->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    web->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    web->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    connect(this, &QWebEngineView::loadFinished, this, &SheetSwfDraggable::dragReady);
    if (!QFile::exists(path) && !path.endsWith(QLatin1String(".swf")))
        path += QStringLiteral(".swf");
    SWFInfo info;
    if (!info.parseFile(path)) {
        qCWarning(lcSheetItems) << "SWF draggable" << item.pgrid << "has no readable movie:" << path;
        // Without a readable movie nothing is loaded and loaded() is not emitted, but the object
        // still exists and the row function goes on to place it.
        return;
    }
    // Fixed before the constructor ends because swfDraggableRow() reads size() right afterwards.
    setFixedSize(info.getSize());
    // The movie's page reaches its own book and the web apps alone.
    pgr::web::reachServer(page(), pgr::web::bookReach(path));
    load(Globals::resolveInternalUrl(path));
}

void SheetSwfDraggable::dragReady(bool ok)
{
    // The program's page of a failed load is no movie.
    if (ok && !pgr::showsLoadFailure(page()))
        Q_EMIT loaded(sheetItem.pgrid);
}

namespace pgr {

namespace {

QGraphicsItem* swfDraggableRow(SheetController& controller, SheetView& view, const SheetItem& item, int)
{
    auto* movie = new SheetSwfDraggable(item, controller.config(), &view);
    QGraphicsProxyWidget* proxy = view.draw(movie, item.pos, movie->size(), item.pgrid, false);
    if (!proxy) {
        // The movie was made without a parent, so with no proxy to hold it, it is deleted here.
        delete movie;
        return nullptr;
    }
    const double width = movie->width();
    // Scales by width alone, so the proportions stay. A stage 200 wide that should cover 300 on
    // the sheet gets 1.5; the check above avoids dividing by zero.
    if (width > 0)
        proxy->setScale(view.Doc2Widget(QSizeF(movie->size())).width() / width);
    proxy->setZValue(123245);
    controller.addSwfDraggable(item, proxy);
    return proxy;
}

} // namespace

void installSheetSwfDraggableRow()
{
    SheetItemKinds::set(SheetItem::SwfDraggable, swfDraggableRow);
}

} // namespace pgr
