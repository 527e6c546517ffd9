#pragma once

#include "annotation/drawingtool.h"

class PenItem;

namespace pgr {

// The pen ("pen": opaque, freehand or straight, solid or dashed) and the highlighter
// ("hiliter": wide and half transparent). A drawing tool makes one stroke per press
// and stores it on release; a tool built around a stroke moves and restyles it.
class PenTool : public DrawingTool
{
public:
    PenTool(ToolsLayerInterface* layer, pgr::ToolConfig config);
    PenTool(ToolsLayerInterface* layer, PenItem* item);

    void setConfig(pgr::ToolConfig config) override;
    void setEditMode(bool editMode) override;
    QGraphicsItem* getCurrItem() const override;
    bool mouseMoveEvent(QMouseEvent* event) override;
    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseReleaseEvent(QMouseEvent* event) override;
    void setAnnotationParameters(pgr::Annotation& record) override;

    // Redraws a saved stroke, shifted by `offset` document units for its page.
    void draw(pgr::Annotation annotation, QPointF offset);
    // A new stroke from document points.
    void draw(QList<QPointF> points);

private:
    PenItem* currItem = nullptr; // in the layer's scene once added
};

} // namespace pgr
