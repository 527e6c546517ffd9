#include "annotation/shapetools.h"

#include <QDebug>

namespace pgr {

void RectangleTool::released()
{
    const QRectF r = currItem->rect();
    qDebug() << "curritem" << r.width() << r.height() << r;
}

} // namespace pgr
