#pragma once

#include "catalog/unit.h"

#include <functional>

namespace pgr {

// Units of format-2 books must have their resource records rewritten before they
// can be downloaded. That work belongs to the book download library, which
// installs it here; the unit downloads only ask for it.
using UnitMigrator = std::function<void(const Unit&)>;

void setUnitMigrator(UnitMigrator migrator);
// Runs the installed migration on `unit`; false when none is installed.
bool migrateUnit(const Unit& unit);

} // namespace pgr
