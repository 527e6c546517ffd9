#include "kitaboo/servedfiles.h"

#include "catalog/bookpaths.h"
#include "catalog/volume.h"
#include "foundation/globals.h"
#include "foundation/lentpaths.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "kitaboo/serverlog.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString canonical(const QString& path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

// The folder in which the web apps are found. Outside the disc edition it is
// always a folder named "webapps"; when there is none anywhere the lookup answers
// the current folder, which is not meant to be served.
QString webappsFolder()
{
    const QString folder = pgr::ResourceManager().getWebappsDir(QString()).absolutePath();
    if (!Globals::dvdMode && QFileInfo(folder).fileName() != QLatin1String("webapps"))
        return {};
    return folder;
}

// The path of the file open at `descriptor`, links resolved, as the system names
// it; empty when the system does not say.
QString openedPath(int descriptor, const QString& requested)
{
    char target[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(descriptor);
    const ssize_t size = ::readlink(link.constData(), target, sizeof target);
    if (size > 0 && size < qsizetype(sizeof target) && target[0] == '/')
        return QFile::decodeName(QByteArray(target, size));
    return canonical(requested);
}

// Closes a descriptor unless it was handed on.
struct Descriptor
{
    int value = -1;
    ~Descriptor()
    {
        if (value >= 0)
            ::close(value);
    }
};

// A folder's canonical path ending in "/"; empty when it is no folder.
QString folderPrefix(const QString& folder)
{
    const QString path = canonical(folder);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return {};
    return path == QLatin1String("/") ? path : path + QLatin1Char('/');
}

// The files the program writes in the user's temporary folder for the
// extra-activity page app, which reads them through the server.
const QStringList& pageAppFiles()
{
    static const QStringList names{QStringLiteral("sheet.xml"), QStringLiteral("filemap.xml")};
    return names;
}

// The current user's folder; empty without a database or a user row.
QString currentUserFolder()
{
    try {
        return pgr::ResourceManager().getPagoraCurrentUserHome().absolutePath();
    } catch (const QString&) {
        return {};
    }
}

} // namespace

ServedFiles::ServedFiles(const QStringList& folders, const QStringList& files, const QStringList& lent)
{
    for (const QString& path : lent) {
        if (QFileInfo(path).isSymLink())
            continue;
        const QString folder = folderPrefix(path);
        const QString file = folder.isEmpty() ? canonical(path) : QString();
        if (!folder.isEmpty() || !file.isEmpty())
            m_lent.append({folder.isEmpty() ? file : folder, !folder.isEmpty(), path});
    }
    for (const QString& folder : folders) {
        const QString path = folderPrefix(folder);
        if (!path.isEmpty())
            m_folders.append(path);
    }
    // A single file is served by its own name: a link put in its place serves nothing.
    for (const QString& file : files) {
        const QString path = QFileInfo(file).isSymLink() ? QString() : canonical(file);
        if (!path.isEmpty())
            m_files.append(path);
    }
}

QStringList ServedFiles::bookFolders()
{
    const QString home = currentUserFolder();
    const QString canonicalHome = canonical(home);
    if (canonicalHome.isEmpty())
        return {};
    QStringList folders;
    for (const pgr::Volume& volume : pgr::Volume().findAll()) {
        const QString isbn = volume.getIsbn();
        // A folder the book's own download made: never one of the user's own kinds or
        // one an operation set aside, whatever the server or the database names.
        if (!pgr::isBookFolderName(isbn))
            continue;
        // The book's own folder, not a link to another place (its canonical path is
        // its place in the user's folder).
        const QString folder = home + QLatin1Char('/') + isbn;
        const QFileInfo info(folder);
        if (!info.isDir() || info.isSymLink() || info.canonicalFilePath() != canonicalHome + QLatin1Char('/') + isbn)
            continue;
        folders.append(folder);
    }
    return folders;
}

