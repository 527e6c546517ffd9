// The user's data as one file: "Appunti" > "Esporta" writes it, "Importa" reads it
// back in place of the current data; and the complete reset of the app for the
// current user, which starts the program again to delete that user's folder.

#include "catalog/user.h"
#include "cloud/cloudsync.h"
#include "dialogs/alertmanager.h"
#include "foundation/dbwork.h"
#include "foundation/savedfilemodes.h"
#include "foundation/sessionend.h"
#include "foundation/timeit.h"
#include "foundation/userstrings.h"
#include "panels/flipbarqml.h"
#include "reader/masterwidget.h"
#include "shell/mainwindow.h"
#include "shell/shelllog.h"
#include "shell/waitoverlay.h"
#include "shell/windowseams.h"
#include "userdata/pgdformat.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>

namespace {

const QString kPgdFilter = QStringLiteral("PGD (*.pgd);;Tutti i file (*)");
const QString kPgdSuffix = QStringLiteral(".pgd");

void showUserDataError(const QString& operation, const QString& text)
{
    AlertManager::showBox(AlertManager::request(operation, text));
}

// An import asked in a session that ended before the file was read.
void showImportSessionEnded()
{
    qCInfo(lcShell) << "import: the session it was asked in has ended, nothing read";
    showUserDataError(QStringLiteral("importSessionEnded"),
                      QStringLiteral("Il file non è stato importato: nel frattempo è cambiato l'utente collegato. I "
                                     "dati dell'utente collegato ora non sono stati modificati."));
}

} // namespace

void MainWindow::on_actionEsporta_triggered()
{
    exportUserData();
}

bool MainWindow::exportUserData()
{
    // The file dialog runs its own event loop: a window that went meanwhile (the
    // program ending) writes nothing, and neither does a session that ended meanwhile
    // (another user signed in, or the user signed out): the file is for the data of
    // the user who asked for it.
    const QPointer<MainWindow> alive(this);
    const pgr::DbGeneration database;
    QString fileName = WindowSeams::chooseSaveFile(this, QStringLiteral("Save .PGD ..."), kPgdFilter);
    qCInfo(lcShell) << "fileName" << fileName;
    if (!alive || fileName.isEmpty())
        return false;
    if (!fileName.endsWith(kPgdSuffix))
        fileName += kPgdSuffix;
    // What the open windows hold (the answers typed into a sheet on show, an activity's
    // data) goes into the file too: they save first.
    if (database.current())
        pgr::SessionEnd::saveOpenWindowsAndWait();
    if (!alive)
        return false;
    if (!database.current()) {
        qCInfo(lcShell) << "user data export: the session it was asked in has ended, nothing written";
        showUserDataError(QStringLiteral("exportSessionEnded"),
                          QStringLiteral("I dati non sono stati esportati: mentre sceglievi il file è cambiato "
                                         "l'utente collegato. Per esportare i dati dell'utente collegato ora, "
                                         "scegli di nuovo \"Esporta\"."));
        return false;
    }
    // Written through a save file: a failure leaves an earlier file as it was.
    const pgr::SavedFileModes modes(fileName);
    if (!pgdFormat::exportToFile(fileName)) {
        showUserDataError(QStringLiteral("exportFailed"),
                          QStringLiteral("Non è stato possibile salvare i tuoi dati nel file %1.\nControlla di poter "
                                         "scrivere in quella cartella e che ci sia spazio sufficiente, poi riprova.")
                              .arg(QDir::toNativeSeparators(fileName)));
        return false;
    }
    modes.apply();
    return true;
}

void MainWindow::on_actionImporta_triggered()
{
    MessageBoxRequest box = AlertManager::question(
        QStringLiteral("askImport"),
        QStringLiteral("Attenzione, caricando un file sovrascriverai il tuo stato corrente.\nVuoi Procedere?"),
        QStringLiteral("Si"));
    box.parent = this;
    const QPointer<MainWindow> alive(this);
    const pgr::DbGeneration database;
    // The user who confirmed is the one whose data the file replaces.
    if (AlertManager::showBox(box) == QMessageBox::Yes && alive && database.current())
        importConfirmed();
}

void MainWindow::importConfirmed()
{
    // The file dialog runs its own event loop: a window that went meanwhile (the
    // program ending) starts no import, and neither does a session that ended meanwhile.
    const QPointer<MainWindow> alive(this);
    const pgr::DbGeneration database;
    const QString fileName = WindowSeams::chooseOpenFile(this, QStringLiteral("Apri .PGD ..."), kPgdFilter);
    if (!alive || fileName.isEmpty())
        return;
    if (!database.current()) {
        showImportSessionEnded();
        return;
    }
    const QString shown = QDir::toNativeSeparators(fileName);
    // Only the program's own suffix, as written by "Esporta": "notes.PGD" is not one.
    if (!fileName.endsWith(kPgdSuffix)) {
        showUserDataError(QStringLiteral("importNotPgd"),
                          QStringLiteral("Il file %1 non è un file .pgd: scegli un file creato con \"Esporta\". I tuoi "
                                         "dati non sono stati modificati.")
                              .arg(shown));
        return;
    }
    {
        QFile file(fileName);
        if (!openImportFile(file))
            return;
    }
    // The file replaces the user's data: the open windows save and close first (a sheet
    // on show would write its answers back by their ids over the rows read in, a map
    // its document). One that stays open (it says why) keeps the data as they are. The
    // file goes into the database of the user who asked for it, or nowhere.
    const QPointer<MainWindow> self(this);
    pgr::SessionEnd::run(QStringLiteral("import"), [self, database, fileName] {
        if (!self)
            return;
        // Run after another end that was waiting (a sign-out): that session is over.
        if (!database.current()) {
            showImportSessionEnded();
            return;
        }
        self->importFile(fileName);
    });
}

