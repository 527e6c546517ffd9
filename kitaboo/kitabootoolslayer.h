#pragma once

#include "annotation/unstoredannotations.h"
#include "content/docstructure.h"
#include "docview/toolslayerinterface.h"
#include "foundation/dbwork.h"
#include "kitaboo/cachedpage.h"
#include "kitaboo/kitabootoolcontext.h"
#include "kitaboo/toolshandler.h"
#include "userdata/annotation.h"

#include <QCursor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <QWidget>
#include <exception>
#include <memory>
#include <optional>

class Chapter;
class ItemInterface;
class QGraphicsView;

namespace pgr {
class ToolBase;
}

// A tool without a cursor of its own: the caller falls back to the page's cursor.
class CursorNotSet : public std::exception
{
};

// What the annotation layer needs of the Kitaboo page it works on.
class KitabooLayerHost
{
public:
    virtual ~KitabooLayerHost() = default;
    // The page or spread on show, or null.
    virtual CachedPage* currentPage() const = 0;
    virtual void closeLeftPanels() = 0;
    // The current tool's cursor; throws CursorNotSet for a tool without one.
    virtual QCursor getKitabooCursor() = 0;
    // A clip was captured: the clips counters count again.
    virtual void clipsChanged() {}
};

// The annotation layer of the Kitaboo page. The pages are web views in a graphics
// scene, so the layer is no view itself: it works on the page's graphics view,
// offers the annotation tools the surface the document view offers them, converts
// between the document units of the page on show and the scene, keeps the current
// tool in step with the one chosen in the right bar, and takes the view's mouse
// events first, deciding whether a tool takes each or the web page gets it.
class KitabooToolsLayer : public QObject, public ToolsLayerInterface, public ToolsHandler
{
    Q_OBJECT

public:
    using ToolContext = KitabooToolContext;

    // `host`: the page the layer draws over (not owned, outlives the layer's use).
    KitabooToolsLayer(QGraphicsView* view, KitabooLayerHost* host, QObject* parent = nullptr);
    ~KitabooToolsLayer() override;

    void setup(Chapter* chapter);
    void setupAnnotations();
    void tearDown();
    void updateZoomFactor(float zoom) { zoomFactor = zoom; }
    QPoint calculateMargin();
    QPoint calculateWidgetPosition(QPoint position);
    QSizeF Doc2Widget(QSizeF size);

    // Makes `page` the page on show and draws its saved annotations; a page shown
    // alone also gets those of its neighbours that overflow onto it.
    void renderAnnotations(const CachedPageInfo& page);
    void renderAnnotations(pgr::PageInfo page);
    void renderAnnotations(QPair<pgr::PageInfo, pgr::PageInfo> pair);
    void renderAnnotation(pgr::Annotation annotation, QPointF offset);
    // Takes the drawn annotations and every popup widget off the page.
    void removeAnnotations();
    // Reads the annotations of the shown pages again.
    void updateCurrentPageAnnotations();
    // Reads the annotations of every page of the unit again and draws those of the
    // pages on show anew.
    void reloadAnnotations();
    // Deletes every annotation of the shown pages (the "delete" tool).
    void removeAllAnnotations();
    // Hides every popup widget (they stay until the page is drawn again).
    void closeEditorsWidget();
    // Stores what was typed into the open note and text-area editors that their records
    // do not hold yet, into the database they were read from while it is open (before
    // the page goes, the user's session ends or the user's data leave). False when a
    // text could not be stored: the layer keeps it (below).
    bool storeOpenEditorTexts();
    // Stores what the layer holds of the user's work that its records do not: drawings
    // whose store failed (kept on show, drawn again with their pages) and the editors'
    // texts. False when some of it still cannot be stored; it stays, for the next chance
    // (the next press on the page, a page update, the next store).
    bool storePendingWork();
    // The same; when some of it could not be stored the user is told why.
    bool storePendingWorkOrTell();
    void deleteAnnotationWidget(QString pgrid);
    ToolContext toolContextFromAnnotation(QString pgrid);
    // Makes a media clip of a page audio (`absolutePath` false: below the unit's
    // "OPS" folder); only while the clip tool is the current tool.
    void captureAudio(QString path, QString pageLabel, bool absolutePath);
    QWidget* overlayWidget(const QString& pgrid) const { return overlayWidgets.value(pgrid); }

