#pragma once

#include <QString>

namespace pgr {

// The absolute folder of the book `isbn` inside the current user's folder (the
// folder of the open database). The ISBN comes from the server, so it must be one
// plain path segment; anything else logs once and gives an empty text.
QString bookFolderPath(const QString& isbn);

// The absolute path of `relative` (an archive, folder or configuration name from
// the server) inside the book folder of `isbn`. An empty name gives the book
// folder itself; a name that is absolute or climbs out of the book folder logs
// once and gives an empty text.
QString bookChildPath(const QString& isbn, const QString& relative);

} // namespace pgr
