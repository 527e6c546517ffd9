/*
 * Each hook builds its downloader, migrator or importer for the one call it serves, so nothing is
 * kept between calls except the hooks themselves.
 */
#include "download/downloadservices.h"

#include "download/bookdownloader.h"
#include "download/bookimporter.h"
#include "download/unitsdownloader.h"
#include "download/v2migrator.h"
#include "library/unitdownloader.h"
#include "sync/downloadhooks.h"
#include "userdata/migrations.h"

void installBookDownloadServices()
{
    pgr::setUnitMigrator([](const pgr::Unit& unit) { V2Migrator(unit).migrate(false); });
    pgr::setKitabooTocReloader([](const pgr::Volume& volume) { BookDownloader(volume).parseKitabooBookToc(); });
    // The two hooks are told apart by position alone: import first, parse second.
    pgr::setBookImportHooks({
        [](const BookInfo& info, const pgr::Volume& volume, bool batched) {
            BookImporter::importBook(info, volume, batched);
        },
        [](const pgr::Volume& volume) { BookDownloader(volume).parseBook(volume.getId()); },
    });
    // No parent is passed, so ownership goes with the returned pointer.
    UnitDownloaderInterface::setFactory([] { return new UnitsDownloader(); });
}
