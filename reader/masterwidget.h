#pragma once

#include "catalog/unit.h"
#include "content/infopopup.h"
#include "content/pageinfo.h"
#include "contentwindows/glossarywindowinterface.h"
#include "dialogs/leftbar.h"
#include "library/chaptergroup.h"
#include "reader/readingpage.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class ContentStack;
class GlossaryWindowInterface;
class PageViewWidget;
class QSplitter;
class RightBarWidget;

// The reading screen: one unit of a book of the program's own format, with the
// left bar, the content stack and the page view side by side in a split pane, and
// the right bar. The pane is collapsed (page view only), split in halves or
// maximised (content stack only).
//
// The screen opens units at a page, routes its children's requests (page items to
// the content stack, missing files to the main window's wait overlay, maps, nodes,
// glossary, info popups, indexes, legends, search, home and back) and relays their
// analytics and media signals to the main window. Before the main window deletes
// it, tearDown() runs the content stack's close protocol; tearDownFinished() says
// when every window has saved and gone.
class MasterWidget : public ReadingPage
{
    Q_OBJECT

public:
    // The left bar is a widget of the panels; the program installs how to make it
    // (tests may leave a plain bar).
    using LeftBarBuilder = std::function<LeftBar*(QWidget* parent)>;
    static void setLeftBarBuilder(LeftBarBuilder builder);
    // A left bar with `parent`: the installed one, or a plain 50-pixel column.
    static LeftBar* buildLeftBar(QWidget* parent);

    explicit MasterWidget(QWidget* parent = nullptr);
    ~MasterWidget() override;

    QVariantMap getViewInfo() override;
    bool closesWindowsFirst() const override { return true; }

    // The children and the state, for the main window and the tests.
    LeftBar* leftBar() const { return m_leftBar; }
    ContentStack* contentStack() const { return m_contentStack; }
    PageViewWidget* pageView() const { return m_pageView; }
    RightBarWidget* rightBar() const { return m_rightBar; }
    QSplitter* splitter() const { return m_splitter; }
    pgr::Unit unit() const { return m_unit; }
    pgr::PageInfo rememberedPage() const { return m_rememberedPage; }
    QVariantMap rememberedItem() const { return m_rememberedItem; }
    GlossaryWindowInterface* glossaryWindow() const { return m_glossary; }
    // The pane's sizes (content stack, page view) and whether its handle can move.
    QList<int> paneSizes() const;
    bool handleEnabled() const;

