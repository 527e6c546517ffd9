#pragma once

#include <QNetworkReply>
#include <QObject>

namespace pgr {
class DbSync;
}

// Keeps the bookshelf in line with the server: loads the library from what is on
// disk at start, then for every library sync asks the REST client for the book
// list and the metadata and, once both have arrived without error, lets the
// library synchroniser bring the catalogue in line.
class BookshelfSyncManager : public QObject
{
    Q_OBJECT

public:
    explicit BookshelfSyncManager(QObject* parent = nullptr);

    void loadLibrary();
    void syncLocalBooks();
    void resetSyncParameters();
    void trySyncVolumes();

private Q_SLOTS:
    void librarySync();
    void booksReceived();
    void metadataReceived();
    void onConfigChanged();

private:
    pgr::DbSync* m_sync;
    bool m_booksPending = true;
    bool m_metadataPending = true;
    bool m_booksFailed = false;
    bool m_metadataFailed = false;
};
