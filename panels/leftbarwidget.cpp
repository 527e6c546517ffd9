/*
 * Runs the button bar of a page: each click closes what is open, then shows one shared panel or
 * emits a signal for the page to act on. Opening nearly always goes through closeAll(), which
 * unchecks the buttons and hides the panels and sign-in parts, so the button is checked and the
 * panel shown only after it. A bar starts with the bookshelf's buttons, and setVolume() turns it
 * into a book's bar and keeps the volume for later map requests. Session changes, showing, hiding
 * and resizing re-place or close the same panels, which several bars may point to at once.
 */
#include "panels/leftbarwidget.h"

#include "account/apiv5manager.h"
#include "account/reminderwidget.h"
#include "catalog/user.h"
#include "content/contentreference.h"
#include "foundation/globals.h"
#include "foundation/statictables.h"
#include "foundation/uihelpers.h"
#include "foundation/userstrings.h"
#include "library/library.h"
#include "panels/flipbarqml.h"
#include "panels/panelslog.h"
#include "panels/qmltoc.h"
#include "panels/resourceviewqml.h"
#include "panels/sidepanels.h"
#include "dialogs/alertmanager.h"
#include "sync/dbsync.h"
#include "ui_leftbarwidget.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMenuBar>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>

namespace {

// One set of hooks for all bars, built on first use. Both functions are empty until
// setMainWindowHooks() runs, so callers test them before calling.
LeftBarWidget::MainWindowHooks& leftBarHooks()
{
    static LeftBarWidget::MainWindowHooks hooks;
    return hooks;
}

// Reads the local user row with id 1, not the REST client. A QString thrown by the lookup counts
// as anonymous, so the constructor then leaves the report button hidden.
bool leftBarUserIsAnonymous()
{
    try {
        return pgr::User().findById(1).getUserName() == QLatin1String("anonymous");
    } catch (const QString&) {
        return true;
    }
}

bool leftBarOnline()
{
    return Globals::apiManager && Globals::apiManager->online();
}

bool leftBarSignedIn()
{
    return Globals::apiManager && Globals::apiManager->userIsLoggedIn();
}

} // namespace

// Replaces the whole set, so a hook left empty in the new one is lost. Bars already built see the
// change, since they look the hooks up at each use.
void LeftBarWidget::setMainWindowHooks(MainWindowHooks hooks)
{
    leftBarHooks() = std::move(hooks);
}

QString LeftBarWidget::shownPageName()
{
    return leftBarHooks().currentWidgetName ? leftBarHooks().currentWidgetName() : QStringLiteral("QmlBookshelf");
}

LeftBarWidget::LeftBarWidget(QWidget* parent) : LeftBar(parent), m_ui(std::make_unique<Ui::LeftBarWidget>())
{
    m_ui->setupUi(this);

    m_ui->reportButton->setVisible(!leftBarUserIsAnonymous());
    // The book buttons and separators stay hidden until setVolume() shows them.
    for (QWidget* w : {static_cast<QWidget*>(m_ui->homeButton), static_cast<QWidget*>(m_ui->backButton),
                       static_cast<QWidget*>(m_ui->tocButton), static_cast<QWidget*>(m_ui->line_1),
                       static_cast<QWidget*>(m_ui->blackboardButton), static_cast<QWidget*>(m_ui->mapsButton),
                       static_cast<QWidget*>(m_ui->line_2)})
        w->hide();
    if (Globals::dvdMode) {
        m_ui->flipbarButton->hide();
        m_ui->syncButton->hide();
        m_ui->supportButton->hide();
    }

    // Null when the bar's window is no QMainWindow; topOffset() then gives 0.
    m_mainWindow = qobject_cast<QMainWindow*>(window());
    qCDebug(lcPanels) << "menuOff" << topOffset();

    // The panels belong to the main window: they stand at (50, top offset) of it
    // whatever page the bar is on.
    m_toc = QmlToc::getInstance(window());
    // The panel is shared, so building a bar also hides it if another bar had it open.
    placePanel(m_toc);
    if (!m_toc->isConnected())
        m_toc->setConnected(true);

    m_resources = ResourceViewQml::getInstance(window());
    placePanel(m_resources);

    // Unlike the side panels, the reminder is created anew for each bar.
    m_reminder = new ReminderWidget(window());
    m_reminder->hide();
    // The "LOGIN" bubble opens the sign-in form, as the user button does for a
    // user who is not signed in.
    connect(m_reminder, &ReminderWidget::clicked, this, &LeftBarWidget::initLoginform);

    if (Globals::apiManager)
        connect(Globals::apiManager, &ApiV5Manager::userSessionChanged, this, &LeftBarWidget::on_sessionChanged);

    // With the bar as context object, the check is dropped if the bar is destroyed before the
    // delay ends.
    QTimer::singleShot(loginCheckDelay, this, &LeftBarWidget::checkLoginWindow);

    m_flipbar = FlipbarQml::getInstance(window());
    // Each bar connects to the one shared menu, so its close() signal reaches them all, not just
    // the bar that opened it.
    connect(m_flipbar, &FlipbarQml::close, this, &LeftBarWidget::on_flipbarClose);
    placePanel(m_flipbar);
}

