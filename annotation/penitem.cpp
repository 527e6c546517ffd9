/*
 * Keeps one stroke as a path of straight segments and derives bounds, hit area and painting from
 * it. New points change the path, and configuration, zoom and edit state change the pen; either
 * way the bounds are brought up to date and the cached hit area is emptied, to be rebuilt when
 * shape() is next asked. Moving the stroke in edit mode leaves the path alone and sets only a
 * translation, which getPoints() adds when the points are read.
 */
#include "annotation/penitem.h"

#include "annotation/annotationlog.h"
#include "docview/toolslayerinterface.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QStyleOptionGraphicsItem>

namespace {
const QString kPenColorGroup = QStringLiteral("color");
const QString kPenTractGroup = QStringLiteral("tract");
} // namespace

PenItem::PenItem(const QString& pgrid, pgr::ToolConfig config, ToolsLayerInterface* layer, QGraphicsItem* parent)
    : QGraphicsPathItem(parent), layer(layer), config(std::move(config))
{
    // The pgrid lives in the item's data under key 0, where getPgrId() reads it.
    setData(0, pgrid);
    // Painting gets the exposed area, so that only the segments near it are stroked.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    reconfigure();
}

// One unit more than the pen reaches leaves room for the antialiased edge: a width of 7 gives 4.5.
qreal PenItem::halfPen() const
{
    return pen().widthF() / 2 + 1;
}

QRectF PenItem::exactBounds() const
{
    // Without this an empty stroke would get a small box around the scene origin. For the rest the
    // control point rectangle is exact, since the path holds no curves.
    if (stroke.elementCount() == 0)
        return QRectF();
    const qreal half = halfPen();
    return stroke.controlPointRect().adjusted(-half, -half, half, half);
}

void PenItem::replaceStroke(const QPainterPath& path)
{
    // Must come before the bounds change, because the scene still finds the item by the old
    // rectangle.
    prepareGeometryChange();
    stroke = path;
    hitArea = QPainterPath();
    bounds = exactBounds();
    update();
}

// In the "smooth" tract the anchor follows the last vertex and the path grows. In the straight
// tracts it stays at the first point and each call replaces the line: from (100, 100) with the
// pointer at (130, 180), "vertical" draws to (100, 180). An unknown tract adds nothing after the
// first point.
void PenItem::addPoint(QPointF point)
{
    if (!started) {
        QPainterPath path;
        path.moveTo(point);
        replaceStroke(path);
        started = true;
        anchor = point;
        return;
    }
    if (point == anchor)
        return;
    const QString tract = config.getSelectedConfigItem(kPenTractGroup);
    if (tract == QLatin1String("smooth")) {
        const qreal half = halfPen();
        const QRectF segment = QRectF(anchor, point).normalized().adjusted(-half, -half, half, half);
        if (!bounds.contains(segment)) {
            // The bounds grow ahead of the stroke, by half their size at least, so that
            // the whole stroke is repainted only a few times while it is drawn.
            prepareGeometryChange();
            const QRectF grown = bounds | segment;
            // A stroke of 400 by 100 gets 200 on each side, one of 100 by 40 the minimum of 64.
            const qreal slack = qMax<qreal>(64, qMax(grown.width(), grown.height()) / 2);
            bounds = grown.adjusted(-slack, -slack, slack, slack);
        }
        stroke.lineTo(point);
        hitArea = QPainterPath();
        anchor = point;
        update(segment);
    } else if (tract == QLatin1String("vertical") || tract == QLatin1String("vertical_dashed")) {
        QPainterPath path;
        path.moveTo(anchor);
        path.lineTo(anchor.x(), point.y());
        replaceStroke(path);
    } else if (tract == QLatin1String("horizontal") || tract == QLatin1String("horizontal_dashed")) {
        QPainterPath path;
        path.moveTo(anchor);
        path.lineTo(point.x(), anchor.y());
        replaceStroke(path);
    }
}

