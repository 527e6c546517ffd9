#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

namespace pgr {

class SheetConfig;

// The rules that every draggable of a sheet follows, whatever it shows (a text, a
// picture, an SWF movie): how its stored answer reads and is written, which drop
// targets the other draggables hold, where a drop settles and where the solution
// puts it. The geometry is in scene coordinates; the callers convert.
namespace draggables {

// A stored answer read back. It is "target,x,y", "x,y" (the target is the one under
// the point) or "target" (the draggable stands at its start); x and y are document
// coordinates. Only numbers are taken: a first field that is no whole number names
// no target, and a point that does not read leaves the draggable at its start.
struct StoredPlace
{
    int target = -1;
    bool atStart = true;
    QPointF point;
};
StoredPlace readAnswer(const QString& answer, const SheetConfig& config);

// "target,x,y", the coordinates with at most six significant digits, whatever the
// user's locale.
QString writeAnswer(int target, QPointF documentPoint);

// The target a stored answer holds: its first field when that is a whole number,
// else none (-1). A draggable that was never placed (an empty answer) holds none.
int heldTarget(const QString& answer);

// Whether a draggable of the sheet other than `pgrid` holds the target.
bool isHeldByAnother(const SheetConfig& config, const QString& pgrid, int target);

// Where a draggable dropped at `dropped` settles: the first target (in the sheet's
// order) it meets that takes it. A multiple target always does, a single one when no
// other draggable holds it. In a single target it keeps its place when wholly inside,
// else it is centred. In a multiple target it keeps its place when wholly inside and
// clear of the draggables already there, else it lies beside them (besideOthers());
// `othersIn` answers their rectangles on the scene for a target (none when empty).
// `target` is -1 when none took it; `refusedAt` is then where the targets it met left
// it: centred in the last of them that it did not lie wholly inside (the dropped place
// when there was none).
struct Settled
{
    int target = -1;
    QPointF topLeft;
    QPointF refusedAt;
};
Settled settle(const SheetConfig& config, const QString& pgrid, const QRectF& dropped, const QList<QRectF>& targets,
               const std::function<QList<QRectF>(int target)>& othersIn = {});

// The draggables other than `pgrid` whose stored answers hold `target` at a place of
// their own (not at their start), in the sheet's order: their pgrids and those places
// (document coordinates).
struct Occupant
{
    QString pgrid;
    QPointF documentPoint;
};
QList<Occupant> occupants(const SheetConfig& config, const QString& pgrid, int target);

// Where a draggable of size `own` lies in `target` beside the rectangles `others`:
// the first cell of the grid the solution would lay them in (gridPlace(), the
// draggable taking each place in turn) that lies in the target and covers none of
// them; else the first place in the target, in reading order, right of or below
// them, that covers none; else the first cell that covers none, out of the target or
// not; else the grid's last cell. Alone it is centred.
QPointF besideOthers(const QRectF& target, const QSizeF& own, const QList<QRectF>& others);

// The top-left corner that centres a rectangle of `size` in `target`.
QPointF centred(const QRectF& target, const QSizeF& size);

// The draggables that share the solution target `solution`, in the sheet's order:
// their sizes on the scene (as `dragSize` reports them) and the place of `pgrid`
// among them.
struct SolutionGroup
{
    QList<QSizeF> sizes;
    int place = 0;
};
SolutionGroup solutionGroup(const SheetConfig& config, const QString& pgrid, int solution,
                            const std::function<QSizeF(const QString&)>& dragSize);

// The top-left corner of the draggable at `place` of a solution group laid out in a
// grid inside `target`: as many rows as the heights fit (one more when a row is too
// wide), columns as wide as their widest entry, rows as tall as their tallest, no
// spacing. A lone draggable is centred (`own` is its size); a group whose first entry
// is taller than the target starts at the target's corner.
QPointF gridPlace(const QList<QSizeF>& sizes, int place, const QRectF& target, const QSizeF& own);

} // namespace draggables
} // namespace pgr
