#include "annotation/clipitem.h"

#include <QPainter>

void ClipItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The painter carries the look, not the item: its shape, which the eraser meets
    // other items with, stays the bare rectangle.
    painter->setPen(QPen(QBrush(Qt::black, Qt::SolidPattern), 3, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(QColor(255, 255, 255, 127));
    painter->drawRect(rect());
    if (state == Idle)
        return;
    styleHandles(painter);
    const QRectF r = rect();
    const int left = int(r.right() - 10);
    const int top = int(r.bottom() - 10);
    painter->drawRect(QRect(left, top, 10, 10));
}