bool MainWindow::openImportFile(QFile& file)
{
    if (file.open(QIODevice::ReadOnly))
        return true;
    qCWarning(lcShell) << "import: cannot open" << file.fileName() << file.errorString();
    showUserDataError(QStringLiteral("importCannotOpen"),
                      QStringLiteral("Non è stato possibile aprire il file %1. I tuoi dati non sono stati "
                                     "modificati.")
                          .arg(QDir::toNativeSeparators(file.fileName())));
    return false;
}

void MainWindow::importFile(const QString& fileName)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    QFile file(fileName);
    if (!openImportFile(file))
        return;
    qCInfo(lcShell) << " READ PGD FILE...";
    pgdFormat format(&file);
    const bool read = format.readAll();
    qCInfo(lcShell) << " READ PGD - FINISHED.";
    file.close();
    if (!read && format.notRestored()) {
        // The file is sound: the user must not be told to throw it away.
        showUserDataError(QStringLiteral("importNotStored"),
                          QStringLiteral("Non c'è spazio per importare il file %1: i dati non si possono scrivere "
                                         "su questo computer (il disco potrebbe essere pieno). Il file non è "
                                         "danneggiato e i tuoi dati non sono stati modificati: libera spazio e "
                                         "riprova.")
                              .arg(shown));
        return;
    }
    if (!read) {
        showUserDataError(QStringLiteral("importRefused"),
                          QStringLiteral("Il file %1 è danneggiato o non contiene dati esportati da PagoraX. I tuoi "
                                         "dati non sono stati modificati.")
                              .arg(shown));
        return;
    }
    if (auto* reading = qobject_cast<MasterWidget*>(page(PageKind::Reading)))
        reading->refreshCurrentPage();
}

void MainWindow::on_actionTotalReset_triggered()
{
    if (!AlertManager::askConfirmationToProceed(UserStrings::CONFIRM_APP_RESET))
        return;
    if (!pgr::CloudSync::getInstance()->userHasARecentlyUpdatedState() &&
        !AlertManager::askConfirmationToProceed(UserStrings::CONFIRM_APP_RESET_WITHOUT_CLOUD))
        return;
    blockViewAndResetAppForCurrentUser();
}

void MainWindow::blockViewAndResetAppForCurrentUser()
{
    if (m_wait->overlay() || m_wait->coveringCount() > 1)
        return;
    // The user's open windows save into the user's own database before anything is
    // signed out or deleted; one that stays open keeps it all as it is.
    const QPointer<MainWindow> self(this);
    pgr::SessionEnd::run(QStringLiteral("complete reset"), [self] {
        if (self)
            self->resetAppForCurrentUser();
    });
}

void MainWindow::resetAppForCurrentUser()
{
    // Asked again while the windows closed (another overlay came meanwhile).
    if (m_wait->overlay() || m_wait->coveringCount() > 1)
        return;
    m_wait->show(WaitLoadScreenProgress::AppReset);
    // Painted before the work below holds the event loop.
    delay(200);

    // The restarted program deletes the folder of the user it is given: without
    // a user to name (the database cannot be read) nothing is signed out or
    // deleted, and the user is told so.
    QString userName;
    try {
        userName = pgr::User().findById(1).getUserName();
    } catch (const QString& error) {
        qCWarning(lcShell) << "complete reset: no local user row:" << error;
    } catch (...) {
        qCWarning(lcShell) << "complete reset: no local user row";
    }
    if (userName.isEmpty()) {
        m_wait->drop();
        showUserDataError(QStringLiteral("resetNoUser"),
                          QStringLiteral("Non è stato possibile leggere i dati locali dell'app (file danneggiato o "
                                         "disco pieno): il reset non è stato eseguito e nessun dato è stato "
                                         "eliminato."));
        return;
    }
    FlipbarQml::signOut();

    // The new process deletes the user's folder as it starts; this one quits only
    // once that process is running.
    const QString program = QCoreApplication::applicationFilePath();
    if (WindowSeams::launch(program, {QStringLiteral("-N"), userName})) {
        QCoreApplication::quit();
        return;
    }
    qCWarning(lcShell) << "complete reset: the program could not be started again:" << program;
    m_wait->drop();
    showUserDataError(QStringLiteral("resetRestartFailed"),
                      QStringLiteral("Non è stato possibile riavviare PagoraX per completare il reset. Chiudi il "
                                     "programma e riaprilo."));
}
