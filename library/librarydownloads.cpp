// The download requests of the chapters screen: a disk-space check, then the
// download on the resource, chapter or book, and one report of its failure.
#include "foundation/filehelpers.h"
#include "foundation/userstrings.h"
#include "library/apiclient.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "library/librarylog.h"
#include "library/resource.h"

#include <QDebug>

namespace {
bool clientOnline()
{
    ApiClient* client = ApiClient::instance();
    return client && client->online();
}

// The free bytes of the disk holding `folder`, measured on the nearest folder
// that exists (a book folder appears only with its first download).
qint64 freeBytes(QDir folder)
{
    while (!folder.exists() && folder.cdUp()) {
    }
    return freeDiskSpace(folder);
}
} // namespace

bool Library::hasRoom(qint64 needed, const QDir& folder, const char* warning)
{
    const qint64 free = freeBytes(folder);
    if (free >= needed)
        return true;
    Q_EMIT diskSpaceError(needed - free);
    qCWarning(lcLibrary) << warning << needed << free;
    return false;
}

template <class Source>
void Library::awaitFinish(Source* source)
{
    // One answer per download; a source that never finishes leaves nothing behind.
    connect(
        source, &Source::downloadFinished, this,
        [this](QString error) { handleDownloadFinished(error); },
        Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
}

void Library::downloadResource(Resource* resource)
{
    if (!resource || !m_currentBook) {
        qCWarning(lcLibrary) << "download request without a resource or a current book";
        return;
    }
    if (!hasRoom(resource->diskSpace(), m_currentBook->directory(), "Impossibile scaricare la risorsa, spazio esaurito"))
        return;
    awaitFinish(resource);
    resource->download();
}

void Library::downloadChapter(Chapter* chapter)
{
    if (!chapter || !m_currentBook) {
        qCWarning(lcLibrary) << "download request without a chapter or a current book";
        return;
    }
    if (!hasRoom(chapter->diskSpace(), m_currentBook->directory(), "Impossibile scaricare il capitolo, spazio esaurito"))
        return;
    awaitFinish(chapter);
    chapter->download();
}

void Library::downloadChapterUpdates(Chapter* chapter)
{
    if (!chapter || !m_currentBook) {
        qCWarning(lcLibrary) << "update request without a chapter or a current book";
        return;
    }
    if (!hasRoom(chapter->diskSpace(), m_currentBook->directory(), "Impossibile aggiornare il capitolo, spazio esaurito"))
        return;
    awaitFinish(chapter);
    chapter->downloadUpdatedUnitResources();
    // Nothing started (offline, told already): no answer is awaited.
    if (!chapter->downloading())
        disconnect(chapter, &Chapter::downloadFinished, this, nullptr);
}

void Library::downloadBookPages(Book* book)
{
    if (!book) {
        qCWarning(lcLibrary) << "download request without a book";
        return;
    }
    if (!hasRoom(book->baseFilesDiskSpace(), book->directory(),
                 "Impossibile scaricare le pagine del libro, spazio esaurito"))
        return;
    if (clientOnline() && book->awaitingForSync()) {
        Q_EMIT booksIsWaitingSync();
        return;
    }
    awaitFinish(book);
    book->downloadAllPages();
}

void Library::handleDownloadFinished(QString error)
{
    if (error.isEmpty())
        return;
    if (clientOnline()) {
        Q_EMIT errorOccurredWhileDownloading(UserStrings::DOWNLOAD_ERROR_MESSAGE);
        return;
    }
    if (m_offlineErrorShown)
        return;
    m_offlineErrorShown = true;
    Q_EMIT errorOccurredWhileDownloading(UserStrings::RESOURCE_DOWNLOAD_OFFLINE_ERROR_MESSAGE);
}

bool Library::anyBookDownloading() const
{
    return std::any_of(m_books.cbegin(), m_books.cend(), [](Book* b) { return b->downloading(); });
}
