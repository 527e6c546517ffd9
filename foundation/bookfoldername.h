#pragma once

#include <QString>

namespace pgr {

// Whether `name` (an ISBN from the server's book list, a file, a folder of "Local" or
// a volume row) may name a book's own folder in the user's folder, the one the book's
// download makes. Every place that makes a book's folder from an ISBN asks this first:
// it is one plain name (isSafeName) that is not hidden, does not name what the user's
// folder holds of the user's own (isUsersOwnName: the folders of the user's work, the
// database, the operations' journals, nor a name made from one of them, such as
// "maps.before-import-<token>"), and is no name the program gives what an operation
// set aside (AsideJournal::isAsideName). In any case, and with blanks around the
// name's first part: a folder on a disk that ignores case or trailing blanks (a shared
// network folder) is the same folder under another spelling.
bool isBookFolderName(const QString& name);

// Whether `name`, or the part of it before its first ".", names one of the folders of
// the user's folder that hold the user's own work ("clips", "maps", "boards", "tmp")
// or its own files (the database "pagora.sqlite" and SQLite's files beside it, the
// analytics queue "andb.sqlite", the shelf order "order.csv"), in any case; and the
// journals of the operations ("<kind>-journal-<n>.jsonl").
bool isUsersOwnName(const QString& name);

} // namespace pgr
