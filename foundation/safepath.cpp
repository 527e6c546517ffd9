#include "foundation/safepath.h"

#include "foundation/foundationlog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace pgr {

bool isSafeName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    return !QDir::isAbsolutePath(name);
}

QString safeChildPath(const QString& base, const QString& relative)
{
    const QString rel = QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (base.isEmpty() || rel.isEmpty() || QDir::isAbsolutePath(rel) || rel.contains(QChar(0))) {
        qCWarning(lcFoundation) << "refused path" << relative << "below" << base;
        return {};
    }
    const QString root = QDir::cleanPath(QFileInfo(base).absoluteFilePath());
    const QString full = QDir::cleanPath(root + QLatin1Char('/') + rel);
    if (full == root || !full.startsWith(root + QLatin1Char('/'))) {
        qCWarning(lcFoundation) << "refused path" << relative << "below" << base;
        return {};
    }
    return full;
}

bool noLinkBelow(const QString& base, const QString& path, QSet<QString>* plain)
{
    const QString root = QDir::cleanPath(QFileInfo(base).absoluteFilePath());
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (full == root)
        return true;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!full.startsWith(prefix))
        return false;
    QString at = root;
    for (const QString& part : full.mid(prefix.size()).split(QLatin1Char('/'))) {
        at = at.endsWith(QLatin1Char('/')) ? at + part : at + QLatin1Char('/') + part;
        if (plain && plain->contains(at))
            continue;
        struct stat facts = {};
        if (::lstat(QFile::encodeName(at).constData(), &facts) != 0)
            return errno == ENOENT; // the rest is made by the caller
        if (S_ISLNK(facts.st_mode)) {
            qCWarning(lcFoundation) << "refused path" << full << "below" << root << "(a link on its way:" << at << ")";
            return false;
        }
        if (plain && S_ISDIR(facts.st_mode))
            plain->insert(at);
    }
    return true;
}

namespace {

// The facts of `path` itself, a link not followed; false when there is nothing there.
bool ownFolderFacts(const QByteArray& native, struct stat* facts)
{
    return ::lstat(native.constData(), facts) == 0 && S_ISDIR(facts->st_mode) && facts->st_uid == ::getuid();
}

} // namespace

bool makePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)) {
        qCWarning(lcFoundation) << "cannot make the private folder" << path << qt_error_string(errno);
        return false;
    }
    struct stat facts = {};
    if (!ownFolderFacts(native, &facts)) {
        qCWarning(lcFoundation) << "refused the folder" << path << "(a link, not a folder or another user's)";
        return false;
    }
    if ((facts.st_mode & 077) != 0 && ::chmod(native.constData(), S_IRWXU) != 0) {
        qCWarning(lcFoundation) << "cannot make the folder private" << path << qt_error_string(errno);
        return false;
    }
    return true;
}

namespace {

// The user's cache folder as a folder of the user alone (its parents made when
// missing); empty when it is someone else's or a link.
QString ownCacheFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return {};
    return makePrivateFolder(cache) ? QDir(cache).absolutePath() : QString();
}

// A folder of this run that mkdtemp made in the system's temporary folder: its name
// cannot be guessed and it is made 0700 in one step, so no other account has it first.
// Made once; empty when it cannot be made.
QString runTempFolder()
{
    static QMutex mutex;
    static QString folder;
    QMutexLocker locked(&mutex);
    if (!folder.isEmpty() && isOwnFolder(folder))
        return folder;
    QByteArray pattern =
        QFile::encodeName(QDir(QDir::tempPath()).absoluteFilePath(QStringLiteral("PagoraX-%1-XXXXXX").arg(::getuid())));
    if (!::mkdtemp(pattern.data())) {
        qCWarning(lcFoundation) << "cannot make a private temporary folder in" << QDir::tempPath()
                                << qt_error_string(errno);
        return {};
    }
    folder = QFile::decodeName(pattern);
    return folder;
}

QString privateTempBase()
{
    const QString cache = ownCacheFolder();
    if (!cache.isEmpty())
        return cache;
    qCWarning(lcFoundation) << "the cache folder is refused: private temporary folders go into a folder of this run";
    return runTempFolder();
}

} // namespace

QString privateTempRootPath(const QString& name)
{
    const QString base = privateTempBase();
    if (!base.isEmpty())
        return base + QLatin1Char('/') + name;
    // Neither could be had: the name in the shared temporary folder with the user's
    // id, which makePrivateFolder refuses when another account made it first.
    return QDir(QDir::tempPath()).absoluteFilePath(name + QStringLiteral("-%1").arg(::getuid()));
}

QString privateTempRoot(const QString& name)
{
    const QString path = privateTempRootPath(name);
    return makePrivateFolder(path) ? path : QString();
}

