/*
 * Draws the icon of a sheet's audio and, when it is pressed, hands the path and id given at
 * construction to the sheet view.
 */
#include "sheetitems/sheetaudio.h"

#include "sheets/sheetview.h"

#include <QCursor>
#include <QPainter>

SheetAudio::SheetAudio(QDomElement audioElement, QString audioPath, QString audioId, SheetView* sheetView)
    : view(sheetView), element(std::move(audioElement)), path(std::move(audioPath)), id(std::move(audioId)),
      picture(QStringLiteral(":/images/icons/audio.svg"))
{
    setFlag(QGraphicsItem::ItemIsSelectable);
    setProperty("assetPath", path);
    setCursor(Qt::PointingHandCursor);
}

QRectF SheetAudio::boundingRect() const
{
    // A picture 96 pixels wide with a pixel ratio of 2 covers 48 units, just what paint() fills.
    return QRectF(QPointF(0, 0), picture.deviceIndependentSize());
}

void SheetAudio::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->drawPixmap(QPointF(0, 0), picture);
}

void SheetAudio::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // The base handler is left out, so a press opens the audio without changing the scene's
    // selection.
    Q_UNUSED(event)
    if (view)
        view->on_openAudioRequested(path, id);
}

void SheetAudio::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    Q_UNUSED(event)
}
