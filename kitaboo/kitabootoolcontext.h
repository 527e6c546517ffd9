#pragma once

#include "userdata/annotation.h"

#include <QPoint>

class QWidget;
class ToolsLayerInterface;

// The context in which the Kitaboo page's annotation layer shows one annotation's
// editor or player.
struct KitabooToolContext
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
