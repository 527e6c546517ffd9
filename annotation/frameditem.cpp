/*
 * Holds the style, placement and mouse gestures of a framed shape. A press stores the pressed spot
 * in item coordinates and picks a state through the subclass's gestureAt; each move then changes
 * the transform, or the rectangle through resized, according to that state. The item's transform
 * and the rotation field describe the same turn and have to change together, because getPoints and
 * the gestures undo the turn by using that field.
 */
#include "annotation/frameditem.h"

#include "docview/toolslayerinterface.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QtMath>

template <class Shape>
FramedItem<Shape>::FramedItem(const QString& pgrid, pgr::ToolConfig config, ToolsLayerInterface* layer,
                              QGraphicsItem* parent)
    : Shape(parent), layer(layer), config(std::move(config))
{
    this->setData(0, pgrid);
    reconfigure();
}

template <class Shape> void FramedItem<Shape>::reconfigure()
{
    // A fill of 0 to 100 maps to an opacity of 0.2 to 1.0, so even 0 stays visible: 50 gives 50 *
    // 0.8 / 100 + 0.2 = 0.6. An unset fill is opaque.
    const QString fill = config.getSelectedConfigItem(QStringLiteral("fill"));
    // The opacity dims the outline too.
    this->setOpacity(fill.isEmpty() ? 1.0 : fill.toDouble() * 0.8 / 100 + 0.2);
    // A bare configuration, without a tool's name, draws with a shape's own colours.
    pgr::ToolConfig named = config;
    if (named.getName().isEmpty())
        named.setName(QStringLiteral("box"));
    this->setBrush(QBrush(named.drawnColour(QStringLiteral("color")), Qt::SolidPattern));
    const QString border = config.getSelectedConfigItem(QStringLiteral("border"));
    if (border.isEmpty() || border == QLatin1String("no")) {
        this->setPen(Qt::NoPen);
    } else {
        // Any other border value gives width 0, which Qt draws as a line one pixel wide at every
        // zoom.
        const double width = border == QLatin1String("thin") ? 3.0 : border == QLatin1String("thick") ? 6.0 : 0.0;
        this->setPen(QPen(QBrush(named.drawnColour(QStringLiteral("border_color"))), width, Qt::SolidLine,
                          Qt::SquareCap, Qt::BevelJoin));
    }
    this->update();
}

// Qt applies the factors from left to right: the centre goes to the origin, the turn happens
// there, and the centre goes back. About (50, 20), 90 degrees take (100, 20) to (50, 0), then (0,
// 50), then (50, 70).
template <class Shape> QTransform FramedItem<Shape>::turnAbout(QPointF centre, double degrees)
{
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform().rotate(degrees) *
           QTransform::fromTranslate(centre.x(), centre.y());
}

// The corners may come in any order: (80, 60) and (20, 30) give a 60 by 30 rectangle placed at
// (20, 30). The turn comes before the shift because its centre is in item coordinates. The old
// transform is replaced, so repeated calls during a drag don't add up.
template <class Shape> void FramedItem<Shape>::setRectangle(QPointF p1, QPointF p2, double angle)
{
    rotation = angle;
    const double left = qMin(p1.x(), p2.x());
    const double top = qMin(p1.y(), p2.y());
    this->setRect(0, 0, qAbs(p1.x() - p2.x()), qAbs(p1.y() - p2.y()));
    QTransform placed = QTransform::fromTranslate(left, top);
    if (angle != 0)
        placed = turnAbout(this->rect().center() + this->pos(), angle) * placed;
    this->setTransform(placed);
}

// Turning back in front of the transform cancels its rotation and leaves a pure shift. This holds
// after a resize too, when the transform still turns about the former centre: the difference
// between the two centres becomes part of the shift.
template <class Shape> QList<QPointF> FramedItem<Shape>::getPoints() const
{
    // The rotation about the present centre taken out of the placement.
    const QTransform unturned = turnAbout(this->rect().center() + this->pos(), -rotation) * this->transform() *
                                QTransform::fromTranslate(this->pos().x(), this->pos().y());
    return {unturned.map(this->pos()), unturned.map(this->pos() + this->rect().bottomRight())};
}

