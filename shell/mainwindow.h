#pragma once

#include "catalog/unit.h"
#include "content/pageinfo.h"
#include "panels/usermenuhost.h"
#include "shell/pagebuilders.h"
#include "shell/pagestack.h"
#include "shell/problemreport.h"

#include <QList>
#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

class BrowserAlert;
class FloatingAudio;
class Chapter;
class VirtualKeyboard;
class ModalManager;
class NewStateWidget;
class ResetCloudWidget;
class ResetUserDataWidget;
class SidePanels;
class QNetworkReply;
class PagoraHttpServer;
class QAction;
class QActionGroup;
class QFile;
class QMenu;
class QStackedWidget;
class QTimer;
class WaitLoadScreenProgress;
class WaitOverlay;

// The program's one main window and the hub that joins the subsystems: a stack of
// full-window pages (bookshelf, chapters, reading screen, thumbnails, boards,
// maps, video, extra activities, stand-alone content stack, Kitaboo page), each
// built on first use through the page builders and released when the user leaves
// it; the menu bar; the one wait overlay with the sync watchdog; the overlays it
// lays over itself; and the loopback HTTP server of the embedded web views.
//
// The window keeps the slots its callers know and hands the work to helpers it
// owns: the pages of the stack (PageStack), the wait overlay with the sync
// watchdog (WaitOverlay) and the floating audio player (FloatingAudio).
//
// The members are spread over files by topic: mainwindow.cpp (construction, form,
// events, session), mainwindowpages.cpp (page builders and each page's wiring),
// mainwindowsync.cpp (the wait overlay's slots), mainwindowmenus.cpp (page-cache
// menu, clip confirmation, download overlay), mainwindowusermenu.cpp (the user
// menu's requests and the dialogs of cloud states and resets), mainwindowuserdata.cpp
// (export, import and the complete reset), mainwindowactions.cpp (the BES option
// and its tutorial, the keyboard, the about boxes, the developer entries, the
// problem report and the browser notice).
class MainWindow : public QMainWindow, public UserMenuHost
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Makes the page stack when missing and a new bookshelf page.
    void setupUi();

    // The page of a kind, null while it does not exist.
    PagoraPage* page(PageKind kind) const { return m_pages ? m_pages->page(kind) : nullptr; }
    // The side panels every left bar of the window opens.
    SidePanels* sidePanels() const { return m_sidePanels; }
    // The page of a kind through its kind's interface.
    template <PageKind kind> PageOf<kind>* pageOf() const { return static_cast<PageOf<kind>*>(page(kind)); }
    QStackedWidget* pageStack() const { return m_stack; }
    // Builds one page as a child of the window, adds it to the stack (not shown)
    // and wires it. False when the kind has no builder.
    bool initPage(PageKind kind, int id = -1);
    void initChaptersPage(int volumeId);
    void initMasterPage();
    void initThumbsPage();
    void initBoardsPage();
    void initMapsPage();
    void initVideoPage();
    void initExtraPage();
    // Releases one page: every connection it sends is removed, its own tear-down
    // runs (reading screen, boards, Kitaboo), it leaves the stack and is deleted,
    // the reading screen, maps and Kitaboo pages 2000 ms later, the others at once.
    void tearDownPage(PageKind kind);
    void tearDownBookshelfPage();
    void tearDownChaptersPage();
    void tearDownMainPage();
    void tearDownThumbsPage();
    void tearDownBoardsPage();
    void tearDownMapsPage();
    void tearDownVideoPage();
    void tearDownExtraPage();
    void tearDownKitabooPage();
    void tearDownContentStack();
    // The object name of the page shown.
    QString getCurrentWidgetName() const;

    // An overlay or dialog the window lays over itself: sized to the window now and
    // on every resize while it exists.
    void coverWithOverlay(QWidget* overlay);

    // The wait overlay and its covering count (read by tests and the routers).
    WaitLoadScreenProgress* waitOverlay() const;
    int coveringCount() const;
    // The sync watchdog's interval, 30 000 ms; tests shorten it.
    void setWatchdogInterval(int ms);
    bool watchdogRunning() const;

    // Page cache of the Kitaboo pages.
    int pageCacheSize() const { return m_pageCacheSize; }
    int determineMaxCachedPages();
    void buildCachePageMenu(int current);
    QMenu* toolsMenu() const { return m_menuTool; }

    // Where the disc edition's close saves the user's data: true when the export
    // was written. The user-data menus install it; without one nothing is saved.
    using UserDataExport = std::function<bool(QWidget* parent)>;
    static void setUserDataExport(UserDataExport exporter);

    // The processor architecture the page-cache rules see; tests fake "i386".
    static void setCpuArchitectureForTests(const QString& architecture);
    // The branch the "Extra" menu depends on (the build's); tests give another.
    static void setBuildBranchForTests(const QString& branch);

    // Writes all of the user's data to a file the user names; true when written.
    // A failure says so in a box and leaves an earlier file there as it was.
    bool exportUserData();

    // What the menus' actions lay over the window, null while they do not.
    VirtualKeyboard* virtualKeyboard() const;
    QWidget* tutorialOverlay() const;
    BrowserAlert* browserAlert() const;
    QWidget* reportForm() const;
    const QList<QAction*>& developerActions() const { return m_developerActions; }

