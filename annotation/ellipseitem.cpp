/*
 * Fits an ellipse into the gesture scheme of FramedItem: a press is classified by gestureAt, and
 * moves in one of the two resize states ask resized for the next rectangle. Everything is computed
 * in item coordinates from rect(). The handle centres in gestureAt and the shapes drawn in paint
 * are written out separately, so a handle moved in one must be moved in the other.
 */
#include "annotation/ellipseitem.h"

#include <QLineF>
#include <QPainter>

EllipseItem::EllipseItem(const QString& pgrid, pgr::ToolConfig config, ToolsLayerInterface* layer,
                         QGraphicsItem* parent)
    : FramedItem(pgrid, std::move(config), layer, parent)
{
}

int EllipseItem::gestureAt(QPointF p) const
{
    const QRectF r = rect();
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // The side handles sit 5 units above the horizontal midline.
    const auto round = [p](double cx, double cy) { return QLineF(p, QPointF(cx, cy)).length() < 5; };
    // Adding both distances makes the hit area a diamond inside the drawn square: 3 across and 3
    // down from the centre adds up to 6 and misses.
    const auto square = [p](double cx, double cy) { return qAbs(p.x() - cx) + qAbs(p.y() - cy) < 5; };
    // Rotation is tested first, so it wins where the handles of a small ellipse overlap.
    if (round(x + 5, y + h / 2 - 5) || round(x + w / 2, y + 5))
        return Rotating;
    if (square(x + w - 5, y + h / 2 - 5))
        return ResizingWidth;
    if (square(x + w / 2, y + h - 5))
        return ResizingHeight;
    return Moving;
}

std::optional<QRectF> EllipseItem::resized(int editState, QPointF m) const
{
    const QRectF r = rect();
    if (editState == ResizingWidth)
        return QRectF(0, 0, m.x(), r.height());
    if (editState == ResizingHeight)
        return QRectF(0, 0, r.width(), m.y());
    return std::nullopt;
}

void EllipseItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    QGraphicsEllipseItem::paint(painter, option, widget);
    if (state == Idle)
        return;
    const QRectF r = rect();
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    styleHandles(painter);
    painter->drawEllipse(QRectF(x, y + h / 2 - 10, 10, 10));
    painter->drawEllipse(QRectF(x + w / 2 - 5, y, 10, 10));
    for (const QPoint corner :
         {QPoint(int(x + w - 10), int(y + h / 2 - 10)), QPoint(int(x + w / 2 - 5), int(y + h - 10))})
        painter->drawRect(QRect(corner, corner + QPoint(9, 9)));
}
