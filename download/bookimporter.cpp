/*
 * Turns a book description into the stored volume record, along one road for each of the two
 * formats. importBook checks the ISBN and picks the road; each road sets its own flags and calls
 * updateVolumeData for the shared part, then saves at once or queues the volume. The order inside
 * is delicate, because several decisions compare the stored ISBN, format and version with the
 * incoming ones and must be taken before these are overwritten. When the format differs from the
 * stored one, the user's work on the book and its unit folders are deleted first.
 */
#include "download/bookimporter.h"

#include "account/apiv5manager.h"
#include "download/downloadlog.h"
#include "foundation/bookfoldername.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "foundation/timeit.h"
#include "sync/removalpath.h"
#include "sync/syncapi.h"
#include "userdata/annotation.h"
#include "userdata/bookmark.h"
#include "userdata/legend.h"
#include "userdata/sheetanswer.h"

#include <QDebug>

namespace {
void importerSave(pgr::Volume& volume, bool batched)
{
    if (batched)
        volume.scheduleSave();
    else
        volume.save();
}
} // namespace

void BookImporter::importBook(BookInfo info, pgr::Volume volume, bool batched)
{
    // The ISBN names the book's folder: one that names no book's own folder (a folder
    // of the user's own, or one an operation set aside, as a lying list may name) is
    // never stored.
    if (!pgr::isBookFolderName(info.isbn)) {
        qCWarning(lcDownload) << "Refused book with ISBN" << info.isbn;
        return;
    }
    if (info.format == BookInfo::PagoraFormat)
        importPagora(info, volume, batched);
    else if (info.format == BookInfo::KitabooFormat)
        importKitaboo(info, volume, batched);
    else
        qCWarning(lcDownload) << "Format not supported for " << info.isbn;
}

void BookImporter::importPagora(BookInfo info, pgr::Volume volume, bool batched)
{
    qCInfo(lcDownload) << "Importing Pagora volume:" << info.isbn;
    TimeIt timer(QStringLiteral("BookImporter::importPagora"));
    // Set before updateVolumeData, which uses it to choose whose cover the book shows.
    volume.setPlusBookIsbn(info.plusbookIsbn);
    volume.setRelatedIsbns(info.relatedIsbns);
    volume.setHasTeacherResources(info.teacherResources);
    volume.setIsPreview(info.isPreview);
    // Falls back on the ISBN already stored in the record; the incoming one is written later, by
    // updateVolumeData.
    if (volume.getPlusBookIsbn().isEmpty() && volume.getPlusbookLevels().contains(QStringLiteral("10")))
        volume.setPlusBookIsbn(volume.getIsbn());
    // Read before the version below changes.
    const bool fromFormatTwo = volume.getVersion() == 2.0 && info.version != QLatin1String("2.0");
    updateVolumeData(volume, info.isbn, QStringLiteral("pagora"), info.version);
    // Marks the units of a book leaving version 2.0: stored 2.0 with "3.0" coming in marks them
    // unless info.updated is set, while "2.0" again does not.
    if (!info.updated && fromFormatTwo) {
        for (pgr::Unit unit : pgr::Unit().findByVolumeId(volume.getId())) {
            unit.setV2MigrationPending(true);
            unit.save();
        }
    }
    qCInfo(lcDownload) << "Saving Pagora volume:" << volume.getTitle() << "(" << volume.getIsbn() << ")";
    importerSave(volume, batched);
}

void BookImporter::importKitaboo(BookInfo info, pgr::Volume volume, bool batched)
{
    qCInfo(lcDownload) << "Importing Kitaboo volume:" << info.isbn;
    TimeIt timer(QStringLiteral("BookImporter::importKitaboo"));
    // -1 stands for a missing revision. The check comes before the first change, so the stored
    // record stays as it was.
    if (info.revision == -1) {
        qCWarning(lcDownload) << "Missing \"book_revision\" field in " << info.isbn;
        return;
    }
    updateVolumeData(volume, info.isbn, QStringLiteral("kitaboo"), info.version);
    volume.clearPlusBookLevels();
    volume.setBookRevision(info.revision);
    volume.setRelatedIsbns(info.relatedIsbns);
    volume.setHasTOC(true);
    volume.setHasBaseSmall(info.hasBaseSmall);
    volume.setHasEdi(info.hasEdi);
    volume.setHasTeacherResources(info.teacherResources);
    volume.setIsPreview(info.isPreview);
    qCInfo(lcDownload) << "Saving Kitaboo volume:" << volume.getTitle() << "(" << volume.getIsbn() << ")";
    importerSave(volume, batched);
}

