#pragma once

#include <QList>
#include <QPair>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <optional>

class QGraphicsItem;

namespace pgr {
class Annotation;
}

// The surface on which annotation tools and their items work: coordinate conversion,
// the page under a point, adding and removing items, the editor overlays and the
// reports of created and erased annotations. A tool never sees the view it draws on.
class ToolsLayerInterface
{
public:
    virtual ~ToolsLayerInterface() = default;

    virtual QPointF toolMapToScene(const QPoint& point) = 0;
    virtual void setToolsDragMode(bool drag) = 0;
    virtual QPixmap grabRect(QRect rect) = 0;
    virtual QString chapterPgrId() = 0;
    virtual int getZoom() = 0;
    virtual QPointF Doc2Widget(QPointF point) = 0;
    virtual QPointF Widget2Doc(QPointF point) = 0;
    virtual QString getPageRef(QPointF docPoint) = 0;
    virtual QPair<QString, QPointF> getPageRefOff(QPointF docPoint) = 0;
    // The offset that makes a document point on show relative to the page `pageRef`, when
    // that page is on show (or a neighbour whose drawings run onto the page on show);
    // none otherwise, and on a surface that does not tell.
    virtual std::optional<QPointF> pageOffset(const QString& pageRef)
    {
        Q_UNUSED(pageRef)
        return std::nullopt;
    }
    // The page on show that a document point on show belongs to, as a rectangle of the
    // same document coordinates (the right page of a spread starts one page width on);
    // none where no page is on show, and on a surface that does not tell.
    virtual std::optional<QRectF> pageArea(QPointF docPoint)
    {
        Q_UNUSED(docPoint)
        return std::nullopt;
    }
    virtual QPoint getPanValue() = 0;
    virtual void addToolItem(QString toolName, QGraphicsItem* item) = 0;
    virtual void delToolItem(QGraphicsItem* item) = 0;
    virtual QList<QGraphicsItem*> getItems() = 0;
    virtual void checkForDeletablesWidgets(QRect rect) = 0;
    virtual void startClipAnimation() = 0;
    virtual void showLinkerItem(QString pgrid) = 0;
    virtual void showNoteEditorWidget(QString pgrid) = 0;
    virtual void showToolEditorWidget(QString pgrid) = 0;
    // The editor of the note, text area or link `pgrid`, opened by the user's click,
    // takes the keyboard: what is typed next lands in it. Editors shown again with their
    // page do not take it.
    virtual void focusEditor(const QString& pgrid) { Q_UNUSED(pgrid) }
    virtual void showMediaCapture(QString pgrid, QPointF offset) = 0;
    virtual void showAudioCapture(QString pgrid) = 0;
    virtual void eraseAnnotations(QList<QVariant> erased, QString toolName) = 0;
    virtual void annotationCreated(const pgr::Annotation& annotation) = 0;
    // What became of a drawing a tool stored (`created`: it had no record before):
    // `stored` false when its record could not be written (a full disk, a database that
    // refuses writes). The drawing is the user's work on show: a layer keeps what was not
    // stored, stores it at the next chance and tells the user; one stored since replaces
    // what was kept of it. A surface that keeps nothing leaves it to the tool's log line.
    virtual void annotationStored(const pgr::Annotation& annotation, bool created, bool stored)
    {
        Q_UNUSED(annotation)
        Q_UNUSED(created)
        Q_UNUSED(stored)
    }
    // The eraser met a drawing on show that has no record: true when the surface kept it
    // unstored and lets it go now (the eraser then takes its item away).
    virtual bool forgetUnstored(const QString& pgrid)
    {
        Q_UNUSED(pgrid)
        return false;
    }
};
