#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace pgr::test {

// Where the tests' home folders and data roots are made: the folder the test runner
// names in PGR_TEST_DATA_ROOTS, else the temporary folder. Not inside the runner's
// temporary folder, whose name is long on purpose: the program's database is SQLite's,
// which opens no file whose path passes 512 bytes, and a user's data folder is in his
// home, wherever his temporary folder is.
QString dataRootsFolder();

// A temporary folder for a database a test opens itself (an analytics queue, a copy to
// read back), in dataRootsFolder() for the reason given there: a folder of the temporary
// folder, nested in a data root's temporary folder, passes SQLite's bound in a deep clone.
class DatabaseFolder : public QTemporaryDir
{
public:
    DatabaseFolder() : QTemporaryDir(dataRootsFolder() + QStringLiteral("/db-XXXXXX")) {}
};

// A home folder of the test program's own: HOME, the XDG folders and QSettings' user
// folder point into an empty temporary folder while the object lives (the
// QStandardPaths mode and the application's names stay as they are). Made for a whole case, it shows what the
// case wrote outside its data roots (TempDataRoot), that is what a run would have
// left in the user's real home folder: written() lists it.
class GuardedHome
{
public:
    GuardedHome();
    ~GuardedHome();
    GuardedHome(const GuardedHome&) = delete;
    GuardedHome& operator=(const GuardedHome&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // The files and folders that appeared in it, relative to it; empty when none did.
    QStringList written() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome, m_oldData, m_oldConfig, m_oldCache;
};

// A private data root for one test: HOME and the XDG folders point into a folder of
// dataRootsFolder(), TMPDIR into a temporary folder of the temporary folder in force,
// QStandardPaths runs in test mode and the application carries the program's
// organisation and application names, so every folder the program computes lies in
// one of the two, and disappears with them.
class TempDataRoot : public GuardedHome
{
public:
    TempDataRoot();
    ~TempDataRoot();

    // The working folder of the normal edition inside this root.
    QString workingDir() const;
    // The temporary folder while the root lives.
    QString tmpPath() const { return m_tmp.path(); }

private:
    QTemporaryDir m_tmp;
    QByteArray m_oldTmp;
};

// A data root with the database of one user opened through pgr::DbConfig.
// The connection is closed again when the object goes.
class TempUser : public TempDataRoot
{
public:
    explicit TempUser(const QString& name = QStringLiteral("anonymous"));
    ~TempUser();

    const QString& name() const { return m_name; }
    bool opened() const { return m_opened; }
    // The folder of this user (it holds "pagora.sqlite").
    QString home() const;

private:
    QString m_name;
    bool m_opened = false;
};

// Runs this test program again with `arguments` (a child that does some work and may
// end its own process at a step of it) on the same data root, with the database
// closed meanwhile, then opens the database of `user` again as the next start does:
// 1 when the child was ended by a signal, 0 when it completed, -1 on anything else
// (what it wrote to its error output is logged) or when the database does not open.
int runChildThenReopen(const QStringList& arguments, const QString& user = QStringLiteral("anonymous"));

// Every row of every table of the open database, one text per row ("TABLE: a | b
// | ..."), tables by name and rows by key: what a test compares to show that a
// database did not change.
QStringList databaseRows();
// Every file and folder below the folder of the user `name`, but the database's own
// files, sorted.
QStringList userFolderEntries(const QString& name);

// Absolute path of a file below tests/data.
QString dataPath(const QString& relative);

// Every entry below `path` that `filters` let through (by default all, hidden ones too),
// in every subfolder, relative to `path` and sorted.
QStringList entriesBelow(const QString& path, QDir::Filters filters = QDir::AllEntries | QDir::Hidden | QDir::System);
// The permission bits of `path` itself (a link's own, not its target's); -1 when it is missing.
int modeOf(const QString& path);
// How another account of the computer takes a name in the shared temporary folder
// before the program: a link to a folder of the user's, or a folder of its own,
// writable by all. A test running as root gives that folder to another account (uid
// 65534); otherwise it is the test's own, with the other account's modes.
enum class Planted { Link, Folder };
// Makes `path` so (a link to `linkTarget`); false when it cannot.
bool plantAsAnotherAccount(const QString& path, Planted how, const QString& linkTarget = QString());

// What is below `path`, hidden entries too, one text per entry in path order: its
// relative path, its kind and mode, a file's bytes (a digest of them) and a link's
// target; the entries whose relative path starts with one of `leftOut` are not
// listed. What a test compares to show that files came back exactly as they were.
QStringList folderState(const QString& path, const QStringList& leftOut = {});

// The folder that PGR_SCREENSHOTS (or PGR_SHOTS_DIR) names for the pictures tests keep
// of what they show, to be looked at; empty when none is named.
QString picturesFolder();
// Saves `picture` as "<name>.png" (or `name` when it ends so) in picturesFolder() (made when missing); nothing
// when no folder is named.
void keepPicture(const QImage& picture, const QString& name);

} // namespace pgr::test
