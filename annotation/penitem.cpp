#include "annotation/penitem.h"

#include "docview/toolslayerinterface.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

namespace {
const QString kPenColorGroup = QStringLiteral("color");
const QString kPenTractGroup = QStringLiteral("tract");
} // namespace

PenItem::PenItem(const QString& pgrid, pgr::ToolConfig config, ToolsLayerInterface* layer, QGraphicsItem* parent)
    : QGraphicsPathItem(parent), layer(layer), config(std::move(config))
{
    setData(0, pgrid);
    reconfigure();
}

void PenItem::addPoint(QPointF point)
{
    if (!started) {
        QPainterPath path;
        path.moveTo(point);
        setPath(path);
        started = true;
        anchor = point;
        return;
    }
    if (point == anchor)
        return;
    const QString tract = config.getSelectedConfigItem(kPenTractGroup);
    if (tract == QLatin1String("smooth")) {
        QPainterPath path = this->path();
        path.lineTo(point);
        setPath(path);
        anchor = point;
    } else if (tract == QLatin1String("vertical") || tract == QLatin1String("vertical_dashed")) {
        QPainterPath path;
        path.moveTo(anchor);
        path.lineTo(anchor.x(), point.y());
        setPath(path);
    } else if (tract == QLatin1String("horizontal") || tract == QLatin1String("horizontal_dashed")) {
        QPainterPath path;
        path.moveTo(anchor);
        path.lineTo(point.x(), anchor.y());
        setPath(path);
    }
}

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
    setPath(path);
}

QList<QPointF> PenItem::getPoints()
{
    const QPainterPath& stroke = path();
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
    QColor penColour;
    Qt::PenStyle style = Qt::SolidLine;
    int width = 0;
    if (config.getName() == QLatin1String("pen")) {
        setOpacity(1.0);
        if (tract == QLatin1String("horizontal_dashed") || tract == QLatin1String("vertical_dashed"))
            style = Qt::DashLine;
        width = zoom / 2 + (state == Idle ? 3 : 6);
        penColour = colour.isEmpty() ? QColor(Qt::black) : QColor(QLatin1Char('#') + colour);
    } else {
        if (colour.toLower() == QLatin1String("ffffff"))
            setOpacity(1.0);
        else
            setOpacity(state == Idle ? 0.5 : 0.8);
        width = zoom + 9;
        penColour = colour.isEmpty() ? QColor(Qt::yellow) : QColor(QLatin1Char('#') + colour);
        qDebug() << "toolReconfigured" << colour;
    }
    QPen pen(QBrush(penColour, Qt::SolidPattern), width, style, Qt::RoundCap, Qt::RoundJoin);
    setPen(pen);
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

void PenItem::mouseReleaseEvent(QMouseEvent*) {}

QRectF PenItem::boundingRect() const
{
    const QPainterPath& stroke = path();
    if (stroke.isEmpty())
        return QRectF();
    const qreal half = pen().widthF() / 2 + 1;
    return stroke.controlPointRect().adjusted(-half, -half, half, half);
}

void PenItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    QGraphicsPathItem::paint(painter, option, widget);
}