ServedFiles ServedFiles::current(const QList<QUrl>& mediaCopies)
{
    const pgr::ResourceManager resources;
    QStringList files;
    for (const QUrl& copy : mediaCopies) {
        if (copy.isLocalFile())
            files.append(copy.toLocalFile());
    }
    // The sheet files of the user's temporary folder. The disc edition keeps it in
    // "PagoraCD", one of the user's private temporary folders (in the user's cache
    // folder, or in a folder made for the run with mkdtemp; only when neither can be
    // had, under a name of the shared temporary folder that carries the user's id,
    // which another account can make first): it is looked in only while it is a real
    // folder of this user, never through a link in its place.
    QString temporary;
    if (!Globals::dvdMode) {
        const QString home = currentUserFolder();
        if (!home.isEmpty())
            temporary = home + QStringLiteral("/tmp");
    } else {
        const QString root = resources.getPagoraTempFolder().absolutePath();
        if (pgr::isOwnFolder(root))
            temporary = root + QLatin1Char('/') + resources.getDvdUserFolderName() + QStringLiteral("/tmp");
        else if (QFileInfo::exists(root) || QFileInfo(root).isSymLink())
            qCWarning(lcServer) << "not served: the temporary folder is not a folder of this user" << root;
    }
    if (!temporary.isEmpty()) {
        for (const QString& name : pageAppFiles())
            files.append(temporary + QLatin1Char('/') + name);
    }
    QStringList folders = bookFolders();
    folders.prepend(webappsFolder());
    // With what a page of the program shows for a while (a player's copy, the map on
    // show), for as long as it is lent.
    return ServedFiles(folders, files, pgr::lent::paths());
}

bool ServedFiles::isPrivate(const QString& fileName)
{
    const QString name = fileName.toLower();
    return name.endsWith(QLatin1String(".sqlite")) || name.contains(QLatin1String(".sqlite-")) ||
           name == QLatin1String("debuglog.txt") || name == QLatin1String("debuglog.zip") ||
           name == QLatin1String("app_state") || name == QLatin1String("anconf.json");
}

bool ServedFiles::contains(const QString& canonicalPath) const
{
    for (const QString& folder : m_folders) {
        if (canonicalPath.startsWith(folder))
            return true;
    }
    if (m_files.contains(canonicalPath))
        return true;
    if (m_lent.isEmpty())
        return false;
    // A loan counts while it lasts: a map window that moved on to another map, a player
    // that went, leave nothing of theirs behind in a set made earlier.
    const QStringList lentNow = pgr::lent::paths();
    for (const Loan& loan : m_lent) {
        const bool inside = loan.folder ? canonicalPath.startsWith(loan.canonical) : canonicalPath == loan.canonical;
        if (inside && lentNow.contains(loan.path))
            return true;
    }
    return false;
}

ServedFiles::Opened ServedFiles::open(const QUrl& url) const
{
    Opened result;
    QString* why = &result.why;
    // The program's URLs carry a file name literally, and no name holds a "/": an
    // encoded one can only be an attempt to hide a separator.
    if (url.path(QUrl::FullyEncoded).contains(QLatin1String("%2f"), Qt::CaseInsensitive)) {
        *why = QStringLiteral("encoded separator");
        return result;
    }
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) {
        *why = QStringLiteral("not an absolute path");
        return result;
    }
    const QString requested = QDir::cleanPath(path);
    // Found, not opened: a path naming a device is looked at without opening it
    // (opening some devices does something).
    Descriptor found{::open(QFile::encodeName(requested).constData(), O_PATH | O_CLOEXEC)};
    if (found.value < 0) {
        *why = errno == ENOENT || errno == ENOTDIR ? QStringLiteral("no such file") : qt_error_string(errno);
        return result;
    }
    const QString file = openedPath(found.value, requested);
    if (file.isEmpty()) {
        *why = QStringLiteral("no such file");
        return result;
    }
    if (!contains(file)) {
        *why = QStringLiteral("outside the served folders");
        result.outside = true;
        return result;
    }
    if (isPrivate(QFileInfo(requested).fileName()) || isPrivate(QFileInfo(file).fileName())) {
        *why = QStringLiteral("private file");
        return result;
    }
    struct stat status = {};
    if (::fstat(found.value, &status) != 0 || !S_ISREG(status.st_mode)) {
        *why = QStringLiteral("not a regular file");
        return result;
    }
    // Opened for reading through what was found, so it is the file checked whatever
    // a link says by now; without the system's descriptor links, by its canonical
    // path, and then it must still be the same file.
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(found.value);
    Descriptor descriptor{::open(link.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (descriptor.value < 0 && errno == ENOENT) {
        descriptor.value =
            ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
        struct stat reopened = {};
        if (descriptor.value >= 0 && (::fstat(descriptor.value, &reopened) != 0 || reopened.st_dev != status.st_dev ||
                                      reopened.st_ino != status.st_ino)) {
            *why = QStringLiteral("changed while opened");
            return result;
        }
    }
    if (descriptor.value < 0) {
        *why = qt_error_string(errno);
        return result;
    }
    auto opened = std::make_unique<QFile>(file);
    if (!opened->open(descriptor.value, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        *why = opened->errorString();
        return result;
    }
    descriptor.value = -1; // the file closes it now
    result.file = std::move(opened);
    return result;
}
