#pragma once

#include "annotation/unstoredannotations.h"
#include "catalog/toolconfig.h"
// The document view's inline plugin accessor needs the plugin class complete.
#include "docview/docplugin.h"
#include "docview/docview.h"
#include "foundation/dbwork.h"
#include "userdata/annotation.h"

#include <QCursor>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class LinkEditorWidget;
class OverlayAudioPlayer;
class OverlayVideoPlayer;
class QTimer;

namespace pgr {
class EditorTool;
class ToolBase;
} // namespace pgr

// The annotation layer: a document view on which the user draws and edits annotations.
// It owns the current annotation tool and routes the view's mouse events to it, follows
// the current tool of Globals while a document is open, builds the tool that fits an
// annotation item the user presses on, debounces zoom steps, and draws the saved
// annotations of the pages on show at every page update. Tools reach it only through
// ToolsLayerInterface. Base of the page view, the sheet view and the board view.
class ToolsView : public DOCView
{
    Q_OBJECT
public:
    enum PanActions { PanMove = 0, PanStart = 1, PanEnd = 2 };

    explicit ToolsView(QWidget* parent = nullptr);
    ~ToolsView() override;

    // Tools layer operations this layer completes.
    QPoint getPanValue() override;
    void addToolItem(QString toolName, QGraphicsItem* item) override;
    void delToolItem(QGraphicsItem* item) override;
    // A copy of the annotation items on show.
    QList<QGraphicsItem*> getItems() override;
    void eraseAnnotations(QList<QVariant> erased, QString toolName) override;
    void annotationCreated(const pgr::Annotation& annotation) override;
    // A drawing the layer's tool could not store stays on show and is kept (it comes
    // back with its page), the user is told once, and it is stored at the next chance;
    // one stored since replaces what was kept of it.
    void annotationStored(const pgr::Annotation& annotation, bool created, bool stored) override;
    // A kept drawing the eraser meets goes: it never reached its records.
    bool forgetUnstored(const QString& pgrid) override;
    // What the user sees in a rectangle of the viewport: the page with its annotations
    // and the editors and players laid over it.
    QPixmap grabRect(QRect rect) override;
    // A clip was cut: the clips panels refresh and the capture confirmation plays.
    void startClipAnimation() override;
    // The editors of notes, text areas and links, laid over the page at their icons.
    void showNoteEditorWidget(QString pgrid) override;
    void showToolEditorWidget(QString pgrid) override;
    void focusEditor(const QString& pgrid) override;
    void showLinkerItem(QString pgrid) override;
    // Deletes the annotations of the overlays that meet the eraser's rectangle (view space).
    void checkForDeletablesWidgets(QRect rect) override;
    // Releases the overlay of an annotation (deferred).
    void deleteAnnotationWidget(QString pgrid);
    // One step of a pan of the zoomed page for every overlay.
    void panWidgets(QMouseEvent* event, PanActions action);
    // The overlays in the order added, and the one of an annotation.
    QList<QWidget*> overlays() const;
    QWidget* overlayFor(const QString& pgrid) const;

    // Page update cycle: the items and overlays of the previous pages go, the saved
    // annotations of the pages now on show are read (when marked for reloading) ...
    void beforeUpdatePage() override;
    // ... and drawn.
    void afterUpdatePage() override;

