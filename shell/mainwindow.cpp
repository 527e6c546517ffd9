#include "shell/mainwindow.h"

#include "account/apiv5manager.h"
#include "cloud/cloudsync.h"
#include "content/pageinfo.h"
#include "dialogs/alertmanager.h"
#include "dialogs/modalmanager.h"
#include "events/eventsink.h"
#include "foundation/developermode.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/sessionend.h"
#include "foundation/texthelpers.h"
#include "foundation/uihelpers.h"
#include "kitaboo/pagorahttpserver.h"
#include "legends/legendindexopener.h"
#include "library/chaptergroup.h"
#include "library/library.h"
#include "panels/leftbarwidget.h"
#include "panels/qmltoc.h"
#include "panels/resourceviewqml.h"
#include "panels/sidepanels.h"
#include "shell/floatingaudio.h"
#include "shell/shelllog.h"
#include "shell/tutorialform.h"
#include "shell/virtualkeyboard.h"
#include "shell/waitoverlay.h"
#include "sync/dbsync.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace {
MainWindow::UserDataExport& mainWindowUserDataExport()
{
    static MainWindow::UserDataExport exporter;
    return exporter;
}
} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), m_wait(new WaitOverlay(this)), m_audio(new FloatingAudio(this)),
      m_sidePanels(new SidePanels(this))
{
    buildForm();
    setupUi();
    qRegisterMetaType<ChapterEventInfo>("ChapterEventInfo");
    qRegisterMetaType<pgr::PageInfo>("PageInfo");
    connectSubsystems();
    connectActions();
    // The disc edition's close saves the user's data through the export.
    setUserDataExport([](QWidget* parent) {
        auto* window = qobject_cast<MainWindow*>(parent);
        return window && window->exportUserData();
    });

    setupBESAction();
    m_pageCacheSize = determineMaxCachedPages();
    if (!cpuArchitectureIsI386())
        buildCachePageMenu(m_pageCacheSize);

    connect(m_actionDeleteAllUserContent, &QAction::triggered, this,
            &MainWindow::on_actionDeleteAllUserContent_triggered);
    if (Globals::dvdMode) {
        m_menuAppunti->removeAction(m_actionDeleteAllUserContent);
        m_menuTool->removeAction(m_actionTotalReset);
    } else {
        buildExtraMenu();
    }

    // Loading the developer flags reports them, which adds the developer entries
    // when the mode is on.
    connect(pgr::DeveloperMode::getInstance(), &pgr::DeveloperMode::configChanged, this,
            &MainWindow::reloadDeveloperMode);
    pgr::DeveloperMode::getInstance()->init();
    startLocalServer();
}

