// The main window's remaining actions: the BES option with the tutorial of the
// facilitated maps, the on-screen keyboard, the about boxes and the developer's
// "Extra" menu, the entries developer mode adds to "Strumenti", the problem report
// and the notice shown before HTML content.

#include "account/apiv5manager.h"
#include "account/session.h"
#include "dialogs/alertmanager.h"
#include "dialogs/ipagoraview.h"
#include "foundation/buildsettings.h"
#include "foundation/developermode.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/settingskeys.h"
#include "foundation/version.h"
#include "library/book.h"
#include "library/library.h"
#include "shell/browseralert.h"
#include "shell/configform.h"
#include "shell/infowidget.h"
#include "shell/mainwindow.h"
#include "shell/shelllog.h"
#include "shell/tutorialform.h"
#include "shell/virtualkeyboard.h"

#include <QAction>
#include <QDebug>
#include <QDesktopServices>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStackedWidget>
#include <QUrl>

namespace {

// The static is filled from PGR_GIT_BRANCH on the first call. Returning a reference lets
// setBuildBranchForTests replace the value that buildExtraMenu reads.
QString& mainWindowBuildBranch()
{
    static QString branch = QStringLiteral(PGR_GIT_BRANCH);
    return branch;
}

void showReportMessage(const QString& operation, const QString& text)
{
    AlertManager::showBox(AlertManager::request(operation, text));
}

} // namespace

// Only a buildExtraMenu call made after this one sees the new name; a menu already built is not
// revisited. The value belongs to the process, not to this window, so it also holds for windows
// created later.
void MainWindow::setBuildBranchForTests(const QString& branch)
{
    mainWindowBuildBranch() = branch;
}

VirtualKeyboard* MainWindow::virtualKeyboard() const
{
    return m_keyboard;
}

QWidget* MainWindow::tutorialOverlay() const
{
    return m_tutorialOverlay;
}

BrowserAlert* MainWindow::browserAlert() const
{
    return m_browserAlert;
}

QWidget* MainWindow::reportForm() const
{
    return m_reportForm.widget;
}

// Meant to run once per window: these are plain connections, so a second call would make every
// handler run twice for each trigger.
void MainWindow::connectActions()
{
    connect(m_actionEsporta, &QAction::triggered, this, &MainWindow::on_actionEsporta_triggered);
    connect(m_actionImporta, &QAction::triggered, this, &MainWindow::on_actionImporta_triggered);
    connect(m_actionTotalReset, &QAction::triggered, this, &MainWindow::on_actionTotalReset_triggered);
    connect(m_actionVirtualKeyboard, &QAction::triggered, this, &MainWindow::on_actionVirtualKeyboard_triggered);
    connect(m_actionUtenteBes, &QAction::triggered, this, &MainWindow::on_actionUtente_BES_triggered);
    connect(m_actionInfo, &QAction::triggered, this, &MainWindow::on_pagora_info_triggered);
}

// The menu appears on every branch except the two compared here. The match is exact and
// case-sensitive, so "feature/x" gets the menu and "master" does not; in that case m_menuExtra is
// left untouched.
void MainWindow::buildExtraMenu()
{
    const QString& branch = mainWindowBuildBranch();
    if (branch == QLatin1String("master") || branch == QLatin1String("HEAD"))
        return;
    m_menuExtra = menuBar()->addMenu(QStringLiteral("Extra"));
    m_menuExtra->setObjectName(QStringLiteral("menuExtra"));
    QAction* about = m_menuExtra->addAction(QStringLiteral("About"));
    about->setObjectName(QStringLiteral("actionAbout"));
    connect(about, &QAction::triggered, this, &MainWindow::on_showAboutWin);
    QAction* configs = m_menuExtra->addAction(QStringLiteral("Configs"));
    configs->setObjectName(QStringLiteral("actionConfigs"));
    connect(configs, &QAction::triggered, this, &MainWindow::on_showConfigWin);
}

// ---- BES option and tutorial ------------------------------------------------

void MainWindow::setupBESAction()
{
    // Without an API manager or a session the option simply shows as unticked.
    Session* session = Globals::apiManager ? Globals::apiManager->session() : nullptr;
    // setChecked emits toggled but not triggered, and the handler is connected to triggered.
    // Syncing the tick from the session therefore neither writes the setting again nor opens the
    // tutorial.
    m_actionUtenteBes->setChecked(session && session->isUserBES());
}

