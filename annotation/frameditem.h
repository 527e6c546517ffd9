#pragma once

#include "annotation/iteminterface.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <optional>

class QPainter;
class ToolsLayerInterface;

// What rectangles and ellipses share: the style from the "fill", "color", "border" and
// "border_color" options, the placement between two corners with a rotation about the
// shape's own centre, the two stored corners, and the rotating and moving gestures of
// edit mode. `Shape` is QGraphicsRectItem or QGraphicsEllipseItem; the subclasses add
// their handles, their resize gestures and their painting.
//
// The shape always lies at (0, 0, width, height) in its own coordinates and its
// position stays at the scene's origin: the transform alone places and turns it.
template <class Shape> class FramedItem : public Shape, public ItemInterface
{
public:
    // Edit states shared by both shapes; the subclasses add their resize states.
    enum EditState { Editing = 0, Idle = 1, Rotating = 2, Moving = 6 };

    FramedItem(const QString& pgrid, pgr::ToolConfig config, ToolsLayerInterface* layer, QGraphicsItem* parent);

    // Opacity, brush and pen from the configuration.
    void reconfigure();
    // Places the shape between two scene points, turned by `angle` degrees (clockwise
    // on screen) about its own centre.
    void setRectangle(QPointF p1, QPointF p2, double angle);
    double getAngle() const { return rotation; }
    // The top-left and bottom-right corners, in scene coordinates, of the unrotated
    // shape that, turned about its own centre by getAngle(), covers what is shown.
    QList<QPointF> getPoints() const;
    // The signed angle in degrees from the direction c->p1 to the direction c->p2.
    static double angle(QPointF p1, QPointF p2, QPointF c);
    int editState() const { return state; }

    QString getPgrId() override;
    void setEditMode(bool editMode) override;
    bool getEditMode() override;
    void setConfig(pgr::ToolConfig config) override;
    pgr::ToolConfig getConfig() override;
    using Shape::mouseMoveEvent;
    using Shape::mousePressEvent;
    using Shape::mouseReleaseEvent;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

protected:
    // The edit state that a press at `point` (item coordinates) starts.
    virtual int gestureAt(QPointF point) const = 0;
    // The shape's new rectangle for a resize state, from the pointer `m` in item
    // coordinates (the rotation still in); nothing for another state.
    virtual std::optional<QRectF> resized(int editState, QPointF m) const = 0;
    // Pen, brush and opacity of the edit handles.
    static void styleHandles(QPainter* painter);
    // A rotation by `degrees` about `centre`.
    static QTransform turnAbout(QPointF centre, double degrees);

    ToolsLayerInterface* layer; // not owned
    int state = Idle;
    pgr::ToolConfig config;
    double rotation = 0;
    QPointF pressPoint; // item coordinates

private:
    QPointF panned(QMouseEvent* event) const;
};

extern template class FramedItem<QGraphicsRectItem>;
extern template class FramedItem<QGraphicsEllipseItem>;
