#pragma once

#include "catalog/toolconfig.h"
#include "catalog/unit.h"
#include "content/pageinfo.h"
#include "library/chaptergroup.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class Chapter;
class ClipsWidget;
class ExternalDocDownloader;
class WebEngineWidget;
class ContentWidget;
class InfoPopup;
class MapViewInterface;
class VideoPlayerInterface;
class QStackedWidget;
class ReadingRequests;
class RightBarWidget;
class SheetAlertWidget;
class SheetViewInterface;
class ToolsViewWidget;
class Ui_ContentStack;

// The panel in which the contents of page items open as content windows (documents,
// web pages, videos, sheets, maps, boards, indexes ...), under a bar of buttons: the
// clips panels, open externally, back, forward, close and maximise.
//
// The windows of the stacked widget, in index order, are at the same time the back
// and forward history; the current index is the position in it. Opening a content
// drops the forward history (or, for some kinds, appends after it), back and forward
// only move the position after the window being left has saved, and closing asks
// every window to save (ContentWidget::saveContentAndCloseWidget) and removes them
// together once the last one has answered. No window ever leaves the stack without
// having been asked to save: one taken out of the history early (dropped forward
// history, a removed or replaced window) is released only once it has answered, a
// close of the stack waits for it too, and one that declines comes back in front.
//
// A close never holds the stack: a window that declines (the user keeps it open, or
// it could not save) ends the close, and the windows that had answered go while the
// others stay; a later press asks again the windows that have not answered; a
// content opened while a close waits for an answer is shown and the close is given
// up (a window still to answer goes once it does). Only when the host itself goes
// (closeBeforeLeaving) does every window close, declining or arriving late. A host
// that leaves only once its windows have gone (the reader's home and back, the end of
// a user's session) asks closeAndAnswer() and hears how the close ended.
//
// A host (the reading screen, the stand-alone content page, the Kitaboo page) binds
// the stack to its right bar and unit with setup(), passes page-item requests to
// openContent() and listens to the stack's signals.
class ContentStack : public QWidget
{
    Q_OBJECT

public:
    explicit ContentStack(QWidget* parent = nullptr);
    ~ContentStack() override;

    // The requests of the reading screen the stack is part of: its windows' audio
    // requests and clip confirmations go there (and go on as its signals as well).
    void setRequests(ReadingRequests* requests);
    // The stand-alone content page: no maximise, back or forward.
    void setFullScreenMode();
    void hideMaximizeButton();
    // Takes the current window out without closing the stack (the last one closes it).
    void removeCurrentWidget();
    // Takes the last window off the stacked widget and disconnects it; it is not
    // deleted (the Kitaboo page keeps it).
    void removeLastOpenedWidget();
    // Asks every window to save; the answers are not awaited.
    void saveOpenWidgetsData();
    // Closes the stack as its close button does and answers once: true when every
    // window has saved and gone (at once when there is none), those taken out of the
    // history that still save included; false when one stays open (it declined, or a
    // content opened meanwhile). A close under way is awaited, its windows are not
    // asked again. The host leaves, or the user's session ends, only on true.
    void closeAndAnswer(std::function<void(bool closed)> answer);
    // Asks every window to save and stay (ContentWidget::saveContent()); `done` once all
    // have answered (or gone), and the windows out of the history that still save too.
    void saveAndAnswer(std::function<void()> done);
    // Every window, in the history or taken out of it and still saving, stores what it
    // can without asking (ContentWidget::storeWithoutAsking()); a close asks it first.
    void storeWithoutAsking();
    // Windows in the history, or taken out of it and still saving.
    bool hasWindows() const;
    // Stops the in-app browser's loading and the external document download.
    void stopDownload();
    // True when a window's content map has that pgrid (the window becomes current).
    bool checkAlreadyOpened(const QString& pgrid);
    bool widgetIsAMap() const;
    void setClipsAndMediaClipsButtonsVisibility();
    // Refreshes both clips panels and their buttons, then the right bar's counter.
    void on_clipsUpdated();
    // Shows the open-externally button for the window on show.
    void handleExternalButton();
    // The tools notice over a document window: shown for a while, then it hides.
    void showToolsDisabledInfo(pgr::ToolConfig tool);
    // Pauses every video window whose video has another name (the Kitaboo page plays
    // its own videos outside the stack).
    void pauseAllOpenedVideosExcept(const QString& name);
    // Offers the book's map and the user's maps made from its template, then opens
    // the one chosen.
    void showMapsModal(QVariantMap contentMap, pgr::PageInfo page);
    void connect_mapview(MapViewInterface* view);