Q_SIGNALS:
    void shown();
    void manageVirtualKeyboardFocus(QWidget* old, QWidget* now);

public Q_SLOTS:
    void removeMediaPagesFromStack();
    void removePagesFromStack();
    void on_lastPageSelected();
    void on_contentStackClosed();
    void on_contentStackContentLoaded();
    void killConnection(QMetaObject::Connection* connection);
    void on_sessionChanged();
    void focusChanged(QWidget* old, QWidget* now);
    // Ends the program as the window's close does: the user's session ends first (the
    // windows save and close, a map may ask its user; an end already waiting runs
    // before it), then the program quits; a window that stays open keeps it running.
    // The one entry for the ends the system asks for (a signal, the session manager,
    // the display going away).
    void quitAsAsked();

    // The sync overlay.
    void on_syncStarted(bool showOverlay);
    void on_syncComplete();
    void on_SyncProgress(int done, int total, int unused);
    void on_SyncProgress(int done, int total);
    void on_syncFinishedWithErrors(QList<QString> errors);
    void timeoutChecked();
    void deleteCoveringFrame();
    void on_thumbGenerationStarted();
    void on_thumbGenerationProgress(int done, int total);
    void on_loadingMessage(QString message);
    void on_downloadAborted();
    void on_downloadFinished();

    // The modal overlays.
    void openModalManager();
    void on_performClipAnimation();
    void on_performClipAnimationFinished();

    // Routing (mainwindowrouting.cpp): books, units, page thumbnails, extra
    // activities and the bookshelf open on their pages.
    void on_bookSelected(int volumeId);
    void on_lastBookPageSelected(int unitId, int page);
    void on_pageRequested(int unitId, int page);
    void on_chapterSelected(int unitId, int page);
    void on_chapterSelected(int unitId, QString pgrid);
    void on_extraSelected(int unitId);
    void on_bookshelfRequested();
    void initContentStack(pgr::Unit unit);

    // Resources of books of the own format (mainwindowresources.cpp): by the type
    // the volume's automatic indexes give them; missing unit archives; the
    // developer action that downloads every volume description again.
    void on_resourceSelected(QString name, int unitId, QString pgrid, QString type, QVariantMap map);
    void on_pagoraResourceSelected(QString name, int unitId, QString pgrid, QString type, QVariantMap map);
    void on_linkSelected(pgr::PageInfo page, QVariantMap map, pgr::Unit unit);
    void on_resource404NotFound(QList<QString> names, pgr::Unit unit, bool skipAsk, const QStringList& suffixes);
    void on_resource404NotFound(QList<QString> names, pgr::Unit unit, bool skipAsk);
    void on_resource404NotFound(QList<QString> names, pgr::Unit unit);
    void downloadAllVolumeXml();
    void volumeDownloaded();

    // Resources of Kitaboo books (mainwindowkitaboo.cpp).
    void on_kitabooResourceSelected(QString name, int unitId, QString uuid, QString type, QVariantMap map);
    void on_kitabooResourceUpdateRequested(int volumeId, int unitId, QString name);

    // Maps, boards and audio (mainwindowmedia.cpp).
    void on_mapSelected(QString mapId, bool bookMap = false, QVariantMap map = QVariantMap());
    void on_mapSelected();
    void on_flipbarMapSelected(int volumeId, QString mapId);
    void on_blackboardSelected(int volumeId);
    void on_openAudioRequested(QString path, QString label, QVariantMap map);
    void on_openGlossaryAudioRequested(QString path, QString label, QString isbn, QString pgrid);
    void openAudio(QString path, QString label);
    void closeAudioPlayerViewer();
    void moveAudioPlayer();
    void moveAudioPlayerFull();

    // The user menu's dialogs (mainwindowusermenu.cpp): a new cloud state, the
    // sign-out that deletes the user's folder, the reset of all cloud contents.
    void on_selectStateName();
    void on_newStateClosed();
    void on_resetUserRequest();
    void on_resetUserConfirmed(QString folder);
    void on_actionDeleteAllUserContent_triggered();
    void on_resetCloudRequest();
    void on_resetCloudClosed();
    void on_refreshAfterCloudOperation();
    // The user's data was replaced (a cloud state loaded, or a load that ended half-way):
    // every page built draws again what it shows of it.
    void reloadUserDataOnPages();

    // The user's data (mainwindowuserdata.cpp).
    void on_actionEsporta_triggered();
    void on_actionImporta_triggered();
    void importConfirmed();
    void on_actionTotalReset_triggered();
    void blockViewAndResetAppForCurrentUser();

    // The other actions (mainwindowactions.cpp).
    void setupBESAction();
    void on_actionUtente_BES_triggered(bool checked);
    void on_tutorialFormClosed();
    void on_actionVirtualKeyboard_triggered();
    void on_pagora_info_triggered();
    void on_showAboutWin();
    void on_showConfigWin();
    void reloadDeveloperMode();
    void showAnalyticsWidget();
    void openBookFolder();
    void sendErrorReport();
    void sendReportData();
    void sendReportComplete();
    void sendReportError(const QString& error);
    void on_browserAlertRequest();
    void on_browserAlertClosed();

