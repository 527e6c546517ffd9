#pragma once

#include "sheets/draggablemoves.h"
#include "sheets/sheetitem.h"

#include <QGraphicsPixmapItem>
#include <QObject>

#include <memory>

class QPropertyAnimation;
class SheetView;

namespace pgr {
class SheetConfig;
}

// A picture draggable of a sheet (items of kind 10): a picture the user carries onto
// the drop targets of a drag-and-drop exercise. A drop partly over a target centres it
// there; the first target that can take it keeps it, else it glides back to its start
// from where the refusing target left it. Its answer is the target it sits on with its
// place, so that it comes back there the next time; correct, solve and reset move it.
class SheetImgDraggable : public QObject, public QGraphicsPixmapItem
{
    Q_OBJECT
    Q_PROPERTY(QPointF pos READ pos WRITE setPos)
public:
    SheetImgDraggable(const pgr::SheetItem& item, pgr::SheetConfig* config, SheetView* view);
    ~SheetImgDraggable() override;

    const pgr::SheetItem& getItem() const { return sheetItem; }
    int getCurrentTarget() const { return moves->currentTarget(); }
    // The glide back to the start.
    QPropertyAnimation* animation() const { return moves->glide(); }

public Q_SLOTS:
    // Puts the picture where its answer says and writes the answer back in full.
    void show();
    void doResetItem();
    void doCorrectItem();
    void doResolveItem();
    void doSaveAnswer(int target);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private Q_SLOTS:
    void moveToStart();
    void doSaveAnswer();

private:
    SheetView* view = nullptr;
    pgr::SheetConfig* sheetConf = nullptr;
    pgr::SheetItem sheetItem;
    double savedZValue = 0;
    std::unique_ptr<pgr::DraggableMoves> moves;
};
