#pragma once

#include "annotation/frameditem.h"

// One ellipse of the "circle" tool, inscribed in its rectangle. In edit mode the
// handles sit at the middles of the sides: left and top rotate, right changes the
// width alone and bottom the height alone; a press anywhere else moves it.
class EllipseItem : public FramedItem<QGraphicsEllipseItem>
{
public:
    enum { ResizingWidth = 4, ResizingHeight = 5 };

    EllipseItem(const QString& pgrid, pgr::ToolConfig config, ToolsLayerInterface* layer,
                QGraphicsItem* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    int gestureAt(QPointF point) const override;
    std::optional<QRectF> resized(int editState, QPointF m) const override;
};
