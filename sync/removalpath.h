#pragma once

#include <QString>

namespace pgr {

// The absolute path of `relative` below `folder` for a deletion: empty (refused)
// when it would leave the folder or pass through a symbolic link on the way, so a
// removal never reaches outside the book folder. The last component may itself
// be a link; deleting it then deletes the link, never what it points to.
QString removalPath(const QString& folder, const QString& relative);

// Deletes the file, link or folder tree at `path` without following links: a link
// goes, never what it points to. True when nothing is left there (also when
// nothing was there).
bool removeTree(const QString& path);

} // namespace pgr
