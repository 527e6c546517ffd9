/*
 * Gives the framed rectangle its corner handles: which one a press grabs, what a resize yields and
 * how they are painted. gestureAt() and paint() must agree on the geometry, with handles 10 units
 * wide set inside the corners and centred 5 units from the edges.
 */
#include "annotation/rectangleitem.h"

#include "annotation/annotationlog.h"

#include <QDebug>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

RectangleItem::RectangleItem(const QString& pgrid, pgr::ToolConfig config, ToolsLayerInterface* layer,
                             QGraphicsItem* parent)
    : FramedItem(pgrid, std::move(config), layer, parent)
{
}

// On a rectangle of 100 by 60 at (0, 0) the square handle is centred at (95, 55): (97, 57) is 4
// away and resizes, (98, 57) is 5 away and moves.
int RectangleItem::gestureAt(QPointF p) const
{
    const QRectF r = rect();
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // Round handles measure the straight distance, the square one the sum along the axes.
    const auto round = [p](double cx, double cy) { return QLineF(p, QPointF(cx, cy)).length() < 5; };
    if (round(x + 5, y + 5) || round(x + w - 5, y + 5) || round(x + 5, y + h - 5))
        return Rotating;
    if (qAbs(p.x() - (x + w - 5)) + qAbs(p.y() - (y + h - 5)) < 5)
        return Resizing;
    return Moving;
}

std::optional<QRectF> RectangleItem::resized(int editState, QPointF m) const
{
    // No minimum: past the top-left corner width and height turn negative.
    if (editState != Resizing)
        return std::nullopt;
    // The top-left corner stays at the item's origin and the pointer becomes the opposite one.
    return QRectF(0, 0, m.x(), m.y());
}

void RectangleItem::mousePressEvent(QMouseEvent* event)
{
    // The base runs first; the state tested below is the one it leaves.
    FramedItem::mousePressEvent(event);
    if (state == Idle)
        return;
    qCDebug(lcAnnotation) << event->position() << pressPoint << rect();
    qCDebug(lcAnnotation) << "MOUSEPRESS:" << state;
}

void RectangleItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The frame is painted first, so that the handles lie over it.
    QGraphicsRectItem::paint(painter, option, widget);
    if (state == Idle)
        return;
    const QRectF r = rect();
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    styleHandles(painter);
    painter->drawEllipse(QRectF(x, y, 10, 10));
    painter->drawEllipse(QRectF(x + w - 10, y, 10, 10));
    painter->drawEllipse(QRectF(x, y + h - 10, 10, 10));
    const int left = int(x + w - 10);
    const int top = int(y + h - 10);
    // A QRect built from two points includes both, so adding 9 makes it 10 wide like the round
    // handles.
    painter->drawRect(QRect(QPoint(left, top), QPoint(left + 9, top + 9)));
}
