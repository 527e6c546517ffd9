// The page cycle of the page view: what goes before a page or spread is shown, and
// the items, search hits, boxes and legend icons drawn over it afterwards.
#include "pageview/pageview.h"

#include "docview/docplugin.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "legends/legendcontroller.h"
#include "legends/legendindex.h"
#include "library/chapter.h"
#include "pageview/pageviewlog.h"
#include "userdata/legend.h"

#include <QBrush>
#include <QDebug>
#include <QGraphicsRectItem>
#include <QGraphicsScene>

void PageView::removeDrawn()
{
    // Items drawn without a plugin never entered the scene: they go all the same.
    for (QGraphicsItem* item : std::as_const(pageItemGraphics)) {
        // removeItem() hands ownership back to the caller, so the delete that follows is the only
        // one.
        if (item->scene())
            item->scene()->removeItem(item);
        delete item;
    }
    // The pointers dangle after the loop. The click handlers look items up in this list, so it has
    // to be emptied together with them.
    pageItemGraphics.clear();
    for (QGraphicsRectItem* item : std::as_const(searchRects)) {
        if (item->scene())
            item->scene()->removeItem(item);
        delete item;
    }
    searchRects.clear();
    // Pages still waiting belong to the view being left; if kept, searchOverlaysMeasured() would
    // draw their hits over the next page.
    searchRectsPending.clear();
}

void PageView::beforeUpdatePage()
{
    closeCallout(true);
    removeDrawn();
    // With the remembered states gone, drawBoxes() starts again from the saved toggle record or,
    // failing that, from the box's own description.
    boxVisibility.clear();
    ToolsView::beforeUpdatePage();
}

void PageView::afterUpdatePage()
{
    Chapter* found = chapter();
    // removeDrawn() leaves this map alone, so it is emptied here, before the draw calls below fill
    // it for the new page.
    itemData.clear();
    LegendController& legends = LegendController::getInstance();
    const QString unitPgrid = found ? found->pgrid() : unit.getPgrid();
    const QPair<pgr::PageInfo, pgr::PageInfo> pair = getPagePair();
    if (isSinglePageMode()) {
        const pgr::PageInfo page = getPage();
        const QList<pgr::PageItem> items = itemsOfPage(page);
        drawPageItems(items, false);
        drawSearchRectsWhenReady(page, false);
        drawBoxes(items, false);
        if (legends.available()) {
            // The legend index is asked with the page number less one: source page 12 is looked up
            // as 11.
            const QList<LegendIndex*> onPage = legends.findLegends(unitPgrid, page.sourcePageNumber() - 1);
            if (!onPage.isEmpty())
                drawLegendIcons(onPage, false);
            // As in two-page modes: the refresh a legend change asked for is done.
            refreshLegendStatus = false;
        }
    } else {
        const pgr::PageInfo& left = pair.first;
        const pgr::PageInfo& right = pair.second;
        const QList<pgr::PageItem> leftItems = itemsOfPage(left);
        const QList<pgr::PageItem> rightItems = itemsOfPage(right);
        drawPageItems(leftItems, false);
        drawPageItems(rightItems, true);
        drawSearchRectsWhenReady(left, false);
        drawSearchRectsWhenReady(right, true);
        drawBoxes(leftItems, false);
        drawBoxes(rightItems, true);
        if (legends.available()) {
            const QList<LegendIndex*> onLeft = legends.findLegends(unitPgrid, left.sourcePageNumber() - 1);
            if (!onLeft.isEmpty())
                drawLegendIcons(onLeft, false);
            const QList<LegendIndex*> onRight = legends.findLegends(unitPgrid, right.sourcePageNumber() - 1);
            if (!onRight.isEmpty())
                drawLegendIcons(onRight, true);
            refreshLegendStatus = false;
        }
    }
    // Comes after the drawing, when itemData and the item list already describe the new page.
    refreshCallout();
    ToolsView::afterUpdatePage();
    storeReaderPosition(false);
    qCInfo(lcPageview) << "PageView::afterUpdatePage()";
}