// Stores the choice as the text "true" or "false", then updates the session if there is one.
// Unticking ends there; ticking goes on to open the tutorial over the window.
void MainWindow::on_actionUtente_BES_triggered(bool checked)
{
    pgr::PgConfig::getInstance()->setConfig(QString::fromLatin1(pgr::keys::userIsBes),
                                            checked ? QStringLiteral("true") : QStringLiteral("false"));
    if (Globals::apiManager && Globals::apiManager->session())
        Globals::apiManager->session()->setUserIsBes(checked);
    if (!checked)
        return;
    // Ticking again while a tutorial is open still saves the choice, but does not stack a second
    // overlay.
    if (m_tutorialOverlay)
        return;
    auto* overlay = new QFrame(this);
    overlay->setObjectName(QStringLiteral("besTutorialOverlay"));
    overlay->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,153);"));
    m_tutorialOverlay = overlay;
    coverWithOverlay(overlay);
    // The form is a child of the overlay, so the two share one lifetime and the form is drawn
    // above the dark background.
    auto* tutorial = new TutorialForm(overlay);
    connect(tutorial, &TutorialForm::closeTutorial, this, &MainWindow::on_tutorialFormClosed);
    // The page under the overlay takes no keys while the tutorial shows: its own
    // shortcuts (the boards page closes on Ctrl+S, the tutorial's next key) would
    // otherwise clash with the tutorial's, and neither would fire.
    m_stack->setEnabled(false);
    overlay->show();
    overlay->raise();
    tutorial->show();
}

// Undoes what opening the tutorial set up. The pages were disabled for the time it showed, so this
// slot is what makes them usable again.
void MainWindow::on_tutorialFormClosed()
{
    // The tutorial deletes itself and the overlay.
    m_tutorialOverlay.clear();
    m_stack->setEnabled(true);
}

// ---- On-screen keyboard ---------------------------------------------------------

void MainWindow::on_actionVirtualKeyboard_triggered()
{
    // The connection is made together with the keyboard pointer. Outside this branch, each use of
    // the menu entry would add another connection and the focus setup would run several times per
    // signal.
    if (!m_keyboard) {
        m_keyboard = VirtualKeyboard::getInstance(this);
        connect(this, &MainWindow::manageVirtualKeyboardFocus, m_keyboard.data(),
                &VirtualKeyboard::setupVirtualKeyboardFocus);
    }
    qCInfo(lcShell) << "Opened Virtual Keyboard";
    m_keyboard->show();
}

// ---- About boxes and the developer's panel --------------------------------------

void MainWindow::on_pagora_info_triggered()
{
    // The box has no parent to delete it, so WA_DeleteOnClose is what frees it. Nothing remembers
    // an open box, so each trigger creates another.
    auto* info = new InfoWidget();
    info->setAttribute(Qt::WA_DeleteOnClose);
    // Changing window flags hides a widget that is already visible, so this has to come before
    // show().
    info->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    info->show();
}

void MainWindow::on_showAboutWin()
{
    MessageBoxRequest box = AlertManager::request(QStringLiteral("aboutPagora"), getVersionNotes());
    box.title = QStringLiteral("About PagoraX");
    box.parent = this;
    AlertManager::showBox(box);
}

// Shows the configuration form centred on a dark backdrop that fills the window. The backdrop owns
// the form, and no member keeps either of them.
void MainWindow::on_showConfigWin()
{
    auto* backdrop = new QFrame(this);
    backdrop->setObjectName(QStringLiteral("configBackdrop"));
    backdrop->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    backdrop->setStyleSheet(QStringLiteral("QFrame{background-color: rgba(0,0,0,153);}"));
    // The window size is read once, here, for both the backdrop and the centring below.
    backdrop->setGeometry(0, 0, width(), height());
    auto* form = new ConfigForm(backdrop);
    // The backdrop's style sheet cascades to child frames, so the form sets its own background and
    // border to stay white.
    form->setStyleSheet(QStringLiteral("border:none; background-color: white;"));
    // Half the leftover space goes on each side: a 1000 by 700 window and a 400 by 300 form give
    // position (300, 200).
    form->move((width() - form->width()) / 2, (height() - form->height()) / 2);
    // Deleting the backdrop takes the form with it. The deletion is deferred because the signal
    // comes from that form, whose code is still running when it arrives.
    connect(form, &ConfigForm::configClosed, backdrop, &QObject::deleteLater);
    backdrop->show();
    backdrop->raise();
    form->show();
}

