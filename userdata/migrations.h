#pragma once

#include <QMap>
#include <QString>

#include <functional>

namespace pgr {

class UnitConfig;
class Unit;
class Volume;

// Opening a user's database and bringing its data up to the running version.
bool openDb(QString user);
bool openAndMigrateDb(QString user);
// Runs the pending data migrations, each once per database, each gated by a
// "highLevelMigration..." setting that reads "true" while it is pending. A step
// that fails leaves no transaction open, keeps its gate "true" and is retried at
// the next run; nothing escapes to the caller.
void applyMigrations(bool run);

// The earlier edition's data folder ("noValt/PagoraX" in the data root). It is
// moved into place only while the current organisation folder holds no file: the
// check is false, and the move does nothing, once the current one holds data. The
// running program's lock file (instanceLockFileName in the working folder) is no data.
inline constexpr char instanceLockFileName[] = "pagorax.lock";
bool checkOrvessazzation();
void makeOrvessazation();
// Once the log is set up: removes what an earlier move set aside when it holds no
// file (a failed removal is tried again at the next start), and reports an aside
// folder with files or an earlier data folder left in place.
void tidyOrvessazation();

// 0.9 to 1.0: volume ISBN back-fill.
void migrateFrom09to10();
void migrateAnnotationFrom09to10();
void migrateSheetAnswerFrom09to10();
void migrateBookmarkFrom09to10();

// 1.0 to 1.1: all user data. `importedData` is set by the import of an export
// file: its entries then read no file outside the user's folder.
void migrateFrom10to11();
void migrateAllFrom10to11(bool importedData = false);
void removeDeletedAnnotationsFrom10To11();
void migrateAnnotationFrom10to11(bool importedData = false);
void migrateBookmarkFrom10to11();
void migrateToggleFrom10to11();
void migrateExercisesFrom10to11();
void migrateOldBoardFiles();

// Unit identifiers and cloud unit names (1.0 to 1.1).
class UnitCacheMigration
{
public:
    UnitCacheMigration() = default;
    ~UnitCacheMigration();
    UnitCacheMigration(const UnitCacheMigration&) = delete;
    UnitCacheMigration& operator=(const UnitCacheMigration&) = delete;

    // The cached configuration of the unit, made on first use; never null.
    UnitConfig* openCfg(const Unit& unit);

private:
    QMap<QString, UnitConfig*> m_configs;
};
extern UnitCacheMigration* unitCache;

void migrateUnitsFrom10to11();
QString addCloudNameFromElement(const QString& unitPgrid, const QString& volumeIsbn, const QString& elementPgrid,
                                const QString& tag);
QString addCloudNameFromPage(const QString& unitPgrid, const QString& volumeIsbn, const QString& pagePgrid);
QString geSelectableCorrectAnswer(const QString& unitPgrid, const QString& volumeIsbn, const QString& sheetPgrid,
                                  const QString& itemPgrid);

// 1.2 to 4.15.
void migrateFrom12to15();
void migrateFrom15to16();
void migrateFrom16to17();
void migrateFrom4to41();
void migrateTo44();
void migrateFrom45To46();
void migrateBoardsFrom411To412();
void migrateFrom412To413();
void migrateFrom413To415();

// Re-reads a Kitaboo book's table of contents into its unit records; the book
// download side installs it (it owns that reader).
using KitabooTocReloader = std::function<void(const Volume& volume)>;
void setKitabooTocReloader(KitabooTocReloader reloader);

} // namespace pgr
