#include "shell/mainwindow.h"

#include "account/apiv5manager.h"
#include "foundation/globals.h"
#include "foundation/userstrings.h"
#include "reader/waitloadscreenprogress.h"
#include "shell/alertmanager.h"
#include "shell/shelllog.h"
#include "sync/dbsync.h"

#include <QDebug>
#include <QGuiApplication>
#include <QTimer>

WaitLoadScreenProgress* MainWindow::waitOverlay() const
{
    return m_waitOverlay;
}

bool MainWindow::watchdogRunning() const
{
    return m_watchdog && m_watchdog->isActive();
}

void MainWindow::on_syncStarted(bool showOverlay)
{
    m_syncDone = false;
    if (!m_watchdog) {
        m_watchdog = new QTimer(this);
        connect(m_watchdog, &QTimer::timeout, this, &MainWindow::timeoutChecked);
    }
    m_watchdog->setInterval(m_watchdogInterval);
    m_watchdog->start();
    // A books or metadata error ends this sync at once, whatever started it (the
    // sync after a sign-in too): the watchdog is for a server that says nothing.
    watchRefresh();

    ++m_coveringCount;
    if (m_waitOverlay || m_coveringCount > 1)
        return;
    if (showOverlay) {
        m_waitOverlay = new WaitLoadScreenProgress(this, WaitLoadScreenProgress::LibrarySync);
        m_waitOverlay->resize(size());
        m_waitOverlay->show();
        m_waitOverlay->raise();
        m_overlayMessage = connect(pgr::DbSync::getInstance(), &pgr::DbSync::messageChange, m_waitOverlay.data(),
                                   &WaitLoadScreenProgress::setMessage);
    }
    watchOnline();
}

void MainWindow::watchOnline()
{
    if (m_onlineWatch || !Globals::apiManager)
        return;
    m_onlineWatch = new QMetaObject::Connection(
        connect(Globals::apiManager, &ApiV5Manager::onlineChanged, this, &MainWindow::onlineWatchHandler));
}

void MainWindow::onlineWatchHandler()
{
    if (!Globals::apiManager || Globals::apiManager->online())
        return;
    // Every listener of the synchroniser's end, this window included, sees the
    // sync end at once.
    pgr::DbSync::getInstance()->forceFinishedSignal();
    AlertManager::showCustomError(UserStrings::SYNC_ERROR_MESSAGE);
    endOnlineWatch();
}

void MainWindow::endOnlineWatch()
{
    QMetaObject::Connection* watch = m_onlineWatch;
    m_onlineWatch = nullptr;
    killConnection(watch);
}

void MainWindow::stopWatchdog()
{
    if (!m_watchdog)
        return;
    m_watchdog->stop();
    disconnect(m_watchdog, &QTimer::timeout, this, &MainWindow::timeoutChecked);
    m_watchdog->deleteLater();
    m_watchdog = nullptr;
}

void MainWindow::on_syncComplete()
{
    --m_coveringCount;
    qCDebug(lcShell) << "SYNC COMplete!" << m_coveringCount;
    if (m_coveringCount > 0)
        return;
    if (m_waitOverlay) {
        disconnect(m_overlayMessage);
        deleteCoveringFrame();
    }
    m_syncDone = true;
    stopWatchdog();
    endOnlineWatch();
    endRefreshWatch();
}

void MainWindow::timeoutChecked()
{
    if (!m_syncDone) {
        QGuiApplication::restoreOverrideCursor();
        AlertManager::showBox(AlertManager::request(QStringLiteral("syncTimeout"), UserStrings::SYNC_ERROR_MESSAGE));
    }
    qCWarning(lcShell) << "Sync timeout reached. The user got a warning.";
    on_syncComplete();
    m_syncDone = true;
}

void MainWindow::on_SyncProgress(int done, int total, int unused)
{
    Q_UNUSED(unused);
    on_SyncProgress(done, total);
}

void MainWindow::on_SyncProgress(int done, int total)
{
    if (done < 0 || !m_waitOverlay)
        return;
    try {
        if (m_watchdog) {
            m_watchdog->stop();
            m_watchdog->start();
        }
        m_waitOverlay->librarySyncProgress(done, total);
    } catch (...) {
        qCDebug(lcShell) << "librarySync try_catch";
    }
}

void MainWindow::on_syncFinishedWithErrors(QList<QString> errors)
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

void MainWindow::watchRefresh()
{
    ApiV5Manager* api = Globals::apiManager;
    if (!api)
        return;
    // The first of these events ends the watch; a books or metadata error ends the
    // sync as far as the overlay goes.
    auto endWatch = [this] { endRefreshWatch(); };
    endWatch();
    auto failed = [this, endWatch] {
        endWatch();
        on_syncComplete();
        AlertManager::showCustomError(UserStrings::SYNC_ERROR_MESSAGE);
    };
    m_refreshWatch[0] = new QMetaObject::Connection(connect(api, &ApiClient::booksError, this, failed));
    m_refreshWatch[1] = new QMetaObject::Connection(connect(api, &ApiClient::metadataError, this, failed));
    m_refreshWatch[2] =
        new QMetaObject::Connection(connect(pgr::DbSync::getInstance(), &pgr::DbSync::syncFinished, this, endWatch));
}

void MainWindow::endRefreshWatch()
{
    for (QMetaObject::Connection*& connection : m_refreshWatch) {
        killConnection(connection);
        connection = nullptr;
    }
}

void MainWindow::deleteCoveringFrame()
{
    --m_coveringCount;
    if (!m_waitOverlay)
        return;
    m_waitOverlay->hide();
    m_waitOverlay->deleteLater();
    m_waitOverlay = nullptr;
    QGuiApplication::restoreOverrideCursor();
    m_coveringCount = 0;
}

void MainWindow::on_thumbGenerationStarted()
{
    ++m_coveringCount;
    if (m_waitOverlay || m_coveringCount > 1)
        return;
    m_waitOverlay = new WaitLoadScreenProgress(this, WaitLoadScreenProgress::ThumbnailGeneration);
    m_waitOverlay->resize(size());
    m_waitOverlay->show();
    m_waitOverlay->raise();
}

void MainWindow::on_thumbGenerationProgress(int done, int total)
{
    if (done < 0 || !m_waitOverlay)
        return;
    try {
        m_waitOverlay->librarySyncProgress(done, total);
    } catch (...) {
        qCDebug(lcShell) << "on_thumbGenerationProgress try_catch";
    }
}

void MainWindow::on_loadingMessage(QString message)
{
    if (m_waitOverlay)
        return;
    m_waitOverlay = new WaitLoadScreenProgress(this, WaitLoadScreenProgress::LibrarySync);
    m_waitOverlay->setMessage(message);
    m_waitOverlay->resize(size());
    m_waitOverlay->show();
    m_waitOverlay->raise();
}

void MainWindow::on_downloadAborted()
{
    deleteCoveringFrame();
    qCDebug(lcShell) << "on_downloadAborted()/Cancelled()";
}

void MainWindow::on_downloadFinished()
{
    if (!m_waitOverlay)
        return;
    deleteCoveringFrame();
    if (ReadingPage* reading = pageOf<PageKind::Reading>())
        reading->on_pageView_openPageItemRequested(true);
}
