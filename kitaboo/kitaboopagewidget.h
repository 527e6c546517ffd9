#pragma once

#include "content/docstructure.h"
#include "content/infopopup.h"
#include "content/pageinfo.h"
#include "kitaboo/cachedpage.h"
#include "kitaboo/kitaboopage.h"
#include "kitaboo/kitabootoolslayer.h"
#include "library/chapter.h"
#include "library/chaptergroup.h"
#include "library/library.h"
#include "pageview/searchtextwidget.h"
#include "dialogs/modalmanager.h"

#include <QGraphicsProxyWidget>

#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <memory>

namespace pgr {
class DbWork;
}
class Chapter;
class ContentStack;
class Resource;
class KitabooLeftBarWidget;
class KitabooPageBridge;
class ModalManager;
class PageNavigationBar;
class PagoraGraphicsView;
class QGraphicsProxyWidget;
class QGraphicsScene;
class QShortcut;
class QSplitter;
class RightBarWidget;
class SearchTextwidget;

// The page of the main window that shows one unit of a Kitaboo-format book: the
// left bar, a splitter with the screen's own content stack and the page area, and
// the right bar. The page area is a graphics view in which the page or spread on
// show stands as a web view; its neighbours wait in a cache of web views that
// already loaded them, so turning to them is immediate. The annotation layer draws
// over the view and takes its mouse events first.
//
// The page app in each web view ("kitaboo/index.html" of the web apps, served by the
// loopback server) gets the page files by script and calls back through "plugin", a
// bridge that offers it only its operations.
//
// Construction, set-up, panels and events here; the cache in kitaboopagecache.cpp,
// navigation and page state in kitaboopagenavigation.cpp, the page app's operations
// in kitaboopagebridge.cpp.
class KitabooPageWidget : public KitabooPage, public KitabooLayerHost
{
    Q_OBJECT

public:
    // One clicked content of a page: what it is, where it lies and which unit
    // archive holds it. A plain value: the gate, the download and the click carried
    // out again each work on their own copy.
    struct PageContent
    {
        enum Type {
            None = 0,
            PageJump = 1,
            Audio = 2,
            Video = 3,
            HtmlWrap = 4,
            Image = 5,
            Map = 6,
            ExternalDocument = 7,
            Scorm = 8
        };

        // Relative to the unit's "OPS" folder for page contents, absolute for the
        // teacher's edition; the target page's name for a page jump.
        QString path;
        // "left", "right", empty, or the caller's frame name ("toc", "edi").
        QString side;
        QString assetId;
        QVariantMap commonEventInfo;
        QPointer<Resource> resource;
        Type type = None;
        bool openingFromEdi = false;

        void setup(Type type, const QString& path, Resource* resource, const QString& side,
                   const QVariantMap& commonEventInfo, bool openingFromEdi);
    };

    explicit KitabooPageWidget(QWidget* parent = nullptr);
    ~KitabooPageWidget() override;

    QVariantMap getViewInfo() override;

    // --- The page on show and the cache ---
    CachedPage* currentPage() const override { return current; }
    // The shown pair: the current page and an empty page, or the spread.
    Q_INVOKABLE QPair<pgr::PageInfo, pgr::PageInfo> currentPagePair() const override;
    Q_INVOKABLE int getUnitId() const;
    CachedPage* cachePage(pgr::PageInfo page);
    CachedPage* cachePair(KitabooPagePair pair);
    bool isPageCached(pgr::PageInfo page) const;
    bool isPairCached(KitabooPagePair pair) const;
    void loadPageJS(CachedPage* page);
    void loadPageSizeJS(CachedPage* page);
    void refreshCacheNearCurrentPage();
    void refineCache();
    void reorderPagesTimestamp();
    void cleanChapterPagesAndCache();
    const QHash<kitaboopages::CacheKey, CachedPage*>& cache() const { return pageCache; }
    int maxCachedPagesValue() const { return maxCachedPages; }

    // --- Navigation ---
    void gotoPage(pgr::PageInfo page, PageViewLayout layout);
    void gotoPair(KitabooPagePair pair);
    void gotoNext();
    void gotoPrev();
    void setCurrentPage(CachedPage* page, PageViewLayout layout);
    void connectCurrentPage();
    void disconnectCurrentPage();
    QString getCurrentPageSide() const;
    void updatePageLabel();
    void updateArrowButtons();
    void checkBookmarks();
    void clearSelectedText();
    float zoom() const { return zoomFactor; }

    // --- Panels and cursor ---
    void closeLeftPanels() override;
    QCursor getKitabooCursor() override;
    void clipsChanged() override;

