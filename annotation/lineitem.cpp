/*
 * Builds a line with its arrow heads as one painter path, and lets a press and the moves after it
 * drag an end or the whole line. The two end points are the source of everything else: setLine()
 * rebuilds the path from them, and the hit shape, the bounds and the handles are computed from
 * them on demand. A press picks the drag state, and the moves act on that state.
 */
#include "annotation/lineitem.h"

#include "docview/toolslayerinterface.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QtMath>

namespace {

constexpr double kLineHeadLength = 20;
constexpr double kLineHandleRadius = 10;

// Each head is two strokes from the tip, 18 degrees either side of the shaft.
void lineAddHead(QPainterPath& path, QPointF tip, double phi1, double phi2)
{
    for (const double phi : {phi1, phi2}) {
        path.moveTo(tip);
        path.lineTo(tip + kLineHeadLength * QPointF(std::sin(phi), -std::cos(phi)));
    }
    path.moveTo(tip);
}

} // namespace

LineItem::LineItem(const QString& pgrid, pgr::ToolConfig config, ToolsLayerInterface* layer, QGraphicsItem* parent)
    : QGraphicsPathItem(parent), layer(layer), config(std::move(config))
{
    setData(0, pgrid);
    reconfigure();
}

// The angle for which (sin, -cos) is the unit vector from the end point back to the start point. A
// line from (0,0) to (100,0) gives atan2(-100, 0) = -90 degrees, so 270 degrees here, and the
// vector (-1, 0). Equal points give 180 degrees, since atan2(0, 0) is 0.
double LineItem::direction() const
{
    return M_PI - std::atan2(startPoint.x() - endPoint.x(), startPoint.y() - endPoint.y());
}

void LineItem::setLine(QPointF start, QPointF end)
{
    // The bounds follow the points as well as the path.
    prepareGeometryChange();
    startPoint = start;
    endPoint = end;
    const double theta = direction();
    const QString type = config.getSelectedConfigItem(QStringLiteral("type"));
    QPainterPath path;
    // "right" puts the head on the start point and "left" on the end point. The half turn makes
    // the strokes at the start lean towards the end.
    if (type == QLatin1String("right") || type == QLatin1String("both"))
        lineAddHead(path, startPoint, theta + M_PI + M_PI / 10, theta + M_PI - M_PI / 10);
    path.moveTo(startPoint);
    path.lineTo(endPoint);
    // With the end at (100,0) and theta at 270 degrees, the strokes run back to about (81, -6.2)
    // and (81, 6.2).
    if (type == QLatin1String("left") || type == QLatin1String("both"))
        lineAddHead(path, endPoint, theta + M_PI / 10, theta - M_PI / 10);
    setPath(path);
    update();
}

QList<QPointF> LineItem::getPoints() const
{
    return {startPoint, endPoint};
}

void LineItem::reconfigure()
{
    // The pen is two units wider than the zoom step: step 1, also used without a layer, gives a
    // width of 3.
    const int zoom = layer ? layer->getZoom() : 1;
    setPen(QPen(QBrush(config.drawnColour(QStringLiteral("color")), Qt::SolidPattern), zoom + 2, Qt::SolidLine,
                Qt::RoundCap, Qt::RoundJoin));
    setLine(startPoint, endPoint);
}

QString LineItem::getPgrId()
{
    return data(0).toString();
}

void LineItem::setEditMode(bool editMode)
{
    state = editMode ? Editing : Idle;
    reconfigure();
}

// The drag states count as edit mode too, so a line can still be restyled after a press has
// changed its state.
bool LineItem::getEditMode()
{
    return state != Idle;
}

void LineItem::setConfig(pgr::ToolConfig newConfig)
{
    config = std::move(newConfig);
    reconfigure();
}

pgr::ToolConfig LineItem::getConfig()
{
    return config;
}

QPointF LineItem::panned(QMouseEvent* event) const
{
    const QPoint pan = layer ? layer->getPanValue() : QPoint();
    return event->position() + QPointF(pan);
}

void LineItem::mousePressEvent(QMouseEvent* event)
{
    if (state == Idle)
        return;
    const QPointF q = mapFromScene(panned(event));
    // Kept without the pan, since a whole move uses only differences between two view positions.
    lastPosition = event->position();
    // The start point wins when both ends are near.
    if (QLineF(startPoint, q).length() < kLineHandleRadius)
        state = DraggingStart;
    else if (QLineF(endPoint, q).length() < kLineHandleRadius)
        state = DraggingEnd;
    else
        state = Moving;
    reconfigure();
}

void LineItem::mouseMoveEvent(QMouseEvent* event)
{
    if (state == Moving) {
        const QPointF d = event->position() - lastPosition;
        setLine(startPoint + d, endPoint + d);
        lastPosition = event->position();
    } else if (state == DraggingStart) {
        // The end takes the pointer's own position, so an end grabbed off its centre jumps there
        // on the first move.
        setLine(panned(event), endPoint);
    } else if (state == DraggingEnd) {
        setLine(startPoint, panned(event));
    }
}

// The moves have already set the points. The drag state stays until the next press or
// setEditMode().
void LineItem::mouseReleaseEvent(QMouseEvent*) {}

QPainterPath LineItem::shape() const
{
    const double theta = direction();
    // The unit vector across the shaft; two units to each side make the band.
    const QPointF n(std::cos(theta), std::sin(theta));
    QPainterPath band;
    band.moveTo(startPoint - 2 * n);
    band.lineTo(startPoint + 2 * n);
    band.lineTo(endPoint + 2 * n);
    band.lineTo(endPoint - 2 * n);
    band.closeSubpath();
    QPainterPath ends;
    ends.addEllipse(startPoint, kLineHandleRadius, kLineHandleRadius);
    ends.addEllipse(endPoint, kLineHandleRadius, kLineHandleRadius);
    // Both discs filled even where they overlap.
    ends.setFillRule(Qt::WindingFill);
    return band.united(ends);
}

QRectF LineItem::boundingRect() const
{
    // The handles reach past the path's own bounds.
    const double reach = kLineHandleRadius + 1;
    // Normalized because the end may lie left of or above the start. The extra unit in the reach
    // leaves room for the handles' red outline.
    return QGraphicsPathItem::boundingRect() |
           QRectF(startPoint, endPoint).normalized().adjusted(-reach, -reach, reach, reach);
}

void LineItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    QGraphicsPathItem::paint(painter, option, widget);
    if (state == Idle)
        return;
    painter->setPen(QPen(QBrush(Qt::red), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(QBrush(Qt::green, Qt::SolidPattern));
    // Set after the base class has painted, so only the handles are half transparent.
    painter->setOpacity(0.5);
    painter->drawEllipse(startPoint, kLineHandleRadius, kLineHandleRadius);
    painter->drawEllipse(endPoint, kLineHandleRadius, kLineHandleRadius);
}
