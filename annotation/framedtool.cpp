/*
 * Creates, stores and redraws rectangles and ellipses. For a new shape, press makes the item and
 * puts it on the layer, moves span it from the start point, and the release hands its unturned
 * corners to persistAnnotation. Angle and style travel separately, through
 * setAnnotationParameters. The first draw overload reads the same values back from a record, so a
 * style option added to one of these two methods is needed in the other as well.
 */
#include "annotation/framedtool.h"

#include "annotation/annotationlog.h"
#include "annotation/ellipseitem.h"
#include "annotation/rectangleitem.h"
#include "docview/toolslayerinterface.h"
#include "userdata/annotation.h"

#include <QDebug>
#include <QMouseEvent>

namespace pgr {

template <class Item> bool FramedTool<Item>::mousePressEvent(QMouseEvent* event)
{
    if (this->editMode) {
        if (this->currItem)
            this->currItem->mousePressEvent(event);
        return false;
    }
    // The pointer moves on to the new shape; the one before it is not deleted and stays on the
    // layer.
    this->currItem = new Item(Model::newPgrId(), this->config, this->layer);
    startPoint = this->layer->toolMapToScene(event->position().toPoint());
    // Without a move the rectangle keeps this zero size, which is how the release recognises a
    // plain click.
    this->currItem->setRect(QRectF(startPoint, QSizeF(0, 0)));
    this->layer->addToolItem(this->toolName(), this->currItem);
    return false;
}

template <class Item> bool FramedTool<Item>::mouseMoveEvent(QMouseEvent* event)
{
    if (this->editMode) {
        if (this->currItem)
            this->currItem->mouseMoveEvent(event);
        return false;
    }
    if (this->currItem) {
        endPoint = this->layer->toolMapToScene(event->position().toPoint());
        this->currItem->setRectangle(startPoint, endPoint, 0);
    }
    return false;
}

template <class Item> bool FramedTool<Item>::mouseReleaseEvent(QMouseEvent* event)
{
    // A local copy, because released() can be overridden: the rest works on the same shape even if
    // the hook changes currItem.
    Item* item = this->currItem;
    if (!item)
        return false;
    // Runs before the area test, so the hook sees plain clicks as well.
    released();
    // A shape without area (a click, a drag along one axis) is not stored; it stays on
    // the layer until the page is drawn again.
    const QRect rounded = item->rect().toRect();
    // The test works on whole units: a shape 0.4 wide and 30 high rounds to width 0 and is not
    // stored.
    if (rounded.width() == 0 || rounded.height() == 0)
        return false;
    item->mouseReleaseEvent(event);
    this->persistAnnotation(item->getPgrId(), item->getPoints());
    return false;
}

template <class Item> void FramedTool<Item>::setAnnotationParameters(pgr::Annotation& record)
{
    if (!this->currItem)
        return;
    record.setAngle(this->currItem->getAngle());
    // Taken from the shape and not from the tool, whose own configuration may differ by now.
    const pgr::ToolConfig styled = this->currItem->getConfig();
    record.setFill(styled.getSelectedConfigItem(QStringLiteral("fill")));
    record.setColor(styled.getSelectedConfigItem(QStringLiteral("color")));
    record.setLineWidth(styled.getSelectedConfigItem(QStringLiteral("border")));
    record.setLineColor(styled.getSelectedConfigItem(QStringLiteral("border_color")));
}

template <class Item> void FramedTool<Item>::draw(pgr::Annotation annotation, QPointF offset)
{
    if (annotation.getAnnotationType() != this->toolName())
        return;
    const QList<QPointF> points = annotation.getPoints();
    if (points.size() < 2) {
        qCWarning(lcAnnotation) << "A" << this->toolName()
                                << "without its two corners is not drawn:" << annotation.getPgrId();
        return;
    }
    // A reference, not a copy: the tool itself takes on the annotation's style and keeps it for
    // the shapes it makes afterwards.
    pgr::ToolConfig& styled = this->config;
    styled.selectConfigItem(QStringLiteral("fill"), annotation.getFill());
    styled.selectConfigItem(QStringLiteral("color"), annotation.getColor());
    styled.selectConfigItem(QStringLiteral("border"), annotation.getLineWidth());
    styled.selectConfigItem(QStringLiteral("border_color"), annotation.getLineColor());
    ToolsLayerInterface* layer = this->layer;
    this->currItem = new Item(annotation.getPgrId(), styled, layer);
    // The offset is added before the conversion because it is in document units like the stored
    // points.
    this->currItem->setRectangle(layer->Doc2Widget(points.at(0) + offset), layer->Doc2Widget(points.at(1) + offset),
                                 annotation.getAngle());
    // Stacks shapes by record id: id 6 gets 1005 and lies above id 5 with 1004.
    this->currItem->setZValue(annotation.getId() + 999);
    layer->addToolItem(this->toolName(), this->currItem);
}

// The shape gets a fresh id and the tool's present style. It goes on the layer without being
// stored, and its stacking value is left alone.
template <class Item> void FramedTool<Item>::draw(QList<QPointF> points, double angle)
{
    if (points.size() != 2)
        return;
    ToolsLayerInterface* layer = this->layer;
    this->currItem = new Item(Model::newPgrId(), this->config, layer);
    this->currItem->setRectangle(layer->Doc2Widget(points.at(0)), layer->Doc2Widget(points.at(1)), angle);
    layer->addToolItem(this->toolName(), this->currItem);
}

// The template bodies are visible only in this file, so a further Item type has to be instantiated
// here.
template class FramedTool<RectangleItem>;
template class FramedTool<EllipseItem>;

} // namespace pgr
