#pragma once

#include "annotation/iteminterface.h"

#include <QGraphicsPixmapItem>
#include <QPixmap>
#include <QPointF>

class ToolsLayerInterface;

// The icon of a note, a text area or a link on the page. A press makes it follow the
// pointer (nothing moves while it is locked); a release on a link icon tells whether it
// fell in the picture's top-right 12 x 12 corner, which deletes the link.
class IconItem : public QGraphicsPixmapItem, public ItemInterface
{
public:
    enum State { Ready = 0, Locked = 1, Moving = 6 };

    // A locked icon showing `picture`; item data 0 is the pgrid.
    IconItem(const QString& pgrid, const QPixmap& picture, pgr::ToolConfig config, ToolsLayerInterface* layer,
             QGraphicsItem* parent = nullptr);

    // The place of the last release (the grab point while moving), else the position.
    QPointF getPos() const;
    // The last release on a link icon fell in its delete corner.
    bool getXClosed() const { return cornerHit; }
    int state() const { return interaction; }
    // A link icon shows its red delete corner, and a release there deletes the link,
    // only while the corner is shown: the layer shows it while the link tool is the one
    // the user picked. Other icons ignore it.
    void setCornerShown(bool shown);
    bool cornerShown() const { return corner; }
    // The picture of a link icon, with or without its delete corner.
    static QString linkPicture(bool withCorner);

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

private:
    // The event position in scene coordinates, rounded: the view's point plus its scroll.
    QPointF scenePoint(QMouseEvent* event) const;

    ToolsLayerInterface* layer; // not owned
    int interaction = Locked;
    pgr::ToolConfig config;
    QPointF stored;
    bool cornerHit = false;
    bool corner = true;
};
