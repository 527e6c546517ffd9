// The work of the data migrations from 1.2 to 4.15.
#include "userdata/migrations.h"
#include "userdata/migrationsteps.h"
#include "userdata/userdatalog.h"

#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "catalog/volume.h"
#include "content/unitconfig.h"
#include "foundation/bookfoldername.h"
#include "foundation/pgconfig.h"
#include "foundation/safepath.h"
#include "foundation/settingskeys.h"
#include "userdata/annotation.h"
#include "userdata/recordsql.h"
#include "userdata/sheetanswer.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QUrl>

namespace pgr {

namespace {

// Holds the work of the later migration steps; the runner in migrationrunner.cpp reads each gate,
// calls the function here and closes the gate afterwards. An exception leaves the gate open, and
// the two steps that return bool can also stay pending by answering false. The state shared
// between calls is the reloader kept in this function, which has to be installed through
// setKitabooTocReloader() before reloadKitabooTocs() meets a Kitaboo book.
KitabooTocReloader& kitabooTocReloader()
{
    static KitabooTocReloader reloader;
    return reloader;
}

// Looks at the direct entries of the folder only. The suffix match is case-sensitive, and a file
// that cannot be removed is passed over silently.
void deleteArchives(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted)) {
        if (name.endsWith(QLatin1String(".zip")))
            QFile::remove(dir.absoluteFilePath(name));
    }
}

} // namespace

void setKitabooTocReloader(KitabooTocReloader reloader)
{
    kitabooTocReloader() = std::move(reloader);
}

void migrateFavoritesAndLastPage()
{
    // Inside the step's transaction: a failure further down takes these stamps
    // back too, so a favourite is stamped once, by the run that completes.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (Volume volume : Volume().findAll()) {
        if (!volume.getIsFavorite())
            continue;
        volume.setLastUpdatedFavorite(now);
        volume.save();
    }
    PgConfig* config = PgConfig::getInstance();
    // Each early return from here on still counts as success: nothing is thrown, so the runner
    // closes the gate and the last page is not converted later.
    if (config->findOne(keys::lastViewedVolume, -1) == -1)
        return;
    const int unitId = config->findOne(keys::lastViewedUnit, -1);
    const int page = config->findOne(keys::lastViewedPage, -1);
    if (unitId == -1 || page == -1)
        return;
    Volume volume = Volume().findById(config->findOne(keys::lastViewedVolume, -1));
    const Unit unit = Unit().findById(unitId);
    if (!volume.getLastPageVisited().isEmpty())
        return;
    // Unit "u7" and page identifier "p12" give "u7:p12".
    volume.setLastPageVisited(unit.getPgrid() + QLatin1Char(':') + UnitConfig(unit).getPagePgr(page));
    volume.save();
}

void migrateBookshelfLists()
{
    QStringList favorites;
    QStringList downloaded;
    for (const Volume& volume : Volume().findAll()) {
        const QString key = QString::number(volume.getId());
        if (volume.getIsFavorite())
            favorites.append(key);
        for (const UnitResource& resource : volume.getUnitResources()) {
            // One ready resource is enough; leaving the loop keeps the volume's id from being
            // listed twice.
            if (resource.isReady()) {
                downloaded.append(key);
                break;
            }
        }
    }
    // Volumes 3 and 8 give "3,8"; an empty list leaves the setting as it was.
    if (!favorites.isEmpty())
        PgConfig::getInstance()->setConfig(keys::bookshelfBooklistFavorites, favorites.join(QLatin1Char(',')));
    if (!downloaded.isEmpty())
        PgConfig::getInstance()->setConfig(keys::bookshelfBooklistDownloaded, downloaded.join(QLatin1Char(',')));
}

void migrateUnitOrders()
{
    qCDebug(lcUserdata) << "migrateFrom15to17";
    for (const Volume& volume : Volume().findAll()) {
        // A volume at exactly version 3.0 is already left alone.
        if (volume.getVersion() >= 3.0 || volume.getBookFormat() != QLatin1String("pagora"))
            continue;
        for (Unit unit : Unit().findByVolumeId(volume.getId())) {
            unit.setUnitOrder(0);
            unit.save();
        }
    }
}

