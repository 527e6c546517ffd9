/*
 * Moves one draggable and keeps its stored answer in step with where it lies. Restoring, dropping
 * and solving stop a running glide and put the item in place before any save, because save()
 * measures the item where it stands. The `target` member is the live target, which the animation's
 * finished signal saves when a glide ends. The work runs through guarded(), so nothing happens
 * once the item is gone.
 */
#include "sheets/draggablemoves.h"

#include "sheets/draggablerules.h"
#include "sheets/sheetconfig.h"
#include "sheets/sheetslog.h"
#include "sheets/sheetview.h"

#include <QGraphicsObject>
#include <QPropertyAnimation>

namespace pgr {

DraggableMoves::DraggableMoves(SheetView* sheetView, SheetConfig* sheetConfig, const SheetItem& sheetItem,
                               QGraphicsObject* object, QObject* owner, Measure how)
    : DraggableMoves(sheetView, sheetConfig, sheetItem, object, object, owner, how)
{
}

DraggableMoves::DraggableMoves(SheetView* sheetView, SheetConfig* sheetConfig, const SheetItem& sheetItem,
                               QGraphicsItem* graphics, QObject* animated, QObject* owner, Measure how)
    : view(sheetView), config(sheetConfig), item(sheetItem), shown(graphics), alive(animated), measure(how)
{
    animation = new QPropertyAnimation(animated, "pos", owner);
    animation->setDuration(500);
    // Connected once: the end of every glide stores the place it ends at.
    QObject::connect(animation, &QPropertyAnimation::finished, owner, [this] { save(); });
}

DraggableMoves::~DraggableMoves()
{
    // The finished handler captures `this`, so the animation must not outlive this object. The
    // pointer is null if the owner has already deleted its child.
    delete animation.data();
}

void DraggableMoves::setShown(QGraphicsObject* object)
{
    shown = object;
    alive = object;
    if (animation) {
        // Stopped first, as a running animation takes no new target object. Stopping before the
        // end emits no finished(), so nothing is saved here.
        animation->stop();
        animation->setTargetObject(object);
    }
}

QPropertyAnimation* DraggableMoves::glide() const
{
    return animation.data();
}

template <typename Work> void DraggableMoves::guarded(const char* what, Work&& work) noexcept
{
    if (!alive || !shown || !view || !config)
        return;
    // Calls nest: a QString thrown inside save() is caught there, and the drop() or solve() around
    // it goes on. The work must throw nothing else, since this function is noexcept.
    try {
        work();
    } catch (const QString& error) {
        qCWarning(lcSheets).noquote() << "draggable" << item.pgrid << what << "-" << error;
    }
}

QRectF DraggableMoves::sceneRect(const QGraphicsItem* graphics)
{
    return QRectF(graphics->boundingRegion(graphics->sceneTransform()).boundingRect());
}

QPointF DraggableMoves::startOnScene() const
{
    return view->Doc2Widget(QPointF(item.pos));
}

void DraggableMoves::placeAt(const QPointF& topLeft)
{
    // Shifts by a difference because position and corner can differ: at position (100,50) with the
    // corner at (103,52), a request for (200,80) adds (97,28) and gives position (197,78).
    shown->setPos(shown->pos() + (topLeft - sceneRect(shown).topLeft()));
}

void DraggableMoves::restore(bool writeBack)
{
    guarded("restore", [&] {
        animation->stop();
        const draggables::StoredPlace place = draggables::readAnswer(config->getAnswerText(item), *config);
        target = place.target;
        shown->setPos(place.atStart ? startOnScene() : view->Doc2Widget(place.point));
        // Saved after the move, so an answer of just "2" becomes "2,x,y" with the start's
        // coordinates.
        if (writeBack)
            save(target);
    });
}

void DraggableMoves::drop(Refused from)
{
    guarded("drop", [&] {
        animation->stop();
        QList<QRectF> targets;
        for (const QRect& rect : config->getTargets())
            targets.append(view->Doc2Widget(QRectF(rect)));
        // Without targets a draggable lies where it was dropped.
        if (targets.isEmpty()) {
            save(-1);
            return;
        }
        const QRectF dropped = sceneRect(shown);
        // The others of a target, where their stored places put them on the scene, measured
        // as this one is.
        const QPointF measured = measure == Measure::Position ? dropped.topLeft() - shown->pos() : QPointF();
        // Under Measure::Position a stored place is a position, so this draggable's own corner
        // offset is added: (3,2) turns (200,80) into a rectangle from (203,82). Others without a
        // valid size are left out.
        const auto othersIn = [this, measured](int target) {
            QList<QRectF> others;
            for (const draggables::Occupant& other : draggables::occupants(*config, item.pgrid, target)) {
                const QSizeF size(view->getDragSize(other.pgrid));
                if (size.isValid())
                    others.append(QRectF(view->Doc2Widget(other.documentPoint) + measured, size));
            }
            return others;
        };
        const draggables::Settled settled = draggables::settle(*config, item.pgrid, dropped, targets, othersIn);
        if (settled.target < 0) {
            // Done before moveToStart(), which takes the current position as the glide's first
            // value.
            if (from == Refused::FromTarget)
                placeAt(settled.refusedAt);
            moveToStart();
            return;
        }
        placeAt(settled.topLeft);
        target = settled.target;
        save(target);
    });
}

void DraggableMoves::moveToStart()
{
    guarded("return", [&] {
        animation->stop();
        animation->setStartValue(shown->pos());
        animation->setEndValue(startOnScene());
        // The save at the end of the glide writes this member. A glide stopped midway saves
        // nothing, and a restore() then follows the old answer.
        target = -1;
        // The stored answer keeps naming the target it leaves until the glide ends.
        animation->start();
    });
}

void DraggableMoves::correct()
{
    if (item.solution.toInt() != target)
        moveToStart();
}

void DraggableMoves::solve()
{
    guarded("solve", [&] {
        bool read = false;
        const int solution = item.solution.toInt(&read);
        // A solution naming no target of the sheet sends it back like one of -1.
        if (!read || solution < 0 || solution >= config->getTargets().size()) {
            moveToStart();
            return;
        }
        animation->stop();
        const draggables::SolutionGroup group = draggables::solutionGroup(
            *config, item.pgrid, solution, [this](const QString& pgrid) { return QSizeF(view->getDragSize(pgrid)); });
        const QRectF own = sceneRect(shown);
        const QRectF place = view->Doc2Widget(QRectF(config->getTargetAt(solution)));
        const QPointF topLeft = draggables::gridPlace(group.sizes, group.place, place, own.size());
        placeAt(topLeft);
        // Looked up under the centre rather than taken from the solution, because a crowded grid
        // can run past the target's edge. The lookup takes document coordinates.
        const QPointF centre = view->Widget2Doc(QRectF(topLeft, own.size())).center();
        target = config->getTargetAt(centre);
        save(target);
    });
}

void DraggableMoves::save(int onTarget)
{
    guarded("save", [&] {
        const QPointF scenePoint = measure == Measure::Position ? shown->pos() : sceneRect(shown).topLeft();
        config->setAnswerText(item, draggables::writeAnswer(onTarget, view->Widget2Doc(scenePoint)), QString());
    });
}

} // namespace pgr
