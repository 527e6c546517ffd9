#pragma once

#include "annotation/itemtool.h"

namespace pgr {

// The pen ("pen": opaque, freehand or straight, solid or dashed) and the highlighter
// ("hiliter": wide and half transparent). A drawing tool makes one stroke per press
// and stores it on release; a tool built around a stroke moves and restyles it.
class PenTool : public ItemTool<PenItem>
{
public:
    using ItemTool::ItemTool;

    bool mouseMoveEvent(QMouseEvent* event) override;
    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseReleaseEvent(QMouseEvent* event) override;
    void setAnnotationParameters(pgr::Annotation& record) override;

    // Redraws a saved stroke, shifted by `offset` document units for its page.
    void draw(pgr::Annotation annotation, QPointF offset);
    // A new stroke from document points.
    void draw(QList<QPointF> points);
};

} // namespace pgr
