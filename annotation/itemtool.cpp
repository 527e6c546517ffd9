/*
 * Keeps a tool's configuration and edit mode in step with its current item, for the item classes
 * instantiated at the end.
 */
#include "annotation/itemtool.h"

#include "annotation/ellipseitem.h"
#include "annotation/imageitem.h"
#include "annotation/lineitem.h"
#include "annotation/penitem.h"
#include "annotation/rectangleitem.h"

namespace pgr {

template <class Item>
ItemTool<Item>::ItemTool(ToolsLayerInterface* layer, pgr::ToolConfig config) : DrawingTool(layer, std::move(config))
{
}

// A null item is accepted and gives an editing tool with a default configuration.
template <class Item>
ItemTool<Item>::ItemTool(ToolsLayerInterface* layer, Item* item)
    : DrawingTool(layer, item ? item->getConfig() : pgr::ToolConfig()), currItem(item)
{
    editMode = true;
    if (currItem)
        currItem->setEditMode(true);
}

template <class Item> void ItemTool<Item>::setConfig(pgr::ToolConfig newConfig)
{
    config = std::move(newConfig);
    // An item out of edit mode keeps its style; the new configuration then counts only for items
    // made later.
    if (currItem && currItem->getEditMode()) {
        currItem->setConfig(config);
        persistAnnotation(currItem->getPgrId(), currItem->getPoints());
    }
}

template <class Item> void ItemTool<Item>::setEditMode(bool on)
{
    editMode = on;
    if (currItem)
        currItem->setEditMode(on);
}

template <class Item> QGraphicsItem* ItemTool<Item>::getCurrItem() const
{
    return currItem;
}

// The member bodies live here alone, so a tool for another item class fails to link without its
// own line here.
template class ItemTool<PenItem>;
template class ItemTool<LineItem>;
template class ItemTool<RectangleItem>;
template class ItemTool<EllipseItem>;
template class ItemTool<ImageItem>;

} // namespace pgr
