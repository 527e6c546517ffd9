// Removal of a downloaded book (its folder and catalogue records, with or
// without the user's work) and of the user data of one unit.

#include "download/bookdownloader.h"

#include "catalog/plusbook.h"
#include "catalog/toolconfig.h"
#include "catalog/volumeresource.h"
#include "download/downloadlog.h"
#include "foundation/dbconfig.h"
#include "foundation/dbwork.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "foundation/settingskeys.h"
#include "foundation/timeit.h"
#include "library/library.h"
#include "sync/removalpath.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"
#include "userdata/bookmark.h"
#include "userdata/intentresource.h"
#include "userdata/legend.h"
#include "userdata/map.h"
#include "userdata/sheetanswer.h"
#include "userdata/toggle.h"

#include <QDebug>
#include <QFile>

void BookDownloader::removeBook(pgr::Volume volume, bool removeUserData)
{
    pgr::PgConfig* settings = pgr::PgConfig::getInstance();
    if (settings->findOne(QString::fromLatin1(pgr::keys::lastViewedVolume), -1) == volume.getId()) {
        settings->setConfig(QString::fromLatin1(pgr::keys::lastViewedVolume), -1);
        settings->setConfig(QString::fromLatin1(pgr::keys::lastViewedUnit), -1);
        settings->setConfig(QString::fromLatin1(pgr::keys::lastViewedPage), -1);
    }
    // An ISBN that is not one plain folder name names no folder to delete.
    const QString folder = pgr::ResourceManager().getBookFolderFromIsbn(volume.getIsbn());
    if (!folder.isEmpty()) {
        const bool removed = pgr::removeTree(folder);
        const QStringList left =
            QDir(folder).entryList(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
        if (!removed) {
            qCWarning(lcDownload) << "Cannnot remove" << folder;
            for (const QString& entry : left)
                qCInfo(lcDownload) << "        Not removed" << entry;
        }
        qCInfo(lcDownload) << "volumeDir.listEntrySize" << left.size();
    }
    removeBookData(volume, removeUserData);
    Q_EMIT bookRemoved();
}

void BookDownloader::removeBookData(pgr::Volume volume, bool removeUserData)
{
    TimeIt timer(QStringLiteral("removeBook"));
    pgr::DbTransaction transaction;
    qCDebug(lcDownload) << "Removing VolumeResources";
    for (pgr::VolumeResource resource : pgr::VolumeResource().findByVolumeId(volume.getId()))
        resource.remove();
    qCDebug(lcDownload) << "Removing ToolsConfig";
    for (pgr::ToolConfig tool : pgr::ToolConfig().findByVolumeId(volume.getId()))
        tool.pgr::Model::remove();
    qCDebug(lcDownload) << "Removing Plusbook";
    for (pgr::PlusBook level : pgr::PlusBook().findByVolumeId(volume.getId()))
        level.pgr::Model::remove();

    if (removeUserData) {
        qCDebug(lcDownload) << "Removing Maps";
        const QDir maps = pgr::ResourceManager().getMapsDir();
        for (pgr::Map map : pgr::Map().findByVolumeIsbn(volume.getIsbn())) {
            // A pgrid that is not one plain name names no folder.
            if (pgr::isSafeName(map.getPgrId()))
                pgr::removeTree(maps.filePath(map.getPgrId()));
            map.remove();
        }
        qCDebug(lcDownload) << "Removing Blackboards";
        for (pgr::Blackboard board : pgr::Blackboard().findByIsbn(volume.getIsbn()))
            board.remove();
        qCDebug(lcDownload) << "Removing Legends";
        for (pgr::Legend legend : pgr::Legend().findByIsbn(volume.getIsbn()))
            legend.remove();
    }

    // Every unit of the book, whatever its edition level: nothing may be left
    // behind pointing at a book that is gone.
    const QDir tmp = pgr::ResourceManager().getTmpDir();
    const pgr::DbGeneration generation;
    for (pgr::Unit unit : pgr::Unit().findAllByVolumeISBN(volume.getIsbn())) {
        // The database closed meanwhile (a sign-out, another user's sign-in): the
        // next user's records, which have the same ids, are not this book's.
        if (!generation.processEvents()) {
            qCWarning(lcDownload) << "The database closed while" << volume.getIsbn() << "was removed: stopped";
            return;
        }
        const QStringList thumbnails =
            tmp.entryList({QStringLiteral("%1_*.png").arg(unit.getId())}, QDir::Files | QDir::Hidden);
        for (const QString& name : thumbnails)
            QFile::remove(tmp.filePath(name));
        for (pgr::UnitResource resource : pgr::UnitResource().findByUnitId(unit.getId()))
            resource.remove();
        if (removeUserData)
            removeUnitUserData(unit);
        unit.remove();
    }
    volume.pgr::Model::remove();
    transaction.end();
    // A book list asked with "since" names only the books changed since then:
    // the next one must be whole to bring this book's record back (a reset, a
    // change of format) while the account holds it.
    pgr::PgConfig::getInstance()->setConfig(pgr::keys::booksLastSync, 0);
}

void BookDownloader::removeUnitUserData(pgr::Unit unit)
{
    // Rows are found by book and unit: books that share a unit pgrid (editions of
    // one book, version-2 units named by their id) each keep their own work.
    const QString isbn = unit.getVolumeIsbn();
    for (const pgr::Bookmark& bookmark : pgr::Bookmark().findByVolumeAndUnit(isbn, unit.getPgrid(), false)) {
        if (Globals::library)
            Globals::library->removeBookmark(bookmark);
        else
            pgr::Bookmark(bookmark).remove();
    }
    for (pgr::SheetAnswer answer : pgr::SheetAnswer().findByUnitPgrIdAndIsbn(unit.getPgrid(), isbn))
        answer.remove(true);
    for (pgr::Toggle toggle : pgr::Toggle().findByUnitId(unit.getId()))
        toggle.remove();
    qCDebug(lcDownload) << "REMOVED Toggle";
    for (pgr::Annotation annotation : pgr::Annotation().findByUnitPgrIdAndVolumeIsbn(unit.getPgrid(), isbn)) {
        for (pgr::IntentResource intent : pgr::IntentResource().findById(annotation.getPgrId()))
            intent.remove();
        annotation.remove();
    }
}