// Defined here, where the generated form class is complete: the unique_ptr cannot delete the type
// the header only declares.
LeftBarWidget::~LeftBarWidget() = default;

void LeftBarWidget::markAsHolder(QWidget* holder)
{
    holder->setProperty("leftBarHolder", true);
}

// Climbs one marked holder at most: for page > holder > bar it gives the page, for page > bar the
// direct parent. Null when the bar has no parent.
QWidget* LeftBarWidget::page() const
{
    QWidget* parent = parentWidget();
    if (parent && parent->property("leftBarHolder").toBool())
        parent = parent->parentWidget();
    return parent;
}

// Never null: window() returns the bar itself when it has no parent.
QWidget* LeftBarWidget::hostWidget() const
{
    QWidget* onPage = page();
    QWidget* host = onPage ? onPage->parentWidget() : nullptr;
    return host ? host : window();
}

int LeftBarWidget::barHeight() const
{
    return height();
}

// Uses menuWidget() because menuBar() would create a menu bar when there is none. isVisibleTo()
// asks whether the menu would show along with the main window, so the answer also holds before
// that window is on screen.
int LeftBarWidget::topOffset() const
{
    QWidget* menu = m_mainWindow ? m_mainWindow->menuWidget() : nullptr;
    return menu && menu->isVisibleTo(m_mainWindow) ? menu->height() : 0;
}

// With a 24-pixel menu and a bar 700 high, the panel goes to (50, 24) at 430 x 700. It does not
// change whether the panel is shown.
void LeftBarWidget::fitPanel(QWidget* panel) const
{
    if (!panel)
        return;
    panel->move(50, topOffset());
    panel->resize(panelWidth, barHeight());
    SidePanels::of(panel)->keepAboveTheBar(panel);
}

void LeftBarWidget::placePanel(QWidget* panel) const
{
    if (!panel)
        return;
    panel->hide();
    fitPanel(panel);
}

// Only hides: the form object survives for the next click on the user button, and m_reminderWanted
// keeps its value, so positionLoginReminder() can bring the bubble back.
void LeftBarWidget::hideLoginParts()
{
    if (m_loginForm)
        m_loginForm->hide();
    if (m_reminder)
        m_reminder->hide();
}

void LeftBarWidget::closeAllButSignIn()
{
    // Must be read before closeAll(), which hides the form. The reminder is not restored here;
    // callers that want it call positionLoginReminder() afterwards.
    const bool signingIn = m_loginForm && m_loginForm->isVisible();
    closeAll();
    if (signingIn) {
        m_loginForm->show();
        m_loginForm->raise();
    }
}

