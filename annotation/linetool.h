#pragma once

#include "annotation/drawingtool.h"

#include <QPointF>

class LineItem;

namespace pgr {

// The line tool, for "line" (plain lines) and "arrow" (lines with heads by the "type"
// option). A drawing tool makes one line per drag and stores it at the release; a tool
// built around a line drags either end or moves it whole in edit mode and stores it at
// every release.
class LineTool : public DrawingTool
{
public:
    LineTool(ToolsLayerInterface* layer, pgr::ToolConfig config);
    LineTool(ToolsLayerInterface* layer, LineItem* item);

    void setConfig(pgr::ToolConfig config) override;
    void setEditMode(bool editMode) override;
    QGraphicsItem* getCurrItem() const override;
    bool mouseMoveEvent(QMouseEvent* event) override;
    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseReleaseEvent(QMouseEvent* event) override;
    // The colour and the arrow type of the current line.
    void setAnnotationParameters(pgr::Annotation& record) override;

    // Redraws a saved line of the tool's type, shifted by `offset` document units.
    void draw(pgr::Annotation annotation, QPointF offset);
    // A new, unsaved line between two document points.
    void draw(QPointF a, QPointF b);

private:
    LineItem* currItem = nullptr; // in the layer's scene once added
    QPointF startPoint;
};

} // namespace pgr
