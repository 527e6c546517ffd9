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
class MigrationBatch
{
public:
    MigrationBatch() : m_db(DbConfig::getInstance()->getDb()), m_open(m_db.transaction()) {}
    ~MigrationBatch()
    {
        if (m_open && !m_db.commit()) {
            qCWarning(lcUserdata).noquote() << "data migrations not committed:" << m_db.lastError().text();
            m_db.rollback();
        }
        ReusedQuery::forgetAll();
    }
    MigrationBatch(const MigrationBatch&) = delete;
    MigrationBatch& operator=(const MigrationBatch&) = delete;

private:
    QSqlDatabase m_db;
    bool m_open = false;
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

bool checkOrvessazzation()
{
    QDir root = ResourceManager().getPagoraWorkingDir(false);
    root.cdUp();
    root.cdUp();
    return QFileInfo(root.absoluteFilePath(kOldOrganisation + QStringLiteral("/PagoraX"))).isDir();
}

void makeOrvessazation()
{
    QCoreApplication::processEvents();
    QDir oldDir = ResourceManager().getPagoraWorkingDir(true);
    oldDir.cdUp();
    oldDir.cdUp();
    const QString oldPath = oldDir.absoluteFilePath(kOldOrganisation);
    QDir newDir = ResourceManager().getPagoraWorkingDir(false);
    newDir.cdUp();
    const QString newPath = newDir.absolutePath();
    qCDebug(lcUserdata) << "workingdirpath" << newPath;
    qCDebug(lcUserdata) << "novaltfolderpath" << oldPath;

    // Only the current organisation folder and its own aside are ever deleted.
    const QString organisation = QCoreApplication::organizationName();
    if (organisation.isEmpty() || newDir.dirName() != organisation || !QFileInfo(oldPath).isDir() ||
        QFileInfo(oldPath).fileName() != kOldOrganisation) {
        qCWarning(lcUserdata).noquote() << "earlier data folder not moved:" << oldPath << "->" << newPath;
        return;
    }
    const QString aside = newPath + kAsideSuffix;
    if (QFileInfo::exists(aside))
        QDir(aside).removeRecursively();
    if (!QDir().rename(newPath, aside)) {
        qCWarning(lcUserdata).noquote() << "earlier data folder not moved: cannot set aside" << newPath;
        return;
    }
    if (!QDir().rename(oldPath, newPath)) {
        qCWarning(lcUserdata).noquote() << "earlier data folder not moved: cannot rename" << oldPath;
        QDir().rename(aside, newPath);
        return;
    }
    QDir(aside).removeRecursively();
}

} // namespace pgr
