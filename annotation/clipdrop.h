#pragma once

#include <QString>

class QMimeData;

// What every page that takes clips dropped from the clips panels checks first.
namespace pgr::annotation {

// The drag carries image clip or media clip data.
bool carriesClip(const QMimeData* data);
// The drag names a clip the user has: a plain name that is the pgrid of a live clip
// record. Only then may the pgrid name its picture file.
bool isStoredClip(const QString& pgrid);

} // namespace pgr::annotation
