// The bookshelf's actions on one book: a click on its card, on its last-page marker
// or ribbon, on its bin, and the whole-book download with its end. What a click
// means is the book downloader's decision; the page only carries it out.

#include "shell/qmlbookshelf.h"

#include "account/apiv5manager.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "content/docstructure.h"
#include "content/pageinfo.h"
#include "download/bookdownloader.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/userstrings.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "dialogs/alertmanager.h"
#include "shell/shelllog.h"
#include "shell/topicsmenuwidget.h"
#include "sync/dbsync.h"

#include <QDebug>
#include <QDir>
#include <QGuiApplication>

#include <utility>

namespace {

// Shown when a failed download names no error written for the reader.
const QString bookshelfDownloadFailedText =
    QStringLiteral("Non è stato possibile scaricare il libro. Ti preghiamo di riprovare più tardi.");

bool bookshelfOnline()
{
    return Globals::apiManager && Globals::apiManager->online();
}

QList<pgr::Volume> bookshelfVolumes(const QString& isbn)
{
    return pgr::Volume().findByIsbn(isbn);
}

// The decisions that refuse a book with a message: true when one did.
bool bookshelfRefused(int act)
{
    switch (act) {
    case BookDownloader::VersionUnsupported:
        AlertManager::showVersionUnsupportedByAppMessage();
        return true;
    case BookDownloader::Offline:
        AlertManager::networkIsDownMessage();
        return true;
    default:
        return false;
    }
}

} // namespace

void QmlBookshelf::setupDownloader()
{
    m_downloader = newDownloader();
    connect(m_downloader, &BookDownloader::bookRemoved, this, [] {
        QGuiApplication::restoreOverrideCursor();
        pgr::DbSync::getInstance()->forceFinishedSignal();
    });
    // The wait overlay's watchdog heard nothing of the download for too long and
    // told the user it failed: it stops there, and the shelf is free again.
    connect(pgr::DbSync::getInstance(), &pgr::DbSync::syncGivenUp, this, [this] {
        for (BookDownloader* downloader : findChildren<BookDownloader*>(Qt::FindDirectChildrenOnly)) {
            downloader->giveUp();
            if (downloader != m_downloader)
                downloader->deleteLater();
        }
        m_bookActionPending = false;
    });
}

BookDownloader* QmlBookshelf::newDownloader()
{
    auto* downloader = new BookDownloader(this);
    connect(downloader, &BookDownloader::syncProgress, this, &QmlBookshelf::syncProgress);
    connect(downloader, &BookDownloader::volumeSyncFinished, this, &QmlBookshelf::on_volumeSyncFinished);
    connect(downloader, &BookDownloader::volumeSyncFinishedWithErrors, this,
            &QmlBookshelf::on_volumeSyncFinishedWithErrors);
    // The download went with its user's database (a sign-out, another sign-in):
    // the wait it started ends, without a word.
    connect(downloader, &BookDownloader::downloadDropped, this, [this] {
        QGuiApplication::restoreOverrideCursor();
        m_bookActionPending = false;
        pgr::DbSync::getInstance()->forceFinishedSignal();
    });
    return downloader;
}

void QmlBookshelf::bookClicked(QString isbn)
{
    if (m_topicsMenu->isVisible())
        on_topicsMenuButtonClicked();
    pgr::DbSync::getInstance()->resetOpts();

    const QList<pgr::Volume> volumes = bookshelfVolumes(isbn);
    if (volumes.isEmpty()) {
        qCDebug(lcShell) << "Volume's List Is Empty";
        return;
    }
    const pgr::Volume& volume = volumes.first();
    Book* book = Globals::library ? Globals::library->getBook(isbn) : nullptr;
    if (!book) {
        qCWarning(lcShell) << "bookClicked: the library has no book" << isbn;
        return;
    }
    const int act = BookDownloader::bookSelectAction(book);
    qCDebug(lcShell) << "act" << act;
    switch (bookshelfRefused(act) ? -1 : act) {
    case BookDownloader::AwaitingSync:
        AlertManager::waitingSyncOrOnline();
        break;
    case BookDownloader::MigrationPending: {
        bool anyReady = false;
        for (const pgr::Unit& unit : volume.getPlusBookUnits())
            anyReady = anyReady || unit.isReady();
        if (!anyReady)
            bookFormatChange(isbn);
        else if (!askBookFormatChange(isbn))
            Q_EMIT bookSelected(volume.getId());
        break;
    }
    case BookDownloader::Open:
        Q_EMIT bookSelected(volume.getId());
        break;
    case BookDownloader::Download:
        downloadBook(volume);
        break;
    default:
        break;
    }
    m_bookActionPending = true;
    pgr::ContentReference::getInstance().setSelectedBook(isbn);
}

void QmlBookshelf::downloadBook(const pgr::Volume& volume, BookDownloader* downloader)
{
    pgr::DbSync* sync = pgr::DbSync::getInstance();
    sync->forceStartSignal();
    sync->forceMessageChange(QStringLiteral("VERIFICA AGGIORNAMENTI"));
    // As a unit's download, the book's can be stopped: the book stays as it was.
    sync->offerStop();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    (downloader ? downloader : m_downloader)->downloadBook(volume);
}

