#pragma once

#include "sheets/sheetconfig.h"

#include <QGraphicsItem>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class DraggableSolution;
class QGraphicsProxyWidget;
class QLabel;
class SheetView;

namespace pgr {
class SheetTickBox;
}

// Turns the items of one open sheet into what the user sees and answers on the sheet
// view, and keeps the sheet's description (with its answers) while the sheet is open.
// The view builds one per opening; at every page update it calls drawItems() and
// then connectAllItems(), and deletes the returned items before the next update.
// The kinds whose widgets live in the sheet items' folder are built through the rows
// of pgr::SheetItemKinds; the controller draws hidden labels, tick-box pictures and
// the drop targets of developer mode itself.
class SheetController : public QObject
{
    Q_OBJECT
public:
    // `known`: the unit's configuration the view has read already (see pgr::SheetConfig).
    SheetController(const QDomNode& sheet, const pgr::Unit& unit, SheetView* view, pgr::UnitConfig* known = nullptr,
                    pgr::SheetConfig::Answers answers = pgr::SheetConfig::Answers::Now);
    ~SheetController() override;

    // Draws every item of the sheet and answers every graphics item placed, in key
    // order. An item whose row fails is left out; the others are drawn.
    QList<QGraphicsItem*> drawItems(SheetView* view);
    void connectAllItems();
    void connectItems(QMap<QString, QGraphicsItem*> items);
    // Draws the tick boxes anew from their state; the pictures of the previous
    // repaint go.
    void repaintCheckBoxes();
    // Removes the converted files of the sheet's PDF pictures named exactly by their
    // "img" property.
    void cacheClean();
    bool hasCheckboxes() const { return !checkBoxes.isEmpty(); }
    QMap<QString, pgr::SheetTickBox*> getCheckBox() const { return checkBoxes; }
    QMap<QString, QGraphicsProxyWidget*> draggables() const { return draggableProxies; }
    QSize getDragSize(QString pgrid) const { return dragSizes.value(pgrid, QSize(-1, -1)); }
    SheetView* view() const { return sheetView; }
    pgr::SheetConfig* config() { return &sheetConfig; }
    // The hidden labels of the last drawing, by the pgrid of their trigger (or, for a
    // label without trigger, its own pgrid and index).
    QMap<QString, QLabel*> labels() const;

    // The solutions of SWF draggables; a pgrid without one does nothing.
    void restoreDraggable(QString pgrid);
    void verifySolution(QString pgrid);
    void showSolution(QString pgrid);

    // Page 1 of a PDF asset as a PNG file of its size on the view; the file's path,
    // also when writing it failed (the asset's own path when the PDF could not be read).
    QString convertPdf(QString assetPath, QString pgrid);

    // For the rows: the size of a text or picture draggable on the scene, and the
    // place of an SWF draggable's proxy.
    void setDragSize(const QString& pgrid, QSize size) { dragSizes.insert(pgrid, size); }
    void addDraggableProxy(const QString& pgrid, QGraphicsProxyWidget* proxy) { draggableProxies.insert(pgrid, proxy); }
    // An SWF draggable drawn by its row: its proxy carries the pgrid, its size on the
    // scene is recorded like the other draggables' and its solution handler is built.
    void addSwfDraggable(const pgr::SheetItem& item, QGraphicsProxyWidget* proxy);
    // The solution handler of an SWF draggable of the last drawing, or null.
    DraggableSolution* solution(const QString& pgrid) const;

Q_SIGNALS:
    void doReset();
    void doCorrect();
    void doResolve();
    void doScrollToY(int y);

public Q_SLOTS:
    void scrollToY();
    void saveDraggablePosition(QString pgrid);

private:
    QGraphicsItem* drawItem(const pgr::SheetItem& item, int index);
    void drawHiddenLabel(const pgr::SheetItem& item, int index);
    QGraphicsItem* drawTickBox(const pgr::SheetItem& item);
    // The picture of a tick box's icon at its place, as wide as the box on the page.
    QGraphicsItem* drawTickPicture(pgr::SheetTickBox* box);
    void drawTargetOutlines();
    // Forgets the objects of the previous drawing and deletes those the controller owns.
    void releaseDrawing();
    void warnMissingRow(int kind);

    pgr::SheetConfig sheetConfig;
    SheetView* sheetView = nullptr;
    QMap<QString, QGraphicsItem*> drawnItems;
    QMap<QString, QSize> dragSizes;
    QMap<QString, pgr::SheetTickBox*> checkBoxes;
    QMap<QString, QGraphicsProxyWidget*> draggableProxies;
    // The solution handlers of the current drawing, by pgrid.
    std::map<QString, std::unique_ptr<DraggableSolution>> solutions;
    QMap<QString, QPointer<QLabel>> hiddenLabels;
    // The tick boxes of the current drawing (never in a scene).
    std::vector<std::unique_ptr<pgr::SheetTickBox>> ownedTickBoxes;
    // The pictures of the last repaint of the tick boxes, taken by the view.
    QList<QGraphicsItem*> repaintedItems;
    QList<int> warnedKinds;
};
