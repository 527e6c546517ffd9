/*
 * Offers each mouse event to the tools handler and stops when it returns true; otherwise
 * QGraphicsView handles it, and presses and releases are then signalled too. Drags and drops go
 * through passClip() to the handler alone, never to QGraphicsView.
 */
#include "kitaboo/pagoragraphicsview.h"

#include "kitaboo/kitaboolog.h"
#include "kitaboo/toolshandler.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace {

const QString kImageClip = QStringLiteral("application/x-pagoraclipdata");
const QString kMediaClip = QStringLiteral("application/x-pagoramediadata");

QPointF wholePixels(const QMouseEvent* event)
{
    // Rounds to the nearest pixel, so (10.6, 3.2) becomes (11, 3).
    return QPointF(event->position().toPoint());
}

} // namespace

PagoraGraphicsView::PagoraGraphicsView(QWidget* parent) : QGraphicsView(parent) {}

void PagoraGraphicsView::setMouseHandler(ToolsHandler* mouseHandler)
{
    handler = mouseHandler;
}

void PagoraGraphicsView::mouseMoveEvent(QMouseEvent* event)
{
    if (handler && handler->toolMouseMoveEvent(event)) {
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void PagoraGraphicsView::mousePressEvent(QMouseEvent* event)
{
    // Under the pointing hand the press is for what the page links, not for a tool.
    const bool pointing = viewport()->cursor().shape() == Qt::PointingHandCursor;
    // Testing the cursor first keeps the handler from seeing this press at all; the release has no
    // such test and is still offered to it.
    if (!pointing && handler && handler->toolMousePressEvent(event)) {
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
    Q_EMIT mousePressed(wholePixels(event));
}

void PagoraGraphicsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (handler && handler->toolMouseReleaseEvent(event)) {
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
    Q_EMIT mouseReleased(wholePixels(event));
}

void PagoraGraphicsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (handler && handler->toolMouseDoubleClickEvent(event)) {
        event->accept();
        return;
    }
    // Qt sends a double click in place of the second press, so if the handler takes nothing,
    // listeners get one mousePressed but two mouseReleased.
    QGraphicsView::mouseDoubleClickEvent(event);
}

bool PagoraGraphicsView::passClip(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    // One of the two formats is enough. The null test here is what lets the three drag overrides
    // use the handler unchecked.
    if (!handler || !data || !(data->hasFormat(kImageClip) || data->hasFormat(kMediaClip))) {
        event->ignore();
        return false;
    }
    // Accepted before the handler sees it; the handler may still refuse.
    event->acceptProposedAction();
    return true;
}

void PagoraGraphicsView::dragEnterEvent(QDragEnterEvent* event)
{
    if (passClip(event))
        handler->toolDragEnterEvent(event);
}

void PagoraGraphicsView::dragMoveEvent(QDragMoveEvent* event)
{
    // Each move is a new event, so the formats are checked and acceptance is given again.
    if (passClip(event))
        handler->toolDragMoveEvent(event);
}

void PagoraGraphicsView::dropEvent(QDropEvent* event)
{
    if (passClip(event)) {
        qCDebug(lcKitaboo) << "Clip dropped on the page at" << event->position();
        handler->toolDropEvent(event);
    }
}
