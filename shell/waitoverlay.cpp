#include "shell/waitoverlay.h"

#include "account/apiv5manager.h"
#include "dialogs/alertmanager.h"
#include "foundation/globals.h"
#include "foundation/userstrings.h"
#include "shell/shelllog.h"
#include "sync/dbsync.h"

#include <QDebug>
#include <QGuiApplication>
#include <QTimer>

#include <utility>

WaitOverlay::WaitOverlay(QWidget* window) : QObject(window), m_window(window) {}

WaitOverlay::~WaitOverlay()
{
    // The watches of a sync still running end with the window.
    endOnlineWatch();
    endRefreshWatch();
}

bool WaitOverlay::watchdogRunning() const
{
    return m_watchdog && m_watchdog->isActive();
}

WaitLoadScreenProgress* WaitOverlay::show(WaitLoadScreenProgress::LoadingObject kind)
{
    m_overlay = new WaitLoadScreenProgress(m_window, kind);
    m_overlay->resize(m_window->size());
    m_overlay->show();
    m_overlay->raise();
    return m_overlay;
}

void WaitOverlay::fitToWindow()
{
    if (m_overlay)
        m_overlay->resize(m_window->size());
}

void WaitOverlay::drop()
{
    if (m_overlay)
        m_overlay->deleteLater();
    m_overlay = nullptr;
}

void WaitOverlay::syncStarted(bool showOverlay)
{
    m_syncDone = false;
    if (!m_watchdog) {
        m_watchdog = new QTimer(this);
        connect(m_watchdog, &QTimer::timeout, this, &WaitOverlay::timeoutChecked);
    }
    m_watchdog->setInterval(m_watchdogInterval);
    m_watchdog->start();
    if (!m_transferWatch && Globals::apiManager)
        m_transferWatch =
            connect(Globals::apiManager, &ApiV5Manager::dataReceived, this, &WaitOverlay::transferProgressed);
    // A books or metadata error ends this sync at once, whatever started it (the
    // sync after a sign-in too): the watchdog is for a server that says nothing.
    watchRefresh();

    if (pgr::DbSync::getInstance()->announcesLibrarySync()) {
        // One place for the library sync, however often it is asked for while it runs.
        // In the background it takes none: a work on show keeps its overlay and its stop.
        if (!showOverlay || m_librarySync == LibrarySync::Covering) {
            if (m_librarySync == LibrarySync::None)
                m_librarySync = LibrarySync::Background;
            watchOnline();
            return;
        }
        m_librarySync = LibrarySync::Covering;
    }
    coverOneMore();
    if (m_overlay || m_coveringCount > 1)
        return;
    if (showOverlay) {
        show(WaitLoadScreenProgress::LibrarySync);
        m_overlayMessage = connect(pgr::DbSync::getInstance(), &pgr::DbSync::messageChange, m_overlay.data(),
                                   &WaitLoadScreenProgress::setMessage);
    }
    watchOnline();
}

void WaitOverlay::watchOnline()
{
    if (m_onlineWatch || !Globals::apiManager)
        return;
    m_onlineWatch = connect(Globals::apiManager, &ApiV5Manager::onlineChanged, this, &WaitOverlay::onlineWatchHandler);
}

void WaitOverlay::onlineWatchHandler()
{
    if (!Globals::apiManager || Globals::apiManager->online())
        return;
    // Every listener of the synchroniser's end, the main window included, sees the
    // sync end at once.
    pgr::DbSync::getInstance()->forceFinishedSignal();
    AlertManager::showCustomError(UserStrings::SYNC_ERROR_MESSAGE);
    endOnlineWatch();
}

void WaitOverlay::endOnlineWatch()
{
    disconnect(m_onlineWatch);
    m_onlineWatch = {};
}

void WaitOverlay::transferProgressed()
{
    // A download whose server sends slowly is not a sync that stopped reporting.
    if (m_watchdog && m_watchdog->isActive())
        m_watchdog->start();
}

void WaitOverlay::stopWatchdog()
{
    disconnect(m_transferWatch);
    m_transferWatch = {};
    if (!m_watchdog)
        return;
    m_watchdog->stop();
    m_watchdog->deleteLater();
    m_watchdog = nullptr;
}

void WaitOverlay::syncComplete()
{
    endCover(pgr::DbSync::getInstance()->announcesLibrarySync());
}

void WaitOverlay::endCover(bool librarySync)
{
    // The count holds what was told started: an end that nothing started (the library
    // sync that a stored sign-in runs at the start announces nothing, and a sync ends
    // twice) lowers nothing, and takes away no overlay it did not count. The library
    // sync's ends lower only its own place, once.
    const bool counted =
        librarySync ? std::exchange(m_librarySync, LibrarySync::None) == LibrarySync::Covering && m_coveringCount > 0
                    : m_coveringCount > 0;
    if (counted)
        --m_coveringCount;
    qCDebug(lcShell) << "SYNC COMplete!" << m_coveringCount << (counted ? "" : "(nothing was told started)");
    if (m_coveringCount > 0)
        return;
    if (counted && m_overlay) {
        disconnect(m_overlayMessage);
        uncover();
    }
    m_syncDone = true;
    stopWatchdog();
    endOnlineWatch();
    endRefreshWatch();
}

