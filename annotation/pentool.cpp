/*
 * Takes pen strokes from the pointer to the store and back. Outside edit mode a press makes an
 * item, moves extend it and the release persists its points; in edit mode the same events go to
 * the item already held, which moves as a whole. Both draw() overloads skip the pointer and build
 * a finished stroke from document points.
 */
#include "annotation/pentool.h"

#include "annotation/penitem.h"
#include "docview/toolslayerinterface.h"
#include "userdata/annotation.h"

#include <QMouseEvent>

namespace pgr {

bool PenTool::mousePressEvent(QMouseEvent* event)
{
    if (editMode) {
        if (currItem)
            currItem->mousePressEvent(event);
        return false;
    }
    currItem = new PenItem(Model::newPgrId(), config, layer);
    currItem->addPoint(layer->toolMapToScene(event->position().toPoint()));
    layer->addToolItem(toolName(), currItem);
    return false;
}

bool PenTool::mouseMoveEvent(QMouseEvent* event)
{
    if (!currItem)
        return false;
    if (editMode)
        currItem->mouseMoveEvent(event);
    else
        currItem->addPoint(layer->toolMapToScene(event->position().toPoint()));
    return false;
}

bool PenTool::mouseReleaseEvent(QMouseEvent* event)
{
    if (!currItem)
        return false;
    currItem->mouseReleaseEvent(event);
    // Read after the item has had the release, and with the edit translation included, so a moved
    // stroke is stored at its new place.
    persistAnnotation(currItem->getPgrId(), currItem->getPoints());
    return false;
}

// Writes only the style; the release hands the points to persistAnnotation() separately.
void PenTool::setAnnotationParameters(pgr::Annotation& record)
{
    record.setColor(config.getSelectedConfigItem(QStringLiteral("color")));
    record.setLineType(config.getSelectedConfigItem(QStringLiteral("tract")));
}

void PenTool::draw(pgr::Annotation annotation, QPointF offset)
{
    if (annotation.getAnnotationType() != toolName())
        return;
    // The record's colour and line type are selected on a copy, so that redrawing a saved stroke
    // does not change what the tool draws next.
    pgr::ToolConfig styled = config;
    styled.selectConfigItem(QStringLiteral("color"), annotation.getColor());
    styled.selectConfigItem(QStringLiteral("tract"), annotation.getLineType());
    const QList<QPointF> stored = annotation.getPoints();
    QList<QPointF> points;
    points.reserve(stored.size());
    for (const QPointF& point : stored)
        points.append(layer->Doc2Widget(point + offset));
    currItem = new PenItem(annotation.getPgrId(), styled, layer);
    currItem->setPoints(points);
    layer->addToolItem(toolName(), currItem);
}

void PenTool::draw(QList<QPointF> points)
{
    QList<QPointF> scenePoints;
    scenePoints.reserve(points.size());
    for (const QPointF& point : points)
        scenePoints.append(layer->Doc2Widget(point));
    // Unlike a redrawn record, this stroke gets a new pgrid and the tool's current style.
    currItem = new PenItem(Model::newPgrId(), config, layer);
    currItem->setPoints(scenePoints);
    layer->addToolItem(toolName(), currItem);
}

} // namespace pgr