// Unchecks this bar's buttons only, but the panels it hides are shared, so they vanish for every
// bar.
void LeftBarWidget::closeAll()
{
    for (QPushButton* button : {m_ui->tocButton, m_ui->mapsButton, m_ui->flipbarButton, m_ui->blackboardButton})
        button->setChecked(false);
    if (m_toc)
        m_toc->hide();
    if (m_resources) {
        m_resources->hide();
        m_resources->clearNewNodeText();
    }
    if (m_flipbar)
        m_flipbar->hide();
    hideLoginParts();
}

// Shows the panel where the last fitPanel() put it, without placing it again.
void LeftBarWidget::backToToc()
{
    closeAll();
    m_ui->tocButton->setChecked(true);
    if (m_toc)
        m_toc->show();
}

void LeftBarWidget::setVolume(const pgr::Volume& volume)
{
    m_volume = volume;
    if (m_resources && !m_resources->isConnected())
        m_resources->setConnected(true);

    m_ui->homeButton->show();
    m_ui->backButton->show();
    m_ui->line_1->show();

    qCDebug(lcPanels) << "TOC " << m_toc.data() << "VOL.TOC()" << volume.getHasTOC();
    // The shared contents panel takes the new volume only when that volume has a table of
    // contents; otherwise its button is hidden.
    if (m_toc && volume.getHasTOC()) {
        m_toc->setVolume(volume);
        m_ui->tocButton->show();
    } else {
        m_ui->tocButton->hide();
    }

    m_ui->blackboardButton->show();
    m_ui->mapsButton->show();
    m_ui->line_2->show();
    m_ui->syncButton->hide();

    // Clearing the wish, not just hiding the bubble, keeps later show and resize events from
    // bringing it back over a book. Only showLoginReminder() sets it again.
    m_reminderWanted = false;
    if (m_reminder)
        m_reminder->hide();
}

void LeftBarWidget::setVolume(const pgr::Volume& volume, int unused)
{
    Q_UNUSED(unused);
    setVolume(volume);
}

// Takes away the sync button along with all the book buttons, and leaves the user button with its
// separator. The stored volume stays as it was.
void LeftBarWidget::hideBookshelfMapButtons()
{
    for (QWidget* w : {static_cast<QWidget*>(m_ui->homeButton), static_cast<QWidget*>(m_ui->backButton),
                       static_cast<QWidget*>(m_ui->line_1), static_cast<QWidget*>(m_ui->tocButton),
                       static_cast<QWidget*>(m_ui->blackboardButton), static_cast<QWidget*>(m_ui->mapsButton),
                       static_cast<QWidget*>(m_ui->line_2), static_cast<QWidget*>(m_ui->syncButton)})
        w->hide();
    m_ui->flipbarButton->show();
    m_ui->line_3->show();
}

void LeftBarWidget::on_homeButton_clicked()
{
    qCInfo(lcPanels) << "User Pressed \"Home\" Button.";
    closeAll();
    // The split is asked to close before the page is asked to leave; directly connected slots run
    // in this order.
    Q_EMIT closeSplitRequested();
    Q_EMIT homeActionRequested();
}

void LeftBarWidget::on_backButton_clicked()
{
    qCInfo(lcPanels) << "User Pressed \"Back\" Button.";
    closeAll();
    Q_EMIT closeSplitRequested();
    Q_EMIT backActionRequested();
}

void LeftBarWidget::on_tocButton_clicked()
{
    qCInfo(lcPanels) << "User Pressed \"TOC\" Button.";
    if (!m_toc)
        return;
    if (m_toc->isVisible()) {
        closeAll();
        return;
    }
    closeAll();
    // closeAll() has just unchecked this button, so it is checked again here, after that call.
    m_ui->tocButton->setChecked(true);
    fitPanel(m_toc);
    m_toc->show();
    m_toc->raise();
}

// Closes the contents panel alone; unlike closeAll(), it leaves the user menu and sign-in parts as
// they are.
void LeftBarWidget::on_closeToc()
{
    qCInfo(lcPanels) << "User Closed \"TOC\".";
    if (!m_toc)
        return;
    m_ui->tocButton->setChecked(false);
    m_toc->hide();
}