void WaitOverlay::timeoutChecked()
{
    // The sync a sign-in starts waits for the sign-in's answer first, and that
    // request has a time-out of its own whose failure ends the sync with its own
    // message: the watchdog, meant for a sync whose server says nothing, keeps
    // waiting meanwhile (one box for one failed sign-in).
    if (!m_syncDone && Globals::apiManager && Globals::apiManager->signInPending()) {
        qCInfo(lcShell) << "Sync timeout reached while a sign-in waits for its answer: still waiting";
        return;
    }
    const bool warn = !m_syncDone;
    m_syncDone = true;
    // Once: the box runs an event loop of its own, in which a watchdog still armed
    // would fire again.
    if (m_watchdog)
        m_watchdog->stop();
    if (warn) {
        // The work the overlay covered is over as far as the user is told: it
        // stops before the box, and neither runs on behind it (keeping the user
        // menu closed) nor ends later with a box of its own.
        pgr::DbSync::getInstance()->forceGivenUpSignal();
        QGuiApplication::restoreOverrideCursor();
        AlertManager::showBox(AlertManager::request(QStringLiteral("syncTimeout"), UserStrings::SYNC_ERROR_MESSAGE));
    }
    qCWarning(lcShell) << "Sync timeout reached. The user got a warning.";
    syncComplete();
    m_syncDone = true;
    // Another work still covers the window: the watchdog goes on watching it.
    if (m_watchdog && m_coveringCount > 0)
        m_watchdog->start();
}

void WaitOverlay::syncProgress(int done, int total)
{
    if (done < 0 || !m_overlay)
        return;
    if (m_watchdog) {
        m_watchdog->stop();
        m_watchdog->start();
    }
    m_overlay->librarySyncProgress(done, total);
}

void WaitOverlay::syncFinishedWithErrors(const QList<QString>& errors)
{
    m_syncDone = true;
    stopWatchdog();
    QGuiApplication::restoreOverrideCursor();
    qCInfo(lcShell) << "dbsync error - " << errors;
    AlertManager::showBox(
        AlertManager::request(QStringLiteral("syncFinishedWithErrors"),
                              QStringLiteral("Ops, c'è un errore di collegamento con il server. Riprova più tardi.")));
    endOnlineWatch();
}

void WaitOverlay::watchRefresh()
{
    ApiV5Manager* api = Globals::apiManager;
    if (!api)
        return;
    // The first of these events ends the watch; a books or metadata error ends the
    // sync as far as the overlay goes. A session the server refused is no temporary
    // problem: the user is asked to sign in again.
    endRefreshWatch();
    auto failed = [this](QNetworkReply::NetworkError error) {
        endRefreshWatch();
        endCover(m_librarySync != LibrarySync::None);
        AlertManager::showCustomError(ApiClient::sessionRefused(error) ? ApiV5Manager::SESSION_EXPIRED_MESSAGE
                                                                       : UserStrings::SYNC_ERROR_MESSAGE);
    };
    m_refreshWatch[0] = connect(api, &ApiClient::booksError, this, failed);
    m_refreshWatch[1] = connect(api, &ApiClient::metadataError, this, failed);
    m_refreshWatch[2] =
        connect(pgr::DbSync::getInstance(), &pgr::DbSync::syncFinished, this, &WaitOverlay::endRefreshWatch);
}

void WaitOverlay::endRefreshWatch()
{
    for (QMetaObject::Connection& connection : m_refreshWatch) {
        disconnect(connection);
        connection = {};
    }
}

void WaitOverlay::uncover()
{
    if (m_coveringCount > 0)
        --m_coveringCount;
    if (!m_overlay)
        return;
    m_overlay->hide();
    m_overlay->deleteLater();
    m_overlay = nullptr;
    QGuiApplication::restoreOverrideCursor();
    m_coveringCount = 0;
    m_librarySync = LibrarySync::None;
}

void WaitOverlay::thumbGenerationStarted()
{
    coverOneMore();
    if (m_overlay || m_coveringCount > 1)
        return;
    show(WaitLoadScreenProgress::ThumbnailGeneration);
}

void WaitOverlay::thumbGenerationProgress(int done, int total)
{
    if (done < 0 || !m_overlay)
        return;
    m_overlay->librarySyncProgress(done, total);
}

void WaitOverlay::coverOneMore()
{
    // A stop offered to the work that covered the window alone would stop this one too.
    if (++m_coveringCount > 1 && m_overlay)
        m_overlay->setStoppable(false);
}

void WaitOverlay::offerStop()
{
    // Shared with other works, the overlay would stop them too: it offers no stop then.
    if (!m_overlay || m_coveringCount != 1)
        return;
    m_overlay->setStoppable(true);
    connect(m_overlay.data(), &WaitLoadScreenProgress::aborted, this, &WaitOverlay::stopCovered, Qt::UniqueConnection);
}

void WaitOverlay::stopCovered()
{
    qCInfo(lcShell) << "The user stopped the work the wait overlay covered";
    m_syncDone = true;
    if (m_watchdog)
        m_watchdog->stop();
    // As when the watchdog gives the work up: it stops where it is and puts back what it
    // set aside; the user asked for it, so no box tells of it.
    pgr::DbSync::getInstance()->forceGivenUpSignal();
    QGuiApplication::restoreOverrideCursor();
    syncComplete();
}

void WaitOverlay::loadingMessage(const QString& message)
{
    if (m_overlay)
        return;
    show(WaitLoadScreenProgress::LibrarySync)->setMessage(message);
}
