#pragma once

#include "annotation/toolbase.h"

class ToolsLayerInterface;

namespace pgr {

// "select": the layer's tool at start and after most resets. No state; every mouse
// event goes on to the document view.
class SelectTool : public ToolBase
{
public:
    SelectTool() = default;

    QString toolName() const override;
    void setConfig(pgr::ToolConfig) override {}
    pgr::ToolConfig getConfig() const override { return pgr::ToolConfig(); }
    bool getEditMode() const override { return false; }
    void setEditMode(bool) override {}
    QGraphicsItem* getCurrItem() const override { return nullptr; }
    bool mouseMoveEvent(QMouseEvent*) override { return true; }
    bool mousePressEvent(QMouseEvent*) override { return true; }
    bool mouseReleaseEvent(QMouseEvent*) override { return true; }
};

// "hand": the page pans by dragging, and the scene's items get no mouse, for exactly
// as long as this tool exists.
class HandTool : public SelectTool
{
public:
    explicit HandTool(ToolsLayerInterface* layer);
    ~HandTool() override;
    HandTool(const HandTool&) = delete;
    HandTool& operator=(const HandTool&) = delete;

    QString toolName() const override;

private:
    ToolsLayerInterface* layer; // not owned
};

} // namespace pgr