void removeLeftOverArchives()
{
    for (const Volume& volume : Volume().findAll()) {
        // The ISBN has to pass as a book folder name before anything under the volume's directory
        // is deleted. Files removed here do not come back when the step's savepoint is rolled
        // back.
        if (!isBookFolderName(volume.getIsbn()))
            continue;
        const QDir folder = volume.getDirectory();
        if (!folder.exists())
            continue;
        deleteArchives(folder.absolutePath());
        // Goes one level down and no further: an archive in folder/a is deleted, one in folder/a/b
        // stays.
        for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted))
            deleteArchives(folder.absolutePath() + QLatin1Char('/') + name);
    }
}

bool makeMediaLinksRelative()
{
    const QString home = records::userHomePath();
    const QString folderName = home.split(QLatin1Char('/')).last();
    // Pending until the database holds an annotation. Only the link types can hold
    // a file path: the first start that finds a teacher's thousands of pen strokes
    // neither reads nor parses them, on the GUI thread before the shelf shows.
    if (!Annotation().anyLive())
        return false;
    for (Annotation annotation : Annotation().findAllLinks()) {
        QString link = annotation.internalGetLink();
        // Only the local copy changes here; a link that fails a later check keeps its stored form.
        // Links already relative drop out at the absolute-path test, so a repeated run skips them.
        if (link.startsWith(QLatin1String("file://")))
            link = QUrl(link).toLocalFile();
        if (!QDir::isAbsolutePath(link))
            continue;
        // The part behind the user folder's own path segment, made relative only
        // when it stays inside the user folder (older installations kept the
        // same user folder under another data root).
        const QString marker = QLatin1Char('/') + folderName + QLatin1Char('/');
        // With home "/data/u1" the marker is "/u1/"; in "/old/u1/media/a.png" it is found at 4,
        // and skipping its 4 characters leaves "media/a.png".
        const qsizetype at = link.indexOf(marker);
        if (at < 0)
            continue;
        const QString relative = link.mid(at + marker.size());
        if (safeChildPath(home, relative).isEmpty())
            continue;
        annotation.internalSetLink(relative);
        // For a media clipping the flag is set to the same relative path as the link.
        if (annotation.getAnnotationType() == QLatin1String("mediaclipping"))
            annotation.setFlag(relative);
        annotation.save();
    }
    return true;
}

void removeSymbolAnnotations()
{
    for (Annotation annotation : Annotation().findAll()) {
        if (annotation.getAnnotationType() == QLatin1String("symbol") ||
            annotation.getAnnotationType() == QLatin1String("math_symbol"))
            annotation.removeAnnotation();
    }
}

bool reloadKitabooTocs()
{
    qCDebug(lcUserdata) << "Migrating from 4.12 to 4.13";
    const KitabooTocReloader& reload = kitabooTocReloader();
    bool complete = true;
    for (const Volume& volume : Volume().findAllVisibles()) {
        // Invalid volumes are skipped first, so they cannot hold the step pending.
        if (volume.getIsInvalid() || volume.getBookFormat() != QLatin1String("kitaboo"))
            continue;
        // An empty std::function tests false. The loop goes on without a reader, so each waiting
        // book is logged.
        if (reload) {
            reload(volume);
        } else {
            qCWarning(lcUserdata).noquote() << "no reader for the table of contents of" << volume.getIsbn();
            complete = false;
        }
    }
    return complete;
}

void turnScormHeaders()
{
    qCDebug(lcUserdata) << "Migrating from 4.13 to 4.15";
    for (SheetAnswer answer : SheetAnswer().findAll()) {
        // Once saved as "scorm" an answer no longer matches, so a second run leaves it alone.
        if (answer.getType() != QLatin1String("sheet") || !answer.getParentPgrId().isEmpty())
            continue;
        answer.setType(QStringLiteral("scorm"));
        answer.setPgrId(answer.getSheetPgrId());
        answer.save();
    }
}

} // namespace pgr