void QmlBookshelf::on_volumeSyncFinished(int volumeId)
{
    pgr::Volume volume;
    try {
        volume = pgr::Volume().findById(volumeId);
    } catch (...) {
        qCWarning(lcShell) << "on_volumeSyncFinished: no volume" << volumeId;
    }
    QGuiApplication::restoreOverrideCursor();
    m_bookActionPending = false;
    pgr::DbSync::getInstance()->forceFinishedSignal();
    const QString isbn = volume.getIsbn();
    if (Book* book = Globals::library ? Globals::library->getBook(isbn) : nullptr)
        book->reloadVolume();
    Q_EMIT volumeUpdated(isbn);
    Q_EMIT bookSelected(volumeId);
}

void QmlBookshelf::on_volumeSyncFinishedWithErrors(int volumeId, QList<QString> errors, QString readerMessage)
{
    Q_UNUSED(volumeId);
    qCInfo(lcShell) << "on_volumeSyncFinishedWithErrors:" << errors.join(QLatin1Char('|'));
    pgr::DbSync::getInstance()->forceFinishedSignal();
    m_bookActionPending = false;
    // The wait cursor of downloadBook() ends here too, else it would stay.
    QGuiApplication::restoreOverrideCursor();
    if (!bookshelfOnline()) {
        AlertManager::networkIsDownMessage();
        return;
    }
    // Only a text written for the reader is shown as it is; the network's and the
    // parser's technical texts (English, naming files and engine errors) stay in the log.
    AlertManager::showCustomError(readerMessage.isEmpty() ? bookshelfDownloadFailedText : readerMessage);
}

bool QmlBookshelf::askBookFormatChange(const QString& isbn)
{
    if (!AlertManager::showBookFormatChangeMessage())
        return false;
    if (bookshelfOnline())
        bookFormatChange(isbn);
    else
        AlertManager::networkIsDownMessage();
    return true;
}

void QmlBookshelf::bookFormatChange(QString isbn)
{
    const QList<pgr::Volume> volumes = bookshelfVolumes(isbn);
    qCDebug(lcShell) << "rimuovo Libro da aggiornare:" << isbn << volumes.size();
    if (volumes.isEmpty())
        return;
    m_downloader->removeBook(volumes.first(), false);
    if (Globals::library)
        Globals::library->removeBook(isbn);

    // The download waits for the end of the sync asked here, and only for that one:
    // a failed sync ends the wait too, so that no later sync starts a download
    // nobody asked for. A book asked for twice is downloaded once.
    if (!m_formatChanges.contains(isbn))
        m_formatChanges.append(isbn);
    pgr::DbSync* sync = pgr::DbSync::getInstance();
    if (!m_formatChangeWatch[0]) {
        m_formatChangeWatch[0] =
            connect(sync, &pgr::DbSync::syncLibraryComplete, this, [this] { formatChangeSyncEnded(true); });
        if (ApiV5Manager* api = Globals::apiManager) {
            m_formatChangeWatch[1] =
                connect(api, &ApiClient::booksError, this, [this] { formatChangeSyncEnded(false); });
            m_formatChangeWatch[2] =
                connect(api, &ApiClient::metadataError, this, [this] { formatChangeSyncEnded(false); });
        }
    }
    sync->refreshSync(true);
}

void QmlBookshelf::formatChangeSyncEnded(bool synced)
{
    for (QMetaObject::Connection& connection : m_formatChangeWatch) {
        disconnect(connection);
        connection = {};
    }
    const QStringList isbns = std::exchange(m_formatChanges, {});
    if (!synced) {
        qCWarning(lcShell) << "format change of" << isbns << ": the library sync failed, nothing downloaded";
        return;
    }
    bool first = true;
    for (const QString& isbn : isbns) {
        qCDebug(lcShell) << "Scaricamento base del libro da aggiornare:" << isbn;
        const QList<pgr::Volume> again = bookshelfVolumes(isbn);
        // The sync may not have brought the record back (the book left the
        // user's list meanwhile): nothing to download then.
        if (again.isEmpty()) {
            qCWarning(lcShell) << "format change of" << isbn << ": no volume record after the sync, nothing downloaded";
            continue;
        }
        // A downloader brings one book at a time (a Kitaboo package's road works
        // on its downloader's book from one request to the next): the others come
        // down beside it, each through a downloader of its own that goes with its
        // end.
        BookDownloader* downloader = nullptr;
        if (!std::exchange(first, false)) {
            downloader = newDownloader();
            connect(downloader, &BookDownloader::volumeSyncFinished, downloader, &QObject::deleteLater);
            connect(downloader, &BookDownloader::volumeSyncFinishedWithErrors, downloader, &QObject::deleteLater);
            connect(downloader, &BookDownloader::downloadDropped, downloader, &QObject::deleteLater);
        }
        downloadBook(again.first(), downloader);
    }
}

