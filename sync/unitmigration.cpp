/*
 * Keeps one process-wide migration callback that setUnitMigrator replaces and migrateUnit runs
 * synchronously, so code here needs no knowledge of who migrates.
 */
#include "sync/unitmigration.h"

namespace pgr {

namespace {
UnitMigrator& installedUnitMigrator()
{
    static UnitMigrator migrator;
    return migrator;
}
} // namespace

void setUnitMigrator(UnitMigrator migrator)
{
    installedUnitMigrator() = std::move(migrator);
}

bool migrateUnit(const Unit& unit)
{
    if (!installedUnitMigrator())
        return false;
    installedUnitMigrator()(unit);
    return true;
}

} // namespace pgr
