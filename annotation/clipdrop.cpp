/*
 * Decides whether drag data holds a clip that a page may take. droppedClip() checks the format,
 * decodes the bytes and looks the pgrid up in the annotation records, giving nothing at the first
 * check that fails.
 */
#include "annotation/clipdrop.h"

#include "annotation/annotationlog.h"
#include "foundation/safepath.h"
#include "annotation/clipdragdata.h"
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
    // Checked first, because an accepted pgrid may go on to name a picture file.
    if (!pgr::isSafeName(pgrid))
        return false;
    const QList<pgr::Annotation> records = pgr::Annotation().findByPgrId(pgrid);
    // One live record of a clip type is enough; records with status "D" or of another type do not
    // count.
    for (const pgr::Annotation& record : records) {
        const QString type = record.getAnnotationType();
        if (record.getRecStatus() != QLatin1String("D") &&
            (type == QLatin1String("clipping") || type == QLatin1String("mediaclipping")))
            return true;
    }
    return false;
}

std::optional<DroppedClip> droppedClip(const QMimeData* data)
{
    if (!carriesClip(data))
        return std::nullopt;
    DroppedClip clip;
    // If both formats are present the image one wins, and only its bytes are decoded.
    clip.image = data->hasFormat(QLatin1String(clipdrag::kImageClipMimeType));
    const std::optional<clipdrag::ClipDragData> read = clipdrag::decode(
        data->data(QLatin1String(clip.image ? clipdrag::kImageClipMimeType : clipdrag::kMediaClipMimeType)));
    if (!read) {
        qCWarning(lcAnnotation) << "Clip drop refused: its data does not read whole";
        return std::nullopt;
    }
    if (!isStoredClip(read->pgrid)) {
        qCWarning(lcAnnotation) << "Clip drop refused: no stored clip" << read->pgrid;
        return std::nullopt;
    }
    clip.data = *read;
    return clip;
}

} // namespace pgr::annotation
