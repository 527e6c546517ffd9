#pragma once

#include "annotation/iteminterface.h"

#include <QGraphicsPathItem>
#include <QList>
#include <QPointF>

class ToolsLayerInterface;

// One stroke of the pen or the highlighter. The path holds the stroke's vertices in
// scene coordinates; moving it in edit mode only sets a translation. The scene neither
// selects nor moves it: all editing goes through the pen tool.
//
// Drawing must keep up with the pointer however long the stroke grows and however many
// strokes lie under it, so the item keeps its own path: a new point repaints only the
// new segment (the bounds grow ahead of the stroke in steps instead of with every
// point), and painting strokes only the segments near the exposed area.
class PenItem : public QGraphicsPathItem, public ItemInterface
{
public:
    // Edit states: outside edit mode, in edit mode, being moved whole.
    enum EditState { Editing = 0, Idle = 1, Moving = 6 };

    PenItem(const QString& pgrid, pgr::ToolConfig config, ToolsLayerInterface* layer, QGraphicsItem* parent = nullptr);

    // Extends the stroke by one pointer position, by the selected tract.
    void addPoint(QPointF point);
    // Builds the whole path from scene points: a move to the first, lines to the rest.
    void setPoints(QList<QPointF> points);
    // The stroke's points in scene coordinates, moved by the edit translation.
    QList<QPointF> getPoints();
    // Pen and opacity from the configuration, the layer's zoom step and the edit state.
    void reconfigure();
    int editState() const { return state; }

    QString getPgrId() override;
    void setEditMode(bool editMode) override;
    bool getEditMode() override;
    void setConfig(pgr::ToolConfig config) override;
    pgr::ToolConfig getConfig() override;
    using QGraphicsPathItem::mouseMoveEvent;
    using QGraphicsPathItem::mousePressEvent;
    using QGraphicsPathItem::mouseReleaseEvent;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // The stroke's vertices in scene coordinates (without the edit translation).
    QPainterPath path() const { return stroke; }
    QRectF boundingRect() const override;
    // The stroked path at the current pen width: the hit area.
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPointF panned(QMouseEvent* event) const;
    // Replaces the whole stroke.
    void replaceStroke(const QPainterPath& path);
    // The stroke's extent grown by half the pen.
    QRectF exactBounds() const;
    qreal halfPen() const;

    QPainterPath stroke;
    QRectF bounds;
    mutable QPainterPath hitArea; // cached stroke outline; empty when stale

    ToolsLayerInterface* layer; // not owned
    int state = Idle;
    pgr::ToolConfig config;
    QPointF anchor;
    QPointF moveOffset;
    QPointF grabPoint;
    bool started = false;
};