// Hides the two panels one by one instead of calling closeAll(), so this button keeps its checked
// state. The board itself is the page's to toggle.
void LeftBarWidget::on_blackboardButton_clicked()
{
    qCInfo(lcPanels) << "User Pressed \"Blackboard\" Button.";
    if (m_resources && m_resources->isVisible()) {
        m_ui->mapsButton->setChecked(false);
        m_resources->hide();
    }
    if (m_toc && m_toc->isVisible()) {
        m_ui->tocButton->setChecked(false);
        m_toc->hide();
    }
    Q_EMIT toggleBlackboardActionRequested();
}

void LeftBarWidget::on_mapsButton_clicked()
{
    qCInfo(lcPanels) << "User Pressed \"Maps\" Button.";
    if (!m_resources)
        return;
    // Maps and unit resources share this panel. A click closes it only when it shows maps; with
    // another type on show it switches to maps.
    if (m_resources->isVisible() && m_resources->getResourcesType().toString() == QLatin1String("maps")) {
        closeAll();
        m_ui->mapsButton->setChecked(false);
        m_resources->hide();
        return;
    }
    closeAll();
    m_ui->mapsButton->setChecked(true);
    fitPanel(m_resources);
    getDataAboutMaps(true);
}

// In unit 12 the filter passed on is "12". With no current unit (-1), or when the caller does not
// ask for the unit, it stays empty, as for the list of all maps.
void LeftBarWidget::getDataAboutMaps(bool ofCurrentUnit)
{
    QString unit;
    if (ofCurrentUnit) {
        const int current = pgr::ContentReference::getInstance().getUnit();
        if (current != -1)
            unit = QString::number(current);
        else
            qCInfo(lcPanels) << "seems to be you are not in a unit while clicking on map button on the leftbar";
    }
    qCDebug(lcPanels) << "detecting maps on " << unit << m_volume.getIsbn();
    if (m_resources) {
        m_resources->showMaps(m_volume.getIsbn(), QList<QString>(), unit);
        m_resources->raise();
    }
}

void LeftBarWidget::on_addNodeRequest(QList<QString> texts)
{
    // Has to come before showMaps(), since it would hide the panel being filled.
    closeAll();
    m_ui->mapsButton->setChecked(true);
    if (!m_resources)
        return;
    fitPanel(m_resources);
    m_resources->showMaps(m_volume.getIsbn(), texts, QString());
    m_resources->raise();
}

void LeftBarWidget::backToAllMaps(QString isbn)
{
    const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(isbn);
    // When no volume has this ISBN, the bar keeps its current one, and the call below asks for
    // that volume's maps.
    if (!volumes.isEmpty())
        setVolume(volumes.first());
    else
        qCInfo(lcPanels) << "unable to go back to all map list";
    getDataAboutMaps(false);
}

void LeftBarWidget::on_toggleUnitResources(int unitId, QString resourceType)
{
    qCDebug(lcPanels) << unitId << " _ " << resourceType << (m_resources ? m_resources->isVisible() : false);
    if (!m_resources)
        return;
    // Any open content makes this call a close, whatever its type or unit; a different request
    // needs a second call to open.
    if (m_resources->isVisible()) {
        closeAll();
        m_resources->hide();
        return;
    }
    closeAll();
    fitPanel(m_resources);
    m_resources->showResources(QString::number(unitId), resourceType, true);
    m_resources->raise();
}

void LeftBarWidget::on_syncButton_clicked()
{
    if (!leftBarOnline()) {
        AlertManager::networkIsDownMessage();
        return;
    }
    pgr::DbSync* sync = pgr::DbSync::getInstance();
    const bool syncRunning = sync->isWorking();
    qCDebug(lcPanels) << "sync operations running:" << syncRunning;
    const bool downloading = Globals::library && Globals::library->anyBookDownloading();
    if (!syncRunning && !downloading) {
        qCInfo(lcPanels) << "Syncbutton click";
        // Override cursors stack: this one outlasts the method, until a restoreOverrideCursor()
        // call pops it.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        sync->refreshSync(true);
        return;
    }
    AlertManager::showCustomError(UserStrings::OPERATION_DENIED_DURING_DOWNLOAD);
    qCInfo(lcPanels) << "Syncbutton click - do nothing, sync already working";
}

