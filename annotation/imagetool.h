#pragma once

#include "annotation/drawingtool.h"

#include <QPointF>

class ImageItem;

namespace pgr {

// The image tool ("image"): draws the saved images of a page again, and moves or
// resizes one in edit mode, storing it at every release. Chosen from the palette it
// has no item and does nothing with the mouse: images come onto pages by clip drops.
class ImageTool : public DrawingTool
{
public:
    ImageTool(ToolsLayerInterface* layer, pgr::ToolConfig config);
    ImageTool(ToolsLayerInterface* layer, ImageItem* item);

    void setConfig(pgr::ToolConfig config) override;
    void setEditMode(bool editMode) override;
    QGraphicsItem* getCurrItem() const override;
    bool mouseMoveEvent(QMouseEvent* event) override;
    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseReleaseEvent(QMouseEvent* event) override;
    // The book's ISBN as the flag, angle 0.
    void setAnnotationParameters(pgr::Annotation& record) override;

    // Redraws a saved image of the tool's type, shifted by `offset` document units.
    void draw(pgr::Annotation annotation, QPointF offset);

private:
    ImageItem* currItem = nullptr; // in the layer's scene once added
};

} // namespace pgr
