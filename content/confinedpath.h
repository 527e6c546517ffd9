#pragma once

#include <QString>

namespace pgr {

// True when `relative`, a path read from a book's description files, stays
// inside the folder it is relative to: not absolute (nor a drive path), no NUL,
// and no ".." that climbs above its start. An empty path is inside. With
// `levelsUp` the path may climb that many folders above its start (a path
// relative to a unit folder may reach the rest of the book folder).
bool isConfinedPath(const QString& relative, int levelsUp = 0);

// `relative` when isConfinedPath() accepts it; otherwise an empty text and one
// warning naming `what` (the kind of name that was refused).
QString confinedPathOrEmpty(const QString& relative, const char* what);

} // namespace pgr
