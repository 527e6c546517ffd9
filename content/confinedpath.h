#pragma once

#include <QString>

namespace pgr {

// True when `relative`, a path read from a book's description files, stays
// inside the folder it is relative to: not absolute (nor a drive path), no NUL,
// and no ".." that climbs above its start. An empty path is inside.
bool isConfinedPath(const QString& relative);

// `relative` when isConfinedPath() accepts it; otherwise an empty text and one
// warning naming `what` (the kind of name that was refused).
QString confinedPathOrEmpty(const QString& relative, const char* what);

} // namespace pgr
