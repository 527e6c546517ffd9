#include "annotation/clipdrop.h"

#include "foundation/safepath.h"
#include "rightbar/clipdragdata.h"
#include "userdata/annotation.h"

#include <QMimeData>

namespace pgr::annotation {

bool carriesClip(const QMimeData* data)
{
    return data && (data->hasFormat(QLatin1String(clipdrag::kImageClipMimeType)) ||
                    data->hasFormat(QLatin1String(clipdrag::kMediaClipMimeType)));
}

bool isStoredClip(const QString& pgrid)
{
    if (!pgr::isSafeName(pgrid))
        return false;
    const QList<pgr::Annotation> records = pgr::Annotation().findByPgrId(pgrid);
    for (const pgr::Annotation& record : records) {
        const QString type = record.getAnnotationType();
        if (record.getRecStatus() != QLatin1String("D") &&
            (type == QLatin1String("clipping") || type == QLatin1String("mediaclipping")))
            return true;
    }
    return false;
}

} // namespace pgr::annotation
