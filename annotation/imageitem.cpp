/*
 * Shows a stored clip picture that can be moved and resized in edit mode. Placement consists of
 * the item's position and one scale factor, so proportions are fixed and only widths decide the
 * size; setRectangle and getPoints convert between this pair and two corners. A press chooses
 * between moving and resizing, and the moves follow that choice. Each division by the picture's
 * width is guarded, because the picture may be empty.
 */
#include "annotation/imageitem.h"

#include "annotation/annotationlog.h"
#include "docview/toolslayerinterface.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "guards/outsidepicture.h"
#include "guards/outsidepicturepixmaps.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QtMath>

namespace {

QPointF imageRounded(const QMouseEvent* event)
{
    const QPointF pos = event->position();
    return QPointF(qFloor(pos.x() + 0.5), qFloor(pos.y() + 0.5));
}

} // namespace

ImageItem::ImageItem(const QString& pgrid, const QString& pictureName, pgr::ToolConfig config,
                     ToolsLayerInterface* layer, QGraphicsItem* parent)
    : QGraphicsPixmapItem(parent), layer(layer), config(std::move(config))
{
    // The name becomes part of a file path, so it is checked before the path is built. A refused
    // name still gives a valid item, only without a picture.
    if (pgr::isSafeName(pictureName)) {
        const QString path = pgr::ResourceManager().getClipDir().absoluteFilePath(pictureName + QStringLiteral(".png"));
        setPixmap(pgr::readOutsidePixmap(path));
        qCDebug(lcAnnotation) << "Image item" << path << pixmap().size();
    } else {
        qCWarning(lcAnnotation) << "Image item" << pgrid
                                << "left empty: its picture name is not a plain name:" << pictureName;
    }
    // The whole rectangle counts for hits and collisions; Qt's default would leave out transparent
    // pixels.
    setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    setData(0, pgrid);
}

void ImageItem::setRectangle(QPointF a, QPointF b)
{
    // An empty picture (its clip deleted) keeps the scale it has: there is no width to
    // divide by. Corners one above the other give the smallest scale, not none.
    const int width = pixmap().width();
    if (width > 0) {
        // Only the horizontal distance counts: a picture 200 wide between (50, 40) and (150, 500)
        // gets scale 0.5 at (50, 40), and its height follows from the proportions.
        const double next = qAbs(a.x() - b.x()) / width;
        setScale(next > 0 ? next : minimumScale());
    }
    setPos(qMin(a.x(), b.x()), qMin(a.y(), b.y()));
}

QList<QPointF> ImageItem::getPoints() const
{
    // The inverse of setRectangle: a 200 by 100 picture at (50, 40) with scale 0.5 gives (50, 40)
    // and (150, 90).
    return {pos(), pos() + boundingRect().bottomRight() * scale()};
}

// Keeps a picture at least 20 units wide: 400 pixels allow 0.05. One narrower than 20 may not go
// below its natural size, so a picture 10 wide gives 1.0.
double ImageItem::minimumScale() const
{
    const int width = pixmap().width();
    return width > 0 ? qMin(1.0, 20.0 / width) : 1.0;
}

void ImageItem::reconfigure()
{
    update();
}

QString ImageItem::getPgrId()
{
    return data(0).toString();
}

void ImageItem::setEditMode(bool editMode)
{
    state = editMode ? Editing : Idle;
    update();
}

bool ImageItem::getEditMode()
{
    return state != Idle;
}

void ImageItem::setConfig(pgr::ToolConfig newConfig)
{
    config = std::move(newConfig);
    reconfigure();
}

pgr::ToolConfig ImageItem::getConfig()
{
    return config;
}

void ImageItem::mousePressEvent(QMouseEvent* event)
{
    if (state == Idle)
        return;
    pressPosition = imageRounded(event);
    pressItemPosition = pos();
    // Audio icons can only be moved, which is why paint draws no resize handle for them.
    if (config.getName() == QLatin1String("audio")) {
        state = Moving;
        return;
    }
    const QPoint pan = layer ? layer->getPanValue() : QPoint();
    const QPointF local = mapFromScene(pressPosition + QPointF(pan));
    // The limits are in picture pixels, so the zone shrinks on screen with the scale. At 200 by
    // 100 a resize starts where x is above 149 and y above 49; in a picture of at most 50 by 50
    // every press inside it resizes.
    const double right = pixmap().width() - 1;
    const double bottom = pixmap().height() - 1;
    // The 50 by 50 picture-pixel corner at the bottom right, and beyond it.
    state = local.x() > right - 50 && local.y() > bottom - 50 ? Resizing : Moving;
}

void ImageItem::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF cursor = imageRounded(event);
    if (state == Resizing) {
        const int width = pixmap().width();
        if (width <= 0)
            return;
        const double left = mapToScene(QPointF(0, 0)).x();
        // The scroll offset brings the cursor into the scene, where the left edge is measured.
        // With that edge at 100, the cursor at 180 and a width of 200, the scale becomes 0.4.
        const double x = cursor.x() + (layer ? layer->getPanValue().x() : 0);
        // The right edge follows the cursor, the proportions stay; at or past the left
        // edge the picture keeps its smallest size instead of vanishing or turning over.
        setScale(qMax((x - left) / width, minimumScale()));
    } else if (state == Moving) {
        qCDebug(lcAnnotation) << "!!! TRANSLATING IMAGEITEM !!!";
        // Both points are in the event's coordinates, so their difference needs no scroll offset.
        // Starting from the position at the press avoids adding up rounding errors.
        const QPointF next = cursor - pressPosition + pressItemPosition;
        // Stops the picture at the scene's left and top edges; right and bottom are not limited
        // here.
        setPos(qMax(0.0, next.x()), qMax(0.0, next.y()));
    }
}

void ImageItem::mouseReleaseEvent(QMouseEvent*) {}

void ImageItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    QGraphicsPixmapItem::paint(painter, option, widget);
    if (state == Idle || config.getName() == QLatin1String("audio") || pixmap().isNull())
        return;
    painter->setPen(QPen(QBrush(Qt::red, Qt::SolidPattern), 0.4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(QBrush(Qt::white, Qt::SolidPattern));
    painter->setOpacity(0.8);
    // 20 pixels on screen at any scale.
    const int d = int(20 / scale());
    const int w = pixmap().width();
    const int h = pixmap().height();
    // QRect includes both corner points, hence the -1 for a handle exactly d wide that ends on the
    // last pixel.
    handle = QRect(QPoint(w - d, h - d), QPoint(w - 1, h - 1));
    painter->drawRect(handle);
    // Loaded at the first paint that needs it and kept for the later ones.
    if (handlePicture.isNull())
        handlePicture = QPixmap(QStringLiteral(":/icons/Resize_handle.png"))
                            .scaled(50, 50, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawPixmap(handle, handlePicture);
}
