#include "download/bookdownloader.h"

#include "content/bookxml.h"
#include "content/volumeparser.h"
#include "dialogs/alertmanager.h"
#include "download/downloadlog.h"
#include "foundation/dbwork.h"
#include "foundation/resourcemanager.h"
#include "foundation/userstrings.h"
#include "library/apiclient.h"
#include "library/book.h"
#include "sync/dbsync.h"
#include "sync/volumesync.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

namespace {
bool bookDownloaderOnline()
{
    ApiClient* api = ApiClient::instance();
    return api && api->online();
}

// The absolute book folder; empty when the ISBN names none (refused, logged).
QString bookDownloaderFolder(const pgr::Volume& volume)
{
    const QString folder = pgr::ResourceManager().getBookFolderFromIsbn(volume.getIsbn());
    return folder.isEmpty() ? QString() : QFileInfo(folder).absoluteFilePath();
}
} // namespace

BookDownloader::BookDownloader(QObject* parent) : QObject(parent) {}

BookDownloader::BookDownloader(pgr::Volume volume, QObject* parent) : QObject(parent)
{
    setup(std::move(volume));
}

bool BookDownloader::event(QEvent* event)
{
    return m_deleteHold.holds(event) || QObject::event(event);
}

BookDownloader::~BookDownloader()
{
    QObject::disconnect(m_onlineWatch);
    if (m_kitabooReply) {
        m_kitabooReply->disconnect(this);
        m_kitabooReply->abort();
        m_kitabooReply->deleteLater();
    }
}

QString BookDownloader::bookFile(const QString& relative) const
{
    return m_bookFolder.isEmpty() ? QString() : QDir(m_bookFolder).filePath(relative);
}

void BookDownloader::setup(pgr::Volume volume)
{
    m_bookFolder = bookDownloaderFolder(volume);
    m_volume = std::move(volume);
    m_volume.reload();
}

bool BookDownloader::needToDownload(pgr::Volume volume)
{
    volume.reload();
    const QString path = bookDownloaderFolder(volume);
    const QDir folder(path);
    bool need = false;
    if (volume.getBook() == QLatin1String("local")) {
        need = false;
    } else if (volume.getBookFormat() == QLatin1String("pagora")) {
        need = path.isEmpty() || !folder.exists(QStringLiteral("volume.xml")) ||
               !folder.exists(QStringLiteral("manifest.json")) || volume.getIsInvalid();
    } else if (volume.getBookFormat() == QLatin1String("kitaboo")) {
        need = path.isEmpty() || !folder.exists(QStringLiteral("OPS/book_toc.xml")) || volume.getIsInvalid();
    }
    qCDebug(lcDownload) << "Book needs to be downloaded:" << (need ? "true" : "false");
    return need;
}

int BookDownloader::bookSelectAction(Book* book)
{
    const bool online = bookDownloaderOnline();
    if (!book->isVersionSupportedByApp())
        return VersionUnsupported;
    if (!online && !book->ready())
        return Offline;
    if (book->awaitingForSync() && !book->ready())
        return AwaitingSync;
    if (online && book->pendingMigration())
        return MigrationPending;
    // Made offline too (it logs), but then it does not count.
    const bool need = needToDownload(book->volume());
    if (online && need)
        return Download;
    return Open;
}

int BookDownloader::downloadBookAction(Book* book)
{
    if (!bookDownloaderOnline())
        return PagesOffline;
    if (book->awaitingForSync() && !book->ready())
        return PagesAwaitingSync;
    if (book->pendingMigration())
        return PagesMigrationPending;
    return PagesDownload;
}

void BookDownloader::downloadBook(pgr::Volume volume)
{
    setup(volume);
    if (m_bookFolder.isEmpty()) {
        // Nothing to ask for and nowhere to write it: refused, and said so.
        qCWarning(lcDownload) << "Book download refused: the ISBN" << m_volume.getIsbn() << "names no book folder";
        Q_EMIT volumeSyncFinishedWithErrors(m_volume.getId(), {}, {});
        return;
    }
    if (!needToDownload(volume))
        return;
    if (m_volume.getBookFormat() == QLatin1String("pagora"))
        downloadPagoraAssets();
    else if (m_volume.getBookFormat() == QLatin1String("kitaboo"))
        downloadKitabooManifest();
}

