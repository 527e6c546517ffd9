/*
 * Loads a picture, places it on the sheet and leaves targets, answers and the glide to a
 * DraggableMoves, to which the commands and slots pass on. A press raises the picture for good,
 * and a release has the drop judged.
 */
#include "sheetitems/sheetimgdraggable.h"

#include "guards/outsidepicture.h"
#include "guards/outsidepicturepixmaps.h"
#include "sheetitems/sheetitemslog.h"
#include "sheets/sheetview.h"

#include <QPixmap>

using namespace pgr;

SheetImgDraggable::SheetImgDraggable(const SheetItem& item, SheetConfig* config, SheetView* sheetView)
    : QObject(nullptr), view(sheetView), sheetConf(config), sheetItem(item)
{
    // A picture that does not load leaves an empty draggable that still takes part.
    setPixmap(pgr::readOutsidePixmap(item.properties.value(QStringLiteral("asset")).toString()));
    moves = std::make_unique<DraggableMoves>(view, sheetConf, sheetItem, static_cast<QGraphicsItem*>(this), this, this,
                                             DraggableMoves::Measure::Position);
    setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
    // The item's position is in document coordinates, which only the view can convert; without one
    // the picture stays at (0, 0).
    if (view)
        setPos(view->Doc2Widget(QPointF(item.pos)));
    qCDebug(lcSheetItems) << "SHEETIMAGEDRAGGABLE" << item.properties;
}

SheetImgDraggable::~SheetImgDraggable() = default;

void SheetImgDraggable::show()
{
    // The presses count up from here. With a z value of 100 not recorded, the first press would
    // set 20 and so lower the picture.
    savedZValue = zValue();
    moves->restore(true);
    update();
}

void SheetImgDraggable::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Each press lifts it above what it was: the last one carried lies on top.
    savedZValue += 20;
    // From 0, the first press gives 20 and the second 40; the release does not take it back.
    setZValue(savedZValue);
    QGraphicsPixmapItem::mousePressEvent(event);
}

void SheetImgDraggable::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsPixmapItem::mouseReleaseEvent(event);
    // The text draggable calls drop() without this argument; here a refused picture starts its way
    // back from the target.
    moves->drop(DraggableMoves::Refused::FromTarget);
}

void SheetImgDraggable::moveToStart()
{
    moves->moveToStart();
}

void SheetImgDraggable::doSaveAnswer()
{
    moves->save();
}

void SheetImgDraggable::doSaveAnswer(int target)
{
    moves->save(target);
}

void SheetImgDraggable::doResetItem()
{
    moves->moveToStart();
}

void SheetImgDraggable::doCorrectItem()
{
    moves->correct();
}

void SheetImgDraggable::doResolveItem()
{
    moves->solve();
}