    // Repeats the last request once the wait overlay has downloaded what it lacked.
    void on_pageView_openPageItemRequested(bool refreshing) override;

public Q_SLOTS:
    bool openUnit(int unitId, int page) override;
    // Runs the content stack's close protocol (every window saves) and stops the page
    // view following tool changes; tearDownFinished() follows once the stack is empty.
    void tearDown() override;
    // What the page's layer holds of the user's work (the text typed into its notes and
    // text areas, drawings it could not store before) is stored, then the content
    // stack's windows save and close (windowsClosed()), or save and stay
    // (windowsSaved()). When the layer's work cannot be stored the user is told why and
    // nothing closes: windowsClosed(false).
    void closeWindows() override;
    void saveWindows() override;
    // The layer's work and every window's that can be stored without asking.
    void storeWithoutAsking() override;
    void refreshCurrentPage();
    void refreshAll();
    void cleanSearch() override;
    void reloadUserData() override;
    void closeStackedWidget();
    // Reopens the unit and page of the reader's position (after its base arrived).
    void doRefreshAction();
    void maximizeForMediaNavigator(bool toggle);
    void expandSplit();

Q_SIGNALS:
    void unitSyncProgress(int unitId, double progress);
    void unitResourceSyncProgress(int resourceId, int unitId, QString resourceName, double progress);
    void kitabooResourceUpdateRequested(int volumeId, int chapterId, QString resourceType);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private Q_SLOTS:
    void on_pageView_openPageItemRequested(pgr::PageInfo page, QVariantMap item, bool refreshing = false);
    void on_resource404NotFound(QList<QString> names, pgr::Unit unit);
    void on_resource404NotFound(QList<QString> names, pgr::Unit unit, QStringList suffixes);
    void on_resourceNotFound(QString name, pgr::PageInfo page, QVariantMap item);
    void on_resourceNotFound(QString name);
    void on_pageNotFound(QString name);
    void do_downloadResource(QString name, pgr::Unit unit, pgr::PageInfo page, QVariantMap item);
    // Downloads the base archive of `unit` (the unit on show for an invalid one) under
    // the wait overlay, remembering `page` and `item` to open once it is here.
    void do_downloadResource(pgr::Unit unit, pgr::PageInfo page, QVariantMap item);
    void on_newMapsRequested();
    void on_newMapsRequested(QList<QString> nodes);
    void on_mapsRequested(QString id);
    void on_mapsRequested(QString id, QList<QString> nodes);
    void on_pageView_mapRequested(pgr::PageInfo page, QString id, QString templateName);
    void on_pageView_addNodeRequest(QList<QString> nodes);
    void on_pageView_addNodeRequest(pgr::PageInfo page, QList<QString> nodes);
    void on_rightBar_glossaryRequested(QString term);
    void on_glossaryClosed();
    void on_glossaryAudio(QString path, QString title);
    void on_infopopupActionRequested(InfoPopup value);
    void on_automaticIndexActionRequested(QVariant value, QString type);
    void on_LegendMenuPageRequested(int unitId, int page, int third);
    void on_pageView_openUnitAtPageRequested(int unitId, int page);
    void on_rightBar_searchActionRequested(QString text);
    void on_pageView_searchFinished();
    void on_pageView_currentPageBookmarked(bool bookmarked);
    void on_leftBar_homeActionRequested();
    // Home and back collapse the pane first, unless it holds windows: those are asked to
    // close by the leave that follows, and one that stays says why beside the page.
    void on_leftBar_closeSplitRequested();
    void on_leftBar_backActionRequested();
    void on_leftBar_toggleBlackboardActionRequested();
    void on_destroyButton_clicked();
    void on_maximizeButton_clicked();
    void on_contentStack_contentLoaded();
    void on_pageChanged(pgr::PageInfo page);
    void on_sheetView(QString isbn, ChapterEventInfo chapterEventInfo, QString sheet);
    void on_bookmarksChanged();

private:
    void buildForm();
    void wireChildren();
    // The pane's sizes and handle only.
    void collapse();
    // The collapsed state whole: the pane, the page view's normal mode and zoom,
    // and the page redrawn when `redraw`.
    void collapseWhole(bool redraw);
    void maximizeButtonAction(bool toggle);
    void applySizes(const QList<int>& sizes);
    void disableSplitterHandle();
    void enableSplitterHandle();
    // The page the split pane opens beside: the page on show, or of a spread on show
    // the page of the last request.
    pgr::PageInfo pageBesideTheStack() const;
    void askExportSme(const QString& mapId, QList<QString> nodes, const QString& templatePath);
    void closeLeftBarPanels();
    // Home and back: `leave` runs once the content stack has closed, not when a window
    // stays open.
    void leaveOnceClosed(std::function<void()> leave);

    LeftBar* m_leftBar = nullptr;
    QWidget* m_central = nullptr;
    QSplitter* m_splitter = nullptr;
    ContentStack* m_contentStack = nullptr;
    PageViewWidget* m_pageView = nullptr;
    RightBarWidget* m_rightBar = nullptr;
    pgr::Unit m_unit;
    QPointer<GlossaryWindowInterface> m_glossary;
    QVariantMap m_rememberedItem;
    pgr::PageInfo m_rememberedPage;
    QPointer<QWidget> m_requester;
    bool m_refreshing = false;
    bool m_tearingDown = false;
};
