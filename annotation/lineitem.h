#pragma once

#include "annotation/iteminterface.h"

#include <QGraphicsPathItem>
#include <QList>
#include <QPointF>

class ToolsLayerInterface;

// One straight line of the "line" or "arrow" tool, with the arrow heads its "type"
// option asks for. The item keeps no position and no transform: its two points are
// scene points, and moving it rewrites them. The scene neither selects nor moves it;
// all editing goes through the line tool.
class LineItem : public QGraphicsPathItem, public ItemInterface
{
public:
    // Edit states: outside edit mode, in edit mode, moved whole, dragging an end.
    enum EditState { Editing = 0, Idle = 1, Moving = 6, DraggingStart = 7, DraggingEnd = 8 };

    LineItem(const QString& pgrid, pgr::ToolConfig config, ToolsLayerInterface* layer, QGraphicsItem* parent = nullptr);

    // The line from the start point to the end point, with its heads.
    void setLine(QPointF start, QPointF end);
    // The start point, then the end point.
    QList<QPointF> getPoints() const;
    // The pen from the colour and the layer's zoom step; the path rebuilt for the type.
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
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // A band 4 units wide along the shaft and a disc of radius 10 on each end: what a
    // press finds, whatever the pen's width; the heads are not part of it.
    QPainterPath shape() const override;
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    // The direction angle of the shaft, from which heads and band are laid.
    double direction() const;
    QPointF panned(QMouseEvent* event) const;

    ToolsLayerInterface* layer; // not owned
    int state = Idle;
    pgr::ToolConfig config;
    QPointF startPoint;
    QPointF endPoint;
    QPointF lastPosition; // view coordinates
};
