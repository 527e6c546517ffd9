#pragma once

// ISBNs that a lying book list (or a forged file, a folder of "Local") may name and that
// name no book's own folder in the user's folder: the folders and files of the user's
// own, the names an operation gives what it sets aside, hidden names and paths, in any
// case and with the blanks and dots a disk may ignore. Each with the name of its row.

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace pgr::test {

struct RefusedBookName
{
    const char* row;
    QString isbn;
    // A folder the user's folder may hold under that name, which placeUsersOwnFolders()
    // places.
    bool folder = false;
};

inline QList<RefusedBookName> refusedBookFolderNames()
{
    return {
        {"the user's maps", QStringLiteral("maps"), true},
        {"the user's clips in upper case", QStringLiteral("CLIPS"), true},
        {"the user's boards in mixed case", QStringLiteral("Boards"), true},
        {"the user's temporary folder", QStringLiteral("tmp"), true},
        {"the maps with a trailing blank", QStringLiteral("maps "), true},
        {"the maps with a no-break space", QStringLiteral("maps\u00a0"), true},
        {"the maps with a trailing dot", QStringLiteral("maps."), true},
        {"maps set aside by an import", QStringLiteral("maps.before-import-7f3a"), true},
        {"maps set aside by an import, upper case", QStringLiteral("MAPS.BEFORE-IMPORT-7F3A"), true},
        {"clips set aside by a cloud load", QStringLiteral("clips.before-load-1718000000000"), true},
        {"a book set aside by its update", QStringLiteral("9788800000001.before-update-7f3a"), true},
        {"a book set aside, upper case", QStringLiteral("9788800000001.BEFORE-UPDATE-7F3A"), true},
        {"a migration's earlier data", QStringLiteral("libro.before-noValt"), true},
        {"the sync's held assets", QStringLiteral(".sync-held"), true},
        {"the database", QStringLiteral("pagora.sqlite")},
        {"the database's journal", QStringLiteral("pagora.sqlite-journal")},
        {"the database's log, upper case", QStringLiteral("PAGORA.SQLITE-WAL")},
        {"the analytics queue", QStringLiteral("andb.sqlite")},
        {"the shelf order", QStringLiteral("order.csv")},
        {"an operation's journal", QStringLiteral("import-journal-1718000000000.jsonl")},
        {"a journal that starts", QStringLiteral("load-JOURNAL-1718000000000.jsonl.new")},
        {"a path up", QStringLiteral("..")},
        {"a path out", QStringLiteral("../x")},
        {"a path down", QStringLiteral("9788800000001/x")},
        {"no name", QString()},
    };
}

// ISBNs that do name a book's own folder.
inline QStringList acceptedBookFolderNames()
{
    return {QStringLiteral("9788800000001"), QStringLiteral("978L"), QStringLiteral("mappe"),
            QStringLiteral("9788800000001.2"), QStringLiteral("before-import")};
}

// The user's folder `home` holding a folder with a file of its own under each refused
// name of a folder, and the shelf order, as it would after those operations. (The
// database is the user's open one; files beside it named as SQLite's own, or as a
// journal, would be read as such.)
inline bool placeUsersOwnFolders(const QString& home)
{
    QFile order(home + QStringLiteral("/order.csv"));
    if (!order.open(QIODevice::WriteOnly) || order.write("9788800000001") <= 0)
        return false;
    for (const RefusedBookName& name : refusedBookFolderNames()) {
        if (!name.folder)
            continue;
        const QString folder = home + QLatin1Char('/') + name.isbn;
        QFile kept(folder + QStringLiteral("/del utente.txt"));
        if (!QDir().mkpath(folder) || !kept.open(QIODevice::WriteOnly) || kept.write("del utente") <= 0)
            return false;
    }
    return true;
}

} // namespace pgr::test