MainWindow::~MainWindow()
{
    // The pages go with the QWidget base, after this class: a focus change they
    // cause then must not reach this class's slot, nor a page switch that waited for
    // their windows (a page that goes counts as closed) take place.
    *m_whole = false;
    if (qApp)
        disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void MainWindow::setUserDataExport(UserDataExport exporter)
{
    mainWindowUserDataExport() = std::move(exporter);
}

void MainWindow::buildForm()
{
    setObjectName(QStringLiteral("MainWindow"));
    resize(1024, 700);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto* outer = new QVBoxLayout(central);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(central);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(0);
    outer->addWidget(frame);
    auto* inner = new QVBoxLayout(frame);
    inner->setObjectName(QStringLiteral("verticalLayout"));
    inner->setSpacing(0);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    inner->addLayout(row);
    setCentralWidget(central);

    auto action = [this](const char* name, const QString& text) {
        auto* a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    m_actionEsporta = action("actionEsporta", QStringLiteral("Esporta"));
    m_actionImporta = action("actionImporta", QStringLiteral("Importa"));
    m_actionDeleteAllUserContent = action("actionDeleteAllUserContent", QStringLiteral("Elimina tutti i dati"));
    m_actionDeleteAllUserContent->setIconVisibleInMenu(false);
    m_actionDeleteAllUserContent->setShortcutVisibleInContextMenu(false);
    m_actionVirtualKeyboard = action("actionVirtualKeyboard", QStringLiteral("Tastiera virtuale"));
    m_actionTotalReset = action("actionTotalReset", QStringLiteral("Reset completo della tua App Pagora"));
    m_actionUtenteBes = action("actionUtente_BES", QStringLiteral("Usa mappe facilitate"));
    m_actionUtenteBes->setCheckable(true);
    m_actionInfo = action("pagora_info", QString());
    const QString about = QStringLiteral("%1 %2").arg(QStringLiteral("Informazioni su"), QStringLiteral("PagoraX"));
    m_actionInfo->setText(about);
    m_actionInfo->setToolTip(about);
    m_actionInfo->setIconText(about);
    m_actionEliminaTuttiIDati = action("actionElimina_tutti_i_dati", QStringLiteral("Elimina tutti i dati"));

    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menuBar"));
    auto menu = [bar](const char* name, const QString& title) {
        QMenu* m = bar->addMenu(title);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    m_menuAppunti = menu("menuAppunti", QStringLiteral("Appunti"));
    m_menuAppunti->addAction(m_actionEsporta);
    m_menuAppunti->addAction(m_actionImporta);
    m_menuAppunti->addSeparator();
    m_menuAppunti->addAction(m_actionDeleteAllUserContent);
    m_menuTool = menu("menuTool", QStringLiteral("Strumenti"));
    m_menuTool->addAction(m_actionVirtualKeyboard);
    m_menuTool->addAction(m_actionTotalReset);
    m_menuMappe = menu("menuMappe", QStringLiteral("Mappe"));
    m_menuMappe->addAction(m_actionUtenteBes);
    m_menuInfo = menu("pagora_info_menu", QStringLiteral("?"));
    m_menuInfo->setContextMenuPolicy(Qt::NoContextMenu);
    m_menuInfo->addAction(m_actionInfo);
    setMenuBar(bar);
}

void MainWindow::setupUi()
{
    if (!m_stack) {
        m_stack = new QStackedWidget(this);
        m_stack->setObjectName(QStringLiteral("stackedWidget"));
        auto* row = findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout"));
        row->addWidget(m_stack);
        m_pages = std::make_unique<PageStack>(this, m_stack,
                                              [this](PageKind kind, PagoraPage* built) { wirePage(kind, built); });
        connect(m_stack, &QStackedWidget::currentChanged, this, &MainWindow::placeAudioForPage);
    }
    initPage(PageKind::Bookshelf);
}

void MainWindow::connectSubsystems()
{
    if (Library* library = Globals::library) {
        connect(library, &Library::errorOccurredWhileDownloading, this,
                [](QString text) { AlertManager::showCustomError(text); });
        connect(library, &Library::booksIsWaitingSync, this, [] { AlertManager::waitingSyncOrOnline(); });
        connect(library, &Library::diskSpaceError, this, &MainWindow::freeDiskSpaceError);
    }
    if (ApiV5Manager* api = Globals::apiManager) {
        connect(api, &ApiV5Manager::sessionError, this, [this](QString text) {
            qCWarning(lcShell) << "ApiV5Manager: session error" << text;
            // The sync the sign-in started ends here (its overlay, watchdog and
            // watches) before the box, which runs an event loop of its own.
            if (watchdogRunning() || waitOverlay())
                on_syncComplete();
            // A sign-in given up for a window that stays open: the window has said why.
            if (!text.isEmpty())
                AlertManager::showCustomError(text);
        });
        // The server no longer knows the stored session (the sign-in a refused
        // download asked for was refused too): the user signs in anew.
        connect(api, &ApiV5Manager::resumeFailed, this, [](bool expired) {
            if (expired)
                AlertManager::showCustomError(ApiV5Manager::SESSION_EXPIRED_MESSAGE);
        });
    }
    pgr::DbSync* sync = pgr::DbSync::getInstance();
    connect(sync, &pgr::DbSync::syncStarted, this, &MainWindow::on_syncStarted);
    connect(sync, &pgr::DbSync::syncFinished, this, &MainWindow::on_syncComplete);
    connect(sync, &pgr::DbSync::syncProgress, this, qOverload<int, int, int>(&MainWindow::on_SyncProgress));
    connect(sync, &pgr::DbSync::syncFinishedWithErrors, this, &MainWindow::on_syncFinishedWithErrors);
    if (ApiV5Manager* api = Globals::apiManager) {
        m_pagesUser = api->lastUser();
        connect(api, &ApiV5Manager::userSessionChanged, this, &MainWindow::on_sessionChanged);
    }
    connect(sync, &pgr::DbSync::refreshLibraryRequested, m_wait, &WaitOverlay::watchRefresh);
    connect(sync, &pgr::DbSync::stopOffered, m_wait, &WaitOverlay::offerStop);
    // The end of a cloud-state load: the bookshelf refreshes itself, the other pages
    // show the loaded annotations at once.
    connect(pgr::CloudSync::getInstance(), &pgr::CloudSync::syncDownloadState, this,
            &MainWindow::reloadUserDataOnPages);
    connectSidePanels();
}

void MainWindow::connectSidePanels()
{
    // The table of contents and the resources and maps panel are shared by every
    // page's left bar; what the user picks there comes here, once.
    QmlToc* toc = QmlToc::getInstance(this);
    connect(toc, &QmlToc::chapterSelected, this, &MainWindow::on_pageRequested);
    connect(toc, &QmlToc::extraSelected, this, &MainWindow::on_extraSelected);
    connect(toc, &QmlToc::resourceRequested, this, &MainWindow::on_resourceSelected);
    connect(toc, &QmlToc::diskSpaceError, this, &MainWindow::freeDiskSpaceError);
    ResourceViewQml* resources = ResourceViewQml::getInstance(this);
    // A map picked there while the reading screen shows opens in that screen's own
    // content stack (it follows the panel itself); from any other page it opens here.
    connect(resources, qOverload<QString>(&ResourceViewQml::mapRequested), this, [this](QString mapId) {
        if (!isShown(PageKind::Reading))
            on_mapSelected(mapId);
    });
    connect(resources, qOverload<>(&ResourceViewQml::newMapRequested), this, [this] {
        if (!isShown(PageKind::Reading))
            on_mapSelected();
    });
    if (analytics::IEventListener* listener = analytics::reportingListener()) {
        connect(toc, &QmlToc::tocShown, listener, &analytics::IEventListener::tocView);
        connect(
            toc, &QmlToc::tocClicked, listener,
            qOverload<const QString&, const ChapterEventInfo&, const QString&>(&analytics::IEventListener::tocClicked));
        connect(resources, &ResourceViewQml::tocResourceView, listener, &analytics::IEventListener::tocResourceView);
    }
}

void MainWindow::startLocalServer()
{
    m_server = new PagoraHttpServer(this);
    if (m_server->listen())
        qCInfo(lcShell).noquote() << "Server is listening at port " + m_server->url().toString() << m_server->port();
    else
        qCInfo(lcShell).noquote() << "Can't run internal http server at port " + QString::number(m_server->port());
    // The views name the server by the address it listens on, never by "localhost".
    Globals::getInstance()->setInternalServerAddress(m_server->url().adjusted(QUrl::RemovePort).toString(),
                                                     m_server->port());
}

void MainWindow::freeDiskSpaceError(qint64 bytes)
{
    MessageBoxRequest box = AlertManager::request(
        QStringLiteral("freeDiskSpaceError"),
        QStringLiteral(
            "ATTENZIONE!\nNon hai spazio a sufficienza per scaricare e scompattare i file.\nTi servono altri "
            "%1.\nPer liberare spazio, puoi cancellare singoli capitoli o interi libri che non usi più.")
            .arg(humanReadableBytes(bytes)));
    AlertManager::showBox(box);
}

void MainWindow::on_sessionChanged()
{
    ApiV5Manager* api = Globals::apiManager;
    const bool signedIn = api && api->userIsLoggedIn();
    if (signedIn) {
        qCInfo(lcShell) << "Login successful";
        pgr::DbSync::getInstance()->resetOpts();
    } else {
        if (BookshelfPage* bookshelf = pageOf<PageKind::Bookshelf>())
            bookshelf->clearContent();
        if (ChaptersPage* chapters = pageOf<PageKind::Chapters>())
            chapters->resetConnections();
    }
    m_actionTotalReset->setVisible(signedIn);
    setupBESAction();
    // The pages show the data of the user whose database was open when they were
    // built (a unit and its annotations, a map, a board): once another user's is open
    // (a sign-out, another user's sign-in, the anonymous user signing in), they go and
    // the bookshelf shows the books of the user now signed in. The windows of the
    // previous user have saved and closed before the database changed.
    const QString user = api ? api->lastUser() : QString();
    const QString previous = std::exchange(m_pagesUser, user);
    if (previous.isEmpty() || previous == user)
        return;
    const QList<PagoraPage*> pages = allPages();
    PagoraPage* shelf = page(PageKind::Bookshelf);
    if (pages.isEmpty() || (pages == QList<PagoraPage*>{shelf} && isShown(PageKind::Bookshelf)))
        return;
    qCInfo(lcShell) << "another user's data is open: the pages go back to the bookshelf";
    on_bookshelfRequested();
}

void MainWindow::focusChanged(QWidget* old, QWidget* now)
{
    // The on-screen keyboard follows the focus only while it is shown.
    if (QApplication::activeWindow() && m_keyboard && !m_keyboard->isHidden())
        Q_EMIT manageVirtualKeyboardFocus(old, now);
}

void MainWindow::coverWithOverlay(QWidget* overlay)
{
    if (!overlay)
        return;
    m_overlays.removeAll(nullptr);
    if (!m_overlays.contains(overlay))
        m_overlays.append(overlay);
    overlay->setGeometry(0, 0, width(), height());
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    Q_EMIT shown();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    m_wait->fitToWindow();
    m_overlays.removeAll(nullptr);
    for (const QPointer<QWidget>& overlay : std::as_const(m_overlays))
        overlay->setGeometry(0, 0, width(), height());
    if (m_tutorialOverlay) {
        if (auto* tutorial = qobject_cast<TutorialForm*>(m_tutorialOverlay->children().value(0)))
            tutorial->centerOnModal();
    }
    m_audio->place();
}

void MainWindow::quitAsAsked()
{
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The program ends as every session of a user does: the open windows save and close
    // first, into the user's database (a map may ask its user, a SCORM activity hands
    // over its data); one that stays open keeps the program running.
    if (!m_windowsClosedForQuit) {
        m_inCloseEvent = true;
        const QPointer<MainWindow> self(this);
        pgr::SessionEnd::run(QStringLiteral("quit"), [self] {
            if (!self)
                return;
            self->m_windowsClosedForQuit = true;
            // A close asked inside its own close event is not taken: a later answer
            // closes the window again from the event loop.
            if (!self->m_inCloseEvent)
                QMetaObject::invokeMethod(
                    self.data(),
                    [self] {
                        if (self)
                            self->close();
                    },
                    Qt::QueuedConnection);
        });
        m_inCloseEvent = false;
        if (!m_windowsClosedForQuit) {
            event->ignore();
            return;
        }
    }
    // A close refused below (the disc edition's question) asks the windows again next time.
    m_windowsClosedForQuit = false;
    qCDebug(lcShell) << "###### CLOSE EVENT!!! ######";
    LegendIndexOpener::getInstance().destroy();
    if (!Globals::dvdMode) {
        analytics::post(Globals::listener, [](analytics::IEventListener& l) { l.stopApp(); });
        QCoreApplication::quit();
        QMainWindow::closeEvent(event);
        return;
    }
    if (!askDiscEditionSave()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool MainWindow::askDiscEditionSave()
{
    const QDir temporary = pgr::ResourceManager().getPagoraTempFolder();
    auto removeTemporary = [&temporary] {
        if (pgr::ResourceManager().removePagoraTempFolder())
            qCDebug(lcShell) << "removed" << temporary.absolutePath();
    };
    // The user's data lives only in the temporary folder: it goes only once the
    // export has been written, or when the user says not to save it.
    for (;;) {
        MessageBoxRequest box = AlertManager::question(
            QStringLiteral("askSaveBeforeClose"),
            QStringLiteral("Vuoi salvare tutte le tue annotazioni prima di chiudere? Attenzione, se non salvi tutte le "
                           "modifiche andranno perse."),
            QStringLiteral("Si"));
        box.parent = this;
        const QMessageBox::StandardButton answer = AlertManager::showBox(box);
        if (answer == QMessageBox::Yes) {
            const UserDataExport& exporter = mainWindowUserDataExport();
            const bool exported = exporter ? exporter(this) : false;
            if (!exporter)
                qCInfo(lcShell) << "user data export: not available yet";
            if (!exported) {
                qCWarning(lcShell) << "the user data were not exported: asking again before closing";
                continue;
            }
            removeTemporary();
            return true;
        }
        if (answer == QMessageBox::No) {
            removeTemporary();
            QCoreApplication::quit();
            return true;
        }
        return true;
    }
}