void PageView::storeReaderPosition(bool now)
{
    // A negative id means no stored unit is on show, so the last position is left as it was.
    if (unit.getId() < 0)
        return;
    const QPair<pgr::PageInfo, pgr::PageInfo> pair = getPagePair();
    // A source page of -1 marks an absent left page; the right one is stored then. A spread with
    // nothing on the left and page 1 on the right stores 1.
    const int page =
        pair.first.sourcePageNumber() != -1 ? pair.first.sourcePageNumber() : pair.second.sourcePageNumber();
    const QString unitKey = QString::fromLatin1(pgr::keys::lastViewedUnit);
    const QString pageKey = QString::fromLatin1(pgr::keys::lastViewedPage);
    pgr::PgConfig* config = pgr::PgConfig::getInstance();
    // The page is only ever stored with its unit: a page number alone would be read
    // as a page of whatever unit was stored last.
    if (now) {
        config->setConfig(unitKey, unit.getId());
        config->setConfig(pageKey, page);
    } else {
        config->setConfigAsync(unitKey, unit.getId());
        config->setConfigAsync(pageKey, page);
    }
}

void PageView::drawSearchRectsWhenReady(const pgr::PageInfo& page, bool right)
{
    DOCPlugin* plugin = getPlugin();
    // Only a real page whose hits are not measured yet has to wait. Without a plugin, or with a
    // page number below 1, the call goes through to drawSearchRects(), which returns at once.
    if (plugin && page.sourcePageNumber() >= 1 && !plugin->searchOverlaysReady(page.sourcePageNumber()))
        searchRectsPending.append({page, right});
    else
        drawSearchRects(page, right);
}

void PageView::searchOverlaysMeasured()
{
    DOCPlugin* plugin = getPlugin();
    if (!plugin)
        return;
    // The list is emptied into a local one first, because the loop appends pages that are still
    // not ready to the member; appending to the list being walked would invalidate its iterators.
    const QList<QPair<pgr::PageInfo, bool>> pending = std::exchange(searchRectsPending, {});
    for (const auto& [page, right] : pending) {
        if (plugin->searchOverlaysReady(page.sourcePageNumber()))
            drawSearchRects(page, right);
        else
            searchRectsPending.append({page, right});
    }
}

void PageView::drawSearchRects(pgr::PageInfo page, bool right)
{
    DOCPlugin* plugin = getPlugin();
    if (!plugin || page.sourcePageNumber() < 1)
        return;
    // Hits come in pixels of the rendered page. When that is rendered at double size they are
    // halved: a hit 200 pixels wide becomes a rectangle of 100.
    const int k = (devicePixelRatioF() > 1.0 && is2xRenderAvailable()) ? 2 : 1;
    const QList<QRectF> hits = plugin->getSearchOverlays(page.sourcePageNumber());
    for (const QRectF& hit : hits) {
        auto* item =
            new QGraphicsRectItem(int(hit.x() / k), int(hit.y() / k), int(hit.width() / k), int(hit.height() / k));
        scene()->addItem(item);
        // The rectangle holds the hit's place, so the item's own x is still 0 and only the shift
        // to the right half is set. With a zoomed width of 1000 and a page origin of 20 it moves
        // by 480.
        if (right)
            item->setX(zoomedSize().width() / 2 + (item->x() - plugin->getPageOrig().x()));
        item->setBrush(QBrush(Qt::yellow, Qt::SolidPattern));
        item->setPen(Qt::NoPen);
        item->setOpacity(0.3);
        searchRects.append(item);
    }
}

void PageView::drawLegendIcons(QList<LegendIndex*> legends, bool right)
{
    const QSize iconSize(67, 17);
    for (const LegendIndex* legend : std::as_const(legends)) {
        QMap<QString, QVariant> data;
        data.insert(QStringLiteral("pgrid"), legend->getId());
        // This is the type dispatchItem() looks for; the legend's id, stored as pgrid, is what the
        // window opener receives.
        data.insert(QStringLiteral("type"), QStringLiteral("legend"));
        // No text of the user for this legend: the plain icon.
        const QString icon = pgr::Legend().hasColor(legend->getId())
                                 ? QStringLiteral(":/images/icons/legenda-tracciati.svg")
                                 : QStringLiteral(":/images/icons/legenda-tracciati-on.svg");
        QGraphicsItem* item = draw(icon, legend->position(), iconSize, legend->getId(), right, true);
        if (!item)
            continue;
        const double width = item->boundingRect().width();
        if (width > 0) {
            // The difference of two converted points is a pure length, as any page offset cancels
            // out. If 67 document units show as 134 pixels and the icon is 100 wide, the scale is
            // 1.34. The width test above avoids a division by zero.
            const double shown =
                Doc2Widget(QPointF(iconSize.width(), iconSize.height())).x() - Doc2Widget(QPointF(0, 0)).x();
            item->setScale(shown / width);
        }
        // Registered like a page item, so that clicks, the hand cursor and removeDrawn() treat the
        // icon the same way.
        pageItemGraphics.append(item);
        itemData.insert(legend->getId(), data);
    }
}
