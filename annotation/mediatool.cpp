/*
 * Connects stored media annotations with the players the layer shows for them. Drawing turns a
 * record into a thumbnail item, asks the layer for the player and hides the item again. The
 * player's report comes back in pixels, is turned into item position and document size, and is
 * persisted through that same item. The size member carries the player's extent between these
 * steps, apart from the item's points.
 */
#include "annotation/mediatool.h"
#include "annotation/annotationlog.h"

#include "docview/toolslayerinterface.h"
#include "userdata/annotation.h"

#include <QDebug>
#include <QMouseEvent>
#include <QtMath>

namespace pgr {

namespace {

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
QPointF mediaRounded(QPointF p)
{
    return QPointF(qFloor(p.x() + 0.5), qFloor(p.y() + 0.5));
}

} // namespace

// Only a list of exactly two points is read as place and size. With another count the type
// decides: 270 by 50 for "audio", 333 by 300 for everything else.
QSizeF mediaTool::storedSize(const Annotation& annotation)
{
    const QList<QPointF> points = annotation.getPoints();
    if (points.size() == 2)
        return QSizeF(points.at(1).x(), points.at(1).y());
    return annotation.getAnnotationType() == QLatin1String("audio") ? kAudioSize : kVideoSize;
}

mediaTool::mediaTool(ToolsLayerInterface* layer, pgr::ToolConfig config) : ItemTool(layer, std::move(config)) {}

mediaTool::mediaTool(ToolsLayerInterface* layer, ImageItem* item) : ItemTool(layer, item)
{
    editMode = false;
    // Without an item, or without a record for it, size stays at -1 by -1, which
    // setAnnotationParameters() reads as not known.
    if (!item)
        return;
    const QList<Annotation> records = Annotation().findByPgrId(item->getPgrId());
    if (!records.isEmpty())
        size = storedSize(records.first());
}

void mediaTool::setAnnotationParameters(Annotation& record)
{
    const QList<QPointF> points = record.getPoints();
    if (points.isEmpty())
        return;
    QSizeF kept = size;
    // One negative side is enough to fall back to the default. An "audio" record with the single
    // point (40, 60) and no known size ends up with (40, 60) and (270, 50).
    if (kept.width() < 0 || kept.height() < 0)
        kept = record.getAnnotationType() == QLatin1String("audio") ? kAudioSize : kVideoSize;
    record.setPoints({points.first(), QPointF(kept.width(), kept.height())});
}

void mediaTool::draw(Annotation annotation, QPointF offset)
{
    if (annotation.getAnnotationType() != toolName() || !layer)
        return;
    const QList<QPointF> points = annotation.getPoints();
    if (points.isEmpty()) {
        qCWarning(lcAnnotation) << "Media annotation without a place:" << annotation.getPgrId();
        return;
    }
    currItem = new ImageItem(annotation.getPgrId(), annotation.getText(), config, layer);
    currItem->setPos(layer->Doc2Widget(points.first() + offset));
    currItem->setZValue(annotation.getId() + 999);
    layer->addToolItem(toolName(), currItem);
    qCDebug(lcAnnotation) << "annotation"
             << "ref" << annotation.getRef() << "type" << annotation.getAnnotationType();
    // Set before the player is asked for, so that playerSize() already answers for this annotation
    // during the show call.
    size = storedSize(annotation);
    if (annotation.getAnnotationType() == QLatin1String("audio")) {
        qCDebug(lcAnnotation) << "Setting_Size" << size.width() << size.height();
        layer->showAudioCapture(annotation.getPgrId());
    } else {
        layer->showMediaCapture(annotation.getPgrId(), offset);
    }
    // The player stands for the annotation on the page.
    currItem->hide();
}

void mediaTool::updateMediaAnnotation(const QList<QPoint>& points)
{
    if (!currItem || !layer || points.isEmpty())
        return;
    currItem->show();
    currItem->setPos(QPointF(points.first()) + QPointF(layer->getPanValue()));
    if (points.size() > 1) {
        // Subtracting the converted origin cancels any shift in the conversion and leaves only its
        // scale, which is what a size needs. At two pixels per unit, 666 by 600 pixels become 333
        // by 300.
        const QPointF doc = layer->Widget2Doc(QPointF(points.at(1))) - layer->Widget2Doc(QPointF(0, 0));
        size = QSizeF(qFloor(doc.x() + 0.5), qFloor(doc.y() + 0.5));
    }
    persistAnnotation(currItem->getPgrId(), currItem->getPoints());
    currItem->hide();
}

void mediaTool::closeMedia()
{
    qCDebug(lcAnnotation) << "XCloseMedia";
}

bool mediaTool::mousePressEvent(QMouseEvent* event)
{
    qCDebug(lcAnnotation) << "!!! MOUSE PRESS !!!";
    pressPosition = mediaRounded(event->position());
    if (editMode && currItem)
        currItem->mousePressEvent(event);
    return false;
}

bool mediaTool::mouseMoveEvent(QMouseEvent* event)
{
    if (!currItem)
        return false;
    currItem->mouseMoveEvent(event);
    currItem->setPos(mediaRounded(event->position()));
    return false;
}

bool mediaTool::mouseReleaseEvent(QMouseEvent* event)
{
    qCDebug(lcAnnotation) << "!!! MOUSE RELEASE !!!";
    if (!currItem)
        return false;
    // Both positions are rounded before they are compared, so a press at 10.2 and a release at
    // 10.4 count as a click in place and store nothing.
    if (mediaRounded(event->position()) == pressPosition) // fuzzy, as Qt compares points
        return false;
    currItem->mouseReleaseEvent(event);
    persistAnnotation(currItem->getPgrId(), currItem->getPoints());
    return false;
}

} // namespace pgr