// ---- Developer mode -----------------------------------------------------------

void MainWindow::reloadDeveloperMode()
{
    // Brings the tools menu in line with the stored mode and can be called repeatedly. A non-empty
    // m_developerActions is the mark that the entries are already in the menu.
    pgr::DeveloperMode* mode = pgr::DeveloperMode::getInstance();
    const bool on = mode->isModeEnabled();
    qCInfo(lcShell).noquote() << "DEVELOPERMODE: " + QString::fromLatin1(on ? "true" : "false");
    if (!on) {
        for (QAction* action : std::as_const(m_developerActions)) {
            // removeAction only takes the entry out of the menu, so the action itself still has to
            // be deleted.
            m_menuTool->removeAction(action);
            action->deleteLater();
        }
        m_developerActions.clear();
        return;
    }
    // A further reload with the mode still on keeps the existing entries, including the current
    // tick of the md5 one.
    if (!m_developerActions.isEmpty())
        return;
    QAction* analytics = m_menuTool->addAction(QStringLiteral("Analytics"));
    analytics->setObjectName(QStringLiteral("actionAnalytics"));
    connect(analytics, &QAction::triggered, this, &MainWindow::showAnalyticsWidget);
    QAction* md5 = m_menuTool->addAction(QStringLiteral("Spedizione password md5 al login"));
    md5->setObjectName(QStringLiteral("actionMd5Password"));
    md5->setCheckable(true);
    // The stored value is set before toggled is connected, so that showing it does not write it
    // back.
    md5->setChecked(mode->isMd5PwdEnabled());
    // Only the flag is stored: sign-in never sends a digest of the password.
    connect(md5, &QAction::toggled, mode, &pgr::DeveloperMode::setMd5PwdEnabled);
    QAction* volumes = m_menuTool->addAction(QStringLiteral("Scarica tutti i volume.xml"));
    volumes->setObjectName(QStringLiteral("actionDownloadAllVolumeXml"));
    connect(volumes, &QAction::triggered, this, &MainWindow::downloadAllVolumeXml);
    QAction* folder = m_menuTool->addAction(QStringLiteral("Apri Cartella libro"));
    folder->setObjectName(QStringLiteral("actionOpenBookFolder"));
    connect(folder, &QAction::triggered, this, &MainWindow::openBookFolder);
    // This list is what the switch-off branch walks. An entry added to the menu but left out here
    // would stay there after developer mode ends.
    m_developerActions = {analytics, md5, volumes, folder};
}

void MainWindow::showAnalyticsWidget()
{
    // The list is opened through a hook that may not be installed; then the request is only
    // logged.
    const ProblemReport::Hooks& hooks = ProblemReport::hooks();
    if (!hooks.showEventList) {
        qCInfo(lcShell) << "analytics event list: not available yet";
        return;
    }
    hooks.showEventList(this);
}

