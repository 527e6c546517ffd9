/*
 * Turns a press, drag and release into a new line, or passes the same events to an existing line
 * in edit mode. A press outside edit mode creates the item and adds it to the layer, moves stretch
 * it from the fixed start point, and the release either stores it or discards it. Saved lines and
 * lines given by two points are built through the same LineItem::setLine(), after conversion from
 * document to widget coordinates.
 */
#include "annotation/linetool.h"

#include "annotation/lineitem.h"
#include "docview/toolslayerinterface.h"
#include "userdata/annotation.h"

#include <QMouseEvent>

namespace pgr {

bool LineTool::mousePressEvent(QMouseEvent* event)
{
    if (editMode) {
        if (currItem)
            currItem->mousePressEvent(event);
        return false;
    }
    currItem = new LineItem(Model::newPgrId(), config, layer);
    // Press and moves both go through whole view pixels, so a pointer that returns to its first
    // pixel gives equal points again and the release treats it as a click.
    startPoint = layer->toolMapToScene(event->position().toPoint());
    // Until the pointer moves the line is the press point, not the scene's corner.
    currItem->setLine(startPoint, startPoint);
    layer->addToolItem(toolName(), currItem);
    return false;
}

bool LineTool::mouseMoveEvent(QMouseEvent* event)
{
    if (!currItem)
        return false;
    if (editMode)
        currItem->mouseMoveEvent(event);
    else
        currItem->setLine(startPoint, layer->toolMapToScene(event->position().toPoint()));
    return false;
}

bool LineTool::mouseReleaseEvent(QMouseEvent* event)
{
    if (!currItem)
        return false;
    currItem->mouseReleaseEvent(event);
    const QList<QPointF> points = currItem->getPoints();
    // In edit mode a line whose ends were dragged together is kept and stored.
    if (!editMode && points.first() == points.last()) {
        // A click draws no line: the item leaves the layer and nothing is stored. The
        // tool lets go of it first, so that the layer keeps the tool.
        LineItem* click = currItem;
        currItem = nullptr;
        layer->delToolItem(click);
        delete click;
        return false;
    }
    persistAnnotation(currItem->getPgrId(), points);
    return false;
}

void LineTool::setAnnotationParameters(pgr::Annotation& record)
{
    // An edited line may carry another style than the tool, so the item's own configuration goes
    // first.
    const pgr::ToolConfig styled = currItem ? currItem->getConfig() : config;
    record.setColor(styled.getSelectedConfigItem(QStringLiteral("color")));
    record.setLineType(styled.getSelectedConfigItem(QStringLiteral("type")));
}

void LineTool::draw(pgr::Annotation annotation, QPointF offset)
{
    if (annotation.getAnnotationType() != toolName())
        return;
    // The tool's own configuration takes the record's style, so lines it makes afterwards start
    // with that colour and type.
    config.selectConfigItem(QStringLiteral("color"), annotation.getColor());
    config.selectConfigItem(QStringLiteral("type"), annotation.getLineType());
    const QList<QPointF> points = annotation.getPoints();
    if (points.size() != 2)
        return;
    currItem = new LineItem(annotation.getPgrId(), config, layer);
    currItem->setLine(layer->Doc2Widget(points.at(0) + offset), layer->Doc2Widget(points.at(1) + offset));
    layer->addToolItem(toolName(), currItem);
}

void LineTool::draw(QPointF a, QPointF b)
{
    currItem = new LineItem(Model::newPgrId(), config, layer);
    currItem->setLine(layer->Doc2Widget(a), layer->Doc2Widget(b));
    layer->addToolItem(toolName(), currItem);
}

} // namespace pgr
