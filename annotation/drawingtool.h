#pragma once

#include "annotation/toolbase.h"

#include <QList>
#include <QPointF>

class ToolsLayerInterface;

namespace pgr {

class Annotation;

// Base of the tools that store a shape: turns the scene points of a finished drawing
// into a stored annotation with page-relative document points.
class DrawingTool : public ToolBase
{
public:
    // A drawing tool: edit mode off, no item.
    DrawingTool(ToolsLayerInterface* layer, pgr::ToolConfig config);

    QString toolName() const override { return config.getName(); }
    pgr::ToolConfig getConfig() const override { return config; }
    bool getEditMode() const override { return editMode; }

    // Stores the drawing under `pgrid` (the record of that pgrid when one exists, else
    // a new one, announced to the layer). `points` are scene points, as items hold them.
    // Every drawing of the tools is stored here: the layer hears whether it was
    // (ToolsLayerInterface::annotationStored), and keeps one that could not be.
    void persistAnnotation(QString pgrid, QList<QPointF> points);
    // Fills `record` with the drawing and stores it; false when it could not be written.
    bool persistAnnotation(pgr::Annotation& record, QString pgrid, QList<QPointF> points);
    // Writes the tool's style fields (colour, line type ...) into a record about to be stored.
    virtual void setAnnotationParameters(pgr::Annotation& record) = 0;

protected:
    // Nothing to store (no points, no page under them), written, or refused.
    enum class Stored { Nothing, Written, Failed };
    Stored store(pgr::Annotation& record, const QString& pgrid, const QList<QPointF>& points);

    ToolsLayerInterface* layer; // not owned
    bool editMode = false;
    pgr::ToolConfig config;
};

} // namespace pgr
