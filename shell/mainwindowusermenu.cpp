// The user menu's requests to the main window and the dialogs it lays over the
// whole window: a new cloud state, the sign-out that deletes the user's folder
// and the reset of all of the user's cloud contents.

#include "dialogs/alertmanager.h"
#include "foundation/resourcemanager.h"
#include "panels/flipbarqml.h"
#include "panels/newstatewidget.h"
#include "panels/resetdialogs.h"
#include "shell/bookshelfpage.h"
#include "shell/mainwindow.h"
#include "shell/shelllog.h"

#include <QDebug>
#include <QDir>
#include <QLineEdit>
#include <QPointer>

NewStateWidget* MainWindow::newStateDialog() const
{
    return m_newStateDialog;
}

ResetUserDataWidget* MainWindow::resetUserDialog() const
{
    return m_resetUserDialog;
}

ResetCloudWidget* MainWindow::resetCloudDialog() const
{
    return m_resetCloudDialog;
}

void MainWindow::openBookFromMenu(int volumeId)
{
    on_bookSelected(volumeId);
}

void MainWindow::openPageFromMenu(int volumeId, int unitId, int pageIndex)
{
    // The book opens (its chapters become the page to come back to) and then the page,
    // once the pages on show have closed their windows: a window that stays keeps the
    // reader where it is.
    leavePages(allPages(), [this, volumeId, unitId, pageIndex] {
        on_bookSelected(volumeId);
        if (unitPageCanOpen(unitId))
            openUnitPage(unitId, pageIndex);
    });
}

void MainWindow::openBoardsFromMenu(int volumeId)
{
    on_blackboardSelected(volumeId);
}

void MainWindow::openMapFromMenu(int volumeId, const QString& mapPgrid)
{
    on_flipbarMapSelected(volumeId, mapPgrid);
}

void MainWindow::requestUserReset()
{
    on_resetUserRequest();
}

void MainWindow::requestNewStateName()
{
    on_selectStateName();
}

void MainWindow::on_selectStateName()
{
    qCInfo(lcShell) << "Selecting New Cloud State Name.";
    auto* dialog = new NewStateWidget(this);
    m_newStateDialog = dialog;
    coverWithOverlay(dialog);
    dialog->show();
    dialog->raise();
    dialog->stateNameEdit()->setFocus();
    connect(dialog, &NewStateWidget::newStateClosed, FlipbarQml::getInstance(this), &FlipbarQml::onNewStateCanceled);
    connect(dialog, &NewStateWidget::newStateClosed, this, &MainWindow::on_newStateClosed);
}

void MainWindow::on_newStateClosed()
{
    m_newStateDialog.clear();
}

void MainWindow::on_resetUserRequest()
{
    auto* dialog = new ResetUserDataWidget(this);
    m_resetUserDialog = dialog;
    coverWithOverlay(dialog);
    dialog->show();
    dialog->raise();
    dialog->captchaEdit()->setFocus();
    connect(dialog, &ResetUserDataWidget::opeationConfirmed, this, &MainWindow::on_resetUserConfirmed);
}

void MainWindow::on_resetUserConfirmed(QString folder)
{
    // The dialog has answered: it goes whatever happens next.
    if (m_resetUserDialog)
        m_resetUserDialog->hide();
    m_resetUserDialog.clear();
    // The user's open windows save into the user's own database first (a window that
    // stays open keeps the user signed in, and the folder); then the sign-out opens
    // the anonymous database and the folder may go.
    // The folder is checked against the working folder known before the sign-out
    // opens another database: only a user's folder right inside it goes, never the
    // one of the database open afterwards.
    const QString working = pgr::ResourceManager().getPagoraWorkingDir().absolutePath();
    const QPointer<MainWindow> self(this);
    FlipbarQml::signOut([self, folder, working] {
        if (self)
            self->removeSignedOutFolder(folder, working);
    });
}

void MainWindow::removeSignedOutFolder(const QString& folder, const QString& working)
{
    if (!folder.isEmpty()) {
        // Without a database open after the sign-out (the anonymous user's is
        // damaged, unwritable, or the disk is full) nobody can say which folder is
        // in use: nothing is deleted, and the user is told so.
        QString openHome;
        try {
            openHome = pgr::ResourceManager().getPagoraCurrentUserHome().absolutePath();
        } catch (const QString& error) {
            qCWarning(lcShell) << "user reset: no database open after the sign-out (" << error
                               << "), the folder is left in place:" << folder;
        }
        if (openHome.isEmpty()) {
            AlertManager::showBox(AlertManager::request(
                QStringLiteral("resetUserDatabaseFailed"),
                QStringLiteral("Sei uscito dal tuo account, ma non è stato possibile aprire i dati locali dell'app "
                               "(file danneggiato o non scrivibile, o disco pieno): i libri scaricati nella cartella "
                               "%1 non sono stati eliminati. Chiudi PagoraX e riaprilo.")
                    .arg(QDir::toNativeSeparators(folder))));
        } else if (pgr::reset::isRemovableUserFolder(folder, working, openHome)) {
            if (!QDir(folder).removeRecursively())
                qCWarning(lcShell) << "user reset: the folder could not be removed completely:" << folder;
        } else {
            qCWarning(lcShell) << "user reset: not a user's folder, left in place:" << folder;
        }
    }
}

void MainWindow::on_actionDeleteAllUserContent_triggered()
{
    on_resetCloudRequest();
}

void MainWindow::on_resetCloudRequest()
{
    qCInfo(lcShell) << "User Requesting Cloud Reset.";
    auto* dialog = new ResetCloudWidget(this);
    m_resetCloudDialog = dialog;
    coverWithOverlay(dialog);
    dialog->show();
    dialog->raise();
    dialog->captchaEdit()->setFocus();
    connect(dialog, &ResetCloudWidget::resetCloudClosed, this, &MainWindow::on_resetCloudClosed);
    connect(dialog, &ResetCloudWidget::refreshAfterCloudOperation, this, &MainWindow::on_refreshAfterCloudOperation);
}

void MainWindow::on_resetCloudClosed()
{
    // The dialog hid itself; a new request builds a new one.
    if (m_resetCloudDialog)
        m_resetCloudDialog->deleteLater();
    m_resetCloudDialog.clear();
}

void MainWindow::on_refreshAfterCloudOperation()
{
    reloadUserDataOnPages();
    if (BookshelfPage* bookshelf = pageOf<PageKind::Bookshelf>())
        bookshelf->doRefresh();
}

void MainWindow::reloadUserDataOnPages()
{
    for (int kind = 0; kind < pageKindCount; ++kind) {
        if (PagoraPage* built = page(PageKind(kind)))
            built->reloadUserData();
    }
}