void QmlBookshelf::onLastPageVisitedClicked(QString lastViewedPage, QString isbn)
{
    const QList<pgr::Volume> volumes = bookshelfVolumes(isbn);
    if (volumes.isEmpty()) {
        qCDebug(lcShell) << "Volume's List Is Empty";
        return;
    }
    const pgr::Volume& volume = volumes.first();
    Book* book = Globals::library ? Globals::library->getBook(volume.getId()) : nullptr;
    if (!book) {
        qCWarning(lcShell) << "onLastPageVisitedClicked: the library has no book" << isbn;
        return;
    }
    const int act = BookDownloader::bookSelectAction(book);
    switch (bookshelfRefused(act) ? -1 : act) {
    case BookDownloader::AwaitingSync:
    case BookDownloader::Open:
        gotoLastVisitedPage(lastViewedPage, isbn);
        break;
    case BookDownloader::MigrationPending:
        if (!askBookFormatChange(isbn))
            gotoLastVisitedPage(lastViewedPage, isbn);
        break;
    case BookDownloader::Download:
        downloadBook(volume);
        break;
    default:
        break;
    }
}

void QmlBookshelf::gotoLastVisitedPage(QString lastViewedPage, QString isbn)
{
    Q_EMIT pinSelected(isbn);
    pgr::ContentReference::getInstance().setSelectedBook(isbn);
    const QStringList parts = lastViewedPage.split(QLatin1Char(':'));
    const QString unitPgrid = parts.value(0);
    const QString pagePgrid = parts.value(1);

    // A position whose unit or page the book no longer has (an update removed it)
    // opens the book on its chapters page instead.
    pgr::Unit unit;
    Chapter* chapter = nullptr;
    pgr::PageInfo page;
    try {
        unit = pgr::Unit().findByPgrIdAndVolumeISBN(unitPgrid, isbn);
        chapter = Globals::library ? Globals::library->findChapter(unit) : nullptr;
        if (!chapter)
            throw QStringLiteral("Not found");
        page = chapter->docStructure().getPageWithPgrId(pagePgrid);
    } catch (const QString& error) {
        qCWarning(lcShell) << "onLastPageVisitedClicked: last page" << lastViewedPage << "of" << isbn << ":" << error;
        chapter = nullptr;
    } catch (const std::exception& error) {
        qCWarning(lcShell) << "onLastPageVisitedClicked: last page" << lastViewedPage << "of" << isbn << ":"
                           << error.what();
        chapter = nullptr;
    }
    if (!chapter) {
        const QList<pgr::Volume> volumes = bookshelfVolumes(isbn);
        if (!volumes.isEmpty())
            Q_EMIT bookSelected(volumes.first().getId());
        return;
    }
    qCInfo(lcShell) << "onLastPageVisitedClicked" << unit.getId() << page.sourcePageNumber();

    const QDir working = pgr::ResourceManager().getPagoraWorkingDir(false);
    if (!working.exists(QStringLiteral("common")))
        working.mkpath(QStringLiteral("common/guida"));

    Globals::library->setCurrentBook(chapter->book());
    Globals::library->setCurrentUnit(unit);
    Globals::library->setCurrentPage(page);
    qCDebug(lcShell) << "lastPageRequested" << unit.getId() << page.sourcePageNumber();
    Q_EMIT lastPageRequested(unit.getId(), page.sourcePageNumber());
}

void QmlBookshelf::resetBook(QString isbn)
{
    Library* library = Globals::library;
    if (!library)
        return;
    if (library->anyBookDownloading()) {
        AlertManager::showCustomError(UserStrings::OPERATION_DENIED_DURING_DOWNLOAD);
        return;
    }
    const Book* book = library->getBook(isbn);
    if (!book)
        return;
    const bool online = bookshelfOnline();
    const QString question = online ? UserStrings::CONFIRM_DELETE_BOOK : UserStrings::CONFIRM_DELETE_BOOK_OFFLINE;
    if (online && book->awaitingForSync()) {
        AlertManager::waitingSyncOrOnline();
        return;
    }
    if (!AlertManager::askYesOrNoQuestion(question))
        return;
    const bool removeUserData = AlertManager::askYesOrNoQuestion(UserStrings::ASK_FOR_DELETE_USERDATA_FROM_BOOK);
    // A sync that ended while a box was open has regenerated the books, and the
    // one asked about went with them: the book of that ISBN is looked up again
    // (none when it left the shelf).
    book = library->getBook(isbn);
    if (!book) {
        qCWarning(lcShell) << "resetBook: the book" << isbn << "left the library during the questions, nothing removed";
        return;
    }

    pgr::DbSync* sync = pgr::DbSync::getInstance();
    sync->forceStartSignal();
    sync->forceMessageChange(QStringLiteral("CANCELLAZIONE DEL LIBRO IN CORSO..."));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The book object goes with generateBooks(): keep what is needed of it first.
    const pgr::Volume volume = book->volume();
    m_downloader->removeBook(volume, removeUserData);
    library->generateBooks();
    if (online)
        refreshSync();
}