void MainWindow::openBookFolder()
{
    qCDebug(lcShell) << "openBookFolder";
    Book* book = Globals::library ? Globals::library->currentBook() : nullptr;
    if (!book)
        return;
    // The ISBN names a folder only when it names a book's own folder in the user's folder.
    const QString folder = pgr::ResourceManager().getBookFolderFromIsbn(book->isbn());
    // An empty result means the ISBN gave no usable folder, so nothing is handed to the desktop.
    if (folder.isEmpty())
        return;
    qCDebug(lcShell) << "Global dir" << folder;
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// ---- Problem report -----------------------------------------------------------

void MainWindow::sendErrorReport()
{
    // The checks run from the connection, to a form already open, to the hook that builds one.
    // Only the first tells the user; the others return quietly or with a log line.
    if (!Globals::apiManager || !Globals::apiManager->online()) {
        showReportMessage(QStringLiteral("reportOffline"),
                          QStringLiteral("Per poter segnalare un errore devi essere collegato a internet."));
        return;
    }
    if (m_reportForm.widget)
        return;
    const ProblemReport::Hooks& hooks = ProblemReport::hooks();
    if (!hooks.openForm) {
        qCInfo(lcShell) << "problem reports not available yet";
        return;
    }
    qCInfo(lcShell) << "Clicked Error Reporting";
    ProblemReport::FormEvents events;
    events.sendRequested = [this] { sendReportData(); };
    events.incomplete = [] {
        showReportMessage(QStringLiteral("reportIncomplete"),
                          QStringLiteral("Non hai inserito la descrizione del problema che hai riscontrato.\nCompila "
                                         "il campo per facilitarne la risoluzione."));
    };
    // The widget is read when the close request arrives, not when the callback is made. No sender
    // is passed, since closing a form does not involve a particular send.
    events.closeRequested = [this] { endReport(m_reportForm.widget, nullptr); };
    m_reportForm = hooks.openForm(this, events);
    // A hook that returns no widget leaves the window without an open report, so a later request
    // can try again.
    if (!m_reportForm.widget)
        return;
    coverWithOverlay(m_reportForm.widget);
    m_reportForm.widget->show();
    m_reportForm.widget->raise();
}

void MainWindow::sendReportData()
{
    const ProblemReport::Hooks& hooks = ProblemReport::hooks();
    if (!m_reportForm.widget || !hooks.send)
        return;
    ProblemReport::Content content;
    // Pages that do not implement IPagoraView leave viewFacts at its default.
    if (auto* view = qobject_cast<IPagoraView*>(m_stack->currentWidget()))
        content.viewFacts = view->getViewInfo();
    // The form's accessors are optional: a missing one counts as empty text, no file or no log.
    content.text = m_reportForm.text ? m_reportForm.text() : QString();
    content.file = m_reportForm.file ? m_reportForm.file() : QString();
    content.includeLog = m_reportForm.includeLog && m_reportForm.includeLog();
    // The callbacks need the sender, but it exists only once send returns. They share this holder,
    // which is filled afterwards; a callback that runs before then finds null, which endReport
    // accepts.
    auto sender = std::make_shared<QPointer<QObject>>();
    // The report ends with the form it was sent from, not with whichever is open then.
    const QPointer<QWidget> form = m_reportForm.widget;
    ProblemReport::SendEvents events;
    events.complete = [this, sender, form] {
        sendReportComplete();
        endReport(form, *sender);
    };
    events.failed = [this, sender, form](const QString& error) {
        sendReportError(error);
        endReport(form, *sender);
    };
    *sender = hooks.send(content, events);
}

void MainWindow::sendReportComplete()
{
    showReportMessage(QStringLiteral("reportSent"),
                      QStringLiteral("La tua segnalazione è stata inviata con successo!"));
}

// The error text is appended unchanged: "timeout" shows as "Invio segnalazione non riuscito.
// timeout".
void MainWindow::sendReportError(const QString& error)
{
    showReportMessage(QStringLiteral("reportFailed"), QStringLiteral("Invio segnalazione non riuscito. ") + error);
}

// Ends one report. The sender is always released, but the form only if it is still the open one.
// If form A is sent and closed and form B opened, A's late answer finds its pointer null or
// different from B, and B stays.
void MainWindow::endReport(const QPointer<QWidget>& form, QObject* sender)
{
    if (sender)
        sender->deleteLater();
    if (!form || form != m_reportForm.widget)
        return;
    // This must precede the reset: closeRequested passes m_reportForm.widget itself, so form may
    // refer to the very member the next line empties.
    form->deleteLater();
    m_reportForm = {};
}

// ---- Browser notice -----------------------------------------------------------

void MainWindow::on_browserAlertRequest()
{
    // "0" is written by the notice's "Non mostrare più"; anything else shows it.
    const QString show =
        pgr::PgConfig::getInstance()->findOne(QString::fromLatin1(pgr::keys::browserAlert), QStringLiteral("1"));
    // Besides the user's choice, a notice still on screen also stops the request, so notices never
    // pile up.
    if (show == QLatin1String("0") || m_browserAlert)
        return;
    auto* alert = new BrowserAlert(this);
    m_browserAlert = alert;
    coverWithOverlay(alert);
    connect(alert, &BrowserAlert::browerAlertClosed, this, &MainWindow::on_browserAlertClosed);
    alert->show();
    alert->raise();
}

void MainWindow::on_browserAlertClosed()
{
    // It hid itself; the next HTML content makes a new one when it is to show.
    if (m_browserAlert)
        m_browserAlert->deleteLater();
    // deleteLater leaves the object alive until the event loop runs. Clearing the pointer now lets
    // a request that arrives in between create its notice.
    m_browserAlert.clear();
}