public:
    // The dialogs on show, null when none is.
    NewStateWidget* newStateDialog() const;
    ResetUserDataWidget* resetUserDialog() const;
    ResetCloudWidget* resetCloudDialog() const;

    // UserMenuHost
    void openBookFromMenu(int volumeId) override;
    void openPageFromMenu(int volumeId, int unitId, int pageIndex) override;
    void openBoardsFromMenu(int volumeId) override;
    void openMapFromMenu(int volumeId, const QString& mapPgrid) override;
    void requestUserReset() override;
    void requestNewStateName() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The Kitaboo page's and the stand-alone content stack's requests
    // (mainwindowrouting.cpp).
    void kitabooBackPressed();
    void kitabooHomePressed();
    void kitabooThumbsViewRequested(int unitId);
    void kitabooAudioRequested(QString path, QVariantMap map);
    void contentStackCloseRequested();
    void contentStackBlackboardSelected(int unitId);
    void contentStackDownloadEnded();
    void contentStackCloseModalAndStack();
    void contentStackDownloadRequestFinished(bool started);

private:
    static bool cpuArchitectureIsI386();
    void buildForm();
    void connectSubsystems();
    void connectSidePanels();
    void startLocalServer();
    // Where each page's signals go (mainwindowpages.cpp).
    void wirePage(PageKind kind, PagoraPage* page);
    // Places the floating audio player for the page at `index` of the stack, shown now.
    void placeAudioForPage(int index);
    void freeDiskSpaceError(qint64 bytes);
    bool askDiscEditionSave();
    // After the user reset's sign-out: the signed-out user's `folder` (none when empty),
    // when it lies right inside `working`.
    void removeSignedOutFolder(const QString& folder, const QString& working);
    // The complete reset once the user's windows have saved and closed.
    void resetAppForCurrentUser();
    // The import's file opened for reading; false (and the user told) when it cannot be.
    bool openImportFile(QFile& file);
    // The import once the user's windows have saved and closed.
    void importFile(const QString& fileName);
    void connectActions();
    void buildExtraMenu();
    // Releases the sender that ended (null: none), and `form` while it is still
    // the report form on show: the user may have closed it and opened another
    // since the report was sent.
    void endReport(const QPointer<QWidget>& form, QObject* sender);

    QStackedWidget* m_stack = nullptr;
    std::unique_ptr<PageStack> m_pages;
    WaitOverlay* m_wait = nullptr;
    FloatingAudio* m_audio = nullptr;
    SidePanels* m_sidePanels = nullptr;

    QMenu* m_menuAppunti = nullptr;
    QMenu* m_menuTool = nullptr;
    QMenu* m_menuMappe = nullptr;
    QMenu* m_menuInfo = nullptr;
    QAction* m_actionEsporta = nullptr;
    QAction* m_actionImporta = nullptr;
    QAction* m_actionDeleteAllUserContent = nullptr;
    QAction* m_actionVirtualKeyboard = nullptr;
    QAction* m_actionTotalReset = nullptr;
    QAction* m_actionUtenteBes = nullptr;
    QAction* m_actionInfo = nullptr;
    QAction* m_actionEliminaTuttiIDati = nullptr;
    QActionGroup* m_cacheGroup = nullptr;
    QMenu* m_menuExtra = nullptr;
    QList<QAction*> m_developerActions;

    QPointer<VirtualKeyboard> m_keyboard;
    QPointer<QWidget> m_tutorialOverlay;
    QPointer<BrowserAlert> m_browserAlert;
    ProblemReport::Form m_reportForm;

    int m_returnIndex = 0;
    QPointer<ModalManager> m_clipFrame;
    QPointer<ModalManager> m_modalManager;
    QList<QPointer<QWidget>> m_overlays;

    QPointer<NewStateWidget> m_newStateDialog;
    QPointer<ResetUserDataWidget> m_resetUserDialog;
    QPointer<ResetCloudWidget> m_resetCloudDialog;

    PagoraHttpServer* m_server = nullptr;
    int m_pageCacheSize = 0;
    // Quitting: the windows have saved and closed (the close goes on), and the close
    // event that asked them is running.
    bool m_windowsClosedForQuit = false;
    bool m_inCloseEvent = false;

    // Routing.
    // The one gate of the page switches that take pages down: `route` runs once every
    // content window of the pages `leaving` has saved and gone (PageWindows: at once
    // when none holds one). A window that stays open (a map that cannot be stored, or
    // whose user keeps it: it has said why) keeps the pages as they are and the switch
    // does not take place; nor does one overtaken by a later switch or by the end of
    // the user's session while the windows closed.
    void leavePages(const QList<PagoraPage*>& leaving, std::function<void()> route);
    // The same gate for the page `leaving` alone, which goes (PageStack::releasePage())
    // before `route` runs: every way out of a page passes it.
    void releasePageThen(PagoraPage* leaving, std::function<void()> route = {});
    QList<PagoraPage*> allPages() const;
    // The pages of those kinds that exist.
    QList<PagoraPage*> pagesOf(std::initializer_list<PageKind> kinds) const;
    // The boards, maps, video and content stack pages.
    QList<PagoraPage*> mediaPages() const
    {
        return pagesOf({PageKind::Boards, PageKind::Maps, PageKind::Video, PageKind::ContentStack});
    }
    // The switches once the pages they take down have closed their windows.
    void openUnitPage(int unitId, int page);
    // A unit the library knows, whose kind of page can be built (else the user is told).
    bool unitPageCanOpen(int unitId);
    void showBookshelf();
    void openMapPage(QString mapId, bool bookMap, QVariantMap map);
    void openFlipbarMapPage(int volumeId, QString mapId);
    void openBoardsPage(int volumeId);
    quint64 m_pageSwitches = 0;
    // False once the window's destructor runs: the pages still go after it.
    std::shared_ptr<bool> m_whole = std::make_shared<bool>(true);
    // The user whose data the pages show.
    QString m_pagesUser;
    // A kind of page without builder: logged, the unsupported-content box, true.
    bool pageUnavailable(PageKind kind);
    void setTitleOfUnit(Chapter* chapter);
    // The library's chapter of a unit id; null (logged) when no record has it.
    Chapter* chapterOf(int unitId) const;
    // The return index becomes the current index unless a media page (maps,
    // video, boards, stand-alone content stack) is on show.
    void keepReturnIndexUnlessMediaPage();
    bool mediaPageShown() const;
    bool isShown(PageKind kind) const;
    void openKitabooUnit(Chapter* chapter, int unitId, int page);
    // Hides the left bar's table of contents.
    void closeTableOfContents();
    void volumeDescriptionFinished(QNetworkReply* reply);
    int m_volumeDescriptionCount = 0;
    // The book of the unit on the Kitaboo page, which its back button reopens.
    int m_kitabooVolumeId = -1;
};
