#pragma once

#include "sheets/draggablemoves.h"
#include "sheets/sheetitem.h"

#include <QGraphicsTextItem>

#include <memory>

class QPropertyAnimation;
class SheetView;

namespace pgr {
class SheetConfig;
}

// A text draggable of a sheet (items of kind 9): a word the user carries onto the
// drop targets of a drag-and-drop exercise. On release it settles into the first
// target it meets that can take it, or glides back to its start; its answer is the
// target it sits on with its place, so that it comes back there the next time. The
// correct, solve and reset commands move it as a teacher would.
class SheetDraggable : public QGraphicsTextItem
{
    Q_OBJECT
public:
    SheetDraggable(const pgr::SheetItem& item, pgr::SheetConfig* config, SheetView* view);
    ~SheetDraggable() override;

    const pgr::SheetItem& getItem() const { return sheetItem; }
    int getCurrentTarget() const { return moves->currentTarget(); }
    // The glide back to the start.
    QPropertyAnimation* animation() const { return moves->glide(); }

public Q_SLOTS:
    // Puts the draggable where its answer says (it does not change its visibility).
    void show();
    void doResetItem();
    void doCorrectItem();
    void doResolveItem();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private Q_SLOTS:
    void moveToStart();
    void doSaveAnswer();
    void doSaveAnswer(int target);

private:
    SheetView* view = nullptr;
    pgr::SheetConfig* sheetConf = nullptr;
    pgr::SheetItem sheetItem;
    double savedZValue = 0;
    std::unique_ptr<pgr::DraggableMoves> moves;
};
