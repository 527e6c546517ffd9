#pragma once

#include <QSet>
#include <QString>

namespace pgr {

// True for one plain path segment: not empty, not "." or "..", no separator,
// not absolute. Names that come from files, servers or users (ISBNs, folder and
// archive names) pass through this before they name anything on disk.
bool isSafeName(const QString& name);

// The cleaned absolute path of `relative` below `base`, or an empty string (and
// one logged warning) when `relative` is absolute, empty or climbs out of `base`.
QString safeChildPath(const QString& base, const QString& relative);

// True when no part of `path` below `base` (`base` itself is not looked at) is a
// symbolic link, so that what is written at `path` lands where its name says and not
// where a link planted in the folder points; parts that do not exist yet pass. One
// logged warning when a link is found. `plain` (when given) remembers the folders
// found to be real ones, so that each is looked at once.
bool noLinkBelow(const QString& base, const QString& path, QSet<QString>* plain = nullptr);

// Makes `path` a folder that only this user can enter (0700): a missing one is made
// so from its first moment; an existing one must be a real folder (not a link) of
// this user, and is narrowed to 0700. Its parent must exist. False, with one logged
// warning, when the folder is refused or cannot be made. Every folder the program
// keeps in the shared temporary folder goes through this: another user of the
// machine may have put a link or a folder of theirs under the name first.
bool makePrivateFolder(const QString& path);

// This user's private temporary folder `name` (the media copies, the copies of
// documents opened outside the program, the disc edition's working folder), made
// private with makePrivateFolder; empty when it is refused or cannot be made. It lies
// where no other account can make a name first: in the user's own cache folder
// ("~/.cache/Orvessa/PagoraX", made 0700), or, when that cannot be had, in a folder
// that mkdtemp made for this run in the system's temporary folder. A fixed name in the
// shared temporary folder would be anybody's to take before the program runs.
// privateTempRootPath is its path alone, whether it exists or not.
QString privateTempRoot(const QString& name);
QString privateTempRootPath(const QString& name);

// True when `path` is a real folder (not a link) owned by this user.
bool isOwnFolder(const QString& path);

} // namespace pgr
