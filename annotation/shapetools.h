#pragma once

#include "annotation/ellipseitem.h"
#include "annotation/framedtool.h"
#include "annotation/rectangleitem.h"

namespace pgr {

// The rectangle tool ("box"): framed rectangles, filled with the chosen colour and
// opacity, outlined or not.
class RectangleTool : public FramedTool<RectangleItem>
{
public:
    using FramedTool::FramedTool;

protected:
    void released() override;
};

// The ellipse tool ("circle"): the same, with ellipses.
class EllipseTool : public FramedTool<EllipseItem>
{
public:
    using FramedTool::FramedTool;
};

} // namespace pgr
