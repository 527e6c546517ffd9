#pragma once

#include "sheets/sheetitem.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>

class QGraphicsItem;
class QGraphicsObject;
class QObject;
class QPropertyAnimation;
class SheetView;

namespace pgr {

class SheetConfig;

// The moves of one draggable on a sheet view, shared by the text, picture and SWF
// draggables: it puts the draggable where its stored answer says, settles it into a
// target after a drop or glides it back to its start, sends it back when the
// correction finds it wrong, lays it out in its solution target, and stores its place
// as "target,x,y" in document coordinates after each of these.
class DraggableMoves
{
public:
    // Where the stored place is measured: the item's position, or the top-left corner
    // of its rectangle on the scene (for a proxy, whose widget may be scaled).
    enum class Measure { Position, SceneRect };

    // `shown` is the graphics object that moves (the draggable itself or its proxy);
    // the glide's animation is a child of `owner`.
    DraggableMoves(SheetView* view, SheetConfig* config, const SheetItem& item, QGraphicsObject* shown, QObject* owner,
                   Measure measure);
    // A draggable that is a graphics item and an object apart (a picture item with a
    // "pos" property): `shown` moves, `animated` is the object whose "pos" glides.
    DraggableMoves(SheetView* view, SheetConfig* config, const SheetItem& item, QGraphicsItem* shown, QObject* animated,
                   QObject* owner, Measure measure);
    ~DraggableMoves();
    DraggableMoves(const DraggableMoves&) = delete;
    DraggableMoves& operator=(const DraggableMoves&) = delete;

    int currentTarget() const { return target; }
    void setShown(QGraphicsObject* object);
    QPropertyAnimation* glide() const;

    // Puts the draggable at its stored place; `writeBack` stores it again in full.
    void restore(bool writeBack);
    // Where a draggable that no target takes starts its glide back: where the user let
    // it go, or where the targets that refused it centred it.
    enum class Refused { FromDrop, FromTarget };
    // The user let go of it.
    void drop(Refused from = Refused::FromDrop);
    // Glides back to the start in 500 ms and stores the target -1 once there.
    void moveToStart();
    // Back to the start unless it lies on its solution target.
    void correct();
    // Into its solution target, beside the others that share it.
    void solve();
    void save(int target);
    void save() { save(target); }

    // The rectangle of an item on the scene as the draggables measure it: its bounding
    // region under its scene transform, in whole scene units.
    static QRectF sceneRect(const QGraphicsItem* item);

private:
    QPointF startOnScene() const;
    // Moves the draggable so that its scene rectangle starts at `topLeft`.
    void placeAt(const QPointF& topLeft);
    template <typename Work> void guarded(const char* what, Work&& work) noexcept;

    SheetView* view = nullptr;
    SheetConfig* config = nullptr;
    SheetItem item;
    // The item that moves, valid while `alive` is.
    QGraphicsItem* shown = nullptr;
    QPointer<QObject> alive;
    QPointer<QPropertyAnimation> animation;
    Measure measure;
    int target = -1;
};

} // namespace pgr
