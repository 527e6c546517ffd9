// The annotation layer's page cycle: the saved annotations of the pages on show are
// read before each page update and drawn after it; page references of document points.

#include "annotation/annotationlog.h"
#include "annotation/toolbase.h"
#include "annotation/toolsview.h"
#include "annotation/tooltable.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "foundation/globals.h"
#include "library/book.h"
#include "library/library.h"

#include <QDebug>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QHash>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <limits>

int ToolsView::getVolumeId()
{
    if (volumeId != -1)
        return volumeId;
    const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(pgr::ContentReference::getInstance().getSelectedBook());
    if (!volumes.isEmpty())
        volumeId = volumes.first().getId();
    return volumeId;
}

QPair<QString, QPointF> ToolsView::getPageRefOff(QPointF docPoint)
{
    if (isSinglePageMode())
        return {currentPage.pgrId(), QPointF(0, 0)};
    const pgr::PageInfo& left = currentPair.first;
    const pgr::PageInfo& right = currentPair.second;
    const double w = getCurrentPageSize().width();
    if (left.isEmpty() && right.isEmpty())
        return {QString(), QPointF(0, 0)}; // no page to tie the point to
    if (left.isEmpty())
        return {right.pgrId(), QPointF(-w, 0)};
    if (right.isEmpty())
        return {left.pgrId(), QPointF(0, 0)};
    // Document points already carry the scroll position (they come from scene points),
    // so the fold lies at one page width whatever the view shows.
    if (w > docPoint.x())
        return {left.pgrId(), QPointF(0, 0)};
    return {right.pgrId(), QPointF(-w, 0)};
}

std::optional<pgr::PageInfo> ToolsView::neighbour(int side)
{
    if (currentPage.isEmpty() || (side < 0 ? isFirst() : isLast()))
        return std::nullopt;
    try {
        return side < 0 ? docStructure.prev(currentPage) : docStructure.next(currentPage);
    } catch (const pgr::PageNotFound&) {
        qCWarning(lcAnnotation) << "No neighbour of the page" << currentPage.toString();
        return std::nullopt;
    }
}

QString ToolsView::getPageRef(QPointF docPoint)
{
    if (!isSinglePageMode())
        return getPageRefOff(docPoint).first;
    // A page shown alone lies between its neighbours, one page width to each side (where
    // the parts of their drawings that run onto it are drawn): a point beyond its edges
    // lies on the neighbour.
    const double w = getCurrentPageSize().width();
    const int side = docPoint.x() < 0 ? -1 : docPoint.x() >= w ? 1 : 0;
    if (side != 0) {
        if (const std::optional<pgr::PageInfo> page = neighbour(side))
            return page->pgrId();
    }
    return currentPage.pgrId();
}

std::optional<QPointF> ToolsView::pageOffset(const QString& pageRef)
{
    if (pageRef.isEmpty())
        return std::nullopt;
    const double w = getCurrentPageSize().width();
    if (!isSinglePageMode()) {
        if (!currentPair.first.isEmpty() && currentPair.first.pgrId() == pageRef)
            return QPointF(0, 0);
        if (!currentPair.second.isEmpty() && currentPair.second.pgrId() == pageRef)
            return QPointF(-w, 0);
        return std::nullopt;
    }
    if (currentPage.isEmpty())
        return std::nullopt;
    if (currentPage.pgrId() == pageRef)
        return QPointF(0, 0);
    for (const int side : {-1, 1}) {
        const std::optional<pgr::PageInfo> page = neighbour(side);
        if (page && page->pgrId() == pageRef)
            return QPointF(-side * w, 0);
    }
    return std::nullopt;
}

std::optional<QRectF> ToolsView::pageArea(QPointF docPoint)
{
    const QSizeF size = getCurrentPageSize();
    if (size.isEmpty())
        return std::nullopt;
    if (isSinglePageMode())
        return currentPage.isEmpty() ? std::nullopt : std::optional<QRectF>(QRectF(QPointF(0, 0), size));
    const QRectF left(QPointF(0, 0), size);
    const QRectF right(QPointF(size.width(), 0), size);
    const bool hasLeft = !currentPair.first.isEmpty();
    const bool hasRight = !currentPair.second.isEmpty();
    if (!hasLeft && !hasRight)
        return std::nullopt;
    // The empty side of a spread belongs to the page beside it.
    if (!hasLeft)
        return right;
    if (!hasRight)
        return left;
    return docPoint.x() < size.width() ? left : right;
}

void ToolsView::releaseToolItem(const QList<QGraphicsItem*>& leaving)
{
    if (!currTool || !currTool->getCurrItem() || !leaving.contains(currTool->getCurrItem()))
        return;
    // The tool must not go on editing, or storing, an item that leaves the layer: it is
    // rebuilt as a fresh tool of the same name and configuration, without an item.
    const pgr::ToolConfig config = currTool->getConfig();
    const QString name = currTool->toolName();
    dropCurrentTool();
    editedItemId.clear();
    pgr::ToolConfig fresh = config;
    fresh.setName(name);
    currTool = buildTool(fresh);
}

