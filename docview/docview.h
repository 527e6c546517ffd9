#pragma once

#include "content/docstructure.h"
#include "content/pageinfo.h"
#include "docview/docplugin.h"
#include "docview/docviewtypes.h"
#include "docview/toolslayerinterface.h"

#include <QColor>
#include <QGraphicsView>
#include <QPair>
#include <QPointer>

class QGraphicsPixmapItem;
class QGraphicsProxyWidget;
class QGraphicsSvgItem;

// The graphics view that shows one page, or one two-page spread, of a document through
// a format plugin chosen by the document's type. It keeps the unit's page structure,
// the page on show, the presentation and view modes and the zoom step, converts
// between document and widget coordinates through the plugin and places items on the
// page. Base of the annotation layer and of the callout view.
class DOCView : public QGraphicsView, public ToolsLayerInterface
{
    Q_OBJECT
public:
    explicit DOCView(QWidget* parent = nullptr);
    ~DOCView() override;

    // Tools layer: neutral answers, overridden by the annotation layer.
    QPointF toolMapToScene(const QPoint& point) override;
    void setToolsDragMode(bool drag) override;
    QPixmap grabRect(QRect rect) override;
    QString chapterPgrId() override;
    QString getPageRef(QPointF docPoint) override;
    QPair<QString, QPointF> getPageRefOff(QPointF docPoint) override;
    QPoint getPanValue() override;
    void addToolItem(QString toolName, QGraphicsItem* item) override;
    void delToolItem(QGraphicsItem* item) override;
    QList<QGraphicsItem*> getItems() override;
    void checkForDeletablesWidgets(QRect rect) override;
    void startClipAnimation() override;
    void showLinkerItem(QString pgrid) override;
    void showNoteEditorWidget(QString pgrid) override;
    void showToolEditorWidget(QString pgrid) override;
    void showMediaCapture(QString pgrid, QPointF offset) override;
    void showAudioCapture(QString pgrid) override;
    void eraseAnnotations(QList<QVariant> erased, QString toolName) override;
    void annotationCreated(const pgr::Annotation& annotation) override;

    void deletePlugin();
    bool is2xRenderAvailable() const { return render2x; }
    // What the view shows of its scene at zoom 1: the widget less its frame and the scroll
    // bars that are always on (known from the widget's size, also before it is shown).
    QSize visibleSize() const { return maximumViewportSize(); }
    // The visible size times the zoom scale, each side truncated; plugins size pages from it.
    QSize zoomedSize() const;
    // 2 on a high-density screen once a PDF was opened in the view, else 1.
    int renderScale() const;
    // 1 + (step - 1) * 0.125.
    float zoomScale() const;
    DOCPlugin* getPlugin() const { return plugin; }
    // The picture on show is of the pages on show: false from a page turn until the
    // picture of the new pages arrives (the one before stays on show meanwhile).
    bool pictureIsCurrent() const;

    // Page hooks around a page update; the annotation layer reloads its items in them.
    virtual void beforeUpdatePage() {}
    virtual void afterUpdatePage() {}
    // The plugin measured the search hits of pages on show that were not ready when the
    // page was updated (DOCPlugin::searchOverlaysReady).
    virtual void searchOverlaysMeasured() {}
    // The picture of the page update the plugin rendered elsewhere is on show, or its
    // render failed (see DOCPlugin::pagePictureComing).
    virtual void pagePictureSettled() {}
    virtual bool selectPlugin(const QString& path, const QString& type, bool extra);

Q_SIGNALS:
    void documentNotFoundError(QString path);
    void openDocumentError(QString message);
    void openDocumentOk();
    void textSelected(QPointF position, QSize viewSize, QString text);
    void textSelected(pgr::PageInfo page, QPointF position, QSize viewSize, QString text);
    void selectionCleared();
    void searchFinished();
    void pageChanged(pgr::PageInfo page);
    void pagePairChanged(QPair<pgr::PageInfo, pgr::PageInfo> pair);
    void pageNotFound();

public Q_SLOTS:
    // Opening
    void openDocument(QString path, QString _type = QString(), QString _unitPGRID = QString());
    void openDocument(QString path, pgr::DocStructure structure, QString _type = QString(), bool extra = false);
    void openDocument(pgr::DocStructure structure);
    void reopen(QString _path);
    pgr::DocStructure getDocStructure() const { return docStructure; }
    QString getPluginType() const;

