// The library synchroniser's bookshelf operations: the server's book list into
// the catalogue, the shelf order and the covers.

#include "sync/dbsync.h"

#include "account/sessionmanager.h"
#include "foundation/dbconfig.h"
#include "foundation/dbwork.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "foundation/timeit.h"
#include "library/book.h"
#include "library/library.h"
#include "sync/downloadhooks.h"
#include "sync/filesync.h"
#include "sync/syncapi.h"
#include "sync/synclog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <utility>

namespace pgr {

namespace {
const QString kLocalBook = QStringLiteral("local");

// Whether the server's entry means that the local volume must be imported again.
bool librarySyncChanged(const BookInfo& entry, const Volume& volume)
{
    return entry.isNewVersion(volume) || entry.relatedIsbns != volume.getRelatedIsbns() ||
           entry.hasBaseSmall != volume.getHasBaseSmall() || entry.hasEdi != volume.getHasEdi() ||
           entry.teacherResources != volume.getHasTeacherResources() || entry.isPreview != volume.getIsPreview();
}
} // namespace

void DbSync::setupSessionManager()
{
    ApiV5Manager* api = syncApi();
    if (m_sessionManager && m_watchedApi == api)
        return;
    delete m_sessionManager;
    auto* manager = new SessionManager();
    manager->setParent(this);
    manager->setup(api);
    connect(manager, &SessionManager::userChanged, this, [this] {
        m_userChanged = true;
        // The new user's database is open: the shelf shows its books from now on, not
        // the last user's until a sync of the new one comes through (the anonymous
        // user's never does).
        if (Globals::library)
            Globals::library->generateBooks();
    });
    m_sessionManager = manager;
    m_watchedApi = api;
}

void DbSync::doSyncVolumes()
{
    qCInfo(lcSync) << "Sync volumes...";
    TimeIt timer(QStringLiteral("DbSync::doSyncVolumes"));
    // The left bar's sync button set a wait cursor before it asked for the sync.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();

    ApiV5Manager* api = syncApi();
    const QList<BookInfo> books = api ? api->books() : QList<BookInfo>();
    qCInfo(lcSync) << "Books received from Server" << books.size();
    QHash<QString, Volume> volumes;
    for (const Volume& volume : Volume().findAll())
        volumes.insert(volume.getIsbn(), volume);
    PgConfig::getInstance()->setConfig(QString::fromLatin1(keys::publisherAccountIncorrect), QString());
    PgConfig::getInstance()->setConfig(QString::fromLatin1(keys::bookshelfHiddenBooks), QString());

    const BookImportHooks& hooks = bookImportHooks();
    QSet<QString> listed;
    QList<QString> updated;
    bool wholeList = true;
    // Another user's database is open since the last sync: this sync places the books of
    // "Local" into it. The change is this sync's from now on; another one meanwhile (a
    // sign-in while events run) is the next sync's, which this one leaves to it.
    const bool userChanged = std::exchange(m_userChanged, false);
    // The list is the user's whose database is open now: events run between the
    // books and in the handlers of this sync's signals, and once that database closes
    // nothing more of this sync touches the one open then. A change of user it took
    // goes back to the next sync (the same user's database opened anew needs the books
    // of "Local" too).
    const DbGeneration generation;
    const auto stopped = [this, &generation, userChanged](const char* where) {
        if (generation.current())
            return false;
        qCInfo(lcSync).noquote() << "The database closed"
                                 << QLatin1String(where) + QStringLiteral(": the library sync stops");
        m_userChanged = m_userChanged || userChanged;
        resetOpts();
        m_errors.clear();
        return true;
    };
    DbTransaction transaction;
    for (int i = 0; i < books.size(); ++i) {
        if (stopped("during the import of the book list"))
            return;
        const BookInfo& entry = books.at(i);
        if (entry.isbn.isEmpty()) {
            // One broken entry does not cost the others their import; the sync
            // still ends with the error.
            qCWarning(lcSync) << "Book entry" << i << "without isbn";
            m_errors.append(QStringLiteral("Invalid response from server (no isbn)"));
            wholeList = false;
            continue;
        }
        listed.insert(entry.isbn);
        const auto known = volumes.constFind(entry.isbn);
        if (known != volumes.cend() && !librarySyncChanged(entry, *known))
            continue;
        if (hooks.importBook)
            hooks.importBook(entry, known != volumes.cend() ? *known : Volume(), true);
        else
            qCWarning(lcSync) << "No book importer for" << entry.isbn;
        updated.append(entry.isbn);
        QCoreApplication::processEvents();
        Q_EMIT syncProgress(i, int(books.size()) - 1, -1);
    }
    if (stopped("during the import of the book list"))
        return;
    transaction.end();
    Volume::performSaves();
    qCInfo(lcSync).noquote() << "booksUpdated"
                             << "(" + QStringList(updated).join(QStringLiteral(", ")) + ")";

    // Only a whole list tells which books left the account: one asked with
    // "since" names just the books changed since then, and one with a broken
    // entry proves nothing.
    if (api && api->online() && wholeList && api->booksListWhole()) {
        for (Volume volume : std::as_const(volumes)) {
            if (listed.contains(volume.getIsbn()) || volume.getBook() == kLocalBook)
                continue;
            qCDebug(lcSync) << "volume" << volume.getIsbn() << "not found in list, hiding";
            volume.setIsHidden(true);
            volume.setIsInvalid(true);
            volume.save();
        }
    }
    // A hidden book comes back only through a whole list: one asked with "since"
    // leaves out a book the account holds again as it was. While the shelf hides
    // a book of the account, the next list is asked whole.
    if (Volume().hasAny(QStringLiteral("ZHIDDEN<>0 AND COALESCE(ZBOOK, '')<>:LOCAL"),
                        {{QStringLiteral(":LOCAL"), kLocalBook}}))
        PgConfig::getInstance()->setConfig(QString::fromLatin1(keys::booksLastSync), 0);

    // Another user's database is open since the last sync: the books placed by hand in
    // "Local" reach it as at a start, before the shelf is built from it anew.
    if (userChanged) {
        testBookSync();
        localSync();
        if (stopped("while the books of \"Local\" were placed"))
            return;
    }
    operationFinished();
    // Those who heard of the end may have let events run (a box of its errors).
    if (stopped("as the end of the sync was announced"))
        return;
    if (Globals::library) {
        if (userChanged)
            Globals::library->generateBooks();
        else
            Globals::library->addBooks(updated);
    }
    bookOrderSync();
    announceLibrarySyncEnd();
    Q_EMIT syncLibraryComplete();
    if (stopped("as the shelf heard of the end of the sync"))
        return;
    coverSync(updated);
}

void DbSync::bookOrderSync()
{
    TimeIt timer(QStringLiteral("DbSync::bookOrderSync"));
    const QList<Volume> volumes = Volume().findAll();
    PgConfig* settings = PgConfig::getInstance();
    QStringList order = settings->findOne(QString::fromLatin1(keys::bookshelfBooklist), QString())
                            .split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const Volume& volume : volumes) {
        const QString id = QString::number(volume.getId());
        if (!order.contains(id))
            order.append(id);
    }
    order.removeAll(QStringLiteral("-1"));
    for (const Volume& volume : volumes) {
        if (volume.getIsHidden())
            order.removeAll(QString::number(volume.getId()));
    }
    settings->setConfig(QString::fromLatin1(keys::bookshelfBooklist), order.join(QLatin1Char(',')));
}

