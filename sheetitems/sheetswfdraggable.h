#pragma once

#include "sheets/sheetitem.h"

#include <QString>
#include <QWebEngineView>

class SheetView;

namespace pgr {
class SheetConfig;
}

// The picture of an SWF draggable of a sheet (items of kind 11): a web view as large as
// the movie's stage, showing the movie as the loopback server serves it. The sheet's
// controller embeds it through a proxy, which is what the user carries; the proxy's
// solution handler keeps its answer. The view runs scripts only: no plug-ins, and its
// page reads no local files and no remote addresses.
class SheetSwfDraggable : public QWebEngineView
{
    Q_OBJECT
public:
    SheetSwfDraggable(const pgr::SheetItem& item, pgr::SheetConfig* config, SheetView* view);

    const pgr::SheetItem& getItem() const { return sheetItem; }
    // The movie's file as looked for: the asset's path, with ".swf" added when no file
    // lies at the path and it does not end with ".swf".
    QString moviePath() const { return path; }

Q_SIGNALS:
    // The movie page of the draggable `pgrid` has loaded.
    void loaded(QString pgrid);

public Q_SLOTS:
    void dragReady(bool ok);

private:
    SheetView* view = nullptr;
    pgr::SheetConfig* sheetConf = nullptr;
    pgr::SheetItem sheetItem;
    QString path;
};

namespace pgr {
// Puts the SWF draggables into the sheet controller's table of item kinds; start-up
// calls it once, with the other rows of the sheet items.
void installSheetSwfDraggableRow();
} // namespace pgr
