#pragma once

#include "annotation/toolbase.h"

#include <QPixmap>
#include <QPoint>
#include <QPointF>

class ClipItem;
class ToolsLayerInterface;

namespace pgr {

// The clip tool. As "clipping" a drag cuts the rectangle the user sees into a clip: a
// PNG picture in the user's clips folder named by the clip's pgrid, a "clipping" record
// and an upload intent; the layer then refreshes the clips panels and plays the capture
// confirmation. As "mediaclipping" it ignores the mouse (the views detect the click on
// a media item) and stores the media clips they hand it. Without a layer it only
// stores media clips.
class ClipTool : public ToolBase
{
public:
    ClipTool();
    ClipTool(ToolsLayerInterface* layer, ClipItem* item);
    ClipTool(ToolsLayerInterface* layer, pgr::ToolConfig config);
    ~ClipTool() override;
    ClipTool(const ClipTool&) = delete;
    ClipTool& operator=(const ClipTool&) = delete;

    QString toolName() const override { return config.getName(); }
    void setConfig(pgr::ToolConfig newConfig) override { config = std::move(newConfig); }
    pgr::ToolConfig getConfig() const override { return config; }
    bool getEditMode() const override { return editMode; }
    void setEditMode(bool editMode) override;
    QGraphicsItem* getCurrItem() const override;
    bool mouseMoveEvent(QMouseEvent* event) override;
    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseReleaseEvent(QMouseEvent* event) override;

    // Stores one clip; false when its picture or its record could not be stored, in
    // which case nothing of it is left.
    bool saveClipWithAnimation(QPoint position, QPixmap picture, const QString& ref, const QString& link,
                               const QString& unit, const QString& text, const QString& flag);
    // Stores a media clip unless a live one exists for that media file (`extra` is not
    // used).
    void saveVideoWithAnimation(QPoint position, QPixmap thumbnail, const QString& kind, const QString& mediaPath,
                                const QString& unit, const QString& extra);

private:
    ToolsLayerInterface* layer = nullptr; // not owned; null for a tool that only stores
    bool editMode = false;
    pgr::ToolConfig config;
    ClipItem* currItem = nullptr; // owned between a press and the release
    QPointF dragStart;
    QPointF lastPoint;
    QPoint pressPosition;
};

} // namespace pgr