// Opening needs both the sync and the registry work to be idle, but an open menu can be closed at
// any time. When idle, a signed-in user gets the menu and anyone else the sign-in form.
void LeftBarWidget::on_flipbarButton_clicked()
{
    pgr::DbSync* sync = pgr::DbSync::getInstance();
    const bool syncRunning = sync->isWorking();
    qCDebug(lcPanels) << "sync operations running:" << syncRunning;
    const bool menuShown = m_flipbar && m_flipbar->isVisible();
    if (!syncRunning && !sync->registryWorking()) {
        if (menuShown) {
            closeAll();
            return;
        }
        closeAll();
        m_ui->flipbarButton->setChecked(true);
        if (leftBarSignedIn()) {
            if (m_flipbar) {
                fitPanel(m_flipbar);
                // The lists are rebuilt before the menu is shown, so it does not appear with the
                // old ones.
                m_flipbar->doRefresh();
                m_flipbar->show();
                m_flipbar->raise();
            }
        } else {
            // A form hidden by closeAll() still exists and is shown again instead of being built
            // anew.
            if (!m_loginForm)
                initLoginform();
            else
                m_loginForm->show();
        }
        return;
    }
    if (menuShown) {
        closeAll();
        return;
    }
    // The button toggled itself: the menu stays closed.
    m_ui->flipbarButton->setChecked(false);
    AlertManager::showBox(AlertManager::request(
        QStringLiteral("userMenuDuringDownload"),
        QStringLiteral("Mentre scarichi un libro, o sincronizzi l'applicazione, non puoi accedere al menù utente")));
}

void LeftBarWidget::on_supportButton_clicked()
{
    if (!leftBarOnline()) {
        AlertManager::networkIsDownMessage();
        return;
    }
    qCInfo(lcPanels) << "Clicked support button";
    QDesktopServices::openUrl(QUrl(SUPPORT_URL));
}

void LeftBarWidget::on_reportButton_clicked()
{
    if (leftBarHooks().sendErrorReport)
        leftBarHooks().sendErrorReport();
    else
        qCInfo(lcPanels) << "problem report not available yet";
}

void LeftBarWidget::resetTimeout()
{
    m_active = true;
}

// Signing in closes everything, the sign-in form included. Any other session state hides the
// report button and sends the user home from a book.
void LeftBarWidget::on_sessionChanged()
{
    if (leftBarSignedIn()) {
        m_ui->reportButton->show();
        m_active = true;
        closeAll();
        return;
    }
    // A user typing in the sign-in form keeps it when an anonymous session
    // settles meanwhile (the start-up's, late on a slow machine).
    closeAllButSignIn();
    // Comes after the closing, which hides the reminder.
    positionLoginReminder();
    m_ui->reportButton->hide();
    // Without the page-name hook the bookshelf counts as shown, so no signal is sent.
    if (shownPageName() != QLatin1String("QmlBookshelf"))
        Q_EMIT homeActionRequested();
}

void LeftBarWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Brings back the reminder that hideEvent() hid through closeAll(), if it is still wanted and
    // nobody is signed in.
    positionLoginReminder();
}

void LeftBarWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The panels are children of the main window, not of the bar, so they would stay on screen
    // when the bar's page goes.
    closeAll();
}

void LeftBarWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panels follow the window: as high as the bar, under the menu bar as it is now.
    for (QWidget* panel : {static_cast<QWidget*>(m_toc.data()), static_cast<QWidget*>(m_resources.data()),
                           static_cast<QWidget*>(m_flipbar.data())})
        fitPanel(panel);
    if (m_reminder)
        positionLoginReminder();
}
