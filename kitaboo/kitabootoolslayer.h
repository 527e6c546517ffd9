#pragma once

#include "userdata/annotation.h"

#include <QPoint>

class QWidget;
class ToolsLayerInterface;

// The annotation layer of a Kitaboo page, as far as the page's editors and clip
// players need it: the context in which one annotation's widget is shown.
class KitabooToolsLayer
{
public:
    struct ToolContext
    {
        pgr::Annotation annotation;
        ToolsLayerInterface* layer = nullptr;
        // The widget the editor becomes a child of (the layer's parent).
        QWidget* parent = nullptr;
        // The annotation's first point in the parent's coordinates, without the pan.
        QPoint position;
        // The annotation's second point (a size) in widget units; -1 each when the
        // annotation has fewer than two points.
        double width = -1;
        double height = -1;
    };
};
