#pragma once

#include <QString>

namespace pgr {

// True for one plain path segment: not empty, not "." or "..", no separator,
// not absolute. Names that come from files, servers or users (ISBNs, folder and
// archive names) pass through this before they name anything on disk.
bool isSafeName(const QString& name);

// The cleaned absolute path of `relative` below `base`, or an empty string (and
// one logged warning) when `relative` is absolute, empty or climbs out of `base`.
QString safeChildPath(const QString& base, const QString& relative);

} // namespace pgr
