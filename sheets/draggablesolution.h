#pragma once

#include "sheets/draggablemoves.h"
#include "sheets/sheetitem.h"

#include <QGraphicsProxyWidget>
#include <QObject>
#include <QPointer>

#include <memory>

class SheetController;
class SheetView;

namespace pgr {
class SheetConfig;
}

// The answer of one SWF draggable of a sheet. The draggable is a web view in a proxy
// of the sheet view's scene and knows nothing of targets: its handler puts the proxy
// where the stored answer says when the sheet is drawn, settles it into a target when
// the user lets it go (or sends it back to its start), stores its place, and moves it
// on the sheet's correct, solve and reset commands. The controller builds one per
// SWF draggable and reaches it by the draggable's pgrid.
class DraggableSolution : public QObject
{
    Q_OBJECT
public:
    DraggableSolution(const pgr::SheetItem& item, pgr::SheetConfig* config, SheetController* controller);
    ~DraggableSolution() override;

    void moveToStart();
    void checkSolution();
    int getCurrentTarget() const { return moves->currentTarget(); }
    QGraphicsProxyWidget* getProxy() const { return proxy.data(); }
    // The glide back to the start.
    QPropertyAnimation* animation() const { return moves->glide(); }

public Q_SLOTS:
    void startCheck(QString pgrid);
    void doSaveAnswer(int target);
    void doSaveAnswer();
    void resetSolution();
    void verifySolution();
    void showSolution();

private:
    pgr::SheetItem sheetItem;
    SheetController* controller = nullptr;
    SheetView* sheetView = nullptr;
    pgr::SheetConfig* sheetConf = nullptr;
    QPointer<QGraphicsProxyWidget> proxy;
    std::unique_ptr<pgr::DraggableMoves> moves;
};
