#include "foundation/resourcemanager.h"

#include "foundation/bookfoldername.h"
#include "foundation/dbconfig.h"
#include "foundation/foundationlog.h"
#include "foundation/globals.h"
#include "foundation/preparedstatements.h"
#include "foundation/safepath.h"

#include <QCoreApplication>
#include <QDebug>
#include <QResource>
#include <QStandardPaths>
#include <QVariant>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace pgr {

namespace {

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

const QString kDvdUser = QStringLiteral("YW5vbnltb3Vz");

void restrictToOwner(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Takes the group's and others' permissions off `path` itself (a link is left
// alone), and makes a folder the user's to enter; true when it changed.
bool narrowToOwner(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat facts = {};
    if (::lstat(name.constData(), &facts) != 0 || S_ISLNK(facts.st_mode) || facts.st_uid != ::geteuid())
        return false;
    mode_t mode = facts.st_mode & 07777;
    mode_t wanted = mode & ~mode_t(S_IRWXG | S_IRWXO | S_ISUID | S_ISGID);
    if (S_ISDIR(facts.st_mode))
        wanted |= S_IRWXU;
    if (wanted == mode)
        return false;
    if (::chmod(name.constData(), wanted) != 0) {
        qCWarning(lcFoundation) << "cannot make private" << path << qt_error_string(errno);
        return false;
    }
    return true;
}

// `dir` made (with its parents) when missing, as a folder of the user alone.
void makeOwnFolder(QDir& dir)
{
    if (dir.exists())
        return;
    dir.mkpath(QStringLiteral("."));
    restrictToOwner(dir.absolutePath());
}

// The disc edition keeps the user's work in "PagoraCD", one of the user's private
// temporary folders: never a name of the shared temporary folder, which any account
// of the machine may make first.
QString discTempRoot()
{
    return privateTempRootPath(QStringLiteral("PagoraCD"));
}

// The folder `relative` below "PagoraCD", made private to the user with every
// folder on the way. Throws "Not found", as a missing user row does, when one of
// them is refused: nothing is ever written through another user's link or folder.
QDir discTempFolder(const QString& relative)
{
    QString path = discTempRoot();
    if (!makePrivateFolder(path))
        throw QString(QStringLiteral("Not found"));
    for (const QString& name : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + name;
        if (!makePrivateFolder(path))
            throw QString(QStringLiteral("Not found"));
    }
    return QDir(path);
}

} // namespace

QString base64_encode(QString text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

ResourceManager::ResourceManager() : m_dvdUserFolderName(kDvdUser) {}

QDir ResourceManager::dvdUserTempHome() const
{
    return QDir(discTempRoot() + QLatin1Char('/') + kDvdUser);
}

QString ResourceManager::userFolderName(const QString& name)
{
    return base64_encode(name).replace(QLatin1Char('/'), QLatin1Char('_'));
}

bool ResourceManager::isValidUserName(const QString& name)
{
    // The longest file name the file systems take, in bytes (a folder name is plain ASCII).
    constexpr qsizetype maximumFolderNameLength = 255;
    return !name.isEmpty() && userFolderName(name).size() <= maximumFolderNameLength;
}

QDir ResourceManager::getPagoraWorkingDir(bool onlyCompute) const
{
    QString path;
    if (!Globals::dvdMode) {
        path = dataFolder();
    } else {
        const QString cdPath =
            QCoreApplication::instance() ? QCoreApplication::instance()->property("cdModePath").toString() : QString();
        const QString start = cdPath.isEmpty() ? QDir(programFolder() + QStringLiteral("/../..")).absolutePath()
                                               : cdPath;
        path = QDir(start).absoluteFilePath(QStringLiteral("cdWorkingDir"));
    }
    QDir dir(path);
    if (!onlyCompute)
        makeOwnFolder(dir);
    return dir;
}

QDir ResourceManager::getOrvessaSettingsDir() const
{
    // The data folder is made first: otherwise the very first answer (before the
    // organisation folder exists) would differ from every later one, and what was
    // written there, such as the device id, would not be found again.
    QDir base(dataFolder());
    makeOwnFolder(base);
    QDir parent(base);
    if (parent.cdUp())
        base = parent;
    QDir settings(base.path() + QStringLiteral("/Settings"));
    makeOwnFolder(settings);
    return settings;
}

QDir ResourceManager::getPagoraUserHome(const QString& name) const
{
    // As for a missing user row: an empty name has no folder, and an empty folder
    // name would put the user's files in the working folder itself.
    if (!isValidUserName(name)) {
        if (name.isEmpty())
            qCWarning(lcFoundation) << "no user folder for an empty user name";
        else
            qCWarning(lcFoundation) << "no user folder for a user name too long for a folder";
        throw QString(QStringLiteral("Not found"));
    }
    const QDir working = getPagoraWorkingDir(false);
    QDir home(working.absoluteFilePath(userFolderName(name)));
    if (!home.exists()) {
        home.mkpath(QStringLiteral("."));
        restrictToOwner(home.absolutePath());
    }
    return home;
}

QDir ResourceManager::getPagoraCurrentUserHome() const
{
    // Asked often (a sheet's opening asks it for its converted pictures): the statement
    // is kept, not prepared anew at each call.
    ReusedQuery reused(QStringLiteral("SELECT ZUSERNAME FROM ZUSER WHERE Z_PK=:PK"));
    if (!reused.exec({{QStringLiteral(":PK"), 1}}) || !reused.query().next())
        throw QString(QStringLiteral("Not found"));
    return getPagoraUserHome(reused.query().value(0).toString());
}

bool ResourceManager::removeUserFolder(QString name) const
{
    if (!isValidUserName(name))
        return false;
    QDir home = getPagoraUserHome(name);
    return home.removeRecursively();
}

QDir ResourceManager::getClipDir() const
{
    if (Globals::dvdMode)
        return discTempFolder(kDvdUser + QStringLiteral("/clips"));
    QDir dir(getPagoraCurrentUserHome().absoluteFilePath(QStringLiteral("clips")));
    dir.mkpath(QStringLiteral("."));
    return dir;
}

QDir ResourceManager::getMapsDir() const
{
    if (Globals::dvdMode)
        return discTempFolder(QStringLiteral("maps"));
    QDir dir(getPagoraCurrentUserHome().absoluteFilePath(QStringLiteral("maps")));
    dir.mkpath(QStringLiteral("."));
    return dir;
}

QDir ResourceManager::getTmpDir() const
{
    if (Globals::dvdMode)
        return discTempFolder(kDvdUser + QStringLiteral("/tmp"));
    QDir dir(getPagoraCurrentUserHome().absoluteFilePath(QStringLiteral("tmp")));
    dir.mkpath(QStringLiteral("."));
    return dir;
}

QDir ResourceManager::getBoardsDir() const
{
    if (Globals::dvdMode)
        return discTempFolder(kDvdUser + QStringLiteral("/tmp/boards"));
    const QDir base = getPagoraCurrentUserHome();
    QDir dir(base.absoluteFilePath(QStringLiteral("boards")));
    dir.mkpath(QStringLiteral("."));
    return dir;
}

QDir ResourceManager::getPagoraTempFolder() const
{
    return QDir(discTempRoot());
}

bool ResourceManager::removePagoraTempFolder() const
{
    const QString root = discTempRoot();
    if (!QFileInfo::exists(root) && !QFileInfo(root).isSymLink())
        return true;
    // Emptying a link would empty the folder it points to.
    if (!isOwnFolder(root)) {
        qCWarning(lcFoundation) << "not removed: the temporary folder is not a folder of this user" << root;
        return false;
    }
    return QDir(root).removeRecursively();
}

QString ResourceManager::getLogFilePath() const
{
    if (!Globals::dvdMode)
        return getPagoraWorkingDir(false).absoluteFilePath(QStringLiteral("debuglog.txt"));
    const QString root = discTempRoot();
    return makePrivateFolder(root) ? root + QStringLiteral("/debuglog.txt") : QString();
}

QDir ResourceManager::getTemporaryHomeDirectoryOfDvdUser() const
{
    if (!Globals::dvdMode) {
        qCCritical(lcFoundation) << "DVD method called for non-DVD version of the program!!!";
        throw "";
    }
    return dvdUserTempHome();
}

bool ResourceManager::createTemporaryHomeDirectoryOfDvdUser()
{
    if (!Globals::dvdMode)
        return false;
    const QDir home = dvdUserTempHome();
    if (home.exists() || QFileInfo(home.absolutePath()).isSymLink())
        return false;
    return makePrivateFolder(discTempRoot()) && makePrivateFolder(home.absolutePath());
}

QDir ResourceManager::createCDSourceFolder()
{
    const QDir root = getPagoraTempFolder();
    if (!makePrivateFolder(root.absolutePath()))
        return root; // refused and logged; every folder asked for below it refuses too
    makePrivateFolder(root.absoluteFilePath(QStringLiteral("maps")));
    createTemporaryHomeDirectoryOfDvdUser();
    makePrivateFolder(root.absoluteFilePath(kDvdUser + QStringLiteral("/clips")));
    return root;
}

QStringList ResourceManager::getWebappsSearchFolders() const
{
    const QString program = programFolder();
    QStringList folders{QDir(program + QStringLiteral("/../webapps/")).absolutePath(),
                        QDir(program + QStringLiteral("/webapps/")).absolutePath()};
    if (Globals::dvdMode) {
        folders.append(QDir(program).absolutePath());
    } else {
        for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::AppLocalDataLocation))
            folders.append(QDir(data + QStringLiteral("/webapps")).absolutePath());
    }
    return folders;
}

QString ResourceManager::getWebappsFolder() const
{
    for (const QString& folder : getWebappsSearchFolders()) {
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return {};
}

QDir ResourceManager::getWebappsDir(const QString& name) const
{
    // An empty folder is the current one. On a disc the program's folder, the last one
    // looked in, is always there.
    return QDir(QDir(getWebappsFolder()).absoluteFilePath(name));
}

QString ResourceManager::getBookFolderFromIsbn(QString isbn) const
{
    if (!isBookFolderName(isbn)) {
        qCWarning(lcFoundation) << "refused book folder name" << isbn;
        return {};
    }
    return getPagoraCurrentUserHome().absolutePath() + QLatin1Char('/') + isbn;
}

QString ResourceManager::getChapterFolderPath(QString isbn, QString chapter) const
{
    const QString book = getBookFolderFromIsbn(isbn);
    if (book.isEmpty())
        return {};
    if (!isSafeName(chapter)) {
        qCWarning(lcFoundation) << "refused chapter folder name" << chapter;
        return {};
    }
    return book + QLatin1Char('/') + chapter;
}

QFileInfo ResourceManager::getExistingFileWithSuffix(const QString& path, QList<QString> suffixes) const
{
    const QFileInfo info(path);
    if (!info.suffix().isEmpty())
        return info;
    for (const QString& suffix : suffixes) {
        const QFileInfo candidate(path + QLatin1Char('.') + suffix);
        if (candidate.exists())
            return candidate;
    }
    return info;
}

void ResourceManager::registerExtraResources()
{
    QDir folder(programFolder());
    if (!folder.exists(QStringLiteral("extra.rcc")))
        folder = QDir(programFolder() + QStringLiteral("/../src"));
    const QString file = folder.absoluteFilePath(QStringLiteral("extra.rcc"));
    qCInfo(lcFoundation) << "searching for " << (QFile::exists(file) ? "true" : "false") << file;
    QResource::registerResource(file, QString());
}

int ResourceManager::keepDataPrivate() const
{
    QStringList roots{getOrvessaSettingsDir().absolutePath()};
    // The disc edition's working folder is the disc's own.
    if (!Globals::dvdMode)
        roots.prepend(getPagoraWorkingDir(false).absolutePath());
    int narrowed = 0;
    for (const QString& root : std::as_const(roots)) {
        narrowed += narrowToOwner(root) ? 1 : 0;
        const QDir folder(root);
        const QStringList entries =
            folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries)
            narrowed += narrowToOwner(folder.absoluteFilePath(entry)) ? 1 : 0;
    }
    if (narrowed > 0)
        qCInfo(lcFoundation) << "made private to the user:" << narrowed << "files and folders of" << roots;
    return narrowed;
}

QStringList ResourceManager::getDataFolders() const
{
    // The settings folder lies beside the data folder (getOrvessaSettingsDir()).
    const QString settings = QFileInfo(QDir(dataFolder()).absolutePath()).path() + QStringLiteral("/Settings");
    return {getPagoraWorkingDir(true).absolutePath(), QDir::cleanPath(settings), QDir(discTempRoot()).absolutePath()};
}

void ResourceManager::removeCommonFiles() const
{
    const QDir working = getPagoraWorkingDir(false);
    for (const char* name : {"app_state", "debuglog.txt", "metadata.json", "anconf.json"})
        QFile::remove(working.absoluteFilePath(QLatin1String(name)));
}

} // namespace pgr
