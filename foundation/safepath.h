#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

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

// An open folder, closed with the handle. What acts in a folder through its handle
// acts in the very folder that was opened and checked: a name on its way that is
// swapped for a link afterwards changes nothing of where it acts.
class FolderHandle
{
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : m_fd(fd) {}
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// The folder `path` as it is named (links on its own way followed: the caller named
// it so); not open when it is no folder.
FolderHandle openFolder(const QString& path);

// The folder `relative` ("a/b/c"; empty: `from` itself again) below the open folder
// `from`, opened one part at a time without following a link, each part a real folder
// of this user. Not open when a part is missing (`*missing` then true) or refused (a
// link, another kind, another account's: one logged warning).
FolderHandle openOwnFolderBelow(const FolderHandle& from, const QString& relative, bool* missing = nullptr);

// The entry `name` of the open folder `parent` when it is a real folder of this user,
// opened without following a link (to read it where it may be read, else only to act
// on it), its facts in `facts`; not open otherwise.
FolderHandle openOwnFolderAt(const FolderHandle& parent, const QByteArray& name, struct stat* facts);

// Gives the open folder `folder` the mode `mode` (the folder itself, never what a
// name may point to meanwhile).
bool changeFolderMode(const FolderHandle& folder, mode_t mode);

// Renames `from` of the open folder `fromFolder` to `to` of `toFolder` only while
// nothing is under `to`; the first form within one folder.
bool renameNoReplace(const FolderHandle& folder, const QByteArray& from, const QByteArray& to);
bool renameNoReplace(const FolderHandle& fromFolder, const QByteArray& from, const FolderHandle& toFolder,
                     const QByteArray& to);

// Removes the entry `name` of the open folder `parent` with all that it holds, never
// following a link and never removing anything of another account (nor going deeper
// than a user's files go): true when nothing is left under the name.
bool removeOwnTree(const FolderHandle& parent, const QByteArray& name);

} // namespace pgr