    // --- Children, for the main window and the tests ---
    KitabooLeftBarWidget* leftBarWidget() const { return leftBar; }
    PageNavigationBar* navigation() const { return navigationBar; }
    PagoraGraphicsView* graphicsView() const { return view; }
    QGraphicsScene* graphicsScene() const { return scene; }
    QSplitter* splitterWidget() const { return splitter; }
    ContentStack* contentStackWidget() const { return contentStack; }
    RightBarWidget* rightBarWidget() const { return rightBar; }
    KitabooToolsLayer* layer() const { return toolsLayer.get(); }
    KitabooPageBridge* bridge() const { return pageBridge; }
    Chapter* openChapter() const { return chapter; }
    SearchTextwidget* selectionPopup() const { return selectionWidget; }
    ModalManager* overlay() const { return animationOverlay; }
    QGraphicsProxyWidget* mapsCalloutItem() const { return mapsCallout; }
    PageModeLayout layoutOnSplit() const { return layoutBeforeSplit; }

    // --- The click gate and downloads ---
    // True when the content may open now; otherwise the user was told why, or asked.
    bool handleClick(PageContent content);
    bool askDownloadConfirmation(PageContent content);
    void downloadResource(PageContent content);
    bool updateRequestedResource(PageContent content);
    // Carries a click out again by its type.
    void executeCallBack(PageContent content);
    // The page of a click: the one page of a single page or of a spread with an empty
    // side; on a full spread the left for "left" or an empty side, else the right.
    static pgr::PageInfo getResourceRelatedPageInfo(const CachedPageInfo& info, const QString& side);
    // Hands a download request to the content stack without a split screen.
    void backgroundDownload(QVariantMap map, QString side);

    // --- Contents beside the page ---
    void openSplit(QVariantMap map, QString side);
    void openSplit(QVariantMap map, QString side, QVariantMap commonEventInfo, bool openingFromEdi);

public Q_SLOTS:
    void setup(int unitId, int page) override;
    void setMaxCachedPages(int max) override;
    void tearDown() override;
    void reloadUserData() override;
    // What the page's layer holds of the user's work (notes and text areas typed on,
    // drawings it could not store before) is stored, then the content stack's windows
    // save and close, or save and stay. Work that cannot be stored keeps the page as it
    // is: the user is told why and windowsClosed(false).
    void closeWindows() override;
    void saveWindows() override;
    void storeWithoutAsking() override;

    void toggleTocPanel();
    void toggleFlipbarPanel();
    void toggleBoardsPanel();
    void toggleMapsPanel();
    void closeAllPanels();
    void adjustLeftBarPanelsHeight(int height);
    void on_maximizeButton_clicked();
    void setupScrollbar(bool locked);
    void openSupportLink();
    void deleteMapsCallout();
    void closeSplit();
    void pauseAllVideos() override;

    void syncPage(CachedPage* page);
    void syncCurrentPage();
    void kitabooPageDispatchPageChanged();
    void manageBookmarks();
    void annotatedVersionChanged();
    void startAnnotatedAnimation(bool value);
    void zoomValueChanged(int zoomSliderValue);
    void showSelectionWidget(QPointF pos, QString textSelected);
    void hideSelectionWidget();
    void cachePageSizeChanged(int cachedPageNewValue);

    // The page app's operations (reached through the bridge) and the program's
    // openers of the same names.
    void jumpToPage(QString pageName);
    void domChanged(QString pageKey, QString mode);
    void openAudio(QString path, QString side);
    void openVideo(QString path, QString side);
    void openImage(QString path, QString side, QString caption);
    void openHtml(QString path, QString side, QString type = QString());
    void openExternalDocument(QString path, QString side);
    void openHttpLink(QString url, QString frameId);
    void openTokenedHttpLink(QString url, QString frameId);
    void openTokenedHttpLinkDownload(QString url, QString frameId) override;
    void openYoutubeVideo(QString videoId, QString side);
    void openUnsupportedContent(QString type);
    void openMap(QString path, QString frameId);
    void openMap(QString path, QString side, Chapter* chapter, QVariantMap commonEventInfo,
                 bool openingFromEdi) override;
    void openMapAndAddNodes(QString pgrid, QList<QString> textForNewNodes) override;
    void openMapAndAddNodes(QList<QString> textForNewNodes);
    void openLaOMappe(QString mapUuid, QString side);

    // The program's forms of the openers: the unit a content belongs to, the
    // analytics facts its caller hands in, and whether it comes from the teacher's
    // edition rather than from a page.
    void openAudio(QString path, QString side, Chapter* chapter, QVariantMap commonEventInfo, bool openingFromEdi);
    void openVideo(QString path, QString side, Chapter* chapter, QVariantMap commonEventInfo, bool openingFromEdi);
    void openImage(QString path, QString side, QString caption, Chapter* chapter, bool openingFromEdi);
    void openHtml(QString path, QString side, QString type, Chapter* chapter, bool openingFromEdi);
    void openExternalDocument(QString path, QString side, Chapter* chapter, QVariantMap commonEventInfo,
                              bool openingFromEdi);

