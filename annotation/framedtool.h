#pragma once

#include "annotation/itemtool.h"

#include <QList>
#include <QPointF>

namespace pgr {

// What the rectangle and ellipse tools share. A drawing tool makes one shape per drag
// and stores it at the release unless it has no area; a tool built around a shape
// passes presses and moves to it in edit mode and stores it at every release. `Item`
// is RectangleItem or EllipseItem.
template <class Item> class FramedTool : public ItemTool<Item>
{
public:
    using ItemTool<Item>::ItemTool;

    bool mouseMoveEvent(QMouseEvent* event) override;
    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseReleaseEvent(QMouseEvent* event) override;
    // The angle and the style of the current shape.
    void setAnnotationParameters(pgr::Annotation& record) override;

    // Redraws a saved shape of the tool's type, shifted by `offset` document units.
    void draw(pgr::Annotation annotation, QPointF offset);
    // A new, unsaved shape between two document points (nothing for another count).
    void draw(QList<QPointF> points, double angle);

protected:
    // Called at each release with a shape, before it is stored.
    virtual void released() {}

    QPointF startPoint;
    QPointF endPoint;
};

extern template class FramedTool<RectangleItem>;
extern template class FramedTool<EllipseItem>;

} // namespace pgr