// Fewer than two points leave an empty stroke. Otherwise the last point becomes the anchor, so
// that addPoint() can carry on from there in freehand.
void PenItem::setPoints(QList<QPointF> points)
{
    QPainterPath path;
    if (points.size() >= 2) {
        path.reserve(int(points.size()));
        path.moveTo(points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(points.at(i));
        started = true;
        anchor = points.last();
    }
    replaceStroke(path);
}

QList<QPointF> PenItem::getPoints()
{
    QList<QPointF> points;
    points.reserve(stroke.elementCount());
    for (int i = 0; i < stroke.elementCount(); ++i) {
        const QPainterPath::Element element = stroke.elementAt(i);
        points.append(QPointF(element.x, element.y) + moveOffset);
    }
    return points;
}

void PenItem::reconfigure()
{
    const QString colour = config.getSelectedConfigItem(kPenColorGroup);
    const QString tract = config.getSelectedConfigItem(kPenTractGroup);
    const int zoom = layer ? layer->getZoom() : 1;
    const QColor penColour = config.drawnColour(kPenColorGroup);
    Qt::PenStyle style = Qt::SolidLine;
    int width = 0;
    if (config.getName() == QLatin1String("pen")) {
        setOpacity(1.0);
        if (tract == QLatin1String("horizontal_dashed") || tract == QLatin1String("vertical_dashed"))
            style = Qt::DashLine;
        // Integer division: zoom 3 gives 1 + 3 = 4 when idle and 1 + 6 = 7 in edit mode. Without a
        // layer the zoom counts as 1 and adds nothing.
        width = zoom / 2 + (state == Idle ? 3 : 6);
    } else {
        // White is not made translucent in any state. Other colours go from 0.5 to 0.8 while
        // edited, so that the stroke stands out.
        if (colour.toLower() == QLatin1String("ffffff"))
            setOpacity(1.0);
        else
            setOpacity(state == Idle ? 0.5 : 0.8);
        width = zoom + 9;
        qCDebug(lcAnnotation) << "toolReconfigured" << colour;
    }
    const QPen styled(QBrush(penColour, Qt::SolidPattern), width, style, Qt::RoundCap, Qt::RoundJoin);
    // The bounds and the hit area follow the pen's width.
    prepareGeometryChange();
    // The pen goes first because exactBounds() reads its width. Bounds that had grown ahead of the
    // stroke shrink back to its real extent here.
    setPen(styled);
    bounds = exactBounds();
    hitArea = QPainterPath();
    update();
}

QString PenItem::getPgrId()
{
    return data(0).toString();
}

void PenItem::setEditMode(bool editMode)
{
    state = editMode ? Editing : Idle;
    reconfigure();
}

// Editing is 0 and Idle is 1, so the state cannot be tested as a truth value. Moving counts as
// edit mode too.
bool PenItem::getEditMode()
{
    return state != Idle;
}

void PenItem::setConfig(pgr::ToolConfig newConfig)
{
    config = std::move(newConfig);
    reconfigure();
}

pgr::ToolConfig PenItem::getConfig()
{
    return config;
}

QPointF PenItem::panned(QMouseEvent* event) const
{
    const QPoint pan = layer ? layer->getPanValue() : QPoint();
    return event->position() + QPointF(pan);
}

void PenItem::mousePressEvent(QMouseEvent* event)
{
    if (state == Idle)
        return;
    // Mapping into the item takes out the translation already set, so a second move continues the
    // first. With an offset of (20, 0), a press at scene (50, 10) grabs (30, 10), and a move to
    // (55, 10) gives the offset (25, 0).
    grabPoint = mapFromScene(panned(event));
    state = Moving;
    reconfigure();
}

void PenItem::mouseMoveEvent(QMouseEvent* event)
{
    if (state != Moving)
        return;
    moveOffset = panned(event) - grabPoint;
    setTransform(QTransform::fromTranslate(moveOffset.x(), moveOffset.y()));
}

// Nothing is left to compute: moveOffset is current since the last move.
void PenItem::mouseReleaseEvent(QMouseEvent*) {}

QRectF PenItem::boundingRect() const
{
    return bounds;
}

QPainterPath PenItem::shape() const
{
    // Outlining a long stroke is costly, so it is done only on demand and kept until the path or
    // the pen changes. A stroke with just its first point counts as empty and has no hit area.
    if (hitArea.isEmpty() && !stroke.isEmpty()) {
        QPainterPathStroker stroker(pen());
        hitArea = stroker.createStroke(stroke);
    }
    return hitArea;
}

void PenItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(pen());
    painter->setBrush(Qt::NoBrush);
    const int count = stroke.elementCount();
    const qreal half = halfPen();
    // A segment's centre line may lie outside the exposed area while its edge still reaches in,
    // hence the margin of half a pen.
    const QRectF area = option ? option->exposedRect.adjusted(-half, -half, half, half) : QRectF();
    // Picking segments would gain nothing for short or fully exposed strokes. This return also
    // covers the empty stroke, so element 0 exists below.
    if (count < 64 || !option || area.contains(bounds)) {
        painter->drawPath(stroke);
        return;
    }
    // Only the runs of segments that come near the exposed area, as one path: the joins
    // inside the area stay those of the whole stroke, the ends of the runs lie outside it,
    // and crossings are covered once as in the whole stroke.
    QPainterPath near;
    bool inRun = false;
    QPointF previous(stroke.elementAt(0).x, stroke.elementAt(0).y);
    for (int i = 1; i < count; ++i) {
        const QPointF current(stroke.elementAt(i).x, stroke.elementAt(i).y);
        // Grown a little, so that level and upright segments have an area to meet.
        const QRectF segment = QRectF(previous, current).normalized().adjusted(-0.5, -0.5, 0.5, 0.5);
        if (segment.intersects(area)) {
            // A run starts at the vertex before the segment, so that its first segment is whole.
            if (!inRun)
                near.moveTo(previous);
            near.lineTo(current);
            inRun = true;
        } else {
            inRun = false;
        }
        previous = current;
    }
    if (!near.isEmpty())
        painter->drawPath(near);
}
