#pragma once

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

namespace pgr {

// Standard Base64 (RFC 4648, with padding) of the text's UTF-8 bytes.
QString base64_encode(QString text);

// Knows where the program keeps things on disk. A small value: build one, ask,
// drop it. Nothing is cached; every answer is recomputed from Qt's standard
// locations, the run mode, the "cdModePath" application property and, for the
// current user, the user row of the open database.
class ResourceManager
{
public:
    ResourceManager();

    QDir getPagoraWorkingDir(bool onlyCompute = false) const;
    QDir getOrvessaSettingsDir() const;
    // Throws "Not found" for an empty name, as getPagoraCurrentUserHome() does
    // without a user row.
    QDir getPagoraUserHome(const QString& name) const;
    QDir getPagoraCurrentUserHome() const;
    bool removeUserFolder(QString name) const;

    QDir getClipDir() const;
    QDir getMapsDir() const;
    QDir getTmpDir() const;
    QDir getBoardsDir() const;
    // The disc edition's temporary folder "PagoraCD", one of the user's private
    // temporary folders (pgr::privateTempRoot), where no other account can make the
    // name first; what it holds is made private to the user (0700), and a link in its
    // place is refused: the folders asked for below it then throw "Not found".
    QDir getPagoraTempFolder() const;
    // Removes the disc edition's temporary folder with everything in it, but only
    // when it is a folder of this user (a link is left alone). True when it is gone.
    bool removePagoraTempFolder() const;
    // The log file "debuglog.txt": in the working folder, or in the disc edition's
    // temporary folder; empty when that folder is refused.
    QString getLogFilePath() const;
    QDir getTemporaryHomeDirectoryOfDvdUser() const;
    bool createTemporaryHomeDirectoryOfDvdUser();
    QDir createCDSourceFolder();
    QString getDvdUserFolderName() const { return m_dvdUserFolderName; }

    // `name` in the web-apps folder in use; with none of the folders looked in there,
    // `name` in the current folder.
    QDir getWebappsDir(const QString& name) const;
    // The folders getWebappsDir looks in, in its order, whether they exist or not: it
    // takes the first that exists.
    QStringList getWebappsSearchFolders() const;
    // The web-apps folder in use: the first of getWebappsSearchFolders that is a folder;
    // empty when none is.
    QString getWebappsFolder() const;

    // The folder of the book `isbn` in the current user's folder, and of a chapter in
    // it: empty (and a logged warning) when the ISBN names no book's own folder
    // (isBookFolderName) or the chapter folder name is not a plain folder name.
    QString getBookFolderFromIsbn(QString isbn) const;
    QString getChapterFolderPath(QString isbn, QString chapter) const;

    QFileInfo getExistingFileWithSuffix(const QString& path, QList<QString> suffixes) const;
    void registerExtraResources();
    void removeCommonFiles() const;
    // Makes the program's data the user's alone, as start-up finds it: the settings
    // folder and (outside the disc edition) the working folder become 0700, and what
    // lies in them loses every permission of the group and of others (folders 0700,
    // files at most 0700). An earlier version made them with the process's umask, so
    // any local account could read the last user's name, the book list and the device
    // id. Links are left alone. The number of entries narrowed.
    int keepDataPrivate() const;
    // The folders of the program's own data, whether they exist or not (none is made
    // here): the working folder, the settings folder and the disc edition's temporary
    // folder. A file saved into them stays the user's alone.
    QStringList getDataFolders() const;

    // The folder name of a user: the Base64 form of the name, with "/" written as
    // "_" so that a name can never nest inside another user's folder.
    static QString userFolderName(const QString& name);
    // A name that can have a folder: not empty, and short enough that its folder
    // name fits in a file name (255 bytes).
    static bool isValidUserName(const QString& name);

private:
    QDir dvdUserTempHome() const;

    QString m_dvdUserFolderName;
};

} // namespace pgr
