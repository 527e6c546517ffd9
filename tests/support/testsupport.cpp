/*
 * Gives a test a throwaway home, temporary folder and user database, and turns folders and tables
 * into sorted text lists that can be compared before and after a step. The root classes build on
 * each other: construction redirects the home, then the temporary folder, then opens the database,
 * and destruction undoes this in reverse, so a folder is deleted only after the variables naming
 * it are restored. The environment, the QSettings paths and the DbConfig instance belong to the
 * whole process, so roots that overlap must end in the reverse order of their making.
 */
#include "tests/support/testsupport.h"

#include "foundation/dbconfig.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace pgr::test {

namespace {
void setEnv(const char* name, const QString& value, QByteArray* old)
{
    *old = qgetenv(name);
    qputenv(name, QFile::encodeName(value));
}
void restoreEnv(const char* name, const QByteArray& old)
{
    // qgetenv() gives an empty array for an unset variable and for an empty one, so a variable
    // that was set but empty comes back unset.
    if (old.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, old);
}
// QSettings works out its user folder once per process, from the environment of the
// moment: the file dialog, which keeps its state there, would write into the first root
// of the run (deleted by then, so made anew and left behind). Pointed again at each
// change of HOME, it writes into the home folder in force.
void settingsFollowHome()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}
} // namespace

QString dataRootsFolder()
{
    const QString named = qEnvironmentVariable("PGR_TEST_DATA_ROOTS");
    return named.isEmpty() ? QDir::tempPath() : named;
}

TempDataRoot::TempDataRoot()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvessa"));
    QCoreApplication::setApplicationName(QStringLiteral("PagoraX"));
    // m_tmp was made before this body ran, so it lies in the temporary folder in force until now;
    // from here QDir::tempPath() gives m_tmp.
    setEnv("TMPDIR", m_tmp.path(), &m_oldTmp);
    QStandardPaths::setTestModeEnabled(true);
    // The base constructor did this already, but test mode changes the folder QStandardPaths
    // returns, so the paths are set again.
    settingsFollowHome();
}

TempDataRoot::~TempDataRoot()
{
    restoreEnv("TMPDIR", m_oldTmp);
}

QString TempDataRoot::workingDir() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

GuardedHome::GuardedHome() : m_dir(dataRootsFolder() + QStringLiteral("/home-XXXXXX"))
{
    const QString home = m_dir.path();
    setEnv("HOME", home, &m_oldHome);
    setEnv("XDG_DATA_HOME", home + QStringLiteral("/.local/share"), &m_oldData);
    setEnv("XDG_CONFIG_HOME", home + QStringLiteral("/.config"), &m_oldConfig);
    setEnv("XDG_CACHE_HOME", home + QStringLiteral("/.cache"), &m_oldCache);
    settingsFollowHome();
}

GuardedHome::~GuardedHome()
{
    restoreEnv("HOME", m_oldHome);
    restoreEnv("XDG_DATA_HOME", m_oldData);
    restoreEnv("XDG_CONFIG_HOME", m_oldConfig);
    restoreEnv("XDG_CACHE_HOME", m_oldCache);
    // Must follow the restoring of HOME and XDG_CONFIG_HOME, from which the settings folder is
    // computed.
    settingsFollowHome();
}

QStringList GuardedHome::written() const
{
    return entriesBelow(m_dir.path());
}

TempUser::TempUser(const QString& name) : m_name(name)
{
    m_opened = DbConfig::getInstance()->open(name);
}

TempUser::~TempUser()
{
    // The flush comes while the database is still open, and the close before the base destructors
    // delete the folder that holds it.
    PgConfig::getInstance()->flush();
    DbConfig::getInstance()->close();
}

QString TempUser::home() const
{
    return ResourceManager().getPagoraUserHome(m_name).absolutePath();
}

int runChildThenReopen(const QStringList& arguments, const QString& user)
{
    // The child inherits the redirected environment, which is how it finds the same data root.
    DbConfig::getInstance()->close();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    // False after 60 s, and also when the child could not be started.
    const bool ended = child.waitForFinished(60000);
    if (!ended) {
        // A child that hangs must not write while the database is opened again.
        child.kill();
        child.waitForFinished();
    }
    int outcome = -1;
    // A child killed above after the timeout also reports CrashExit; testing `ended` first keeps
    // that case at -1 instead of 1.
    if (ended && child.exitStatus() == QProcess::CrashExit)
        outcome = 1;
    else if (ended && child.exitCode() == 0)
        outcome = 0;
    else
        qWarning().noquote() << "the child ended with" << child.exitCode() << child.readAllStandardError();
    return DbConfig::getInstance()->open(user) ? outcome : -1;
}

