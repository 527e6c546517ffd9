#pragma once

#include "annotation/frameditem.h"

// One rectangle of the "box" tool. In edit mode its top-left, top-right and bottom-left
// handles rotate it, the bottom-right one resizes it and a press anywhere else moves it.
// Also the base of the clip selection (ClipItem).
class RectangleItem : public FramedItem<QGraphicsRectItem>
{
public:
    enum { Resizing = 3 };

    RectangleItem(const QString& pgrid, pgr::ToolConfig config, ToolsLayerInterface* layer,
                  QGraphicsItem* parent = nullptr);

    using FramedItem::mousePressEvent;
    void mousePressEvent(QMouseEvent* event) override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    int gestureAt(QPointF point) const override;
    std::optional<QRectF> resized(int editState, QPointF m) const override;
};
