#include "annotation/tooltable.h"

#include "annotation/basictools.h"
#include "annotation/penitem.h"
#include "annotation/pentool.h"
#include "userdata/annotation.h"

#include <QHash>

namespace pgr {

namespace {

ToolMaker penMaker()
{
    ToolMaker maker;
    maker.fromConfig = [](ToolsLayerInterface* layer, const ToolConfig& config) -> ToolBase* {
        return new PenTool(layer, config);
    };
    maker.fromItem = [](ToolsLayerInterface* layer, QGraphicsItem* item) -> ToolBase* {
        auto* stroke = dynamic_cast<PenItem*>(item);
        return stroke ? new PenTool(layer, stroke) : nullptr;
    };
    maker.draw = [](ToolsLayerInterface* layer, const ToolConfig& config, const Annotation& record, QPointF offset) {
        PenTool(layer, config).draw(record, offset);
    };
    return maker;
}

const QHash<QString, ToolMaker>& toolTable()
{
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
        tools.insert(QStringLiteral("pen"), penMaker());
        tools.insert(QStringLiteral("hiliter"), penMaker());
        return tools;
    }();
    return table;
}

} // namespace

const ToolMaker* findToolMaker(const QString& name)
{
    const auto& table = toolTable();
    const auto it = table.constFind(name);
    return it == table.constEnd() ? nullptr : &it.value();
}

} // namespace pgr
