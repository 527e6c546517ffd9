#pragma once

#include "annotation/toolsview.h"
#include "catalog/unit.h"
#include "content/pageinfo.h"
#include "content/pageitem.h"
#include "library/chaptergroup.h"
// The open callout is held by a guarded pointer, which needs the class whole.
#include "pageview/calloutwidget.h"

#include <QGraphicsWidget>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class Chapter;
class LegendIndex;
class PageTextLoader;
class QGraphicsItem;
class QGraphicsRectItem;

// The view on which one unit of a book of the program's own format is read: the
// annotation layer extended with the unit. It opens the unit's document at the page
// asked for or the page last read, keeps the items of every page of the unit, and on
// every page change redraws the items, boxes, legend icons and search hits of the
// page or spread on show; it remembers the reader's position, replays a request after
// a download and turns keys into paging.
class PageView : public ToolsView
{
    Q_OBJECT
public:
    explicit PageView(QWidget* parent = nullptr);
    ~PageView() override;

    // Page cycle hooks, called by the format plugin around every display.
    void beforeUpdatePage() override;
    void afterUpdatePage() override;
    // Draws the search hits that were not measured yet when their page was updated.
    void searchOverlaysMeasured() override;

    void drawLegendIcons(QList<LegendIndex*> legends, bool right);
    void drawSearchRects(pgr::PageInfo page, bool right);
    // Page items, boxes and toggles.
    void drawPageItems(QList<pgr::PageItem> items, bool rightPage);
    void drawBoxes(QList<pgr::PageItem> items, bool rightPage);
    void toggleBox(const QString& boxIds);
    // Runs the unit contents check over the contents of the items on show.
    void previewContentsReady();
    void doUpdateView();
    void addResouceMissing(QString name);
    // The page view widget clears the selection through it ("scrolling" by nothing).
    using ToolsView::scrollContentsBy;

    // What is drawn over the pages on show, for the click handling and the tests.
    QList<QGraphicsItem*> drawnItems() const { return pageItemGraphics; }
    QList<QGraphicsRectItem*> drawnSearchRects() const { return searchRects; }
    QMap<QString, QMap<QString, QVariant>> drawnItemData() const { return itemData; }
    QMap<QString, QVariant> lastContentsCheck() const { return contentsCheck; }
    QString pendingActionType() const { return actionType; }
    // The click (a view point) to repeat once missing contents have come.
    std::optional<QPointF> pendingClickPoint() const { return pendingClick; }
    void setPendingAction(const QString& type, const QMap<QString, QVariant>& data);
    QList<QString> missingResourceNames() const { return missingResources; }
    // The items of every page of the unit (read from the unit as they are asked for).
    QMap<QString, QList<pgr::PageItem>> unitPageItems() const;
    // Clicks on page items (at a view point) and the callouts they open.
    void handlePageItemClicked(double x, double y);
    void openCallout(const QString& kind, QMap<QString, QVariant> map, QPoint iconPos);
    void refreshCallout();
    QGraphicsWidget* calloutItem() const { return calloutProxy; }
    QGraphicsWidget* mapsCalloutItem() const { return mapsCalloutProxy; }
    CalloutWidget* openCalloutWidget() const { return callout; }
    QMap<QString, QVariant> openCalloutMaps() const { return openCallouts; }
    QMap<QString, QVariant> pendingActionData() const { return actionData; }
    // Opens the floating legend window of a legend entry; installed by the legend
    // window, which comes later in the order of building.
    using LegendWindowOpener = std::function<void(int legendId)>;
    static void installLegendWindowOpener(LegendWindowOpener opener);

    // Waits until the page texts of the open PDF are all held; false on time-out.
    bool waitForPageTexts(int milliseconds);

