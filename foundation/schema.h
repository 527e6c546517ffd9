#pragma once

#include <QStringList>

namespace pgr {

// The ordered schema steps of the per-user database. Entry 0 is empty; step n
// sits at index n. The list is append-only: stored databases record the number
// of the last step they applied, so a step never changes once released.
const QStringList& schemaSteps();

// The number of the last schema step: the version a complete database has.
int schemaVersion();

// Placeholder replaced in the gate steps by "false" for a database created from
// scratch and "true" for one that existed before the migration run.
inline constexpr const char* kMigrationPlaceholder = "%IS_MIGRATION_NEEDED%";

} // namespace pgr
