#pragma once

#include <QPair>

class QWidget;

// What the floating legend window needs of the reading area it lies over: the widget
// that carries it, a redraw of the page's legend icons after the user's text for an
// entry changed, and the pages on show. The page view widget implements it and
// registers with LegendIndexOpener::setup().
class LegendHost
{
public:
    virtual ~LegendHost() = default;

    // The widget the window is a child of.
    virtual QWidget* legendParent() = 0;
    // Redraws the legend icons of the pages on show (their look follows the user's texts).
    virtual void refreshLegendButtons(int legendId) = 0;
    // The source page numbers of the pages on show, left and right (-1 for none).
    virtual QPair<int, int> getCurrentPages() = 0;
};
