// The sequence of gated data migrations, and the move of the earlier edition's
// data folder.
#include "userdata/migrations.h"
#include "userdata/migrationsteps.h"
#include "userdata/userdatalog.h"

#include "foundation/dbconfig.h"
#include "foundation/pgconfig.h"
#include "foundation/preparedstatements.h"
#include "foundation/resourcemanager.h"
#include "foundation/settingskeys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <exception>

namespace pgr {

namespace {

QString readGate(const QString& key)
{
    try {
        return PgConfig::getInstance()->findOne(key);
    } catch (const QString&) {
        return QString(); // missing: nothing to do (the store logged it)
    }
}

// Runs one step's work inside a savepoint of its own, then sets its gate to
// "false" under the same savepoint. When the work fails (it throws) the savepoint
// is rolled back, the gate stays "true" and the step runs again, from its
// beginning, at the next run. Inside the transaction of applyMigrations() the step
// is committed with the others; called alone, its savepoint is a transaction of
// its own. `work` answers whether the gate may be closed.
void runStep(const QString& key, const std::function<bool()>& work, const char* failureMessage = nullptr,
             bool transactional = true)
{
    QSqlDatabase db = DbConfig::getInstance()->getDb();
    const bool inSavepoint = transactional && QSqlQuery(db).exec(QStringLiteral("SAVEPOINT pgr_data_step"));
    try {
        if (work())
            PgConfig::getInstance()->setConfig(key, QStringLiteral("false"));
        if (inSavepoint && !QSqlQuery(db).exec(QStringLiteral("RELEASE pgr_data_step")))
            throw QStringLiteral("commit failed");
        return;
    } catch (const QString& text) {
        qCWarning(lcUserdata).noquote() << "data migration" << key << "failed:" << text;
    } catch (const char* text) {
        qCWarning(lcUserdata).noquote() << "data migration" << key << "failed:" << text;
    } catch (const std::exception& e) {
        qCWarning(lcUserdata).noquote() << "data migration" << key << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcUserdata).noquote() << "data migration" << key << "failed";
    }
    if (failureMessage)
        qCWarning(lcUserdata).noquote() << failureMessage;
    if (inSavepoint) {
        QSqlQuery undo(db);
        undo.exec(QStringLiteral("ROLLBACK TO pgr_data_step"));
        undo.exec(QStringLiteral("RELEASE pgr_data_step"));
    }
}

// One transaction over several steps: their writes reach the disk together, once.
// It is the connection's nested one, so that a step's own begin/end pair joins it.
class MigrationBatch
{
public:
    MigrationBatch() = default;
    ~MigrationBatch()
    {
        if (!m_transaction.end()) {
            qCWarning(lcUserdata).noquote() << "data migrations not committed";
            DbConfig::getInstance()->getDb().rollback();
        }
        ReusedQuery::forgetAll();
    }
    MigrationBatch(const MigrationBatch&) = delete;
    MigrationBatch& operator=(const MigrationBatch&) = delete;

private:
    DbTransaction m_transaction;
};

void gatedStep(const QString& key, const std::function<void()>& work, const char* failureMessage = nullptr,
               bool transactional = true)
{
    if (readGate(key) != QLatin1String("true"))
        return;
    runStep(
        key,
        [&work] {
            work();
            return true;
        },
        failureMessage, transactional);
}

// The folder names the move of the earlier edition's data may delete.
const QString kOldOrganisation = QStringLiteral("noValt");
const QString kAsideSuffix = QStringLiteral(".before-noValt");

} // namespace

bool openDb(QString user)
{
    return DbConfig::getInstance()->open(user);
}

bool openAndMigrateDb(QString user)
{
    const bool opened = DbConfig::getInstance()->open(user);
    applyMigrations(opened);
    return opened;
}

void applyMigrations(bool run)
{
    if (!run)
        return;
    // What an import or a load whose process ended half-way set aside was settled
    // when the database opened (pgr::AsideJournal): the migrations read those folders.
    {
        MigrationBatch batch;
        migrateFrom09to10();
        migrateFrom10to11();
        migrateFrom12to15();
        migrateFrom15to16();
        migrateFrom16to17();
        migrateFrom4to41();
        migrateTo44();
        migrateFrom45To46();
        migrateBoardsFrom411To412();
    }
    // Outside the others' transaction: its reader keeps transactions of its own.
    migrateFrom412To413();
    MigrationBatch batch;
    migrateFrom413To415();
}

void migrateFrom09to10()
{
    gatedStep(keys::highLevelMigration, [] {
        migrateAnnotationFrom09to10();
        migrateSheetAnswerFrom09to10();
    });
}

void migrateFrom10to11()
{
    gatedStep(keys::highLevelMigration11, [] { migrateAllFrom10to11(); });
}

void migrateFrom12to15()
{
    gatedStep(keys::highLevelMigration15, [] { migrateFavoritesAndLastPage(); });
}

void migrateFrom15to16()
{
    const QString key = keys::highLevelMigration16;
    qCDebug(lcUserdata) << "migrateFrom15to16";
    qCDebug(lcUserdata) << "hlm" << readGate(key);
    gatedStep(key, [] { migrateBookshelfLists(); });
}

void migrateFrom16to17()
{
    gatedStep(keys::highLevelMigration17, [] { migrateUnitOrders(); });
}

void migrateFrom4to41()
{
    const QString key = keys::highLevelMigration41;
    const QString value = PgConfig::getInstance()->findOne(key, QString());
    if (value.isEmpty()) {
        qCInfo(lcUserdata).noquote() << "migrateFrom4to41" << value;
        runStep(key, [] {
            removeLeftOverArchives();
            return true;
        });
    } else if (value == QLatin1String("true")) {
        PgConfig::getInstance()->setConfig(key, QStringLiteral("false"));
    }
}

