#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// What the loopback server may send: the files below a few folders (the working
// folder, the disc edition's temporary folder, the web-apps folder) and a few
// single files (the current temporary media copies). Every path is compared in
// its canonical form, links resolved, so neither "..", an encoded separator nor a
// link can lead a request outside them.
class ServedFiles
{
public:
    // `folders` and `files` as they are on disk; those that do not exist are left out.
    ServedFiles(const QStringList& folders, const QStringList& files);

    // The served folders of this run, with the copies of `mediaCopies` (the local
    // URLs of the media storage's copies).
    static ServedFiles current(const QList<QUrl>& mediaCopies);

    // The canonical path of the regular file that the request URL names, or an
    // empty string when it may not be sent; `why` then says why, for the log.
    QString resolve(const QUrl& url, QString* why) const;

    // Files no web view needs and no other local user may read through the port:
    // the user databases with their journals, the log and the program's state.
    static bool isPrivate(const QString& fileName);

    const QStringList& folders() const { return m_folders; }

private:
    bool contains(const QString& canonicalPath) const;

    QStringList m_folders;
    QStringList m_files;
};
