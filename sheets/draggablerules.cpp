/*
 * Decides where draggables lie from stored answers and rectangles, keeping no state between calls.
 * Other draggables are known only through the answers in the config, so a move has to be saved
 * before the next drop is judged. A drop goes through settle(), which in a multiple target may
 * hand over to besideOthers(), and that tries cells from gridPlace(). The solution takes
 * solutionGroup() first and feeds its sizes and place to the same gridPlace().
 */
#include "sheets/draggablerules.h"

#include "sheets/sheetconfig.h"

#include <QMap>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace pgr::draggables {

StoredPlace readAnswer(const QString& answer, const SheetConfig& config)
{
    StoredPlace place;
    QStringList fields = answer.isEmpty() ? QStringList() : answer.split(QLatin1Char(','), Qt::KeepEmptyParts);
    bool namesTarget = false;
    if (fields.size() == 1 || fields.size() == 3) {
        bool ok = false;
        // takeFirst() drops the field even when it is no number, so ",10,20" names no target and
        // still leaves 10 and 20 as the point.
        const int target = fields.takeFirst().toInt(&ok, 10);
        if (ok) {
            place.target = target;
            namesTarget = true;
        }
    }
    if (fields.size() < 2)
        return place;
    bool xRead = false;
    bool yRead = false;
    const double x = fields.at(0).toDouble(&xRead);
    const double y = fields.at(1).toDouble(&yRead);
    // A damaged answer leaves the draggable at its start, with the target it names.
    if (!xRead || !yRead || !std::isfinite(x) || !std::isfinite(y))
        return place;
    place.atStart = false;
    place.point = QPointF(x, y);
    if (!namesTarget)
        place.target = config.getTargetAt(place.point);
    return place;
}

QString writeAnswer(int target, QPointF documentPoint)
{
    // Six digits round 1234.567 to 1234.57, and 1234567 becomes 1.23457e+06, which readAnswer()
    // still reads.
    return QString::number(target) + QLatin1Char(',') + QString::number(documentPoint.x(), 'g', 6) + QLatin1Char(',') +
           QString::number(documentPoint.y(), 'g', 6);
}

int heldTarget(const QString& answer)
{
    bool ok = false;
    const int target = answer.section(QLatin1Char(','), 0, 0).toInt(&ok, 10);
    return ok ? target : -1;
}

bool isHeldByAnother(const SheetConfig& config, const QString& pgrid, int target)
{
    const QMap<QString, SheetAnswer>& answers = config.getAnswers();
    for (const SheetItem& other : config.getDraggableItems()) {
        if (other.pgrid == pgrid)
            continue;
        const auto answer = answers.constFind(other.pgrid);
        // A bare "2" holds target 2 although its draggable stands at the start, where occupants()
        // leaves it out. A draggable gliding back holds its target until the glide saves -1.
        if (answer != answers.cend() && heldTarget(answer->getUserAnswer()) == target)
            return true;
    }
    return false;
}

QPointF centred(const QRectF& target, const QSizeF& size)
{
    return QPointF(target.x() + (target.width() - size.width()) * 0.5,
                   target.y() + (target.height() - size.height()) * 0.5);
}

QList<Occupant> occupants(const SheetConfig& config, const QString& pgrid, int target)
{
    QList<Occupant> found;
    const QMap<QString, SheetAnswer>& answers = config.getAnswers();
    for (const SheetItem& other : config.getDraggableItems()) {
        if (other.pgrid == pgrid)
            continue;
        const auto answer = answers.constFind(other.pgrid);
        if (answer == answers.cend())
            continue;
        const StoredPlace place = readAnswer(answer->getUserAnswer(), config);
        if (place.target == target && !place.atStart)
            found.append({other.pgrid, place.point});
    }
    return found;
}

namespace {

// Rectangles that meet by less than this many scene units lie side by side: the
// others' rectangles come from their stored places and sizes, counted in whole units
// around a place that need not be whole.
constexpr qreal kSlack = 1.5;

bool covers(const QRectF& place, const QList<QRectF>& others)
{
    // Only the other is shrunk: one spanning 0 to 50 counts as 1.5 to 48.5, so a place starting at
    // 49 beside it is free and one at 48 is not.
    return std::any_of(others.cbegin(), others.cend(), [&place](const QRectF& other) {
        return other.adjusted(kSlack, kSlack, -kSlack, -kSlack).intersects(place);
    });
}

bool inside(const QRectF& place, const QRectF& target)
{
    return target.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(place);
}

} // namespace