bool isOwnFolder(const QString& path)
{
    struct stat facts = {};
    return !path.isEmpty() && ownFolderFacts(QFile::encodeName(path), &facts);
}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FolderHandle openFolder(const QString& path)
{
    if (path.isEmpty())
        return {};
    return FolderHandle(::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

namespace {

bool isOwnFolderStat(const struct stat& facts)
{
    return S_ISDIR(facts.st_mode) && facts.st_uid == ::getuid();
}

// The deepest a user's files go below a folder the program removes: deeper is no
// tree of its own making, and each level holds one descriptor open.
constexpr int kDeepestTree = 256;

} // namespace

FolderHandle openOwnFolderBelow(const FolderHandle& from, const QString& relative, bool* missing)
{
    if (missing)
        *missing = false;
    if (!from.isOpen())
        return {};
    if (relative.isEmpty())
        return FolderHandle(::fcntl(from.fd(), F_DUPFD_CLOEXEC, 0));
    FolderHandle at;
    for (const QString& part : relative.split(QLatin1Char('/'))) {
        if (!isSafeName(part)) {
            qCWarning(lcFoundation) << "refused the folder" << relative << "(a part of no folder's name:" << part
                                    << ")";
            return {};
        }
        // O_PATH: a folder the user may enter but not list is still on the way.
        FolderHandle next(::openat(at.isOpen() ? at.fd() : from.fd(), QFile::encodeName(part).constData(),
                                   O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat facts = {};
        if (!next.isOpen()) {
            if (errno == ENOENT) {
                if (missing)
                    *missing = true;
                return {};
            }
        } else if (::fstat(next.fd(), &facts) == 0 && isOwnFolderStat(facts)) {
            at = std::move(next);
            continue;
        }
        qCWarning(lcFoundation) << "refused the folder" << relative
                                << "(a link, not a folder or another user's:" << part << ")";
        return {};
    }
    return at;
}

FolderHandle openOwnFolderAt(const FolderHandle& parent, const QByteArray& name, struct stat* facts)
{
    if (!parent.isOpen())
        return {};
    FolderHandle folder(::openat(parent.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen() && errno == EACCES)
        folder = FolderHandle(::openat(parent.fd(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen() || ::fstat(folder.fd(), facts) != 0 || !isOwnFolderStat(*facts))
        return {};
    return folder;
}

bool changeFolderMode(const FolderHandle& folder, mode_t mode)
{
    if (!folder.isOpen())
        return false;
    if (::fchmod(folder.fd(), mode) == 0)
        return true;
    if (errno != EBADF)
        return false;
    // Opened only to act on (the user may not list it): the mode through the
    // descriptor's own name, which is the folder opened and no other.
    char own[64];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", folder.fd());
    return ::chmod(own, mode) == 0;
}

bool renameNoReplace(const FolderHandle& folder, const QByteArray& from, const QByteArray& to)
{
    return renameNoReplace(folder, from, folder, to);
}

bool renameNoReplace(const FolderHandle& fromFolder, const QByteArray& from, const FolderHandle& toFolder,
                     const QByteArray& to)
{
    if (!fromFolder.isOpen() || !toFolder.isOpen())
        return false;
    const int source = fromFolder.fd();
    const int target = toFolder.fd();
    if (::renameat2(source, from.constData(), target, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot refuse a taken name itself: looked at right before.
    struct stat facts = {};
    if (::fstatat(target, to.constData(), &facts, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(source, from.constData(), target, to.constData()) == 0;
}

namespace {

bool removeTreeAt(int parent, const QByteArray& name, int depth)
{
    struct stat facts = {};
    if (::fstatat(parent, name.constData(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (facts.st_uid != ::getuid()) {
        qCWarning(lcFoundation) << "left another account's" << QFile::decodeName(name) << "where it is";
        return false;
    }
    // A link goes itself, never what it points to.
    if (!S_ISDIR(facts.st_mode))
        return ::unlinkat(parent, name.constData(), 0) == 0 || errno == ENOENT;
    if (depth >= kDeepestTree)
        return false;
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened = {};
    if (fd < 0 || ::fstat(fd, &opened) != 0 || opened.st_dev != facts.st_dev || opened.st_ino != facts.st_ino) {
        // Swapped since it was looked at: not the folder that was looked at.
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray child(entry->d_name);
        if (child != "." && child != "..")
            names.push_back(child);
    }
    bool removed = true;
    for (const QByteArray& child : names)
        removed = removeTreeAt(::dirfd(folder), child, depth + 1) && removed;
    ::closedir(folder);
    return removed && (::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

} // namespace

bool removeOwnTree(const FolderHandle& parent, const QByteArray& name)
{
    return parent.isOpen() && removeTreeAt(parent.fd(), name, 0);
}

} // namespace pgr
