#pragma once

#include "account/bookinfo.h"
#include "catalog/volume.h"

// Writes one book record of the server (or of a book folder placed by hand) into
// the local volume record, for both book formats: visible, format, version and
// flags, metadata from the REST client, the invalid mark that has the book's files
// brought up to date before it opens, the migrations a format change needs, and
// the removal of the user data of a book whose format changed.
class BookImporter
{
public:
    BookImporter() = delete;

    // `batched`: the volume is queued for pgr::Volume::performSaves() instead of
    // saved at once.
    static void importBook(BookInfo info, pgr::Volume volume, bool batched);
    static void importPagora(BookInfo info, pgr::Volume volume, bool batched);
    static void importKitaboo(BookInfo info, pgr::Volume volume, bool batched);
    // True for a book of the server, false for a local one.
    static bool updateVolumeData(pgr::Volume& volume, QString isbn, QString format, QString version);
    static bool volumeNeedPendingMigration(pgr::Volume& volume, QString version);
    static void cleanUpMigratedVolume(pgr::Volume volume, QString format);
};