void ToolsView::beforeUpdatePage()
{
    // The editors go with the page: what was typed into them since their last report
    // is stored first, with what the layer could not store before (kept, when it still
    // cannot, and drawn again below).
    storePendingWork();
    releaseToolItem(annotationItems);
    for (QGraphicsItem* item : std::as_const(annotationItems)) {
        if (item->scene() == docScene)
            docScene->removeItem(item);
        delete item;
    }
    qCDebug(lcAnnotation) << "widgets.count()" << overlayWidgets.size() << reloadAnnotations;
    releaseOverlays();
    annotationItems.clear();

    const QString isbn = pgr::ContentReference::getInstance().getSelectedBook();
    if (!reloadAnnotations)
        return; // the records loaded last time are drawn again

    toolConfigs.clear();
    if (Globals::library) {
        if (const Book* book = Globals::library->getBook(getVolumeId())) {
            const QList<pgr::ToolConfig> tools = book->availableTools();
            for (const pgr::ToolConfig& tool : tools)
                toolConfigs.insert(tool.getName(), tool);
        }
    }

    leftAnnotations.clear();
    pageAnnotations.clear();
    rightAnnotations.clear();
    annotationsToDraw.clear();
    const pgr::Annotation finder;
    const auto fill = [](QMap<QString, pgr::Annotation>& map, const QList<pgr::Annotation>& records) {
        for (const pgr::Annotation& record : records)
            map.insert(record.getPgrId(), record);
    };
    try {
        if (isSinglePageMode()) {
            const pgr::PageInfo page = currentPage;
            fill(pageAnnotations, finder.findByRefAndIsbn(page.pgrId(), isbn));
            // The parts of drawings that began on the spread partner: looked up only
            // where the partner exists.
            if (!page.isEmpty() && !isFirst()) {
                const pgr::PageInfo previous = docStructure.prev(page);
                fill(leftAnnotations, finder.findByRefOverflowRefAndIsbn(previous.pgrId(), page.pgrId(), isbn));
            }
            if (!page.isEmpty() && !isLast()) {
                const pgr::PageInfo next = docStructure.next(page);
                fill(rightAnnotations, finder.findByRefOverflowRefAndIsbn(next.pgrId(), page.pgrId(), isbn));
            }
        } else {
            fill(pageAnnotations, finder.findByRefAndIsbn(currentPair.first.pgrId(), isbn));
            fill(rightAnnotations, finder.findByRefAndIsbn(currentPair.second.pgrId(), isbn));
        }
    } catch (const pgr::PageNotFound&) {
        qCWarning(lcAnnotation) << "Annotations: page not in the unit" << currentPage.toString();
    }
    // What is on show of the user's work without a record yet comes back with its page.
    addUnstoredToDraw();
    reloadAnnotations = false;
    qCDebug(lcAnnotation) << "currPageAnnotations" << pageAnnotations.size();

    // In the order they were stored; those never stored come after them all, in the
    // order drawn (a highlighter drawn over a pen line stays over it).
    const QList<pgr::Annotation> kept = unstoredWork.records();
    QHash<QString, int> drawn;
    for (const pgr::Annotation& record : kept)
        drawn.insert(record.getPgrId(), int(drawn.size()));
    const auto maps = {&leftAnnotations, &pageAnnotations, &rightAnnotations};
    int withoutRow = 0;
    for (const auto* map : maps)
        withoutRow += int(std::count_if(map->cbegin(), map->cend(), [](const auto& r) { return r.getId() == -1; }));
    const int unstoredKeys = std::numeric_limits<int>::max() - int(kept.size()) - withoutRow;
    int otherKey = unstoredKeys + int(kept.size());
    for (const auto* map : maps) {
        for (const pgr::Annotation& record : *map) {
            if (record.getId() != -1)
                annotationsToDraw.insert(record.getId(), record);
            else if (const auto place = drawn.constFind(record.getPgrId()); place != drawn.cend())
                annotationsToDraw.insert(unstoredKeys + *place, record);
            else
                annotationsToDraw.insert(otherKey++, record);
        }
    }
}

void ToolsView::afterUpdatePage()
{
    annotationItems.clear();
    itemTypes.clear();
    qCDebug(lcAnnotation) << "afterUpdatePage" << annotationsToDraw.size();
    const double w = getCurrentPageSize().width();
    for (const pgr::Annotation& record : std::as_const(annotationsToDraw)) {
        QPointF offset(0, 0);
        if (leftAnnotations.contains(record.getPgrId()))
            offset = QPointF(-w, 0);
        if (rightAnnotations.contains(record.getPgrId()))
            offset = QPointF(w, 0);
        drawAnnotation(configurationFor(record), record, offset);
    }
    reopenOrDropWaitingLinks();
}

pgr::ToolConfig ToolsView::configurationFor(const pgr::Annotation& record) const
{
    const QString type = record.getAnnotationType();
    const auto it = toolConfigs.constFind(type);
    if (it != toolConfigs.constEnd())
        return it.value();
    // A type the volume offers no configuration for is drawn with that tool's own
    // defaults (an empty configuration would make every tool draw nothing, leaving the
    // annotation invisible and beyond the eraser's reach); its colour is the record's.
    pgr::ToolConfig fallback;
    fallback.setName(type);
    if (!record.getColor().isEmpty())
        fallback.setColors({record.getColor()});
    fallback.setupConfig();
    return fallback;
}

void ToolsView::drawAnnotation(pgr::ToolConfig config, const pgr::Annotation& record, QPointF offset)
{
    const QString type = record.getAnnotationType();
    qCDebug(lcAnnotation) << "drawAnnotation(" << type << ")";
    if (type == QLatin1String("media") || type == QLatin1String("audio")) {
        if (!checkAvailableMedia(record)) {
            showMediaErrorUnavailable();
            return;
        }
    }
    const pgr::ToolMaker* maker = pgr::findToolMaker(type);
    if (maker && maker->draw)
        maker->draw(this, config, record, offset);
}
