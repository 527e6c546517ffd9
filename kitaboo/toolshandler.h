#pragma once

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMouseEvent;

// What the graphics view under a Kitaboo page hands its mouse and drag events to:
// the page's annotation layer. Each mouse operation answers whether it consumed
// the event; the view falls back to its own handling when it did not.
class ToolsHandler
{
public:
    virtual ~ToolsHandler() = default;

    virtual bool toolMouseMoveEvent(QMouseEvent* event) = 0;
    virtual bool toolMousePressEvent(QMouseEvent* event) = 0;
    virtual bool toolMouseReleaseEvent(QMouseEvent* event) = 0;
    virtual bool toolMouseDoubleClickEvent(QMouseEvent* event) = 0;
    virtual void toolDragEnterEvent(QDragEnterEvent* event) = 0;
    virtual void toolDragMoveEvent(QDragMoveEvent* event) = 0;
    virtual void toolDropEvent(QDropEvent* event) = 0;
};