    // Stops following the current tool of Globals and forgets the volume. The screens
    // that hold a layer call it before they close.
    void tearDown();
    // Stores the text typed into the open note and text-area editors that their records
    // do not hold yet (an editor reports only when the pointer leaves it or it closes),
    // in the database their records were read from while it is open
    // (pgr::storeTypedEditorText). False when a text could not be stored: the layer
    // keeps it as work it owes (below).
    bool storeOpenEditorTexts();
    // Stores what the layer holds of the user's work that its records do not hold yet:
    // the drawings (strokes, shapes, icons, links, media marks) whose store failed, which
    // stay on show and come back with their pages, then what was typed into the open
    // editors. False when some of it still cannot be stored: it stays as it is, owed to
    // the records, until the next chance (the next press on the layer, a page update,
    // the next store). The screens that hold a layer call it before the user's session
    // ends, before they go and before the user's data leave.
    bool storePendingWork();
    // The same; when some of it could not be stored the user is told why, in the
    // program's words, and the screen that asked does not go on with what would take
    // the work away (it stays, as a sheet that cannot store its answers does).
    bool storePendingWorkOrTell();
    // Whether the layer holds work its records do not (kept since a store failed).
    bool holdsUnstoredWork() const { return !unstoredWork.isEmpty(); }
    // The screen that holds the layer has told the user itself (a sheet, of its answers
    // and its layers' work alike): the layer does not tell it again until all is stored.
    void notStoredTold() { unstoredWork.markTold(); }
    // Marks the annotations of the shown pages for reading again at the next update.
    void forceReloadAnnotations();
    // Database key of the current book's volume record (found on first use), or -1.
    int getVolumeId();
    // The current tool (owned by the layer), or null.
    pgr::ToolBase* getCurrentTool() const { return currTool; }
    // True when exactly the left button is held, the zoom step is not 1 and overlay
    // widgets exist.
    bool isPanning(QMouseEvent* event);