    // Modes, pages and display
    DOCPagePresentationMode getPagePresentationMode() const { return presentationMode; }
    virtual void setPagePresentationMode(DOCPagePresentationMode mode);
    DOCPageViewMode getPageViewMode() const { return viewMode; }
    virtual void setPageViewMode(DOCPageViewMode mode);
    void setBackgroundColor(int r, int g, int b);
    void refreshCurrentPage(bool force = false);
    pgr::PageInfo getPage() const { return currentPage; }
    QPair<pgr::PageInfo, pgr::PageInfo> getPagePair() const { return currentPair; }
    QSizeF getCurrentPageSize() const;
    bool supportSearch() const;
    void doSearch(QString text);
    bool supportZoom() const;
    virtual void setZoom(int zoomValue, bool preserveTool = false);
    int getZoom() override;
    virtual void goToPhys(int sourcePageNumber);
    virtual void goToPgrId(QString pgrid);
    virtual void goToLabel(QString label);
    virtual void goToNext();
    virtual void goToPrev();
    virtual void goToFirst();
    virtual void goToLast();
    bool isFirst() const;
    bool isLast() const;
    bool isSinglePageMode() const { return presentationMode < 2; }
    virtual void displayPage(pgr::PageInfo page);
    virtual void displayPage(QPair<pgr::PageInfo, pgr::PageInfo> pair);
    virtual void setPage(QSize size);
    virtual void setPage(QWidget* widget);
    virtual void setPage(QPixmap pixmap);

    // Coordinates, drawing and selection
    QPointF Widget2Doc(QPointF point) override;
    QPointF Doc2Widget(QPointF point) override;
    QSizeF Widget2Doc(QSizeF size);
    QSizeF Doc2Widget(QSizeF size);
    QRectF Widget2Doc(QRectF rect);
    QRectF Doc2Widget(QRectF rect);
    // Whether a view point falls on the right page of the spread: the left page runs up
    // to its width in document units, the right page from there on.
    bool onRightPage(QPointF viewPoint);
    // The page under a view point: the current page in single-page modes, else the side
    // of the pair that onRightPage() tells.
    pgr::PageInfo pageAt(QPointF viewPoint);
    QString getSelectedText() const;
    void clearSelectedText();
    void moveAndSize(QWidget* widget, QPoint docPos, QSize docSize);
    void draw(QGraphicsSvgItem* item, QPoint docPos, QString tag, bool right);
    void draw(QGraphicsItem* item, QPoint docPos, QSize size, QString tag, bool right);
    QGraphicsItem* draw(QPixmap pixmap, QPoint docPos, QString tag, bool right);
    QGraphicsItem* draw(QString file, QPoint docPos, QString tag, bool right);
    QGraphicsItem* draw(QString file, QPoint docPos, QSize size, QString tag, bool right, bool ftrs = true);
    QGraphicsProxyWidget* draw(QWidget* widget, QPoint docPos, QSize size, QString tag, bool right);
    QGraphicsProxyWidget* draw(QWidget* widget, QPoint docPos, QString tag, bool right);
    // Draws an area of one colour, `size` document units large, as draw(QPixmap) draws a
    // picture of that size filled with the colour; none without a plugin.
    QGraphicsItem* drawFilled(QColor colour, QPoint docPos, QSize size, QString tag, bool right);
    void undraw(QGraphicsItem* item);
    void addOverlay(QPoint docPos, QString path);
    void showOverlay(QString _ovl = QString());
    void hideOverlay(QString _ovl = QString());
    void resetExtraActivities();
    void on_toolSelected4plugIn(QString _ts, QCursor _cu);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

    // The catalogue id of the unit this view shows, whose pages a search's hits are;
    // 0 when the view knows no unit.
    virtual int searchedUnit() const { return 0; }

    // Runs a page lookup of the structure and shows its result; a failed lookup emits
    // pageNotFound() and leaves the page on show as it is.
    template <typename Lookup> void navigate(Lookup lookup);

    QPointer<DOCPlugin> plugin;
    QGraphicsScene* docScene = nullptr;
    QGraphicsPixmapItem* pageImage = nullptr;
    // The proxy of a page that is a live widget; it goes by itself when its widget is deleted.
    QPointer<QGraphicsProxyWidget> pageProxy;
    DOCPagePresentationMode presentationMode = DOCFacing;
    DOCPageViewMode viewMode = DOCFitPage;
    QList<int> backgroundColor{229, 229, 229};
    float zoomStep = 1.0f;
    pgr::DocStructure docStructure;
    pgr::PageInfo currentPage;
    QPair<pgr::PageInfo, pgr::PageInfo> currentPair;
    bool render2x = false;
    // The pages of the picture on show when it arrived.
    pgr::PageInfo picturePage;
    QPair<pgr::PageInfo, pgr::PageInfo> picturePair;

private:
    QPoint roundedPos(const QMouseEvent* event) const;
    // The absolute folder of the unit of the selected book, ending in "/"; empty when
    // the book has no such unit.
    QString unitFolder(const QString& unitPgrid) const;
    // Tells the plugin which spread to show and in which of its modes (the parity rule).
    void showSpread(const pgr::PageInfo& left, const pgr::PageInfo& right);
    void setSceneSize(double width, double height);
    // Takes the page proxy off the scene and deletes it, handing the widget it carried
    // back to its plugin, hidden.
    void releasePageProxy();
};
