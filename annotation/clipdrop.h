#pragma once

#include "annotation/clipdragdata.h"

#include <QString>

#include <optional>

class QMimeData;

// What every page that takes clips dropped from the clips panels checks first.
namespace pgr::annotation {

// The drag carries image clip or media clip data.
bool carriesClip(const QMimeData* data);
// The drag names a clip the user has: a plain name that is the pgrid of a live clip
// record. Only then may the pgrid name its picture file.
bool isStoredClip(const QString& pgrid);

// A clip dropped on a page: its drag data and whether it is an image clip.
struct DroppedClip
{
    clipdrag::ClipDragData data;
    bool image = false;
};
// The clip the drop data carries, when it reads whole and names a stored clip;
// nothing (and a log line) otherwise.
std::optional<DroppedClip> droppedClip(const QMimeData* data);

} // namespace pgr::annotation