void DbSync::coverSync(QList<QString> isbns)
{
    if (!Globals::library)
        return;
    // Events run after each start: a book may go meanwhile (removed from the
    // shelf, the books regenerated by a nested sync) and is then passed over.
    QList<QPointer<Book>> books;
    for (Book* book : Globals::library->books())
        books.append(book);
    // The covers go into the folder of the user whose books these are.
    const DbGeneration generation;
    for (const QPointer<Book>& held : std::as_const(books)) {
        if (!generation.current())
            return;
        Book* book = held.data();
        if (!book)
            continue;
        const QString cover = book->thumbnail().toLocalFile();
        if (!isbns.contains(book->isbn()) && QFileInfo::exists(cover))
            continue;
        qCDebug(lcSync) << "coverPath" << cover;
        const Volume& volume = book->volume();
        const QString address = volume.getCoverUrl().trimmed();
        if (address.isEmpty())
            continue;
        book->setThumbnailReady(false);
        auto* download = new FileSync(volume.getId(), book->isbn(), volume.plusBookLevelIsbn(), QDir(address), this);
        const QPointer<Book> guarded = held;
        // Once its one end has come, the download is of no further use.
        connect(download, &FileSync::downloadFinished, this, [guarded, download] {
            if (guarded) {
                guarded->reloadThumbnail();
                guarded->setThumbnailReady(true);
            }
            download->deleteLater();
        });
        const auto ended = [guarded, download] {
            if (guarded)
                guarded->setThumbnailReady(true);
            download->deleteLater();
        };
        connect(download, &FileSync::downloadFinishedWithErrors, this, ended);
        connect(download, &FileSync::downloadCancelled, this, ended);
        download->setRetry(false);
        download->startDownload(true);
        QCoreApplication::processEvents();
    }
}

} // namespace pgr
