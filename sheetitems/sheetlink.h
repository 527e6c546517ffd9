#pragma once

#include "sheets/sheetkinds.h"

#include <QDomElement>
#include <QGraphicsPixmapItem>
#include <QObject>
#include <QPixmap>
#include <QStringList>
#include <QVariantMap>

namespace pgr {
class UnitConfig;
}

// A link of a sheet (a "link" element written as the page items of a unit are): the
// sheet view draws its icon and, when the icon is pressed, opens the content map the
// link worked out once, when it was built, as a page item of the selected book.
class SheetLink : public QObject, public QGraphicsPixmapItem, public pgr::SheetLinkItem
{
    Q_OBJECT
public:
    SheetLink(QDomElement element, pgr::UnitConfig* config, QObject* parent = nullptr);

    // The content map of the link as a page item of the selected book's first volume
    // record; empty when the selected book has no record (such a link opens nothing).
    QVariantMap getQmap();
    // The map worked out at construction, for a press on the icon.
    QVariantMap getMousePressEvent() override;
    // The element's "plusbook" values, without empty ones.
    QStringList getPlusBook() const;
    QPixmap getIcon();
    QString getSvgIcon();

private:
    QDomElement element;
    pgr::UnitConfig* config = nullptr;
    QVariantMap contentMap;
};
