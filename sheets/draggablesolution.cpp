/*
 * Forwards the sheet's commands to one DraggableMoves, which keeps the current target and does the
 * storing. startCheck() first takes over the controller's current proxy, then restores the stored
 * place.
 */
#include "sheets/draggablesolution.h"

#include "sheets/sheetcontroller.h"

#include <QGraphicsProxyWidget>

using namespace pgr;

DraggableSolution::DraggableSolution(const SheetItem& item, SheetConfig* config, SheetController* owner)
    : sheetItem(item), controller(owner), sheetView(owner->view()), sheetConf(config),
      proxy(owner->draggables().value(item.pgrid))
{
    // When the proxy is null, the moves do nothing until startCheck() hands them one.
    moves = std::make_unique<DraggableMoves>(sheetView, sheetConf, sheetItem, proxy.data(), this,
                                             DraggableMoves::Measure::SceneRect);
}

DraggableSolution::~DraggableSolution() = default;

void DraggableSolution::startCheck(QString pgrid)
{
    QGraphicsProxyWidget* own = controller->draggables().value(pgrid);
    if (own != proxy) {
        proxy = own;
        moves->setShown(own);
    }
    // The place is read, not written back: an SWF draggable never moved keeps an
    // empty answer.
    moves->restore(false);
}

void DraggableSolution::doSaveAnswer(int target)
{
    moves->save(target);
}

void DraggableSolution::doSaveAnswer()
{
    moves->save();
}

void DraggableSolution::moveToStart()
{
    moves->moveToStart();
}

void DraggableSolution::resetSolution()
{
    moves->moveToStart();
}

void DraggableSolution::checkSolution()
{
    // The default Refused::FromDrop makes a refused draggable glide from where the user let it go,
    // not from a target's centre.
    moves->drop();
}

void DraggableSolution::verifySolution()
{
    moves->correct();
}

void DraggableSolution::showSolution()
{
    moves->solve();
}