    // Takes an annotation item into the layer above the page and the page's items.
    void addItem(QString toolName, QGraphicsItem* item);
    // Takes an annotation item off the layer; the caller owns it from then on.
    void delItem(QGraphicsItem* item);
    // Draws one saved record with a temporary tool of its type, shifted by `offset`
    // document units.
    void drawAnnotation(pgr::ToolConfig config, const pgr::Annotation& record, QPointF offset);
    // Deletes an annotation that has an overlay widget or a linked file.
    void do_deleteAnnotation(pgr::Annotation record);
    // Builds the tool for the annotation item under a press; true when it built one.
    bool changeTool(QGraphicsItem* item);
    void updateCursor();
    // Closes the media of the media-capture tools and releases them (the current tool
    // stays until it is dropped).
    void deleteMediaTools();
    // How many media-capture tools the layer keeps.
    int mediaToolCount() const { return int(ownedMediaTools.size()); }

Q_SIGNALS:
    void clipsUpdated();
    void performClipAnimation();
    void cursorChanged(QCursor cursor);

public Q_SLOTS:
    QString getToolName();
    void openDocument(QString path, QString _type = QString(), QString _unitPGRID = QString());
    void openDocument(QString path, pgr::DocStructure structure, QString _type = QString(), bool extra = false);
    void openDocument(pgr::DocStructure structure);
    void openInfopopupDocument(QString _s, QString t = QStringLiteral("browser"));
    bool checkAvailableMedia(pgr::Annotation annotation);
    // Opens or re-places the player of a media annotation.
    void showMediaCapture(QString pgrid, QPointF offset) override;
    void showAudioCapture(QString pgrid) override;
    void showMediaErrorUnavailable();
    void setPagePresentationMode(DOCPagePresentationMode mode) override;
    void setPageViewMode(DOCPageViewMode mode) override;
    void goToPhys(int sourcePageNumber) override;
    void goToPgrId(QString pgrid) override;
    void goToLabel(QString label) override;
    void goToNext() override;
    void goToPrev() override;
    void goToFirst() override;
    void goToLast() override;
    void displayPage(pgr::PageInfo page) override;
    void displayPage(QPair<pgr::PageInfo, pgr::PageInfo> pair) override;
    // Debounced: the step is applied 250 ms after the first call of a burst.
    void setZoom(int zoomValue, bool preserveTool = false) override;
    QString getPageRef(QPointF docPoint) override;
    QPair<QString, QPointF> getPageRefOff(QPointF docPoint) override;
    std::optional<QPointF> pageOffset(const QString& pageRef) override;
    std::optional<QRectF> pageArea(QPointF docPoint) override;
    // Stores a note or text area whose first point is a view position and whose second
    // point is its size.
    void persistAnnotation(pgr::Annotation record);
    // Stores an annotation made outside a tool (a dropped clip) and draws it at once.
    void on_createAnnotation(pgr::Annotation record);
    void on_toolSelected(pgr::ToolConfig config);
    void on_toolSelected(QString name);
    void on_toolReconfigured(pgr::ToolConfig config);
    void updateClips();
    // Detaches every audio player from the shared clip player.
    void destroyAllPlayers();
    void resetToolAfterCrop();
    // A link editor has finished: the link tool takes its link.
    void on_closeCurrentEditorItem();
    // A note editor asks to delete its note.
    void on_closeNoteEditorItem(QString pgrid);
    void on_deleteCurrentEditorItem();
    void do_closeCurrentEditorItem();
    void on_closeCurrentMediaItem();

private Q_SLOTS:
    void on_currentToolChanged();
    // An editor reports: its text, place, size and state go into its record.
    void on_noteUpdated(QString pgrid);
    void on_widgetUpdated(QString pgrid);
    // Deletes the annotation of an overlay; false without a record.
    bool on_deleteOverlayWidget(QString pgrid);
    // A player reports the place or size the user gave it.
    void updateMediaPlayer(QString pgrid);
    void on_audioplayerUpdated(QString pgrid);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // The open editors stay at their icons and inside the view as it narrows or widens
    // (a board or a worksheet opening beside the page).
    void resizeEvent(QResizeEvent* event) override;
    // Clips dragged from the clips panels: accepted over the page, and a drop stores
    // the clip as an image, video or audio annotation of the page on show.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void followCurrentTool();
    // Switches the current tool's edit mode off and deletes it (a media-capture tool is
    // kept among the media tools); the layer is left without a tool.
    void dropCurrentTool();
    // True for a tool owned by the media tools rather than by the current-tool slot.
    bool isMediaTool(const pgr::ToolBase* tool) const;
    // Deletes a tool that is not one of the media tools.
    void releaseTool(pgr::ToolBase* tool);
    // A tool that still holds an item about to leave the layer is rebuilt without it.
    void releaseToolItem(const QList<QGraphicsItem*>& leaving);
    // A fresh tool of that name and configuration from the tool table, or null.
    pgr::ToolBase* buildTool(const pgr::ToolConfig& config);
    void deleteEverything();
    void showNotImplemented(const QString& name);
    // The configuration to draw a record of that type with.
    pgr::ToolConfig configurationFor(const pgr::Annotation& record) const;
    QGraphicsItem* itemUnder(QMouseEvent* event) const;
    int sceneItemCount() const;
    // Overlays stand in the layer's parent widget (the layer itself without one). Their
    // origin is their place on the unscrolled page: a scene point brought there, plus the
    // pan; the inverse gives the scene point of a widget's place, less the pan.
    QWidget* overlayHost();
    QPoint overlayOrigin(QPointF scenePoint);
    QPoint overlayScenePlace(QPoint widgetPosition);
    void addOverlay(const QString& pgrid, QWidget* widget);
    // Hides and releases (deferred) every overlay, listed or mapped, and forgets them;
    // the links whose editors were still open, unanswered, are kept for the page's next
    // drawing (linksAwaitingAddress).
    void releaseOverlays();
    // The links that were waiting for an address when their editors went: on the pages
    // drawn now their editors open again; a link whose page is no longer on show, left
    // without an address, goes.
    void reopenOrDropWaitingLinks();
    // Removes the record of a link that has no address; false for anything else.
    bool dropLinkWithoutAddress(const QString& pgrid);
    // The document point of an editor's top-left, its icon's, on the pages as shown (a page
    // width back on the right page of a spread).
    QPointF editorPlace(const pgr::Annotation& record);
    // The place of an open editor taken again from its record, once it reported a new one.
    void rememberEditorPlace(const QString& pgrid);
    // The page before (`side` < 0) or after the page shown alone; none at either end of
    // the unit or without a page.
    std::optional<pgr::PageInfo> neighbour(int side);
    // The scene point of an editor at `place`.
    QPointF editorAnchor(QPointF place);
    QSize editorPixelSize(const pgr::Annotation& record, QSize fallback);
    // Where the overlays belong, in the host's coordinates of the unscrolled page: the
    // viewport, with what of a zoomed page scrolls into it.
    QRect overlayArea();
    // The top-left nearest to `place`'s at which it lies inside the overlay area (the
    // area's top-left when it is larger than the area).
    QPoint insideOverlayArea(QRect place);
    // Puts a note or text-area editor of `size` at its icon, moved inside the overlay
    // area where the icon lies too near its edge.
    template <class Editor> void placeIconEditor(Editor* editor, const QString& pgrid, QPointF place, QSize size);
    // Puts a link editor beside its icon (above it in the lower half of the page, else
    // below), inside the overlay area, its pointer at the icon.
    void placeLinkEditor(LinkEditorWidget* editor, const QString& pgrid, QPointF place);
    // Places the open editors again at their icons, inside the overlay area as it is now.
    void refitEditors();
    // Where a note or text-area editor's report puts its icon: an editor still where the
    // layer moved it to keep it inside the view reports its icon's own place, so that the
    // icon stays where the user put it; one the user moved takes its icon with it.
    QPoint editorReportPlace(const QString& pgrid, QWidget* editor, QPoint origin);
    QPoint playerAnchor(const pgr::Annotation& record, QPointF offset);
    // The topmost scene item of an annotation, or null.
    QGraphicsItem* topmostItemOf(const QString& pgrid) const;
    // A note or text-area tool on the icon of `pgrid`, made the current tool; null
    // without such an icon.
    pgr::EditorTool* editorToolOn(const QString& pgrid);
    void afterEditorReport();
    // Stores what a player reports through a media tool on its thumbnail.
    void storePlayerPlace(const QString& pgrid, QPoint position, QSize size);
    bool overlayPanning();
    // The link icons show their delete corner while the user has the link tool picked
    // (not merely built for a pressed link icon, which a click with the arrow does).
    bool linkCornersShown() const;
    void showLinkCorners();

