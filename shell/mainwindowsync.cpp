// The wait overlay's slots: they hand the work to the window's WaitOverlay.
#include "shell/mainwindow.h"

#include "shell/shelllog.h"
#include "shell/waitoverlay.h"

#include <QDebug>

WaitLoadScreenProgress* MainWindow::waitOverlay() const
{
    return m_wait->overlay();
}

int MainWindow::coveringCount() const
{
    return m_wait->coveringCount();
}

void MainWindow::setWatchdogInterval(int ms)
{
    m_wait->setWatchdogInterval(ms);
}

bool MainWindow::watchdogRunning() const
{
    return m_wait->watchdogRunning();
}

void MainWindow::on_syncStarted(bool showOverlay)
{
    m_wait->syncStarted(showOverlay);
}

void MainWindow::on_syncComplete()
{
    m_wait->syncComplete();
}

void MainWindow::timeoutChecked()
{
    m_wait->timeoutChecked();
}

// The three-argument form exists for signals that carry an extra value; it is dropped and the work
// goes to the overload below.
void MainWindow::on_SyncProgress(int done, int total, int unused)
{
    Q_UNUSED(unused);
    on_SyncProgress(done, total);
}

void MainWindow::on_SyncProgress(int done, int total)
{
    m_wait->syncProgress(done, total);
}

void MainWindow::on_syncFinishedWithErrors(QList<QString> errors)
{
    m_wait->syncFinishedWithErrors(errors);
}

// Both download slots and the volume description download take the overlay down through here.
void MainWindow::deleteCoveringFrame()
{
    m_wait->uncover();
}

void MainWindow::on_thumbGenerationStarted()
{
    m_wait->thumbGenerationStarted();
}

void MainWindow::on_thumbGenerationProgress(int done, int total)
{
    m_wait->thumbGenerationProgress(done, total);
}

void MainWindow::on_loadingMessage(QString message)
{
    m_wait->loadingMessage(message);
}

// Removes the overlay without telling the reading page, so the item that lacked its archive is not
// opened again.
void MainWindow::on_downloadAborted()
{
    deleteCoveringFrame();
    qCDebug(lcShell) << "on_downloadAborted()/Cancelled()";
}

void MainWindow::on_downloadFinished()
{
    // Without an overlay there is no download to conclude, so a late signal must not make the
    // reading page open something.
    if (!m_wait->overlay())
        return;
    deleteCoveringFrame();
    // The overlay is gone by now, so if the retry reports a missing archive again,
    // on_resource404NotFound can show a new one instead of dropping the request.
    if (ReadingPage* reading = pageOf<PageKind::Reading>())
        reading->on_pageView_openPageItemRequested(true);
}