// Both import methods ignore the result and save the volume either way; false only tells that the
// metadata and the invalid mark were left alone.
bool BookImporter::updateVolumeData(pgr::Volume& volume, QString isbn, QString format, QString version)
{
    // The cover comes from the plus book when that is another book: with ISBN A and plus book B
    // the key is B; with no plus book, or A itself, it is A. Title, author and the rest are read
    // under the book's own ISBN.
    const QString metadataKey =
        !volume.getPlusBookIsbn().isEmpty() && volume.getPlusBookIsbn() != isbn ? volume.getPlusBookIsbn() : isbn;
    // Without a client the table is empty, so the stored title, author and cover remain.
    ApiV5Manager* api = pgr::syncApi();
    const ApiV5Manager::MetadataTable metadata = api ? api->metadata() : ApiV5Manager::MetadataTable();

    // Must come before setIsbn and setBookFormat: it compares the stored format with the new one
    // and deletes by the stored ISBN.
    cleanUpMigratedVolume(volume, format);
    volume.setIsbn(isbn);
    volume.setIsHidden(false);
    volume.setBookFormat(format);
    // An index of 0 means no place yet. With 12 volumes stored the new one gets 13; a book
    // imported again keeps its place.
    if (volume.getIndex() == 0)
        volume.setIndex(pgr::Volume().count() + 1);
    // While a migration is pending the version is not written, so the record still shows the
    // version it had.
    if (format == QLatin1String("kitaboo") && volumeNeedPendingMigration(volume, version))
        volume.setPendingMigration(true);
    else
        volume.setVersion(version);

    // A local book gets no metadata from the server here and is not marked invalid.
    if (volume.getBook() == QLatin1String("local")) {
        volume.setUnitDefaults(QString());
        volume.setSheetDefaults(QString());
        volume.setLinkDefaults(QString());
        volume.setPageDefaults(QStringLiteral("hidden"));
        qCDebug(lcDownload) << format << "volume" << volume.getId() << "NOT_SAVED";
        return false;
    }
    if (metadata.contains(isbn)) {
        const ApiV5Manager::MetadataInfo entry = metadata.value(isbn);
        qCInfo(lcDownload) << "Updating" << format << "volume:" << entry.isbn << volume.getVersion();
        volume.setPublisher(entry.publisher);
        volume.setCopyright(entry.year);
        volume.setAuthor(entry.author);
        volume.setTitle(entry.title);
        const ApiV5Manager::MetadataInfo keyed = metadata.value(metadataKey);
        // If the plus book has no entry in the table, value() gives an empty one and the cover
        // becomes empty.
        volume.setCoverUrl(Globals::hdpiScreen() ? keyed.cover2x : keyed.cover);
    }
    // For a Kitaboo book, parseKitabooManifest clears this mark once the resources have been
    // written.
    volume.setIsInvalid(true);
    volume.setCoverUpdated(false);
    return true;
}

bool BookImporter::volumeNeedPendingMigration(pgr::Volume& volume, QString version)
{
    // formatChanged works on a BookInfo, so one is made that carries nothing but the incoming
    // version.
    BookInfo info;
    info.version = version;
    return info.formatChanged(volume);
}

// Deletes the annotations, bookmarks, legends and sheet answers of the book, then its assets and
// unit folders. The unit records themselves stay; they are only read here for their folder names.
void BookImporter::cleanUpMigratedVolume(pgr::Volume volume, QString format)
{
    // Only a stored format that differs: a new record (no format yet) and a book
    // imported again after a reset that kept the user's work lose nothing.
    if (format.isEmpty() || volume.getBookFormat().isEmpty() || volume.getBookFormat() == format)
        return;
    qCDebug(lcDownload) << "UPDATING " << volume.getIsbn() << format;
    pgr::Annotation().removeAllFromIsbn(volume.getIsbn());
    pgr::Bookmark().removeAllFromIsbn(volume.getIsbn());
    pgr::Legend().removeAllFromIsbn(volume.getIsbn());
    pgr::SheetAnswer().removeAllFromIsbn(volume.getIsbn());
    const QList<pgr::Unit> units = pgr::Unit().findAllByVolumeISBN(volume.getIsbn());
    const QString book = pgr::ResourceManager().getBookFolderFromIsbn(volume.getIsbn());
    // Without a folder for this ISBN only the deletion on disk is skipped; the user data records
    // are already gone by now.
    if (book.isEmpty())
        return;
    pgr::removeTree(QDir(book).filePath(QStringLiteral("internalAssets")));
    for (const pgr::Unit& unit : units) {
        // A pgrid that is not one plain name names no folder of the book.
        if (pgr::isSafeName(unit.getPgrid()))
            pgr::removeTree(QDir(book).filePath(unit.getPgrid()));
    }
}