QStringList databaseRows()
{
    QSqlDatabase db = DbConfig::getInstance()->getDb();
    QStringList tables = db.tables();
    tables.sort();
    QStringList rows;
    for (const QString& table : std::as_const(tables)) {
        QSqlQuery query(db);
        // Every table but the settings has its key first.
        const bool keyed = db.record(table).indexOf(QStringLiteral("Z_PK")) >= 0;
        const QString order = keyed ? QStringLiteral(" ORDER BY Z_PK") : QString();
        if (!query.exec(QStringLiteral("SELECT * FROM %1%2").arg(table, order)))
            return {QStringLiteral("cannot read ") + table};
        // Rows without a key have no order of their own, so they are gathered apart and sorted as
        // text before they join the list.
        QStringList unkeyed;
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << query.value(i).toString();
            (keyed ? rows : unkeyed) << table + QStringLiteral(": ") + values.join(QStringLiteral(" | "));
        }
        unkeyed.sort();
        rows << unkeyed;
    }
    return rows;
}

QStringList userFolderEntries(const QString& name)
{
    QStringList entries = entriesBelow(ResourceManager().getPagoraUserHome(name).absolutePath());
    // Matching by prefix also drops the files SQLite puts beside the database, such as one ending
    // in "-wal" or "-journal".
    entries.removeIf([](const QString& entry) { return entry.startsWith(DbConfig::databaseFileName()); });
    return entries;
}

QString dataPath(const QString& relative)
{
    return QStringLiteral(PGR_TEST_DATA_DIR "/") + relative;
}

QStringList entriesBelow(const QString& path, QDir::Filters filters)
{
    QStringList found;
    // Links to folders are listed but not entered, since FollowSymlinks is not given; the iterator
    // promises no order, hence the sort.
    QDirIterator entries(path, filters | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext())
        found.append(QDir(path).relativeFilePath(entries.next()));
    found.sort();
    return found;
}

int modeOf(const QString& path)
{
    struct stat facts = {};
    // The mask drops the file type and keeps the setuid, setgid and sticky bits: 0100644 becomes
    // 0644, returned as the number 420.
    return ::lstat(QFile::encodeName(path).constData(), &facts) == 0 ? int(facts.st_mode & 07777) : -1;
}

bool plantAsAnotherAccount(const QString& path, Planted how, const QString& linkTarget)
{
    if (how == Planted::Link)
        return QFile::link(linkTarget, path);
    const QByteArray native = QFile::encodeName(path);
    // mkdir() is subject to the umask (022 would leave 0755), so chmod() sets the full mode. A
    // path that exists already makes mkdir() fail, and the result is false.
    if (::mkdir(native.constData(), 0777) != 0 || ::chmod(native.constData(), 0777) != 0)
        return false;
    return ::geteuid() != 0 || ::chown(native.constData(), 65534, 65534) == 0;
}

QStringList folderState(const QString& path, const QStringList& leftOut)
{
    QStringList state;
    for (const QString& entry : entriesBelow(path)) {
        // The prefix is compared as plain text, not by path component: "log" leaves out "log/a"
        // and also "logs".
        if (std::any_of(leftOut.cbegin(), leftOut.cend(),
                        [&entry](const QString& prefix) { return entry.startsWith(prefix); }))
            continue;
        const QString full = QDir(path).filePath(entry);
        const QFileInfo info(full);
        QString kind;
        // Links are tested first because isDir() and isFile() answer for the target of a link.
        if (info.isSymLink()) {
            kind = QStringLiteral("link to ") + info.symLinkTarget();
        } else if (info.isDir()) {
            kind = QStringLiteral("folder");
        } else if (!info.isFile()) {
            // A FIFO or a device is never opened: its reader would wait, or read for ever.
            kind = QStringLiteral("special file");
        } else {
            QFile file(full);
            kind =
                file.open(QIODevice::ReadOnly)
                    ? QStringLiteral("file ") +
                          QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex())
                    : QStringLiteral("unreadable file");
        }
        // The mode is written in octal, padded to four digits: 420 gives "0644".
        state.append(QStringLiteral("%1 %2 %3").arg(entry, kind).arg(modeOf(full), 4, 8, QLatin1Char('0')));
    }
    return state;
}

QString picturesFolder()
{
    const QString folder = qEnvironmentVariable("PGR_SCREENSHOTS");
    return folder.isEmpty() ? qEnvironmentVariable("PGR_SHOTS_DIR") : folder;
}

void keepPicture(const QImage& picture, const QString& name)
{
    const QString folder = picturesFolder();
    if (folder.isEmpty())
        return;
    const QString file = name.endsWith(QLatin1String(".png")) ? name : name + QStringLiteral(".png");
    // A picture that cannot be saved only logs a warning; the caller gets no result to check.
    if (!QDir().mkpath(folder) || !picture.save(QDir(folder).filePath(file)))
        qWarning() << "could not keep the picture" << name << "in" << folder;
}

} // namespace pgr::test
