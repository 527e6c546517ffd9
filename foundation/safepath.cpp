#include "foundation/safepath.h"

#include "foundation/foundationlog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace pgr
