#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

// What the loopback server may send: what the pages of the program's web views
// read, and nothing else of the user's. It is an allow-list made from the program's
// own state: the folders of the books the current user's database holds (each
// "<user folder>/<ISBN>", a real folder, not a link), the web-apps folder, the
// current temporary media copies and the two sheet files the program writes for the
// extra-activity page app, and what a page of the program is lent while it shows it
// (foundation/lentpaths.h: a web player's copy of its video, the folder of the map a
// map window shows). Nothing else of the user's folder is ever sent: not the user's
// work (clips, other maps, boards, the temporary folder, whatever a load or an import
// set aside beside them), not a folder that merely looks like a book, not the
// databases. Every path is compared in its canonical form, links resolved, so
// neither "..", an encoded separator nor a link can lead a request outside them.
class ServedFiles
{
public:
    // `folders` served whole and `files` one by one, as they are on disk; those that
    // do not exist are left out. The files and folders of `lent` are served while they
    // are still lent (pgr::lent::paths()), never through a link in their place.
    ServedFiles(const QStringList& folders, const QStringList& files, const QStringList& lent = {});

    // What this run serves at this moment, with the copies of `mediaCopies` (the
    // local URLs of the media storage's copies).
    static ServedFiles current(const QList<QUrl>& mediaCopies);
    // The folders of the books the open database holds, in the current user's folder:
    // those whose ISBN may name a book's own folder (pgr::isBookFolderName: never one
    // of the user's own folders or one an operation set aside), and which are real
    // folders there. Empty without a database or a user.
    static QStringList bookFolders();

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
    struct Loan
    {
        QString canonical; // a folder's ending in "/"
        bool folder = false;
        QString path; // as it was lent
    };
    QList<Loan> m_lent;
};