    // Closes the download overlay and takes the downloading window off the stack.
    void closeDownloadModal();
    // Concept maps from selected text: the map in front takes the texts, else the
    // maps list offers the user's maps.
    void sendToMap(QList<QString> selectedText);
    void manageSelection(pgr::PageInfo page, QString selectedText);
    void showBesWidget(QString text);
    // The info popups of the right bar and the teacher's edition: their contents,
    // downloaded into the book's folder on first use.
    void openInfoPopupCallback(InfoPopup popup, QString additionalContentZipFile);
    void openAdditionalBookContent(QString archive, InfoPopup popup, QVariantMap map);
    void openEdiAction(QVariantMap map);
    void openInfoPopupAction(InfoPopup popup, QVariantMap map);
    void downloadAdditionalContent(QString archive, InfoPopup popup, QVariantMap map);
    void showFirstTimeEdiDialog();

Q_SIGNALS:
    // The page app laid out the page or spread of that key; tests and benchmarks wait on it.
    void pageDomChanged(QString pageKey, QString mode);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void singlePagePressed();
    void doublePagePressed();
    void backLinkActionRequested();
    void labelChanged(QString label);
    void annotatedVersionRequested();
    void arrowKey(bool next);
    void viewPressed(QPointF pos);
    void viewReleased(QPointF pos);

private:
    void buildConnections();
    // Places a side panel of the window beside this page's left bar, `width` wide: from
    // the page's top, which lies under the window's menu bar, down to the navigation bar,
    // which it leaves free.
    void placeLeftPanel(QWidget* panel, int width) const;
    // Releases one cached page: off the channel, deleted later.
    void releasePage(CachedPage* page);
    CachedPage* buildPage(const kitaboopages::CacheKey& key, const CachedPageInfo& info);
    QString currentIsbn() const;
    ChapterEventInfo currentEventInfo() const;
    QWidget* webViewInnerWidget() const;
    // The gate every opener of a book content runs first (the resource of `kind`
    // of `unit`); fills `content`. False: the opener stops.
    bool passesGate(PageContent::Type type, const QString& kind, const QString& path, const QString& side,
                    Chapter* unit, const QVariantMap& commonEventInfo, bool openingFromEdi, PageContent& content);
    // `path` of a content, absolute (below the unit's "OPS" folder unless
    // `absolute`), when it stays in the book's folder once canonical; empty (and a
    // log line) otherwise.
    QString contentFileInBook(const QString& path, Chapter* unit, bool absolute) const;
    // The link-clicked report of an opener.
    void reportLinkClicked(const pgr::PageInfo& page, const QString& id, const QString& type);
    pgr::PageInfo pageOfClick(const QString& side) const;
    void closeOverlay();
    void connectTeacherEdition();
    static bool isOnline();

    RightBarWidget* rightBar = nullptr;
    QPointer<Chapter> chapter;
    QString pageFolder;
    pgr::DocStructure structure{QString(), QString()};
    PageModeLayout layoutBeforeSplit = SinglePage;
    float zoomStep = 0.125f;
    float zoomFactor = 1.0f;
    KitabooLeftBarWidget* leftBar = nullptr;
    PageNavigationBar* navigationBar = nullptr;
    PagoraGraphicsView* view = nullptr;
    QGraphicsScene* scene = nullptr;
    QSplitter* splitter = nullptr;
    ContentStack* contentStack = nullptr;
    QPointer<ModalManager> animationOverlay;
    std::unique_ptr<KitabooToolsLayer> toolsLayer;
    QPointer<SearchTextwidget> selectionWidget;
    QPointer<QGraphicsProxyWidget> mapsCallout;
    QPointF lastPressPosition;
    int maxCachedPages = 6;
    QHash<kitaboopages::CacheKey, CachedPage*> pageCache;
    CachedPage* current = nullptr;
    QTimer repaintTimer;
    int readAhead = 3;
    KitabooPageBridge* pageBridge = nullptr;
    QMetaObject::Connection cacheSizeConnection;
    QMetaObject::Connection printForward;
    QList<QMetaObject::Connection> chapterConnections;
    // The tokenised download's watchers of the content stack and the online state.
    QMetaObject::Connection downloadClosed;
    QMetaObject::Connection downloadFinished;
    QMetaObject::Connection downloadStopped;
    QMetaObject::Connection downloadOffline;
    // The download of additional contents under way goes with its user's database.
    std::unique_ptr<pgr::DbWork> additionalWork;
};