// The result is not reduced to half a turn: from a direction of -170 degrees to one of 170 it is
// 340, the same turn as -20.
template <class Shape> double FramedItem<Shape>::angle(QPointF p1, QPointF p2, QPointF c)
{
    constexpr double pi = 3.141592653589793;
    return (std::atan2(p2.y() - c.y(), p2.x() - c.x()) - std::atan2(p1.y() - c.y(), p1.x() - c.x())) * 180 / pi;
}

template <class Shape> QString FramedItem<Shape>::getPgrId()
{
    return this->data(0).toString();
}

template <class Shape> void FramedItem<Shape>::setEditMode(bool editMode)
{
    state = editMode ? Editing : Idle;
    this->update();
}

template <class Shape> bool FramedItem<Shape>::getEditMode()
{
    return state != Idle;
}

template <class Shape> void FramedItem<Shape>::setConfig(pgr::ToolConfig newConfig)
{
    config = std::move(newConfig);
    reconfigure();
}

template <class Shape> pgr::ToolConfig FramedItem<Shape>::getConfig()
{
    return config;
}

template <class Shape> QPointF FramedItem<Shape>::panned(QMouseEvent* event) const
{
    const QPoint pan = layer ? layer->getPanValue() : QPoint();
    return event->position() + QPointF(pan);
}

template <class Shape> void FramedItem<Shape>::mousePressEvent(QMouseEvent* event)
{
    if (state == Idle)
        return;
    // In item coordinates the point names a spot on the shape itself, whatever the present
    // rotation.
    pressPoint = this->mapFromScene(panned(event));
    state = gestureAt(pressPoint);
}

template <class Shape> void FramedItem<Shape>::mouseMoveEvent(QMouseEvent* event)
{
    if (state == Idle || state == Editing)
        return;
    const QPointF scene = panned(event);
    const QRectF r = this->rect();
    const QPointF centre = r.center() + this->pos();
    if (state == Rotating) {
        // Absolute: the shape turns by the angle between the press and the pointer as
        // seen from its centre.
        this->setTransform(turnAbout(centre, -rotation), true);
        // Mapped only once the old rotation is out, so the result is the whole new angle and not
        // an increment. In a 100 by 40 shape, a press at (50, 5) and a pointer at (90, 20) give 90
        // degrees about (50, 20).
        const QPointF m = this->mapFromScene(scene);
        rotation = angle(pressPoint, m, r.center());
        this->setTransform(turnAbout(centre, rotation), true);
    } else if (state == Moving) {
        // The spot that was pressed stays under the pointer, turned or not.
        const QTransform turn = turnAbout(centre, rotation);
        const QPointF d = scene - turn.map(pressPoint);
        this->setTransform(turn * QTransform::fromTranslate(d.x(), d.y()));
    } else {
        const QPointF m = this->mapFromScene(scene);
        // Asked before the transform is touched, so an empty answer leaves the shape as it was.
        const std::optional<QRectF> next = resized(state, m);
        if (!next)
            return;
        // Resized along the shape's own axes, turned back about the centre it had.
        this->setTransform(turnAbout(centre, -rotation), true);
        this->setRect(*next);
        // The same centre as in the step before, though the rectangle has a new one: the transform
        // ends up unchanged and the item's (0, 0) corner stays where it was.
        this->setTransform(turnAbout(centre, rotation), true);
    }
}

// The gesture state outlasts the release; the next press or setEditMode replaces it.
template <class Shape> void FramedItem<Shape>::mouseReleaseEvent(QMouseEvent*) {}

template <class Shape> void FramedItem<Shape>::styleHandles(QPainter* painter)
{
    painter->setPen(QPen(QBrush(Qt::red), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(QBrush(Qt::green, Qt::SolidPattern));
    // Replaces the opacity set from the fill, so the handles look alike on faint and solid shapes.
    painter->setOpacity(0.5);
}

// The member bodies are visible only here, so another Shape needs its own line here, matching the
// extern declarations in the header.
template class FramedItem<QGraphicsRectItem>;
template class FramedItem<QGraphicsEllipseItem>;