    // The work the layer owes its records (toolsviewunstored.cpp): kept, told, stored.
    void keepUnstored(const pgr::Annotation& record, bool created);
    bool storeUnstoredWork();
    // The record of `pgrid` as the layer has it: the one it still owes, else the stored one.
    QList<pgr::Annotation> recordsOf(const QString& pgrid) const;
    // The kept drawings of the pages read for drawing join them (beforeUpdatePage).
    void addUnstoredToDraw();

    pgr::ToolBase* currTool = nullptr;
    bool reloadAnnotations = true;
    int volumeId = -1;
    QString editedItemId;
    QMap<QString, QString> itemTypes;
    QList<QGraphicsItem*> annotationItems;
    // Guarded: an overlay may go on its own (a link editor closed by its tool) or with
    // the parent widget it lives in.
    QList<QPointer<QWidget>> overlayWidgets;
    QMap<QString, QPointer<QWidget>> overlayByAnnotation;
    // The database the editors' records were read from: their texts go there or nowhere.
    pgr::DbGeneration editorsDatabase;
    bool editorsDatabaseOpen(const QString& pgrid) const;
    // The icons' places (overlay origins) of the editors that stand elsewhere to keep
    // inside the view, by pgrid.
    QMap<QString, QPoint> displacedEditorIcons;
    // The places (editorPlace()) of the open editors by pgrid, kept from their opening or
    // last report: placing them again as the view's size changes reads no record.
    QMap<QString, QPointF> editorPlaces;
    // The links whose editors a page update released before they were answered, by pgrid.
    QStringList linksAwaitingAddress;
    QList<QPointer<OverlayAudioPlayer>> audioPlayers;
    QList<QPointer<OverlayVideoPlayer>> videoPlayers;
    QPoint pressPoint;
    QList<pgr::ToolBase*> mediaTools;
    // The media-capture tools chosen from the palette or built for a media item; they
    // are closed and released by deleteMediaTools() and with the layer. A tool built for
    // a player's report is not among them: it goes when it stops being the current tool.
    std::vector<std::unique_ptr<pgr::ToolBase>> ownedMediaTools;
    QMap<QString, pgr::ToolConfig> toolConfigs;
    QMap<QString, pgr::Annotation> leftAnnotations;
    QMap<QString, pgr::Annotation> pageAnnotations;
    QMap<QString, pgr::Annotation> rightAnnotations;
    QMap<int, pgr::Annotation> annotationsToDraw;
    // Drawings (and editor texts) whose store failed.
    pgr::UnstoredAnnotations unstoredWork;
    bool pressed = false;
    // The name of the tool the user picked last, and whether the current tool is being
    // changed to the tool of a pressed item.
    QString pickedTool;
    bool followingAnItem = false;
    QTimer* zoomTimer = nullptr;
    int pendingZoom = 0;
};
