#pragma once

#include "annotation/itemtool.h"

#include <QPointF>

namespace pgr {

// The line tool, for "line" (plain lines) and "arrow" (lines with heads by the "type"
// option). A drawing tool makes one line per drag and stores it at the release; a tool
// built around a line drags either end or moves it whole in edit mode and stores it at
// every release.
class LineTool : public ItemTool<LineItem>
{
public:
    using ItemTool::ItemTool;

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
    QPointF startPoint;
};

} // namespace pgr
