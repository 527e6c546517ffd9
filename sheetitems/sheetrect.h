#pragma once

#include "content/pageinfo.h"
#include "sheets/sheetitem.h"
#include "sheets/sheetkinds.h"

#include <QString>
#include <QVariantMap>

class QWidget;

namespace pgr {
class SheetConfig;
}

// A clickable rectangle over a sheet: an action box (kind 2), the trigger of a hidden
// group (kind 3) or the box laid over a picture that opens something. A press with any
// button sends what the box opens, first of: an automatic index, a web address in the
// program's browser, a popup of the book, another page of the sheet window, a page of
// the book, an external resource; a box with nothing to open (a trigger) says clicked().
// The box opens nothing itself: the sheet view passes its requests on.
class SheetRect : public SheetBox
{
    Q_OBJECT
public:
    // `parent` is not used: the scene owns the rectangle.
    SheetRect(const pgr::SheetItem& item, pgr::SheetConfig* config, QWidget* parent = nullptr);

    const pgr::SheetItem& getItem() const { return item; }
    int getOpenSheet() const { return opensheet; }

    // What a popup reference ("u,p,item[.sub]", "p,item[.sub]" on the current unit,
    // "x,u,p,item[.sub]", or five and more parts: u, p, ..., item) opens: "u", "p",
    // "item" and "subitem"; empty for a reference without a comma.
    QVariantMap popupMap(const QString& reference) const;
    // What a page reference ("unit,page" or "x,unit,page", the unit counted among the
    // volume's unit elements and the page from 0) opens: "unit" (the unit's record id)
    // and "page" (from 1); empty for a reference without a comma.
    QVariantMap pageMap(const QString& reference) const;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    pgr::SheetConfig* config = nullptr;
    pgr::SheetItem item;
    QString browser;
    QString openpopup;
    QString openpage;
    QString external;
    QString openAutomaticIndex;
    int opensheet = -1;
    QString bookIsbn;
    QString unitPgrid;
};
