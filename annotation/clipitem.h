#pragma once

#include "annotation/rectangleitem.h"

// The dashed selection rectangle of the clip tool and of the eraser. It lives only for
// a drag; its look is its own, whatever the configuration says.
class ClipItem : public RectangleItem
{
public:
    using RectangleItem::RectangleItem;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};
