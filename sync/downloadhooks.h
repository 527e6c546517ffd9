#pragma once

#include "account/bookinfo.h"
#include "catalog/unit.h"
#include "catalog/volume.h"

#include <functional>

namespace pgr {

// What the synchronisation needs of the book download library, which is built
// after it and installs these at start-up (tests install their own).

// Units of format-2 books must have their resource records rewritten before they
// can be downloaded.
using UnitMigrator = std::function<void(const Unit&)>;

void setUnitMigrator(UnitMigrator migrator);
// Runs the installed migration on `unit`; false when none is installed.
bool migrateUnit(const Unit& unit);

// The library sync imports the server's (and the Local folder's) books into the
// catalogue, and parses a book on disk as after a download.
struct BookImportHooks
{
    // `batched`: the volume's save is queued for pgr::Volume::performSaves().
    std::function<void(const BookInfo& info, const Volume& volume, bool batched)> importBook;
    std::function<void(const Volume& volume)> parseBook;
};

void setBookImportHooks(BookImportHooks hooks);
const BookImportHooks& bookImportHooks();

} // namespace pgr
