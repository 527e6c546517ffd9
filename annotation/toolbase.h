#pragma once

#include "catalog/toolconfig.h"

#include <QString>

class QGraphicsItem;
class QMouseEvent;

namespace pgr {

// An annotation tool: the layer holds one, hands it the view's mouse events and asks
// it for its name, configuration and edit mode, never knowing which tool it holds.
// Each mouse operation answers true when the event is to go on to the document view
// (text selection, scrolling) and false when the tool consumed it. Tools are owned by
// the layer and deleted through this base.
class ToolBase
{
public:
    virtual ~ToolBase() = default;

    // The tool's name: the annotation type it writes and the key of its configuration.
    virtual QString toolName() const = 0;
    virtual void setConfig(pgr::ToolConfig config) = 0;
    virtual pgr::ToolConfig getConfig() const = 0;
    // True while the tool edits an existing item rather than drawing a new one.
    virtual bool getEditMode() const = 0;
    virtual void setEditMode(bool editMode) = 0;
    // The item the tool works on (not owned), or null.
    virtual QGraphicsItem* getCurrItem() const = 0;
    virtual bool mouseMoveEvent(QMouseEvent* event) = 0;
    virtual bool mousePressEvent(QMouseEvent* event) = 0;
    virtual bool mouseReleaseEvent(QMouseEvent* event) = 0;
};

} // namespace pgr
