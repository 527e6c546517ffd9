#pragma once

#include "catalog/unit.h"
#include "content/pageinfo.h"
#include "docview/docviewtypes.h"
#include "legends/legendhost.h"
#include "library/chaptergroup.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

class PageView;
class ReadingRequests;
class SearchTextwidget;
class XmlDialog;
struct PageViewWidgetForm;

// The reading area of a unit: the page view above the bottom bar (back link, zoom,
// thumbnails, paging around the page field, single and double page, the developer's
// XML button and the annotated-version toggle). It opens units for the reading
// screen, keeps the bar in step with the page on show, records the reader's position,
// follows page links with a history and hosts the popup over selected text and the
// floating legend window (LegendHost), which every page change closes.
class PageViewWidget : public QWidget, public LegendHost
{
    Q_OBJECT
public:
    explicit PageViewWidget(QWidget* parent = nullptr);
    ~PageViewWidget() override;

    PageView* pageView() const;
    // The bottom bar under the page (zoom, paging, page modes).
    QWidget* bottomBar() const;
    QWidget* legendParent() override { return this; }
    // The requests of the reading screen this view is part of: its audio requests go
    // there (and go on as this widget's signal as well).
    void setRequests(ReadingRequests* requests);

Q_SIGNALS:
    void thumbViewRequested();
    void openUnitAtPageRequested(int unitId, int sourcePage);
    void onMouseDownlEvent();
    void openPageItemRequested(pgr::PageInfo page, QMap<QString, QVariant> item);
    void searchFinished();
    void pageChanged(pgr::PageInfo page);
    void currentPageBookmarked(bool bookmarked);
    void addNodeRequest(QList<QString> lines);
    void addNodeRequest(pgr::PageInfo page, QList<QString> lines);
    void mapRequested(pgr::PageInfo page, QString mapPgrid, QString templatePgrid);
    void clipsUpdated();
    void performClipAnimation();
    void resourceNotFound(QString name);
    void resource404NotFound(QList<QString> names, pgr::Unit unit);
    void autoMaticIndexActionRequest(QVariant type, QString title);
    void pageLinkClicked(QString isbn, ChapterEventInfo chapterEventInfo, pgr::PageInfo pageInfo, QString pgrid,
                         QString type, QString bookFormat, QString bookVersion);
    void calloutView(QString isbn, ChapterEventInfo chapterEventInfo, pgr::PageInfo pageInfo, QString pgrid);
    void kitabooResourceUpdateRequested(int volumeId, int chapterId, QString resourceType);
    void resetAudioConfirmRequested();
    void openAudioRequested(QString path, QString name, QMap<QString, QVariant> info);
    void pageSearch(QString isbn, QString text);

public Q_SLOTS:
    // False when the unit cannot be shown (no document, or a page it lacks).
    bool openUnit(const pgr::Unit& unit, int _page = -1);
    void setPagePresentationMode(DOCPagePresentationMode mode);
    DOCPagePresentationMode getPagePresentationMode() const;
    bool isSinglePageMode() const;
    pgr::PageInfo getPage() const;
    QPair<pgr::PageInfo, pgr::PageInfo> getPagePair() const;
    QPair<int, int> getCurrentPages() override;
    bool supportSearch() const;
    QString getPageLineEditText() const;
    void refreshCurrentPage();
    void refreshLegendButtons(int legendId) override;
    void goToPhys(int sourcePageNumber);
    void goToNext();
    void goToPrev();
    void setPanelMode(bool panel);
    void doSearch(const QString& text);
    void copySelectedText();
    void cleanSearch();
    void switchAnnotatedVersion();
    void on_pageView_openAudioRequested(QString _audio, QString _pgrid, QVariantMap map);
    void on_resourceNotFound(QString name);
    void saveLastPage();
    void doRefreshAction();
    void doUpdateView();
    void doCloseCallout();
    void on_pageLineEdit_returnPressed();
    bool currentPageHasBookmark();
    void tearDown();
    void resetAnnotatedButton();
    void resetZoom();
    bool isZoomActive() const;
    QVariantMap manageBookmarks();

private Q_SLOTS:
    void on_pageView_pageChanged(pgr::PageInfo page);
    void on_pageView_pagePairChanged(QPair<pgr::PageInfo, pgr::PageInfo> pair);
    void on_pageView_openPageItemRequested(pgr::PageInfo page, QMap<QString, QVariant> item);
    void on_pageView_mapRequested(pgr::PageInfo page, QString mapId);
    void on_pageView_mapTemplateRequested(pgr::PageInfo page, QString mapId, QString _template);
    void on_pageView_textSelected(QPointF point, QSize size, QString text);
    void on_pageView_pageTextSelected(pgr::PageInfo page, QPointF point, QSize size, QString text);
    void on_pageView_selectionCleared();
    void on_pageView_searchFinished();
    void on_pageView_openDocumentError(QString message);
    void on_pageView_clipsUpdated();
    void on_pageView_performClipAnimation();
    void on_addNodeRequest(pgr::PageInfo page, QString text);
    void on_closeBesWidget();
    void on_xmldialogdestroyed(int code);
    void on_backLinkButton_clicked();
    void on_zoomPlusButton_clicked();
    void on_zoomMinusButton_clicked();
    void on_zoomSlider_valueChanged(int value);
    void on_thumbViewButton_clicked();
    void on_prevPageButton_clicked();
    void on_nextPageButton_clicked();
    void on_singlePageButton_clicked();
    void on_doublePageButton_clicked();
    void on_xmlButton_clicked();
    void on_annotatedButton_clicked(bool _b);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void connectForm();
    void updateBottomBar();
    void pageViewDispatchPageChanged();
    // The page that stands for the spread on show: its left page, else its right one.
    pgr::PageInfo spreadPage() const;
    // The labels of the pages on show.
    QStringList labelsOnShow() const;
    void hideSelectionPopup();
    // Opens a page link ("openpage" item); false when it leads nowhere.
    bool followPageLink(pgr::PageInfo page, const QMap<QString, QVariant>& item);
    void showPageError(const QString& text);
    // Closes the floating legend window, unless the page change is the redraw of a
    // legend save.
    void closeLegendWindow();

    std::unique_ptr<PageViewWidgetForm> ui;
    SearchTextwidget* searchTextWidget = nullptr;
    QPointer<QWidget> besOverlay;
    QPointer<XmlDialog> xmlDialog;
    bool staleSearch = false;
};