    // State, for the host and the tests.
    // The in-app browser opened last (null when it went).
    WebEngineWidget* webEngine() const;
    QStackedWidget* stackedWidget() const;
    pgr::Unit unit() const { return m_unit; }
    pgr::PageInfo currentPage() const { return m_currentPage; }
    QVariantMap cachedContentMap() const { return m_cachedContentMap; }
    // True from a close press until the last window has answered, one declined or
    // the close was given up.
    bool isClosing() const { return m_closing; }
    ClipsWidget* clipsPanel() const;
    ClipsWidget* mediaClipsPanel() const;
    SheetAlertWidget* toolsNotice() const;
    // What the open-externally button offers while `window` is on show ({"url", "type"}).
    QVariantMap externalOffer(QWidget* window) const { return m_externalBrowsing.value(window); }

public Q_SLOTS:
    void setup(RightBarWidget* rightBar, pgr::Unit unit);
    void setUnit(const pgr::Unit& unit);
    // The one entry of page-item requests: finds the content open already or opens
    // it by its "type". `reload` repeats a request after a download.
    void openContent(pgr::PageInfo page, QVariantMap contentMap, bool reload = false);
    void closeContentStack();
    // The host goes: every window is asked to save and close; one that opens meanwhile
    // is asked too, and one that declines goes all the same. contentStackClosed()
    // once all have answered.
    void closeBeforeLeaving();
    void openExternally();
    void cacheVariantMap(QVariantMap map);
    // Repeats the last request (after a missing resource was downloaded).
    void doRefreshAction();
    void wireToolsViewToRightBar(QObject* view);
    void wireToolsViewExternalToRightBar(QObject* view, bool mediaNavigator = false);
    void callBackAlert();
    void openUnit(int unitId, int page);
    // Records what the open-externally button offers for the window on show.
    void setupExternalBrowsing(const QUrl& url, const QString& type = QStringLiteral("browser"));
    // Web content: in the in-app browser, a document window or the system browser.
    void openWebBrowser(QVariantMap contentMap);
    // An external document the downloader hands back: shown in the in-app browser.
    void openWebBrowserToDlWordpressExternalDoc(QVariantMap contentMap);
    // Exchanges an address of the publisher for a signed-in one and opens that (in
    // the system browser with `openOutside`); any other address opens unchanged.
    void getAutologgingLinkTokenAndOpen(QString address, bool openOutside, QString type, bool flag);
    void setupExternalDocDownloader();
    void downloadExternalDocument(const QString& url, const QString& asset);
    // SCORM and YouTube activities. The one place where the stack opens a SCORM
    // activity: it is the stack's book's (and the unit's the content map names, or
    // the stack's), whatever road the content map took, and so is its stored state.
    void openScormActivity(const QVariantMap& contentMap);
    void openYoutubeVideo(const QString& videoId);
    // The teacher's edition index (contentstackedi.cpp); one per stack.
    void openEdiWebApp(QVariantMap contentMap);
    // True when an index is in the stack (it becomes current).
    bool checkAlreadyOpenedEDI();
    void updateLeftTopBar(bool flag = true);
    // Contents the host opens: an info popup of the book, a medium of the media
    // navigator, a concept map (brought to front when open, with the new nodes), map
    // nodes for the map in front, the board, an automatic index.
    void infopopupAction(const InfoPopup& popup, const int& width, const int& height);
    void mediaNavigator_mediaSelected(const QString& title, const QString& file, const QString& pgrid);
    void openMap(const QString& mapId, QList<QString> nodes, const QString& templateKey);
    bool addMapNode(const QList<QString>& texts);
    // True when a board is on show afterwards.
    bool toggleBlackboard(const pgr::Unit& unit);
    void automaticIndexAction(const QVariant& value, const QString& filter);
    // Copies a file (or, with `folder`, a folder tree) into the private folder for
    // copies; the path of the copy, or an empty text when it could not be made.
    QString copyFile(QString path, bool folder = true);

Q_SIGNALS:
    void closeButtonPressed();
    void contentStackClosed();
    void contentLoaded();
    void maximizeButtonClicked();
    void callMaximizeButtonAction(bool toggle);
    void mediaNavigator_close();
    void requestExpandSplit();
    void requestOpenUnit(int unitId, int page);
    void glossaryRequested(QString term);
    void openAudioRequested(QString path, QString name, QVariantMap info);
    void resourceNotFound(QString name);
    void resource404NotFound(QList<QString> names, pgr::Unit unit);
    void resource404NotFound(QList<QString> names, pgr::Unit unit, QStringList suffixes);
    void performClipAnimation();
    void showBrowserAlert();
    void closeDownloadModal();
    void externalDocumentDownloadEnded();
    void downloadRequestFinished(bool isFileSaved);
    void closeAudioPlayer();
    void automaticIndexActionRequested(QVariant value, QString type);
    void printEvent(QString isbn, ChapterEventInfo chapterEventInfo, QString type, QString sheetpgr);
    void boardsView(QString isbn, QString unit, QString board);
    void mapView(QString isbn, ChapterEventInfo chapterEventInfo, QString map);
    void sheetView(QString isbn, ChapterEventInfo chapterEventInfo, QString sheet);
    void PDFView(QString isbn, ChapterEventInfo chapterEventInfo, pgr::PageInfo pageInfo, QString linkPgrid);
    // Contents chosen in the teacher's-edition window shown in the stack; the host
    // opens them as it opens the contents of its pages. `facts`: the analytics facts
    // of the content ("pgrid", "pagePgrid", "pageNr").
    void openEdiAudioRequested(QString path, Chapter* chapter, QVariantMap facts);
    void openEdiVideoRequested(QString path, Chapter* chapter, QVariantMap facts);
    void openEdiDocumentsRequested(QString path, Chapter* chapter, QVariantMap facts);
    void openEdiMapRequested(QString path, Chapter* chapter, QVariantMap facts);
    void openEdiImageRequested(QString path, Chapter* chapter);
    void openEdiHtmlWrapRequested(QString path, Chapter* chapter);
    void openEdiYoutubeVideoRequested(QString videoId);
    void openEdiExternalDocumentRequested(QString url);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private Q_SLOTS:
    // Buttons of the form, connected by name.
    void on_backwardButton_clicked();
    void on_forwardButton_clicked();
    void on_closeButton_clicked();
    void on_maximizeButton_clicked();
    void on_clipsButton_clicked();
    void on_mediaclipsButton_clicked();
    void on_openExternalButton_clicked();
    // A view of the stack reported new or deleted clips.
    void relayClipsUpdated();
    // The document of a document window (the sender) has opened.
    void documentWindowOpened();
    void on_mediaNavigator_mediaSelected(QString title, QString file, QString pgrid);
    void on_mediaNavigator_mediaOpened();
    // An index asks for a map: every window saves, then the map opens.
    void on_pageView_mapRequested(pgr::PageInfo page, QString mapPgrid);
    // The index is passed on as a truth value: back at the first window hides the clips buttons.
    void currentWindowChanged(int index);
    // A window went: its offer goes with it.
    void dropExternalOffer(QObject* window);

private:
    // Close protocol.
    // Asks the windows of the close: all of them, or `again` the ones that have not
    // answered yet.
    void askWindowsToClose(bool again);
    void askToSaveAndClose(QWidget* window);
    // A window's answer to its close request (the sender), and a window that went.
    void windowClosed();
    void windowDeclinedToClose();
    void closingWindowGone(QObject* window);
    void closeAnswer(QObject* window, bool closed);
    // A window that arrives while the stack closes joins the close when the host
    // goes (true then); otherwise the close is given up.
    bool joinRunningClose(QWidget* window);
    // Ends the close under way without closing the stack: the windows that answered
    // go, `kept` (a window that declined) comes to the front.
    void giveUpRunningClose(QWidget* kept = nullptr);
    void manageContentStackBeforeClosing();
    // Tells those waiting for the close how it ended.
    void answerClose(bool closed);
    void finishCloseWhenAnswered();
    // A window that answered its close: out of the history and released.
    void removeClosedWindow(QWidget* window);
    void stackEmptied();
    // History.
    void doRemoveUselessSheet();
    void stepAfterSave(int from, int to, bool forward);
    void pushWindow(QWidget* window);
    // Takes `window` out of the history at once and releases it once it has saved; one
    // that declines (it stays open) comes back in front.
    void retireWindow(QWidget* window);
    void retiredWindowClosed();
    void retiredWindowDeclined();
    void retiredWindowGone(QObject* window);
    void retiredWindowAnswered(QObject* window, bool closed);
    void bringBack(QWidget* window);
    // The last window out of the history has answered: those waiting for it are told.
    void retiredWindowsSettled();
    // Off the stacked widget, its offer forgotten and every connection of it cut.
    void takeOutOfHistory(QWidget* window);
    void forgetWindow(QWidget* window);
    // Clips panels.
    void setupClippingsMenu(bool withRightBar);
    void toggleClipsPanel(ClipsWidget* panel, const QString& type);
    void hideClipsPanels();
    // Button bar.
    void recordExternalOffer(QWidget* window, const QUrl& url, const QString& type);
    void renderExternalBrowsing(const QUrl& url, const QString& type = QStringLiteral("browser"));
    // Dispatch (contentstackdispatch.cpp).
    bool passesPlusbookGate(const QVariantMap& contentMap);
    void openWebContent(const QVariantMap& contentMap);
    void openExercisePopup(const QVariantMap& contentMap);
    void openAudioContent(const QVariantMap& contentMap);
    void openMapContent(const QVariantMap& contentMap);
    void showNotImplemented(const QString& type);
    // Web content (contentstackweb.cpp).
    void openWebBrowser(QVariantMap contentMap, bool flag);
    void openEdiWebLinks(const QString& address);
    // What the address exchange answered, acted on: `asking` is the window on show
    // when the exchange was asked for.
    void openSignedInAddress(const QPointer<QWidget>& asking, const QString& requested, const QString& result,
                             bool openOutside, const QString& type, bool flag);
    // Contents of later folders (contentstackmedia.cpp, contentstackmaps.cpp).
    void openPlusbookLanding(QVariantMap contentMap);
    void openVideoPlayerWebApp(QVariantMap contentMap, pgr::PageInfo page);
    void openPopupWidget(QVariantMap contentMap);
    // Appends a window after any forward windows and makes it current.
    void appendWindow(QWidget* window);
    // Documents and sheets (contentstackdocuments.cpp).
    void openPdfWidget(QVariantMap contentMap, pgr::PageInfo page);
    void openExternalWidget(QVariantMap contentMap);
    bool openSheetWidget(QVariantMap contentMap, bool reload, pgr::PageInfo page);
    void on_externalDocumentOpened(QWidget* window);
    void on_sheetDocumentOpened(SheetViewInterface* window);
    QString resolveDocumentPath(const QVariantMap& contentMap, const char* kind) const;
    // Whether the bare `asset` of an item names no file of the stack's unit: an
    // absolute path, or one that leads out of the unit's folder (but for an internal
    // asset of the book).
    bool leavesTheUnit(const QString& asset) const;
    ToolsViewWidget* buildToolsViewWidget();
    void prepareToolsNotice();
    // The kinds of sheet window differ in what of theirs the stack passes on.
    enum class SheetWindowKind { Sheet, ExercisePopup, InfoPopup };
    void connectSheetWindow(SheetViewInterface* window, SheetWindowKind kind);
    void followCurrentTool();

