#pragma once

#include "annotation/itemtool.h"

#include <QPointF>

namespace pgr {

// The image tool ("image"): draws the saved images of a page again, and moves or
// resizes one in edit mode, storing it at every release. Chosen from the palette it
// has no item and does nothing with the mouse: images come onto pages by clip drops.
class ImageTool : public ItemTool<ImageItem>
{
public:
    using ItemTool::ItemTool;

    bool mouseMoveEvent(QMouseEvent* event) override;
    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseReleaseEvent(QMouseEvent* event) override;
    // The book's ISBN as the flag, angle 0.
    void setAnnotationParameters(pgr::Annotation& record) override;

    // Redraws a saved image of the tool's type, shifted by `offset` document units.
    void draw(pgr::Annotation annotation, QPointF offset);
};

} // namespace pgr
