#pragma once

#include "annotation/iteminterface.h"

#include <QGraphicsPixmapItem>
#include <QList>
#include <QPixmap>
#include <QPointF>

class ToolsLayerInterface;

// A clip picture placed on a page (an "image" annotation), also the thumbnail of a
// media annotation. The picture is never stretched: it shows at its own size times
// one scale, its top-left corner at the item's position. In edit mode the 50 by 50
// picture-pixel corner at the bottom right resizes it (not for "audio"), a press
// anywhere else moves it.
class ImageItem : public QGraphicsPixmapItem, public ItemInterface
{
public:
    enum EditState { Editing = 0, Idle = 1, Resizing = 3, Moving = 6 };

    // Loads "<pictureName>.png" from the user's clips folder; a name that is not a plain
    // file name, or a missing picture, gives an empty item.
    ImageItem(const QString& pgrid, const QString& pictureName, pgr::ToolConfig config, ToolsLayerInterface* layer,
              QGraphicsItem* parent = nullptr);

    // The scale from the horizontal distance of a and b, the position at their top-left.
    void setRectangle(QPointF a, QPointF b);
    // The top-left and bottom-right corners in scene coordinates.
    QList<QPointF> getPoints() const;
    void reconfigure();
    int editState() const { return state; }
    // The smallest scale a resize leaves, so that the picture stays at least 20 units
    // wide (or its own width when narrower).
    double minimumScale() const;

    QString getPgrId() override;
    void setEditMode(bool editMode) override;
    bool getEditMode() override;
    void setConfig(pgr::ToolConfig config) override;
    pgr::ToolConfig getConfig() override;
    using QGraphicsPixmapItem::mouseMoveEvent;
    using QGraphicsPixmapItem::mousePressEvent;
    using QGraphicsPixmapItem::mouseReleaseEvent;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPixmap handlePicture;      // the resize handle's icon, loaded on first paint
    ToolsLayerInterface* layer; // not owned
    int state = Idle;
    pgr::ToolConfig config;
    QPointF pressPosition;
    QPointF pressItemPosition;
    QRect handle;
};