    std::unique_ptr<Ui_ContentStack> ui;
    QPointer<RightBarWidget> m_rightBar;
    QPointer<ClipsWidget> m_clipsWidget;
    QPointer<ClipsWidget> m_mediaClipsWidget;
    pgr::Unit m_unit;
    QVariantMap m_cachedContentMap;
    QPointer<SheetAlertWidget> m_toolsNotice;
    pgr::PageInfo m_currentPage;
    // Per window, what the open-externally button offers while it is on show.
    QHash<const QObject*, QVariantMap> m_externalBrowsing;
    QPointer<QWidget> m_shownIndexView;
    // The in-app browser opened last, and the external-document downloader.
    QPointer<WebEngineWidget> m_webEngine;
    QPointer<ExternalDocDownloader> m_externalDocDownloader;
    // Close protocol: the windows asked to close that have not answered yet (also of
    // a close given up), and the windows of the close under way.
    QSet<QObject*> m_pendingSaves;
    QList<QPointer<QWidget>> m_closingWindows;
    // The windows of the close under way that have answered (and closed).
    QSet<QObject*> m_closedWindows;
    bool m_closing = false;
    // While the windows of a close are being asked: the close ends after the last.
    bool m_asking = false;
    // The host is going.
    bool m_leaving = false;
    bool m_fullScreen = false;
    // Set by the destructor: the windows' last words are not heard.
    bool m_destroying = false;
    // Who waits for the close under way (closeAndAnswer), told how it ended.
    std::vector<std::function<void(bool closed)>> m_closeAnswers;
    // Windows taken out of the history (dropped forward history, a removed or replaced
    // window) that have not answered their close yet, and who waits for them: a close
    // whose own windows have all gone (m_closeWaitsForRetired), saveAndAnswer().
    QSet<QObject*> m_retiring;
    bool m_closeWaitsForRetired = false;
    std::vector<std::function<void()>> m_retiredWaiters;
};

// The stack's requests and analytics facts that the page hosting it (the reading
// screen, the stand-alone content page) passes on as its own signals of the same
// names. (The reading screen's stack sends its audio requests on the screen's
// requests.)
template <class Host> void relayContentStack(ContentStack* stack, Host* host)
{
    // HTML content about to open: the main window's notice first.
    QObject::connect(stack, &ContentStack::showBrowserAlert, host, &Host::showBrowserAlert);
    QObject::connect(stack, &ContentStack::printEvent, host, &Host::printEvent);
    QObject::connect(stack, &ContentStack::boardsView, host, &Host::boardsView);
    QObject::connect(stack, &ContentStack::mapView, host, &Host::mapView);
    QObject::connect(stack, &ContentStack::PDFView, host, &Host::PDFView);
}
