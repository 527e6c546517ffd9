#include "sync/bookshelfsyncmanager.h"

#include "foundation/globals.h"
#include "library/library.h"
#include "sync/dbsync.h"
#include "sync/syncapi.h"
#include "sync/synclog.h"

#include <QDebug>

namespace {
QString shelfFlag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

BookshelfSyncManager::BookshelfSyncManager(QObject* parent) : QObject(parent), m_sync(pgr::DbSync::getInstance()) {}

void BookshelfSyncManager::syncLocalBooks()
{
    m_sync->testBookSync();
    m_sync->localSync();
}

void BookshelfSyncManager::loadLibrary()
{
    syncLocalBooks();
    ApiV5Manager* api = pgr::syncApi();
    if (api) {
        api->loadMetadataFromFile();
        api->loginOffline();
    }
    if (Globals::library)
        Globals::library->generateBooks();
    m_sync->bookOrderSync();
    m_sync->setupSessionManager();

    connect(m_sync, &pgr::DbSync::refreshLibraryRequested, this, &BookshelfSyncManager::librarySync);
    if (!api)
        return;
    connect(api, &ApiV5Manager::configChanged, this, &BookshelfSyncManager::onConfigChanged);
    connect(api, &ApiClient::configError, this, &BookshelfSyncManager::onConfigChanged);
    connect(api, &ApiV5Manager::userSessionChanged, m_sync, &pgr::DbSync::cleanSyncRegistry);
    connect(api, &ApiV5Manager::booksChanged, this, &BookshelfSyncManager::booksReceived);
    connect(api, &ApiClient::metadataChanged, this, &BookshelfSyncManager::metadataReceived);
    connect(api, &ApiClient::booksError, this, [this] {
        m_booksPending = false;
        m_booksFailed = true;
    });
    connect(api, &ApiClient::metadataError, this, [this] {
        m_metadataPending = false;
        m_metadataFailed = true;
    });
}

void BookshelfSyncManager::onConfigChanged()
{
    ApiV5Manager* api = pgr::syncApi();
    if (!api)
        return;
    // The stored sign-in is resumed once, on the first configuration answer or
    // error: a configuration asked again after a school-platform sign-in that
    // keeps failing must not resume (and open the user's database) again and again.
    disconnect(api, &ApiV5Manager::configChanged, this, &BookshelfSyncManager::onConfigChanged);
    disconnect(api, &ApiClient::configError, this, &BookshelfSyncManager::onConfigChanged);
    // Each session change is one library sync.
    connect(api, &ApiV5Manager::userSessionChanged, this, &BookshelfSyncManager::librarySync, Qt::UniqueConnection);
    api->loginUser();
}

void BookshelfSyncManager::resetSyncParameters()
{
    m_booksPending = true;
    m_metadataPending = true;
    m_booksFailed = false;
    m_metadataFailed = false;
}

void BookshelfSyncManager::librarySync()
{
    qCDebug(lcSync) << "librarySync started";
    resetSyncParameters();
    if (ApiV5Manager* api = pgr::syncApi()) {
        api->downloadBooks();
        api->downloadMetadata();
    }
}

void BookshelfSyncManager::booksReceived()
{
    qCInfo(lcSync).noquote() << "Books received, needs Metadata:" << shelfFlag(m_metadataPending)
                             << ", BooksError: " << shelfFlag(m_booksFailed)
                             << ", Metadata error:" << shelfFlag(m_metadataFailed);
    m_booksPending = false;
    trySyncVolumes();
}

void BookshelfSyncManager::metadataReceived()
{
    qCInfo(lcSync).noquote() << "Metadata received, needs Books:" << shelfFlag(m_booksPending)
                             << ", BooksError:" << shelfFlag(m_booksFailed)
                             << ", Metadata error:" << shelfFlag(m_metadataFailed);
    m_metadataPending = false;
    trySyncVolumes();
}

void BookshelfSyncManager::trySyncVolumes()
{
    if (m_booksPending || m_metadataPending)
        return;
    // Reset before the volumes' sync: events run in it, and a library sync asked
    // meanwhile (another user's sign-in) waits for answers of its own, which a reset
    // afterwards would throw away.
    const bool failed = m_booksFailed || m_metadataFailed;
    resetSyncParameters();
    if (!failed)
        m_sync->doSyncVolumes();
}
