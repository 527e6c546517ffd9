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
// False when a Kitaboo book was met while no reader of its table of contents is
// installed: the step then stays pending instead of being lost.
bool reloadKitabooTocs();
void turnScormHeaders();

} // namespace pgr
