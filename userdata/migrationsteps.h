#pragma once

// The work of the later gated migration steps, without their gates (the runner
// in migrationrunner.cpp owns those).
namespace pgr {

void migrateFavoritesAndLastPage();
void migrateBookshelfLists();
void migrateUnitOrders();
void removeLeftOverArchives();
// False when there were no annotations at all: the step then stays pending.
bool makeMediaLinksRelative();
void removeSymbolAnnotations();
void reloadKitabooTocs();
void turnScormHeaders();

} // namespace pgr
