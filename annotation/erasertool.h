#pragma once

#include "annotation/toolbase.h"

#include <QPoint>
#include <QPointF>

class ClipItem;
class ToolsLayerInterface;

namespace pgr {

// The eraser ("gum"): the user drags a selection rectangle; at the release every
// visible annotation item whose shape meets it leaves the page, its record soft-deleted,
// the layer deletes the annotations whose overlay widgets meet it, and the erased items
// are reported to the layer in one call.
class EraserTool : public ToolBase
{
public:
    explicit EraserTool(ToolsLayerInterface* layer);
    EraserTool(ToolsLayerInterface* layer, ClipItem* item);
    ~EraserTool() override;
    EraserTool(const EraserTool&) = delete;
    EraserTool& operator=(const EraserTool&) = delete;

    QString toolName() const override { return config.getName(); }
    void setConfig(pgr::ToolConfig newConfig) override { config = std::move(newConfig); }
    pgr::ToolConfig getConfig() const override { return config; }
    bool getEditMode() const override { return editMode; }
    void setEditMode(bool editMode) override;
    QGraphicsItem* getCurrItem() const override;
    bool mouseMoveEvent(QMouseEvent* event) override;
    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseReleaseEvent(QMouseEvent* event) override;

private:
    ToolsLayerInterface* layer; // not owned
    bool editMode = false;
    pgr::ToolConfig config;
    ClipItem* selection = nullptr; // on the layer during a drag
    QPointF startPoint;
    QPointF endPoint;
    QPoint pressPosition;
};

} // namespace pgr
