/*
 * Lets an icon be dragged and notes when a link icon is released on its delete corner. The stored
 * point has two meanings in turn: from press to release it is the grabbed spot inside the icon,
 * and after the release it is the icon's position. Code that reads it has to know which phase it
 * is in.
 */
#include "annotation/iconitem.h"

#include "docview/toolslayerinterface.h"

#include <QMouseEvent>
#include <QtMath>

namespace {

QPointF iconRounded(QPointF p)
{
    return QPointF(qFloor(p.x() + 0.5), qFloor(p.y() + 0.5));
}

} // namespace

IconItem::IconItem(const QString& pgrid, const QPixmap& picture, pgr::ToolConfig config, ToolsLayerInterface* layer,
                   QGraphicsItem* parent)
    : QGraphicsPixmapItem(picture, parent), layer(layer), config(std::move(config))
{
    setData(0, pgrid);
}

void IconItem::setCornerShown(bool shown)
{
    // An unchanged state returns early, which spares loading the picture again.
    if (config.getName() != QLatin1String("linker") || shown == corner)
        return;
    corner = shown;
    setPixmap(QPixmap(linkPicture(shown)));
}

QString IconItem::linkPicture(bool withCorner)
{
    return withCorner ? QStringLiteral(":/icons/Link_item_X.png") : QStringLiteral(":/icons/Link_item.png");
}

QPointF IconItem::getPos() const
{
    // A stored point at the origin counts as not set, so an icon that was never pressed or
    // released answers with its actual position.
    if (qAbs(stored.x()) <= 1e-12 && qAbs(stored.y()) <= 1e-12)
        return pos();
    return stored;
}

QString IconItem::getPgrId()
{
    return data(0).toString();
}

void IconItem::setEditMode(bool editMode)
{
    interaction = editMode ? Ready : Locked;
    update();
}

bool IconItem::getEditMode()
{
    return interaction != Locked;
}

void IconItem::setConfig(pgr::ToolConfig newConfig)
{
    config = std::move(newConfig);
}

pgr::ToolConfig IconItem::getConfig()
{
    return config;
}

QPointF IconItem::scenePoint(QMouseEvent* event) const
{
    const QPointF pan = layer ? QPointF(layer->getPanValue()) : QPointF();
    return iconRounded(event->position()) + pan;
}

void IconItem::mousePressEvent(QMouseEvent* event)
{
    if (interaction == Locked)
        return;
    stored = mapFromScene(scenePoint(event));
    interaction = Moving;
}

void IconItem::mouseMoveEvent(QMouseEvent* event)
{
    if (interaction != Moving)
        return;
    // Subtracting the grabbed spot keeps it under the pointer: grabbed at (4, 6) with the pointer
    // at (104, 56), the icon goes to (100, 50).
    setPos(scenePoint(event) - stored);
}

void IconItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release that ends a press on the icon: a new link placed near the page's
    // edge stands moved in under the pointer, corner and all.
    if (interaction != Locked && config.getName() == QLatin1String("linker") && corner) {
        const QPointF at = mapFromScene(scenePoint(event));
        const int w = pixmap().width();
        // Twelve pixels each way, both ends included: for a picture 40 wide, x from 28 to 39 and y
        // from 0 to 11.
        if (at.x() >= w - 12 && at.x() <= w - 1 && at.y() >= 0 && at.y() <= 11)
            cornerHit = true;
    }
    stored = pos();
}