    // --- ToolsLayerInterface ---
    QPointF toolMapToScene(const QPoint& point) override;
    void setToolsDragMode(bool drag) override;
    QPixmap grabRect(QRect rect) override;
    QString chapterPgrId() override;
    int getZoom() override { return 1; }
    QPointF Doc2Widget(QPointF point) override;
    QPointF Widget2Doc(QPointF point) override;
    QString getPageRef(QPointF docPoint) override;
    QPair<QString, QPointF> getPageRefOff(QPointF docPoint) override;
    QPoint getPanValue() override;
    void addToolItem(QString toolName, QGraphicsItem* item) override;
    void delToolItem(QGraphicsItem* item) override;
    QList<QGraphicsItem*> getItems() override;
    void checkForDeletablesWidgets(QRect rect) override;
    void showLinkerItem(QString pgrid) override;
    void showNoteEditorWidget(QString pgrid) override;
    void showToolEditorWidget(QString pgrid) override;
    void focusEditor(const QString& pgrid) override;
    void showMediaCapture(QString pgrid, QPointF offset) override;
    void showAudioCapture(QString pgrid) override;
    void eraseAnnotations(QList<QVariant> erased, QString toolName) override;
    void annotationCreated(const pgr::Annotation& annotation) override;
    void annotationStored(const pgr::Annotation& annotation, bool created, bool stored) override;
    bool forgetUnstored(const QString& pgrid) override;

    // --- ToolsHandler ---
    bool toolMouseMoveEvent(QMouseEvent* event) override;
    bool toolMousePressEvent(QMouseEvent* event) override;
    bool toolMouseReleaseEvent(QMouseEvent* event) override;
    bool toolMouseDoubleClickEvent(QMouseEvent* event) override;
    void toolDragEnterEvent(QDragEnterEvent* event) override;
    void toolDragMoveEvent(QDragMoveEvent* event) override;
    void toolDropEvent(QDropEvent* event) override;

    // For the page and the tests.
    pgr::ToolBase* tool() const { return currentTool.get(); }
    ItemInterface* editedItem() const { return currentItem; }
    const CachedPageInfo& shownPage() const { return shown; }
    QSizeF displayedSize() const { return displayedPageSize; }
    QList<pgr::Annotation> annotationsOf(const QString& pagePgrid) const { return pageAnnotations.value(pagePgrid); }

public Q_SLOTS:
    void startClipAnimation() override;
    void updatePageSize(QRectF rect);

private Q_SLOTS:
    void currentToolChanged();
    void on_editorToolWidgetUpdated(QString pgrid, QRectF geometry, QString text, QString status);
    void removeEditorToolWidget(QString pgrid);
    void updateMediaAnnotation(QString pgrid);

private:
    void updateCurrentTool();
    void updateCurrentItem(QGraphicsItem* item);
    void selectItem(QGraphicsItem* item);
    void removeToolItem(const QString& id);
    // Deletes every icon of the annotation `pgrid` but the topmost, which it returns.
    QGraphicsItem* keepOneItem(const QString& pgrid);
    void deleteOverlayWidgets();
    // The item under the event's position, or null; `annotated`: with a z-value.
    QGraphicsItem* itemUnder(QMouseEvent* event) const;
    static bool hasZValue(const QGraphicsItem* item);
    // Whether the layer put `item` on the scene: the scene also holds the page and
    // the popups of the page (the maps callout), which are not the layer's to take.
    static bool isLayerItem(const QGraphicsItem* item);
    int pagesShown() const;

    Chapter* chapter = nullptr;
    pgr::DocStructure structure{QString(), QString()};
    QList<pgr::PageInfo> unitPages;
    QGraphicsView* view = nullptr;
    KitabooLayerHost* host = nullptr;
    QHash<QString, QList<pgr::Annotation>> pageAnnotations;
    ItemInterface* currentItem = nullptr;
    std::unique_ptr<pgr::ToolBase> currentTool;
    QHash<QString, QPointer<QWidget>> overlayWidgets;
    // The database the editors' records were read from: their texts go there or nowhere.
    pgr::DbGeneration editorsDatabase;
    // Drawings and editor texts whose store failed.
    pgr::UnstoredAnnotations unstoredWork;
    bool storeUnstoredWork();
    // The record of `pgrid` as the layer has it: the one it keeps unstored, else the row.
    std::optional<pgr::Annotation> recordOf(const QString& pgrid) const;
    CachedPageInfo shown;
    QSizeF displayedPageSize{-1, -1};
    QSizeF screenSize{-1, -1};
    float zoomFactor = 1.0f;
    bool selectingItem = false;
    QMetaObject::Connection toolConnection;
};