void migrateTo44()
{
    PgConfig::getInstance()->setConfig(keys::highLevelMigration44, QStringLiteral("false"));
}

void migrateFrom45To46()
{
    const QString key = keys::highLevelMigration46;
    if (readGate(key) != QLatin1String("true"))
        return;
    runStep(
        key, [] { return makeMediaLinksRelative(); }, "Something gone wrong during migration to 4.6");
}

void migrateBoardsFrom411To412()
{
    gatedStep(keys::highLevelMigration412, [] { removeSymbolAnnotations(); });
}

void migrateFrom412To413()
{
    // The table-of-contents reader belongs to the book download side and may
    // keep its own transactions, so this step runs outside one. Without that
    // reader the Kitaboo books wait for a later run.
    const QString key = keys::highLevelMigration413;
    if (readGate(key) != QLatin1String("true"))
        return;
    runStep(
        key, [] { return reloadKitabooTocs(); }, nullptr, false);
}

void migrateFrom413To415()
{
    gatedStep(keys::highLevelMigration415, [] { turnScormHeaders(); });
}

namespace {

// True when no file lies anywhere below `path` (links count as files and are not
// followed): a folder that holds nothing but the folders the program made before
// the move, such as the working folder asked for by the check, and the running
// program's lock file, holds no user data.
bool holdsNoFile(const QString& path)
{
    const QString lockFile =
        ResourceManager().getPagoraWorkingDir(true).absoluteFilePath(QString::fromLatin1(instanceLockFileName));
    QDirIterator entries(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        if (entry.isSymLink() || !entry.isDir()) {
            if (!entry.isSymLink() && entry.absoluteFilePath() == lockFile)
                continue;
            return false;
        }
    }
    return true;
}

struct EarlierFolders
{
    QString oldPath; // the earlier organisation folder "noValt"
    QString newPath; // the current organisation folder, which holds the working folder
};

EarlierFolders earlierFolders()
{
    QDir oldDir = ResourceManager().getPagoraWorkingDir(true);
    oldDir.cdUp();
    oldDir.cdUp();
    QDir newDir = ResourceManager().getPagoraWorkingDir(false);
    newDir.cdUp();
    return {oldDir.absoluteFilePath(kOldOrganisation), newDir.absolutePath()};
}

bool earlierDataExists()
{
    // Asked for, the working folder is made: the move sets aside the folder that
    // holds it, which must therefore exist.
    ResourceManager().getPagoraWorkingDir(false);
    return QFileInfo(earlierFolders().oldPath + QStringLiteral("/PagoraX")).isDir();
}

} // namespace

bool checkOrvessazzation()
{
    // The earlier edition's folder comes back whenever that edition runs again:
    // it is moved only over a current folder that holds no file, never over the
    // user's books, databases and settings.
    return earlierDataExists() && holdsNoFile(earlierFolders().newPath);
}

void makeOrvessazation()
{
    QCoreApplication::processEvents();
    const auto [oldPath, newPath] = earlierFolders();
    qCDebug(lcUserdata) << "workingdirpath" << newPath;
    qCDebug(lcUserdata) << "novaltfolderpath" << oldPath;

    // Only the current organisation folder, holding no file, is ever set aside.
    const QString organisation = QCoreApplication::organizationName();
    if (organisation.isEmpty() || QFileInfo(newPath).fileName() != organisation || !QFileInfo(oldPath).isDir() ||
        QFileInfo(oldPath).fileName() != kOldOrganisation) {
        qCWarning(lcUserdata).noquote() << "earlier data folder not moved:" << oldPath << "->" << newPath;
        return;
    }
    if (!holdsNoFile(newPath)) {
        qCWarning(lcUserdata).noquote() << "earlier data folder not moved: the current one holds data" << oldPath
                                        << "->" << newPath;
        return;
    }
    const QString aside = newPath + kAsideSuffix;
    if (QFileInfo::exists(aside) && (!holdsNoFile(aside) || !QDir(aside).removeRecursively())) {
        qCWarning(lcUserdata).noquote() << "earlier data folder not moved: cannot set aside" << newPath << "as" << aside
                                        << "is in the way";
        return;
    }
    if (!QDir().rename(newPath, aside)) {
        qCWarning(lcUserdata).noquote() << "earlier data folder not moved: cannot set aside" << newPath;
        return;
    }
    if (!QDir().rename(oldPath, newPath)) {
        qCWarning(lcUserdata).noquote() << "earlier data folder not moved: cannot rename" << oldPath;
        QDir().rename(aside, newPath);
        return;
    }
    if (!QDir(aside).removeRecursively())
        qCWarning(lcUserdata).noquote() << "the folder set aside by the move is left for a later start:" << aside;
}

void tidyOrvessazation()
{
    const auto [oldPath, newPath] = earlierFolders();
    const QString aside = newPath + kAsideSuffix;
    if (QFileInfo::exists(aside)) {
        // What an earlier move set aside: empty folders are removed now; one that
        // holds files (an older program replaced a folder with data) is the user's.
        if (!holdsNoFile(aside))
            qCWarning(lcUserdata).noquote() << "a data folder set aside by an earlier move is kept:" << aside;
        else if (!QDir(aside).removeRecursively())
            qCWarning(lcUserdata).noquote() << "cannot remove the folder set aside by an earlier move:" << aside;
    }
    if (earlierDataExists())
        qCWarning(lcUserdata).noquote() << "earlier data folder left in place: the current one holds data" << oldPath
                                        << "and" << newPath;
}

} // namespace pgr
