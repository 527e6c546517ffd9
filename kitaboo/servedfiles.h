#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

// What the loopback server may send: what the pages of the program's web views
// read, and nothing else of the user's. That is every file below a few folders
// served whole (the web-apps folder), a few single files (the current temporary
// media copies) and, inside the folders that hold the user folders (the working
// folder; in the disc edition its temporary folder, while it is a real folder of
// this user), the book folders of each user and the sheet descriptions the program
// writes for the extra-activity page app. The user's own folders (clips, maps,
// boards, the temporary folder) and the files beside the book folders (the
// databases, the user's lists) are never sent. Every path is compared in its
// canonical form, links resolved, so neither "..", an encoded separator nor a link
// can lead a request outside them.
class ServedFiles
{
public:
    // A folder that holds user folders: of each user folder in it the book folders
    // are served when `books`, and the page apps' sheet descriptions always.
    struct UserFolders
    {
        QString path;
        bool books = true;
    };

    // `folders`, `files` and `userFolders` as they are on disk; those that do not
    // exist are left out.
    ServedFiles(const QStringList& folders, const QStringList& files, const QList<UserFolders>& userFolders = {});

    // The served folders of this run, with the copies of `mediaCopies` (the local
    // URLs of the media storage's copies).
    static ServedFiles current(const QList<QUrl>& mediaCopies);

    struct Opened
    {
        // Open for reading, named by its canonical path; null when it may not be sent.
        std::unique_ptr<QFile> file;
        // Why not, for the log.
        QString why;
        // Not sent because it lies outside every served folder and file.
        bool outside = false;
    };
    // The regular file that the request URL names. The checks are made on the file
    // that was opened, so a link changed between a check and the opening cannot
    // lead outside.
    Opened open(const QUrl& url) const;

    // Files no web view needs and no other local user may read through the port:
    // the user databases with their journals, the log and the program's state.
    static bool isPrivate(const QString& fileName);

    const QStringList& folders() const { return m_folders; }

private:
    bool contains(const QString& canonicalPath) const;

    QStringList m_folders;
    QStringList m_files;
    QList<UserFolders> m_userFolders;
};
