/*
 * Keeps one process-wide migrator and one set of import hooks, where a later install replaces the
 * earlier one.
 */
#include "sync/downloadhooks.h"

namespace pgr {

namespace {
UnitMigrator& installedUnitMigrator()
{
    // Built on first call, so an install during static initialisation still finds it constructed.
    static UnitMigrator migrator;
    return migrator;
}

BookImportHooks& installedBookImportHooks()
{
    static BookImportHooks hooks;
    return hooks;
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

void setBookImportHooks(BookImportHooks hooks)
{
    installedBookImportHooks() = std::move(hooks);
}

const BookImportHooks& bookImportHooks()
{
    return installedBookImportHooks();
}

} // namespace pgr
