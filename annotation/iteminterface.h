#pragma once

#include "catalog/toolconfig.h"

#include <QString>

class QMouseEvent;

// Mixed into every graphics item that shows a saved annotation, after its Qt graphics
// item base; the item's data under key 0 is its annotation's pgrid. Items are deleted
// through their graphics item base, never through this interface.
class ItemInterface
{
public:
    // The item's data 0 as text.
    virtual QString getPgrId() = 0;
    // Switches the item's edit state and restyles it.
    virtual void setEditMode(bool editMode) = 0;
    virtual bool getEditMode() = 0;
    // Takes a copy of the tool configuration and restyles the item.
    virtual void setConfig(pgr::ToolConfig config) = 0;
    virtual pgr::ToolConfig getConfig() = 0;
    // The view's events as the editing tool passes them on.
    virtual void mouseMoveEvent(QMouseEvent* event) = 0;
    virtual void mousePressEvent(QMouseEvent* event) = 0;
    virtual void mouseReleaseEvent(QMouseEvent* event) = 0;

protected:
    ~ItemInterface() = default;
};
