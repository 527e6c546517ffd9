/*
 * Hands mouse events to the current image item and puts saved images back on the layer. A release
 * stores the item's two corner points once the item has handled the event, and a redraw turns a
 * record's two document points into a placed ImageItem. Both work on one current item, which is
 * null until a redraw or the editing constructor sets it.
 */
#include "annotation/imagetool.h"

#include "annotation/annotationlog.h"
#include "annotation/imageitem.h"
#include "content/contentreference.h"
#include "docview/toolslayerinterface.h"
#include "userdata/annotation.h"

#include <QDebug>

namespace pgr {

bool ImageTool::mousePressEvent(QMouseEvent* event)
{
    if (editMode && currItem)
        currItem->mousePressEvent(event);
    return false;
}

bool ImageTool::mouseMoveEvent(QMouseEvent* event)
{
    if (editMode && currItem)
        currItem->mouseMoveEvent(event);
    return false;
}

bool ImageTool::mouseReleaseEvent(QMouseEvent* event)
{
    if (!currItem)
        return false;
    currItem->mouseReleaseEvent(event);
    persistAnnotation(currItem->getPgrId(), currItem->getPoints());
    return false;
}

void ImageTool::setAnnotationParameters(pgr::Annotation& record)
{
    record.setFlag(ContentReference::getInstance().getSelectedBook());
    record.setAngle(0);
}

void ImageTool::draw(pgr::Annotation annotation, QPointF offset)
{
    if (annotation.getAnnotationType() != toolName())
        return;
    const QList<QPointF> points = annotation.getPoints();
    qCDebug(lcAnnotation) << "pts.count()" << points.size();
    if (points.size() != 2)
        return;
    currItem = new ImageItem(annotation.getPgrId(), annotation.getText(), config, layer);
    qCDebug(lcAnnotation) << "DRAW" << points.size() << offset;
    currItem->setRectangle(layer->Doc2Widget(points.at(0) + offset), layer->Doc2Widget(points.at(1) + offset));
    // The record's id sets the stacking: an image with id 12 lies above one with id 7, whatever
    // the order of drawing.
    currItem->setZValue(annotation.getId());
    qCDebug(lcAnnotation) << "currItemZ" << currItem->zValue();
    layer->addToolItem(toolName(), currItem);
}

} // namespace pgr
