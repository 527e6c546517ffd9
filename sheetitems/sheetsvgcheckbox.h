#pragma once

#include "sheets/sheetitem.h"
#include "sheets/sheetkinds.h"

#include <QGraphicsSvgItem>
#include <QList>

namespace pgr {
class SheetConfig;
}

// The state of one tick box of a sheet (items of kind 6) and the icon that shows
// it. The object itself is never put on the page: the sheet controller draws a
// picture of getCurrentIcon() at the item's place after every change. Boxes that
// share a group allow one tick at a time; a group with a correct value can be solved.
class SheetSvgCheckbox : public QGraphicsSvgItem, public pgr::SheetTickBox
{
    Q_OBJECT

public:
    SheetSvgCheckbox(const pgr::SheetItem& item, pgr::SheetConfig* config, QGraphicsItem* parent = nullptr);

    // "black", "green", "red" or "blue": the tick in that colour, or the empty box.
    void setIcon(const QString& colour);
    QString getCurrentIcon() const override { return currentIcon; }
    // A click: ticks an empty box, unticks a ticked one.
    void saveState() override;
    pgr::SheetItem getItem() const override { return sheetItem; }
    bool isTicked() const { return ticked; }
    bool isSolvable() const { return solvable; }
    void setTickGroup(const QList<pgr::SheetTickBox*>& members) override;
    // A TickableItemLabel of `text`; its transparent frame is loaded when there is a text.
    QGraphicsItem* createLabel(const QString& text) const override;

public slots:
    void setGroup(QList<SheetSvgCheckbox*> group);
    void doLoadAnswer() override;
    void doSaveAnswer(bool ticked);
    void doResetItem() override;
    void doCorrectItem() override;
    void doResolveItem() override;

private:
    void makeSolvable();

    pgr::SheetConfig* sheetConf;
    pgr::SheetItem sheetItem;
    bool ticked = false;
    QList<SheetSvgCheckbox*> group;
    bool solvable = false;
    QString currentIcon;
    // A solution restored from a cloud state waits for the box's group: only a
    // solvable box can show it.
    bool restoredSolved = false;
};

// The picture item that shows a tick box's label text over the box: the text at
// 25 pixels, centred in the 52 x 52 frame.
class TickableItemLabel : public QGraphicsSvgItem
{
    Q_OBJECT

public:
    explicit TickableItemLabel(QString text, QGraphicsItem* parent = nullptr);

    // Loads ":/icons/checkbox_<name>.svg" ("label": the transparent frame).
    void loadIcon(const QString& name);
    QString getText() const { return text; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QString text;
};
