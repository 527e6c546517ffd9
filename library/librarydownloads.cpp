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

#include <algorithm>
#include <type_traits>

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

// Whether a download of the source runs.
bool running(const Resource* resource)
{
    return resource->isDownloading();
}
bool running(const Chapter* chapter)
{
    return chapter->downloading();
}
bool running(const Book* book)
{
    return book->downloading();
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

template <class Source, class Start>
void Library::startAndAwait(Source* source, Start start)
{
    // One awaited end per source: a request while an earlier one still waits (a
    // cancelled Kitaboo archive never reports its end) replaces it, so that one
    // failure is never reported twice.
    forgetAwaited(source);
    QList<QMetaObject::Connection>& awaited = m_awaited[source];
    awaited.append(connect(
        source, &Source::downloadFinished, this,
        [this, source](QString error) {
            forgetAwaited(source);
            handleDownloadFinished(error);
        },
        Qt::DirectConnection));
    if constexpr (std::is_same_v<Source, Chapter>)
        awaited.append(connect(source, &Chapter::downloadCanceled, this, [this, source] { forgetAwaited(source); }));
    start();
    // Nothing started (everything there already, a download of it already running,
    // no downloader): no end comes for this request.
    if (!running(source))
        forgetAwaited(source);
}

void Library::forgetAwaited(QObject* source)
{
    for (const QMetaObject::Connection& connection : m_awaited.take(source))
        disconnect(connection);
    // Sources deleted while awaited leave dead connections behind.
    m_awaited.removeIf([](const auto& entry) {
        return std::none_of(entry.value().cbegin(), entry.value().cend(),
                            [](const QMetaObject::Connection& c) { return bool(c); });
    });
}

void Library::downloadResource(Resource* resource)
{
    if (!resource || !m_currentBook) {
        qCWarning(lcLibrary) << "download request without a resource or a current book";
        return;
    }
    if (!hasRoom(resource->diskSpace(), m_currentBook->directory(), "Impossibile scaricare la risorsa, spazio esaurito"))
        return;
    startAndAwait(resource, [resource] { resource->download(); });
}

void Library::downloadChapter(Chapter* chapter)
{
    if (!chapter || !m_currentBook) {
        qCWarning(lcLibrary) << "download request without a chapter or a current book";
        return;
    }
    if (!hasRoom(chapter->diskSpace(), m_currentBook->directory(), "Impossibile scaricare il capitolo, spazio esaurito"))
        return;
    startAndAwait(chapter, [chapter] { chapter->download(); });
}

void Library::downloadChapterUpdates(Chapter* chapter)
{
    if (!chapter || !m_currentBook) {
        qCWarning(lcLibrary) << "update request without a chapter or a current book";
        return;
    }
    if (!hasRoom(chapter->diskSpace(), m_currentBook->directory(), "Impossibile aggiornare il capitolo, spazio esaurito"))
        return;
    // Offline nothing starts (the chapter says so itself).
    startAndAwait(chapter, [chapter] { chapter->downloadUpdatedUnitResources(); });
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
    startAndAwait(book, [book] { book->downloadAllPages(); });
}

void Library::handleDownloadFinished(QString error)
{
    if (error.isEmpty())
        return;
    // The server refused the user's session: the one box that asks the user to sign in
    // again has been shown; a second one would only say the download failed.
    if (ApiClient::isSessionRefusedError(error)) {
        qCInfo(lcLibrary).noquote() << "download refused with the session:" << error;
        return;
    }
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