    // The page picture: the first one of a newly opened document starts the reading of
    // its page texts.
    using ToolsView::setPage;
    void setPage(QPixmap pixmap) override;

Q_SIGNALS:
    void openAudioRequested(QString path, QString name, QMap<QString, QVariant> info);
    void on_mousePressEvent(QPoint point);
    void on_mouseMoveEvent(QPoint point);
    void openPageItemRequested(pgr::PageInfo page, QMap<QString, QVariant> item);
    void resourceNotFound(QString name);
    void mapRequested(pgr::PageInfo page, QString mapPgrid);
    void mapRequested(pgr::PageInfo page, QString mapPgrid, QString templatePgrid);
    void resource404NotFound(QList<QString> names, pgr::Unit unit);
    void autoMaticIndexActionRequest(QVariant type, QString title);
    void pageLinkClicked(QString isbn, ChapterEventInfo chapterEventInfo, pgr::PageInfo pageInfo, QString pgrid,
                         QString type, QString bookFormat, QString bookVersion);
    void calloutView(QString isbn, ChapterEventInfo chapterEventInfo, pgr::PageInfo pageInfo, QString pgrid);
    void kitabooResourceUpdateRequested(int volumeId, int chapterId, QString resourceType);

public Q_SLOTS:
    // Opens the unit's document and shows the page asked for (a source page number),
    // else the page last read in this unit, else the first page. False when the
    // document does not open or the page asked for is not a page of the unit; the
    // failure is reported here, after the document view has returned.
    bool openUnit(const pgr::Unit& unit, int _page = -1);
    void reopen(bool annotated);
    pgr::Unit getUnit() const { return unit; }
    void setPagePresentationMode(DOCPagePresentationMode mode) override;
    void setPageViewMode(DOCPageViewMode mode) override;
    void goToPhys(int sourcePageNumber) override;
    void goToPgrId(QString pgrid) override;
    void goToLabel(QString label) override;
    void goToNext() override;
    void goToPrev() override;
    void goToFirst() override;
    void goToLast() override;
    QPair<int, int> getCurrentPages();
    void askFromMissingResourcesRequest();
    void refreshPageView();
    void on_mapTemplateRequested(pgr::PageInfo page, QString pgrid, QString path);
    void on_UpdateLegendIcon(int);
    bool getRefreshLegendStatus() const { return refreshLegendStatus; }
    void setRefreshStatus(bool);
    void closeCallout(bool _tmp = false);
    void handlePageItemRequest(double x, double y, QString _pgrid);
    void handleCalloutItemRequest(pgr::PageInfo page, QMap<QString, QVariant> request);
    void on_calloutResourceMissing(QString name, QMap<QString, QVariant> map);
    void on_mediaCaptureClicked(QString file, QPoint pos);

private Q_SLOTS:
    void on_documentOpened();

protected:
    int searchedUnit() const override { return unit.getId(); }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    Chapter* chapter() const;
    void fillPageItems(Chapter* chapter);
    // The items of one page: a newly opened unit reads them page by page as its pages
    // show, so that its first page waits only for its own.
    QList<pgr::PageItem> itemsOfPage(const pgr::PageInfo& page) const;
    // Chooses and shows the first page of a newly opened document.
    void showFirstPage(Chapter* chapter);
    // The media-clip tool on a page item: an audio is stored as a media clip.
    void mediaClipClicked(QGraphicsItem* item, const QString& pgrid, double x, double y);
    // Opens what a clicked item stands for (its request map is complete).
    void dispatchItem(const QString& pgrid, QMap<QString, QVariant> map, QPoint iconPoint, double x, double y);
    // The pages handed on with a click, by what they are for.
    pgr::PageInfo contentPage(QPoint iconPoint);
    pgr::PageInfo automaticIndexPage(QPoint iconPoint);
    QMap<QString, QVariant> audioInfo(const QMap<QString, QVariant>& map, const QString& side) const;
    void showHandCursor(bool shown);
    // Build, wire and lay the callout windows on the page; null when nothing is on show.
    void drawMapsCallout(const QMap<QString, QVariant>& map);
    CalloutWidget* drawCallout(const QMap<QString, QVariant>& map, QPoint iconPos, bool reportsMissing);
    // A callout's map to open again after a download, its files looked up anew.
    QMap<QString, QVariant> freshCalloutMap(QMap<QString, QVariant> map);
    // Takes the callout windows off the page; a window still handling its own click is
    // deleted once that click is over, or with the view.
    void releaseCallout(QPointer<QGraphicsWidget>& proxy);
    // The page's document point under a view point; on the right page of a spread the
    // page width is taken off x.
    QPoint pagePoint(const QPoint& viewPoint);
    void removeDrawn();
    // The reader position, the unit on show with the page stored for the pages on
    // show (the left page of their spread, else its right page), written as one pair:
    // at once, or through the settings' deferred write.
    void storeReaderPosition(bool now);
    void handleKey(QKeyEvent* event);
    // Draws the hits of a page on show now, or once the plugin has measured them: the
    // picture never waits for them.
    void drawSearchRectsWhenReady(const pgr::PageInfo& page, bool right);

    bool ctrlPressed = false;
    pgr::Unit unit;
    mutable QMap<QString, QList<pgr::PageItem>> pageItems;
    // A document was opened and its pages' items are not all read yet.
    mutable bool pageItemsPending = false;
    QList<QGraphicsItem*> pageItemGraphics;
    QMap<QString, QMap<QString, QVariant>> itemData;
    QList<QGraphicsRectItem*> searchRects;
    // Pages on show (and whether on the right) whose hits are drawn once measured.
    QList<QPair<pgr::PageInfo, bool>> searchRectsPending;
    QMap<QString, QVariant> openCallouts;
    QPointer<QGraphicsWidget> calloutProxy;
    QPointer<QGraphicsWidget> mapsCalloutProxy;
    QPointer<CalloutWidget> callout;
    QList<QPointer<QGraphicsWidget>> releasedCallouts;
    bool handCursorShown = false;
    QMap<QString, QVariant> contentsCheck;
    bool refreshLegendStatus = false;
    QMap<QString, bool> boxVisibility;
    QPoint pressPosition;
    QString actionType;
    std::optional<QPointF> pendingClick;
    QMap<QString, QVariant> actionData;
    int requestedPage = -1;
    QList<QString> missingResources;

    // How the last openUnit went: the document opened and a page was chosen.
    bool pageChosen = false;
    // The document's page texts are read once, after its first page is shown.
    std::unique_ptr<PageTextLoader> texts;
    bool textsPending = false;
};