QPointF besideOthers(const QRectF& target, const QSizeF& own, const QList<QRectF>& others)
{
    QList<QSizeF> sizes;
    for (const QRectF& other : others)
        sizes.append(other.size());
    QList<QRectF> cells;
    // Tried before, between and after the others, so there is at least one cell, which last()
    // relies on. In a 200 x 100 target at (0,0) with all sizes 60 x 40, two others give cells at
    // (0,0), (60,0) and (0,40); if they lie in the first two, the third is taken.
    for (int place = 0; place <= others.size(); ++place) {
        QList<QSizeF> laid = sizes;
        laid.insert(place, own);
        cells.append(QRectF(gridPlace(laid, place, target, own), own));
    }
    for (const QRectF& cell : std::as_const(cells)) {
        if (inside(cell, target) && !covers(cell, others))
            return cell.topLeft();
    }
    // Others lie where the user let them go, off the grid: the first free place beside
    // them, row by row.
    QList<qreal> xs{target.left()};
    QList<qreal> ys{target.top()};
    for (const QRectF& other : others) {
        xs.append(other.right());
        ys.append(other.bottom());
    }
    // Sorted so that y outside and x inside gives reading order.
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (const qreal y : std::as_const(ys)) {
        for (const qreal x : std::as_const(xs)) {
            const QRectF place(QPointF(x, y), own);
            if (inside(place, target) && !covers(place, others))
                return place.topLeft();
        }
    }
    // The target is full: beside the others all the same, past its edge.
    for (const QRectF& cell : std::as_const(cells)) {
        if (!covers(cell, others))
            return cell.topLeft();
    }
    return cells.last().topLeft();
}

Settled settle(const SheetConfig& config, const QString& pgrid, const QRectF& dropped, const QList<QRectF>& targets,
               const std::function<QList<QRectF>(int target)>& othersIn)
{
    QPointF refusedAt = dropped.topLeft();
    for (int i = 0; i < targets.size(); ++i) {
        const QRectF& target = targets.at(i);
        if (!target.intersects(dropped))
            continue;
        if (config.isMultiTarget(i)) {
            // Many lie there: a picture never lies over another one, which would hide it.
            const QList<QRectF> others = othersIn ? othersIn(i) : QList<QRectF>();
            const bool free = target.contains(dropped) && !covers(dropped, others);
            const QPointF place = free ? dropped.topLeft() : besideOthers(target, dropped.size(), others);
            return {i, place, place};
        }
        const QPointF place = target.contains(dropped) ? dropped.topLeft() : centred(target, dropped.size());
        if (isHeldByAnother(config, pgrid, i)) {
            if (!target.contains(dropped))
                refusedAt = place;
            // Later targets are still tested against the dropped rectangle, not the centred one. A
            // 40 x 40 drop at (90,0), refused by a held 100 x 100 target at (0,0), gets refusedAt
            // (30,30); a free one of that size at (100,0) then takes it at (130,30).
            continue;
        }
        return {i, place, place};
    }
    return {-1, dropped.topLeft(), refusedAt};
}

SolutionGroup solutionGroup(const SheetConfig& config, const QString& pgrid, int solution,
                            const std::function<QSizeF(const QString&)>& dragSize)
{
    SolutionGroup group;
    QMap<int, int> counts;
    for (const SheetItem& item : config.getDraggableItems()) {
        const int target = item.solution.toInt();
        if (target == solution)
            group.sizes.append(dragSize(item.pgrid));
        // Read before the count goes up, so it is the number of earlier draggables with the same
        // solution: with solutions 1, 0, 1, 1 the third one gets place 1 among three sizes.
        if (item.pgrid == pgrid)
            group.place = counts.value(target);
        counts[target] += 1;
    }
    return group;
}

QPointF gridPlace(const QList<QSizeF>& sizes, int place, const QRectF& target, const QSizeF& own)
{
    const int n = int(sizes.size());
    if (n <= 1)
        return centred(target, own);
    int rows = 0;
    double height = 0;
    // Counts how many entries, in order, would stack in one column: a height of 100 holds 40 and
    // 30 but not another 40, so two rows.
    for (const QSizeF& size : sizes) {
        height += size.height();
        if (height > target.height())
            break;
        ++rows;
    }
    // Not even the first fits the target's height: the group starts at its corner.
    if (rows == 0)
        return target.topLeft();
    // Rounds up: 5 entries in 2 rows need 3 columns, and the last row's empty cell counts as 0 x 0
    // below. The return above keeps `r` from being 0.
    const auto columnsFor = [n](int r) { return (n + r - 1) / r; };
    int cols = columnsFor(rows);
    const auto at = [&sizes](int i) { return i < sizes.size() ? sizes.at(i) : QSizeF(0, 0); };
    for (int r = 0; r < rows; ++r) {
        double width = 0;
        for (int c = 0; c < cols; ++c)
            width += at(r * cols + c).width();
        if (width > target.width()) {
            // Done once, without measuring again: 5 entries go from 3 columns to 2, and the group
            // may still pass the target's edge.
            ++rows;
            cols = columnsFor(rows);
            break;
        }
    }
    // Places fill row by row: with two columns, place 2 is row 1, column 0, and its y is the
    // taller of entries 0 and 1.
    const int row = place / cols;
    const int col = place % cols;
    double x = 0;
    for (int c = 0; c < col; ++c) {
        double widest = 0;
        for (int r = 0; r < rows; ++r)
            widest = std::max(widest, at(r * cols + c).width());
        x += widest;
    }
    double y = 0;
    for (int r = 0; r < row; ++r) {
        double tallest = 0;
        for (int c = 0; c < cols; ++c)
            tallest = std::max(tallest, at(r * cols + c).height());
        y += tallest;
    }
    return target.topLeft() + QPointF(x, y);
}

} // namespace pgr::draggables
