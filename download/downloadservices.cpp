#include "download/downloadservices.h"

#include "download/bookdownloader.h"
#include "download/v2migrator.h"
#include "sync/unitmigration.h"
#include "userdata/migrations.h"

void installBookDownloadServices()
{
    pgr::setUnitMigrator([](const pgr::Unit& unit) { V2Migrator(unit).migrate(false); });
    pgr::setKitabooTocReloader([](const pgr::Volume& volume) { BookDownloader(volume).parseKitabooBookToc(); });
}
