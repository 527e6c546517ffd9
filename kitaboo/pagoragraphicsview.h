#pragma once

#include <QGraphicsView>
#include <QPointF>

class ToolsHandler;

// The graphics view under a Kitaboo page. Its mouse and drag events go first to
// the page's annotation layer (the mouse handler); only what the layer leaves alone
// gets the ordinary graphics-view handling. Only clips dragged from the right bar
// (pictures or media) may be dropped on it; the layer reads what they carry.
class PagoraGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit PagoraGraphicsView(QWidget* parent = nullptr);

    // Not owned. Until one is set the view handles its mouse on its own and takes
    // no drop.
    void setMouseHandler(ToolsHandler* handler);
    ToolsHandler* mouseHandler() const { return handler; }

Q_SIGNALS:
    // A release, or a press, that the handler left to the view, in whole view pixels.
    void mouseReleased(QPointF position);
    void mousePressed(QPointF position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // True when the event carries a clip and the handler takes it (accepted first).
    bool passClip(QDropEvent* event);

    ToolsHandler* handler = nullptr;
};
