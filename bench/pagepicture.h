#pragma once
// The page picture of a page view: the pixmap item at the bottom of its scene.

#include "pageview/pageview.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>

namespace bench {

inline QGraphicsPixmapItem* pagePicture(PageView* view)
{
    for (QGraphicsItem* item : view->scene()->items()) {
        auto* pixmap = dynamic_cast<QGraphicsPixmapItem*>(item);
        if (pixmap && pixmap->zValue() == 0)
            return pixmap;
    }
    return nullptr;
}

} // namespace bench
