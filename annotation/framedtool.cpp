#include "annotation/framedtool.h"

#include "annotation/ellipseitem.h"
#include "annotation/rectangleitem.h"
#include "docview/toolslayerinterface.h"
#include "userdata/annotation.h"

#include <QDebug>
#include <QMouseEvent>

namespace pgr {

template <class Item>
FramedTool<Item>::FramedTool(ToolsLayerInterface* layer, pgr::ToolConfig config) : DrawingTool(layer, std::move(config))
{
}

template <class Item>
FramedTool<Item>::FramedTool(ToolsLayerInterface* layer, Item* item)
    : DrawingTool(layer, item ? item->getConfig() : pgr::ToolConfig()), currItem(item)
{
    editMode = true;
    if (currItem)
        currItem->setEditMode(true);
}

template <class Item> void FramedTool<Item>::setConfig(pgr::ToolConfig newConfig)
{
    config = std::move(newConfig);
    if (currItem && currItem->getEditMode()) {
        currItem->setConfig(config);
        persistAnnotation(currItem->getPgrId(), currItem->getPoints());
    }
}

template <class Item> void FramedTool<Item>::setEditMode(bool on)
{
    editMode = on;
    if (currItem)
        currItem->setEditMode(on);
}

template <class Item> QGraphicsItem* FramedTool<Item>::getCurrItem() const
{
    return currItem;
}

template <class Item> bool FramedTool<Item>::mousePressEvent(QMouseEvent* event)
{
    if (editMode) {
        if (currItem)
            currItem->mousePressEvent(event);
        return false;
    }
    currItem = new Item(Model::newPgrId(), config, layer);
    startPoint = layer->toolMapToScene(event->position().toPoint());
    currItem->setRect(QRectF(startPoint, QSizeF(0, 0)));
    layer->addToolItem(toolName(), currItem);
    return false;
}

template <class Item> bool FramedTool<Item>::mouseMoveEvent(QMouseEvent* event)
{
    if (editMode) {
        if (currItem)
            currItem->mouseMoveEvent(event);
        return false;
    }
    if (currItem) {
        endPoint = layer->toolMapToScene(event->position().toPoint());
        currItem->setRectangle(startPoint, endPoint, 0);
    }
    return false;
}

template <class Item> bool FramedTool<Item>::mouseReleaseEvent(QMouseEvent* event)
{
    if (!currItem)
        return false;
    released();
    // A shape without area (a click, a drag along one axis) is not stored; it stays on
    // the layer until the page is drawn again.
    const QRect rounded = currItem->rect().toRect();
    if (rounded.width() == 0 || rounded.height() == 0)
        return false;
    currItem->mouseReleaseEvent(event);
    persistAnnotation(currItem->getPgrId(), currItem->getPoints());
    return false;
}

template <class Item> void FramedTool<Item>::setAnnotationParameters(pgr::Annotation& record)
{
    if (!currItem)
        return;
    record.setAngle(currItem->getAngle());
    const pgr::ToolConfig styled = currItem->getConfig();
    record.setFill(styled.getSelectedConfigItem(QStringLiteral("fill")));
    record.setColor(styled.getSelectedConfigItem(QStringLiteral("color")));
    record.setLineWidth(styled.getSelectedConfigItem(QStringLiteral("border")));
    record.setLineColor(styled.getSelectedConfigItem(QStringLiteral("border_color")));
}

template <class Item> void FramedTool<Item>::draw(pgr::Annotation annotation, QPointF offset)
{
    if (annotation.getAnnotationType() != toolName())
        return;
    const QList<QPointF> points = annotation.getPoints();
    if (points.size() < 2) {
        qWarning() << "A" << toolName() << "without its two corners is not drawn:" << annotation.getPgrId();
        return;
    }
    config.selectConfigItem(QStringLiteral("fill"), annotation.getFill());
    config.selectConfigItem(QStringLiteral("color"), annotation.getColor());
    config.selectConfigItem(QStringLiteral("border"), annotation.getLineWidth());
    config.selectConfigItem(QStringLiteral("border_color"), annotation.getLineColor());
    currItem = new Item(annotation.getPgrId(), config, layer);
    currItem->setRectangle(layer->Doc2Widget(points.at(0) + offset), layer->Doc2Widget(points.at(1) + offset),
                           annotation.getAngle());
    currItem->setZValue(annotation.getId() + 999);
    layer->addToolItem(toolName(), currItem);
}

template <class Item> void FramedTool<Item>::draw(QList<QPointF> points, double angle)
{
    if (points.size() != 2)
        return;
    currItem = new Item(Model::newPgrId(), config, layer);
    currItem->setRectangle(layer->Doc2Widget(points.at(0)), layer->Doc2Widget(points.at(1)), angle);
    layer->addToolItem(toolName(), currItem);
}

template class FramedTool<RectangleItem>;
template class FramedTool<EllipseItem>;

} // namespace pgr
