#pragma once

#include "foundation/bookfoldername.h"

#include <QDir>
#include <QString>

namespace pgr {

// The absolute folder of the book `isbn` inside the current user's folder (the
// folder of the open database). The ISBN comes from the server, so it must name a
// book's own folder (isBookFolderName); anything else logs once and gives an empty
// text.
QString bookFolderPath(const QString& isbn);

// The absolute path of `relative` (an archive, folder or configuration name from
// the server) inside the book folder of `isbn`. An empty name gives the book
// folder itself; a name that is absolute or climbs out of the book folder logs
// once and gives an empty text.
QString bookChildPath(const QString& isbn, const QString& relative);

// The folder of a book or unit whose name is refused: a folder of no path, which exists
// nowhere and lists nothing (QDir(QString()) would be the working folder). Its file
// paths would be relative ones, so whoever looks for a file in a folder takes this one
// as missing (`isMissingFolder`).
QDir missingFolder();
bool isMissingFolder(const QDir& folder);

} // namespace pgr
