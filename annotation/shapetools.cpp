/*
 * Logs the rectangle tool's current item geometry in released(), which needs a non-null currItem.
 */
#include "annotation/shapetools.h"

#include "annotation/annotationlog.h"

#include <QDebug>

namespace pgr {

void RectangleTool::released()
{
    const QRectF r = currItem->rect();
    qCDebug(lcAnnotation) << "curritem" << r.width() << r.height() << r;
}

} // namespace pgr