void BookDownloader::downloadPagoraAssets()
{
    qCInfo(lcDownload) << "Dowloading assets for Pagora book:" << m_volume.getIsbn()
                       << ". Plusbook ISBN:" << m_volume.getPlusBookIsbn();
    // A child: a downloader that goes midway takes its sync along, which puts back
    // what it had set aside.
    auto* sync = new pgr::VolumeSync(m_volume, this);
    connect(sync, &pgr::VolumeSync::syncProgress, this, &BookDownloader::syncProgress);

    // The first end of the download releases the online watch; later ones find
    // it released, so going offline twice shows one box and forces one finish.
    auto watch = std::make_shared<QMetaObject::Connection>();
    const auto release = [watch] {
        QObject::disconnect(*watch);
        *watch = {};
    };
    const QPointer<pgr::VolumeSync> guard(sync);
    // Stopped before anything else of it runs: no end signal follows, and the book
    // gets back what the sync had set aside.
    const auto stop = [this, guard, release] {
        release();
        m_pagoraGiveUps.remove(guard.data());
        if (guard) {
            guard->disconnect(this);
            guard->abandon();
            guard->deleteLater();
        }
    };
    m_pagoraGiveUps.insert(sync, stop);
    const auto ended = [this, sync, release] {
        sync->deleteLater();
        release();
        m_pagoraGiveUps.remove(sync);
    };
    connect(sync, &pgr::VolumeSync::volumeSyncFinished, this, [this, ended](int id) {
        ended();
        parseBook(id);
    });
    connect(sync, &pgr::VolumeSync::volumeSyncFinishedWithErrors, this,
            [this, ended](int id, QList<QString> errors, QString readerMessage) {
                ended();
                Q_EMIT volumeSyncFinishedWithErrors(id, errors, readerMessage);
            });
    // Its user's database closed (a sign-out, another sign-in): the sync has put
    // back what it set aside there and stopped.
    connect(sync, &pgr::VolumeSync::volumeSyncDropped, this, [this, ended] {
        ended();
        Q_EMIT downloadDropped();
    });
    if (ApiClient* api = ApiClient::instance()) {
        *watch = connect(api, &ApiClient::onlineChanged, this, [this, api, stop] {
            if (api->online())
                return;
            stop();
            pgr::DbSync::getInstance()->forceFinishedSignal();
            showErrorMessage(UserStrings::DOWNLOAD_ERROR_MESSAGE);
        });
    }
    sync->doSyncVolume();
}

void BookDownloader::giveUp()
{
    // Taken first: each stop forgets its own.
    const QList<std::function<void()>> stops = m_pagoraGiveUps.values();
    for (const std::function<void()>& stop : stops)
        stop();
    m_pagoraGiveUps.clear();
    if (m_kitabooWork || m_kitabooReply) {
        qCInfo(lcDownload) << "The Kitaboo download of" << m_volume.getIsbn() << "is given up";
        stopKitabooRoad();
    }
}

void BookDownloader::parseBook(int volumeId)
{
    // The book that came down, which need not be the one asked for last: each
    // book of the own format comes down through a synchroniser of its own.
    if (volumeId != m_volume.getId()) {
        try {
            setup(pgr::Volume().findById(volumeId));
        } catch (const QString&) {
            qCWarning(lcDownload) << "The downloaded volume" << volumeId << "is no longer recorded";
            return;
        }
    }
    if (m_volume.getBookFormat() == QLatin1String("pagora"))
        parsePagora();
    else if (m_volume.getBookFormat() == QLatin1String("kitaboo"))
        parseKitaboo();
}

void BookDownloader::parsePagora()
{
    if (m_volume.getBook() == QLatin1String("local")) {
        QFile file(bookFile(QStringLiteral("volume.xml")));
        QDomDocument document;
        if (file.open(QIODevice::ReadOnly))
            pgr::parseBookXml(document, file.readAll());
        const QDomElement settings = document.elementsByTagName(QStringLiteral("settings")).item(0).toElement();
        const auto text = [&settings](const QString& tag) {
            return settings.elementsByTagName(tag).item(0).toElement().text();
        };
        const QString coverO = text(QStringLiteral("coverO"));
        m_volume.setTitle(text(QStringLiteral("volumetitle")));
        m_volume.setAuthor(text(QStringLiteral("author")));
        m_volume.setCoverUrl(coverO.isEmpty() ? text(QStringLiteral("cover")) : coverO);
        m_volume.save();
    }
    pgr::VolumeParser parser(m_volume);
    parser.openVolume();
    Q_EMIT volumeSyncFinished(m_volume.getId());
}

void BookDownloader::showErrorMessage(QString text)
{
    AlertManager::showCustomError(text);
}
