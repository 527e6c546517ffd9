/*
 * Takes one drop of an image clip and passes its bytes on as a stream. The drag is accepted or
 * refused on entry by its MIME type, and a drop or a mouse press ends the widget's life.
 */
#include "maps/draganddropoverlay.h"

#include "maps/mapslog.h"
#include "annotation/clipdragdata.h"

#include <QDataStream>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

DragAndDropOverLay::DragAndDropOverLay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DragAndDropOverLay"));
    setAcceptDrops(true);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

void DragAndDropOverLay::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QLatin1String(clipdrag::kImageClipMimeType))) {
        qCInfo(pgr::lcMaps) << "DragAndDropOverLay::dragEnterEvent event accepted";
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

// The stream and its bytes are locals, so a receiver has to read them during the signal; a queued
// connection would come too late. The stream version must match the one the clip was written with.
// deleteLater() lets this handler finish first.
void DragAndDropOverLay::dropEvent(QDropEvent* event)
{
    const QString format = QLatin1String(clipdrag::kImageClipMimeType);
    if (event->mimeData()->hasFormat(format)) {
        const QByteArray data = event->mimeData()->data(format);
        QDataStream stream(data);
        stream.setVersion(QDataStream::Qt_5_15);
        Q_EMIT stopClipDrag(stream);
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
    hide();
    deleteLater();
}

void DragAndDropOverLay::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    deleteLater();
}
