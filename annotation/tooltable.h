#pragma once

#include "catalog/toolconfig.h"

#include <QPointF>
#include <QString>

#include <functional>

class QGraphicsItem;
class ToolsLayerInterface;

namespace pgr {

class Annotation;
class ToolBase;

// How the layer makes the tool of one name: from the palette's configuration, around
// an annotation item of its kind (the user pressed on it), and as a temporary tool that
// redraws a saved annotation. A missing entry means the layer cannot do that for the
// name (for "select" and "hand" only `fromConfig` exists).
struct ToolMaker
{
    std::function<ToolBase*(ToolsLayerInterface*, const ToolConfig&)> fromConfig;
    // Null when the item is not of the tool's kind.
    std::function<ToolBase*(ToolsLayerInterface*, QGraphicsItem*)> fromItem;
    std::function<void(ToolsLayerInterface*, const ToolConfig&, const Annotation&, QPointF)> draw;
};

// The tools the layer knows, by name; null for a name without a tool yet.
const ToolMaker* findToolMaker(const QString& name);

} // namespace pgr
