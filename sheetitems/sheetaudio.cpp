#include "sheetitems/sheetaudio.h"

#include "sheets/sheetview.h"

#include <QCursor>
#include <QPixmap>
#include <QVariantMap>

SheetAudio::SheetAudio(QDomElement audioElement, QString audioPath, QString audioId, SheetView* sheetView)
    : QGraphicsPixmapItem(QPixmap(QStringLiteral(":/images/icons/audio.svg"))), view(sheetView),
      element(std::move(audioElement)), path(std::move(audioPath)), id(std::move(audioId))
{
    setFlag(QGraphicsItem::ItemIsSelectable);
    setProperty("assetPath", path);
    setCursor(Qt::PointingHandCursor);
}

void SheetAudio::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    Q_UNUSED(event)
    // The sheet view plays it: its window takes the request.
    if (view)
        Q_EMIT view->openAudioRequested(path, id, QVariantMap{{QStringLiteral("title"), path}});
}

void SheetAudio::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    Q_UNUSED(event)
}
