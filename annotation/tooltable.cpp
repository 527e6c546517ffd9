/*
 * Looks up, by tool name, the functions that build a tool from a configuration, wrap one around an
 * existing item, or redraw a saved record. The table behind the lookup is built once, on first
 * use, and later calls read the same one. Select, hand and gum fill in only the first function and
 * the clip tools leave out the third, so a caller tests a function before calling it, as
 * ToolsView::drawAnnotation does with draw.
 */
#include "annotation/tooltable.h"

#include "annotation/basictools.h"
#include "annotation/clipitem.h"
#include "annotation/cliptool.h"
#include "annotation/editortool.h"
#include "annotation/erasertool.h"
#include "annotation/iconitem.h"
#include "annotation/imageitem.h"
#include "annotation/imagetool.h"
#include "annotation/lineitem.h"
#include "annotation/linetool.h"
#include "annotation/mediatool.h"
#include "annotation/penitem.h"
#include "annotation/pentool.h"
#include "annotation/shapetools.h"
#include "userdata/annotation.h"

#include <QHash>

namespace pgr {

namespace {

// A tool that draws, edits and redraws items of one class: built from the palette's
// configuration, around an item of that class, and to redraw a saved record.
template <class Tool, class Item> ToolMaker drawingMaker()
{
    ToolMaker maker;
    maker.fromConfig = [](ToolsLayerInterface* layer, const ToolConfig& config) -> ToolBase* {
        return new Tool(layer, config);
    };
    maker.fromItem = [](ToolsLayerInterface* layer, QGraphicsItem* item) -> ToolBase* {
        // The cast gives null for an item of another class, and for a null item, so no tool is
        // built then. Pen and hiliter share PenItem, so the item's class alone cannot tell which
        // name applies.
        auto* own = dynamic_cast<Item*>(item);
        return own ? new Tool(layer, own) : nullptr;
    };
    maker.draw = [](ToolsLayerInterface* layer, const ToolConfig& config, const Annotation& record, QPointF offset) {
        // The tool is a temporary that dies at the end of this statement, so what it leaves on the
        // page must not point back to it.
        Tool(layer, config).draw(record, offset);
    };
    return maker;
}

// The clip tool: clips are kept in the clips panels, never drawn on a page.
ToolMaker clipMaker()
{
    ToolMaker maker;
    maker.fromConfig = [](ToolsLayerInterface* layer, const ToolConfig& config) -> ToolBase* {
        return new ClipTool(layer, config);
    };
    maker.fromItem = [](ToolsLayerInterface* layer, QGraphicsItem* item) -> ToolBase* {
        auto* selection = dynamic_cast<ClipItem*>(item);
        return selection ? new ClipTool(layer, selection) : nullptr;
    };
    return maker;
}

const QHash<QString, ToolMaker>& toolTable()
{
    // Built on the first call and const afterwards, so the pointers findToolMaker hands out into
    // it stay good while the program runs.
    static const QHash<QString, ToolMaker> table = [] {
        QHash<QString, ToolMaker> tools;
        ToolMaker select;
        select.fromConfig = [](ToolsLayerInterface*, const ToolConfig&) -> ToolBase* { return new SelectTool; };
        tools.insert(QStringLiteral("select"), select);
        ToolMaker hand;
        hand.fromConfig = [](ToolsLayerInterface* layer, const ToolConfig&) -> ToolBase* {
            return new HandTool(layer);
        };
        tools.insert(QStringLiteral("hand"), hand);
        tools.insert(QStringLiteral("pen"), drawingMaker<PenTool, PenItem>());
        tools.insert(QStringLiteral("hiliter"), drawingMaker<PenTool, PenItem>());
        tools.insert(QStringLiteral("line"), drawingMaker<LineTool, LineItem>());
        tools.insert(QStringLiteral("arrow"), drawingMaker<LineTool, LineItem>());
        tools.insert(QStringLiteral("box"), drawingMaker<RectangleTool, RectangleItem>());
        tools.insert(QStringLiteral("circle"), drawingMaker<EllipseTool, EllipseItem>());
        tools.insert(QStringLiteral("image"), drawingMaker<ImageTool, ImageItem>());
        // The name is a variable here, which QStringLiteral cannot take.
        for (const char* name : {"note", "textarea", "linker"})
            tools.insert(QLatin1String(name), drawingMaker<EditorTool, IconItem>());
        tools.insert(QStringLiteral("media"), drawingMaker<mediaTool, ImageItem>());
        tools.insert(QStringLiteral("audio"), drawingMaker<mediaTool, ImageItem>());
        ToolMaker eraser;
        eraser.fromConfig = [](ToolsLayerInterface* layer, const ToolConfig&) -> ToolBase* {
            return new EraserTool(layer);
        };
        tools.insert(QStringLiteral("gum"), eraser);
        tools.insert(QStringLiteral("clipping"), clipMaker());
        tools.insert(QStringLiteral("mediaclipping"), clipMaker());
        return tools;
    }();
    return table;
}

} // namespace

const ToolMaker* findToolMaker(const QString& name)
{
    const auto& table = toolTable();
    const auto it = table.constFind(name);
    // Points into the static table: the caller must not delete it.
    return it == table.constEnd() ? nullptr : &it.value();
}

} // namespace pgr
