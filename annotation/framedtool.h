#pragma once

#include "annotation/drawingtool.h"

#include <QList>
#include <QPointF>

class EllipseItem;
class RectangleItem;

namespace pgr {

// What the rectangle and ellipse tools share. A drawing tool makes one shape per drag
// and stores it at the release unless it has no area; a tool built around a shape
// passes presses and moves to it in edit mode and stores it at every release. `Item`
// is RectangleItem or EllipseItem.
template <class Item> class FramedTool : public DrawingTool
{
public:
    // A drawing tool: edit mode off, no item.
    FramedTool(ToolsLayerInterface* layer, pgr::ToolConfig config);
    // An editing tool around a shape on the layer: edit mode on, the shape's configuration.
    FramedTool(ToolsLayerInterface* layer, Item* item);

    void setConfig(pgr::ToolConfig config) override;
    void setEditMode(bool editMode) override;
    QGraphicsItem* getCurrItem() const override;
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

    Item* currItem = nullptr; // in the layer's scene once added
    QPointF startPoint;
    QPointF endPoint;
};

extern template class FramedTool<RectangleItem>;
extern template class FramedTool<EllipseItem>;

} // namespace pgr
