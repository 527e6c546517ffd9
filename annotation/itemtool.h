#pragma once

#include "annotation/drawingtool.h"

class EllipseItem;
class ImageItem;
class LineItem;
class PenItem;
class RectangleItem;

namespace pgr {

// A drawing tool that works on items of one class: built from a configuration it makes
// new items; built around an item on the layer it edits that one, in edit mode and with
// the item's configuration. A new configuration given while the item is in edit mode
// restyles it and stores it at once. The tools of the pen, the line, the rectangle, the
// ellipse and the image share this; `Item` offers the ItemInterface operations and
// getPoints().
template <class Item> class ItemTool : public DrawingTool
{
public:
    ItemTool(ToolsLayerInterface* layer, pgr::ToolConfig config);
    ItemTool(ToolsLayerInterface* layer, Item* item);

    void setConfig(pgr::ToolConfig config) override;
    void setEditMode(bool editMode) override;
    QGraphicsItem* getCurrItem() const override;

protected:
    Item* currItem = nullptr; // in the layer's scene once added
};

extern template class ItemTool<PenItem>;
extern template class ItemTool<LineItem>;
extern template class ItemTool<RectangleItem>;
extern template class ItemTool<EllipseItem>;
extern template class ItemTool<ImageItem>;

} // namespace pgr
