/*
 * Names the select and hand tools and ties the layer's drag mode to the hand tool's lifetime.
 */
#include "annotation/basictools.h"

#include "docview/toolslayerinterface.h"

namespace pgr {

QString SelectTool::toolName() const
{
    return QStringLiteral("select");
}

HandTool::HandTool(ToolsLayerInterface* layer) : layer(layer)
{
    if (layer)
        layer->setToolsDragMode(true);
}

// The layer must outlive the tool, because it is called here.
HandTool::~HandTool()
{
    if (layer)
        layer->setToolsDragMode(false);
}

QString HandTool::toolName() const
{
    return QStringLiteral("hand");
}

} // namespace pgr
