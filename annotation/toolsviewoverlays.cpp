// The annotation layer's overlays: the note, text-area and link editors laid over the
// page at their icons, what they report, their deletion, the pan steps that keep them
// (and the media players) with a zoomed page, and the eraser's sweep over them.

#include "annotation/annotationlog.h"
#include "annotation/editortexts.h"
#include "annotation/editortool.h"
#include "annotation/iconitem.h"
#include "annotation/linkeditorwidget.h"
#include "annotation/noteeditorwidget.h"
#include "annotation/overlayplayers.h"
#include "annotation/texteditorwidget.h"
#include "annotation/toolsview.h"
#include "foundation/globals.h"

#include <QDebug>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QtMath>

#include <utility>

namespace {

// Halves go up, also below zero: 10.5 gives 11 and -0.5 gives 0.
QPoint overlayRounded(QPointF p)
{
    return QPoint(qFloor(p.x() + 0.5), qFloor(p.y() + 0.5));
}

bool overlayIsEditorTool(const QString& name)
{
    return name == QLatin1String("note") || name == QLatin1String("textarea") || name == QLatin1String("linker");
}

} // namespace

// ---- Places ----

QWidget* ToolsView::overlayHost()
{
    // A view without a parent carries its overlays itself, and the mappings below then run between
    // the viewport and the view.
    return parentWidget() ? parentWidget() : this;
}

QPixmap ToolsView::grabRect(QRect rect)
{
    // The overlays are siblings of the view in its parent, above it: the picture is taken
    // from the parent, over the viewport's rectangle and no further.
    const QRect shown = rect.intersected(viewport()->rect());
    QWidget* host = overlayHost();
    // With nothing of the rectangle in the viewport, or no parent to grab from, the base class
    // gets the rectangle as it was asked for. Otherwise the picture can be smaller than asked: a
    // rectangle 100 wide that starts at -20 gives one 80 wide.
    if (shown.isEmpty() || host == this)
        return DOCView::grabRect(rect);
    return host->grab(QRect(viewport()->mapTo(host, shown.topLeft()), shown.size()));
}

// Adding the scroll values makes the result independent of scrolling. A point seen at 70 in the
// host while the bar stands at 30 gives 100, and a widget is later put at 100 minus the pan.
QPoint ToolsView::overlayOrigin(QPointF scenePoint)
{
    const QPoint pan(horizontalScrollBar()->value(), verticalScrollBar()->value());
    return viewport()->mapTo(overlayHost(), mapFromScene(scenePoint)) + pan;
}

// Takes the position of a widget as it stands on screen, pan included. mapToScene counts the
// scroll values in and they are taken off again, so in an unscaled view a widget at 70 with the
// bar at 30 passes through scene 100 and comes back as 70.
QPoint ToolsView::overlayScenePlace(QPoint widgetPosition)
{
    const QPoint pan(horizontalScrollBar()->value(), verticalScrollBar()->value());
    return overlayRounded(mapToScene(viewport()->mapFrom(overlayHost(), widgetPosition))) - pan;
}

// The place is in document units. The page offset is subtracted, so a page further to the right
// has a negative one: -595 takes an x of 40 to 635. Without an offset the stored point is used as
// it is.
QPointF ToolsView::editorPlace(const pgr::Annotation& record)
{
    const QList<QPointF> points = record.getPoints();
    QPointF first = points.isEmpty() ? QPointF() : points.first();
    // The editor stands where its icon is drawn: the right page of a spread starts one
    // page width further on, and a neighbour of a page shown alone lies one page width
    // to its side.
    if (const std::optional<QPointF> offset = pageOffset(record.getRef()))
        first -= *offset;
    return first;
}

// Reads the record again, so it has to run after a report was handed to its tool; refitEditors
// would otherwise put the editor back at the place it was opened with.
void ToolsView::rememberEditorPlace(const QString& pgrid)
{
    const QList<pgr::Annotation> records = recordsOf(pgrid);
    if (!records.isEmpty())
        editorPlaces.insert(pgrid, editorPlace(records.first()));
}

QPointF ToolsView::editorAnchor(QPointF place)
{
    return QPointF(overlayRounded(Doc2Widget(place)));
}

// The second point of a record is its size, used only when there are exactly two points. The
// fallback is in document units as well and is scaled in the same way.
QSize ToolsView::editorPixelSize(const pgr::Annotation& record, QSize fallback)
{
    const QList<QPointF> points = record.getPoints();
    const QSizeF document = points.size() == 2
                                ? QSizeF(overlayRounded(points.at(1)).x(), overlayRounded(points.at(1)).y())
                                : QSizeF(fallback);
    const QSizeF pixels = Doc2Widget(document);
    return QSize(qFloor(pixels.width() + 0.5), qFloor(pixels.height() + 0.5));
}

// This is everything that scrolling can bring into view, in the unpanned coordinates of
// overlayOrigin: a viewport 800 wide with a bar running from 0 to 400 gives an area 1200 wide.
QRect ToolsView::overlayArea()
{
    const QScrollBar* across = horizontalScrollBar();
    const QScrollBar* down = verticalScrollBar();
    const QPoint topLeft = viewport()->mapTo(overlayHost(), QPoint(0, 0)) + QPoint(across->minimum(), down->minimum());
    return QRect(topLeft,
                 viewport()->size() + QSize(across->maximum() - across->minimum(), down->maximum() - down->minimum()));
}

QPoint ToolsView::insideOverlayArea(QRect place)
{
    const QRect area = overlayArea();
    // QRect's right() and bottom() are the last pixel inside, hence the + 1. In an area from 0 and
    // 1200 wide, an editor 200 wide wanted at 1100 is put at 1000. The outer qMax lets the left
    // and top edges win when the editor is larger than the area.
    return QPoint(qMax(area.left(), qMin(place.left(), area.right() + 1 - place.width())),
                  qMax(area.top(), qMin(place.top(), area.bottom() + 1 - place.height())));
}

template <class Editor> void ToolsView::placeIconEditor(Editor* editor, const QString& pgrid, QPointF place, QSize size)
{
    editorPlaces.insert(pgrid, place);
    const QPoint icon = overlayOrigin(editorAnchor(place));
    const QPoint origin = insideOverlayArea(QRect(icon, size));
    // An editor pushed back into the area no longer stands at its icon. The icon's place is kept
    // so that editorReportPlace can report it; an entry left from an earlier placing has to go
    // once the editor fits.
    if (origin != icon)
        displacedEditorIcons.insert(pgrid, icon);
    else
        displacedEditorIcons.remove(pgrid);
    editor->setGeometry(QRect(origin, size));
    // The origin is kept without the pan, while the position has it taken off. editorReportPlace
    // compares the two to see whether the editor was moved.
    editor->setOrigin(origin);
    editor->move(origin - getPanValue());
}

void ToolsView::placeLinkEditor(LinkEditorWidget* editor, const QString& pgrid, QPointF place)
{
    editorPlaces.insert(pgrid, place);
    const QPointF anchor = editorAnchor(place);
    const QPoint icon = overlayOrigin(anchor);
    // Both sides are in scaled page units. A link in the lower half of the page gets its editor
    // above the icon, one in the upper half or right on the middle gets it below.
    const bool above = anchor.y() > Doc2Widget(QPointF(0, getCurrentPageSize().height() / 2)).y();
    const QSize size(300, 160);
    // Above, the editor's lower edge meets the icon's top; below, it starts 20 pixels under it.
    // For an icon at x 50 in an area starting at 0, the wanted left edge of -80 becomes 0 and the
    // pointer is set at 70 instead of 150, so it still shows the link.
    const QPoint origin =
        insideOverlayArea(QRect(QPoint(icon.x() - 130, above ? icon.y() - 160 : icon.y() + 20), size));
    editor->topTriangle()->setVisible(!above);
    editor->bottomTriangle()->setVisible(above);
    editor->setGeometry(QRect(origin, size));
    // Unmoved, the pointer's middle is 150 pixels in: 20 right of the icon's corner.
    editor->pointAt(icon.x() + 20 - origin.x());
    editor->setOrigin(origin);
    editor->move(origin - getPanValue());
}

// Places the open editors again from their document places, keeping the present size of notes and
// text areas. Media players have no entry in editorPlaces and are passed over. Placing writes to
// editorPlaces, so the place is passed by value; the map being walked must stay unchanged.
void ToolsView::refitEditors()
{
    for (auto it = overlayByAnnotation.cbegin(); it != overlayByAnnotation.cend(); ++it) {
        QWidget* widget = it.value();
        const auto place = editorPlaces.constFind(it.key());
        if (!widget || place == editorPlaces.cend())
            continue;
        if (auto* note = qobject_cast<NoteEditorWidget*>(widget))
            placeIconEditor(note, it.key(), *place, note->size());
        else if (auto* text = qobject_cast<TextEditorWidget*>(widget))
            placeIconEditor(text, it.key(), *place, text->size());
        else if (auto* link = qobject_cast<LinkEditorWidget*>(widget))
            placeLinkEditor(link, it.key(), *place);
    }
}

// Keeps a report from moving an icon whose editor was only pushed back into the area. With the
// icon at 1150, the editor's origin at 1000 and a pan of 100, an untouched editor stands at 900
// and 1050 is reported. Once the user has moved it, its own position counts.
QPoint ToolsView::editorReportPlace(const QString& pgrid, QWidget* editor, QPoint origin)
{
    const QPoint pan = getPanValue();
    const auto icon = displacedEditorIcons.constFind(pgrid);
    if (icon == displacedEditorIcons.constEnd() || editor->pos() != origin - pan)
        return editor->pos();
    return *icon - pan;
}

void ToolsView::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, since refitting reads the viewport's size and the ranges of the
    // scroll bars.
    DOCView::resizeEvent(event);
    refitEditors();
}

// The list is a copy of the widgets alive at the call. Its plain pointers are not cleared if a
// widget is deleted while a caller still holds them.
QList<QWidget*> ToolsView::overlays() const
{
    QList<QWidget*> widgets;
    for (const QPointer<QWidget>& widget : overlayWidgets) {
        if (widget)
            widgets.append(widget);
    }
    return widgets;
}

bool ToolsView::dropLinkWithoutAddress(const QString& pgrid)
{
    const QList<pgr::Annotation> records = pgr::Annotation().findByPgrId(pgrid);
    if (records.isEmpty())
        return false;
    pgr::Annotation record = records.first();
    // Only a link that is not marked deleted and has no address is removed; in the other cases the
    // record stays and the result is false.
    if (record.getAnnotationType() != QLatin1String("linker") || record.getRecStatus() == QLatin1String("D") ||
        !record.internalGetLink().isEmpty())
        return false;
    record.remove();
    reloadAnnotations = true;
    qCInfo(lcAnnotation) << "Link left without an address removed:" << pgrid;
    return true;
}

void ToolsView::reopenOrDropWaitingLinks()
{
    // The list is emptied before the loop, which walks its own copy. A link opened again here can
    // thus be listed anew by releaseOverlays when its page goes.
    const QStringList waiting = std::exchange(linksAwaitingAddress, {});
    for (const QString& pgrid : waiting) {
        const QList<pgr::Annotation> records = pgr::Annotation().findByPgrId(pgrid);
        if (records.isEmpty())
            continue;
        const QString ref = records.first().getRef();
        // A spread counts both its pages, but an empty side never matches.
        const bool onShow = isSinglePageMode()
                                ? currentPage.pgrId() == ref
                                : (!currentPair.first.isEmpty() && currentPair.first.pgrId() == ref) ||
                                      (!currentPair.second.isEmpty() && currentPair.second.pgrId() == ref);
        // The user has left the page without giving an address, so the link is removed instead of
        // being offered again.
        if (!onShow) {
            dropLinkWithoutAddress(pgrid);
            continue;
        }
        // The record may have changed while it waited: an editor opens only for a link that is
        // still undeleted, still without an address and has an item in the scene.
        const pgr::Annotation& record = records.first();
        if (record.getRecStatus() != QLatin1String("D") && record.internalGetLink().isEmpty() && topmostItemOf(pgrid))
            showLinkerItem(pgrid);
    }
}

void ToolsView::releaseOverlays()
{
    // A link editor leaves the list once it was answered.
    for (const QPointer<QWidget>& widget : std::as_const(overlayWidgets)) {
        if (const auto* editor = qobject_cast<LinkEditorWidget*>(widget.data());
            editor && !linksAwaitingAddress.contains(editor->pgrid()))
            linksAwaitingAddress.append(editor->pgrid());
    }
    // Both containers are needed: an answered link editor has left overlayWidgets but can still be
    // in overlayByAnnotation. A widget found in both is hidden and scheduled twice, which does no
    // harm.
    QList<QPointer<QWidget>> all = overlayWidgets;
    all.append(overlayByAnnotation.values());
    for (const QPointer<QWidget>& widget : std::as_const(all)) {
        if (!widget)
            continue;
        // Deletion waits for the event loop, because this can run while a widget's own signal is
        // still being handled.
        widget->hide();
        widget->deleteLater();
    }
    // The lists by place, by pgrid and by kind of player are emptied together, so none of them
    // keeps entries for the page that went.
    overlayWidgets.clear();
    overlayByAnnotation.clear();
    displacedEditorIcons.clear();
    editorPlaces.clear();
    audioPlayers.clear();
    videoPlayers.clear();
}

QWidget* ToolsView::overlayFor(const QString& pgrid) const
{
    return overlayByAnnotation.value(pgrid);
}

// The list serves the loops over all overlays, the map the lookup by pgrid. A new entry takes the
// place of an older one under the same pgrid, so callers first reuse or remove the editor that is
// there.
void ToolsView::addOverlay(const QString& pgrid, QWidget* widget)
{
    overlayWidgets.append(widget);
    overlayByAnnotation.insert(pgrid, widget);
}

// ---- Opening the editors ----

void ToolsView::showNoteEditorWidget(QString pgrid)
{
    const QList<pgr::Annotation> records = recordsOf(pgrid);
    if (records.isEmpty()) {
        qCWarning(lcAnnotation) << "No note to open for" << pgrid;
        return;
    }
    const pgr::Annotation& record = records.first();
    // Notes which opening of the database the editor was made from; editorsDatabaseOpen checks it
    // when a report comes in.
    editorsDatabase = pgr::DbGeneration();
    auto* note = qobject_cast<NoteEditorWidget*>(overlayByAnnotation.value(pgrid));
    if (!note) {
        note = new NoteEditorWidget(pgrid, overlayHost());
        addOverlay(pgrid, note);
        connect(note, &NoteEditorWidget::noteWidgetUpdated, this, &ToolsView::on_noteUpdated);
        connect(note, &NoteEditorWidget::deleteCurrentEditorItem, this, &ToolsView::on_closeNoteEditorItem);
    }
    // The text is set on a reused note too, so an open editor takes over what the record now
    // holds.
    note->setText(record.getText());
    placeIconEditor(note, pgrid, editorPlace(record), editorPixelSize(record, pgr::EditorTool::kNoteSize));
    // A flag of "true" keeps the editor hidden: it is built, placed and registered, but not shown.
    note->setVisible(record.getFlag() != QLatin1String("true"));
}

void ToolsView::showToolEditorWidget(QString pgrid)
{
    const QList<pgr::Annotation> records = recordsOf(pgrid);
    if (records.isEmpty()) {
        qCWarning(lcAnnotation) << "No text area to open for" << pgrid;
        return;
    }
    const pgr::Annotation& record = records.first();
    editorsDatabase = pgr::DbGeneration();
    // Unlike a note, a text area is built anew each time. The old one is deleted at once, so it
    // has to leave both containers first.
    if (auto* previous = qobject_cast<TextEditorWidget*>(overlayByAnnotation.value(pgrid))) {
        overlayByAnnotation.remove(pgrid);
        overlayWidgets.removeAll(previous);
        delete previous;
    }
    auto* editor = new TextEditorWidget(pgrid, overlayHost());
    addOverlay(pgrid, editor);
    connect(editor, &TextEditorWidget::widgetUpdated, this, &ToolsView::on_widgetUpdated);
    connect(editor, &TextEditorWidget::deleteTextEditor, this, &ToolsView::on_deleteOverlayWidget);
    editor->setText(record.getText());
    placeIconEditor(editor, pgrid, editorPlace(record), editorPixelSize(record, pgr::EditorTool::kTextAreaSize));
    editor->setVisible(record.getFlag() != QLatin1String("true"));
}

void ToolsView::focusEditor(const QString& pgrid)
{
    pgr::editorTakesKeys(overlayByAnnotation.value(pgrid));
}

void ToolsView::showLinkerItem(QString pgrid)
{
    const QList<pgr::Annotation> records = recordsOf(pgrid);
    if (records.isEmpty()) {
        qCWarning(lcAnnotation) << "No link to edit for" << pgrid;
        return;
    }
    const pgr::Annotation& record = records.first();
    // This has to come before placeLinkEditor, because it also forgets the place kept under the
    // pgrid and would wipe out the new one.
    deleteAnnotationWidget(pgrid);
    auto* editor = new LinkEditorWidget(pgrid, overlayHost());
    addOverlay(pgrid, editor);
    placeLinkEditor(editor, pgrid, editorPlace(record));
    connect(editor, &LinkEditorWidget::closeCurrentEditorItem, this, &ToolsView::on_closeCurrentEditorItem);
    editor->show();
}

// The kept places go even when no editor is open. The widget is taken out of both containers and
// hidden at once, but deleted later, so that a signal it is still sending can finish.
void ToolsView::deleteAnnotationWidget(QString pgrid)
{
    displacedEditorIcons.remove(pgrid);
    editorPlaces.remove(pgrid);
    QWidget* widget = overlayByAnnotation.take(pgrid);
    if (!widget)
        return;
    overlayWidgets.removeAll(widget);
    widget->hide();
    widget->deleteLater();
}

// ---- Reports of the editors ----

QGraphicsItem* ToolsView::topmostItemOf(const QString& pgrid) const
{
    const QList<QGraphicsItem*> items = docScene->items(); // topmost first
    // Items carry their annotation's pgrid in data(0), so the first match is the one drawn on top
    // when several share it.
    for (QGraphicsItem* item : items) {
        if (item->data(0).toString() == pgrid)
            return item;
    }
    return nullptr;
}

// Makes a tool on the annotation's icon the current one, for a single report. Without an icon the
// result is null and the user's tool is left as it was. After a report that got a tool,
// afterEditorReport has to drop it again.
pgr::EditorTool* ToolsView::editorToolOn(const QString& pgrid)
{
    auto* icon = dynamic_cast<IconItem*>(topmostItemOf(pgrid));
    if (!icon) {
        qCWarning(lcAnnotation) << "No icon on the page for" << pgrid << "- the editor's report is not stored";
        return nullptr;
    }
    dropCurrentTool();
    editedItemId.clear();
    auto* tool = new pgr::EditorTool(this, icon);
    currTool = tool;
    return tool;
}

// Ends what editorToolOn began: the report's tool is dropped, and cursor and tool choice go back
// to "select", whatever tool the user had before the report.
void ToolsView::afterEditorReport()
{
    dropCurrentTool();
    editedItemId.clear();
    updateCursor();
    const QCursor arrow(Qt::ArrowCursor);
    setCursor(arrow);
    Q_EMIT cursorChanged(arrow);
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
}

bool ToolsView::editorsDatabaseOpen(const QString& pgrid) const
{
    // An editor may report after the database it was made from closed (hidden as its
    // page goes, it gets the pointer's leave): another user's records may share the
    // pgrid.
    if (editorsDatabase.current())
        return true;
    qCWarning(lcAnnotation) << "The editor of" << pgrid << "reported after its database closed: not stored";
    return false;
}

// Stores a note's text, place and status in steps: check the database, find editor and record,
// build a tool on the icon, hand over the values, then keep the new place and drop the tool. Any
// check that fails ends the report with nothing stored.
void ToolsView::on_noteUpdated(QString pgrid)
{
    if (!editorsDatabaseOpen(pgrid))
        return;
    auto* note = qobject_cast<NoteEditorWidget*>(overlayByAnnotation.value(pgrid));
    const QList<pgr::Annotation> records = recordsOf(pgrid);
    if (!currTool || !note || records.isEmpty())
        return;
    pgr::EditorTool* tool = editorToolOn(pgrid);
    if (!tool)
        return;
    // The place comes first; a second point is added only when the size has to be stored too.
    QList<QPoint> points{overlayScenePlace(editorReportPlace(pgrid, note, note->origin()))};
    const QList<QPointF> stored = records.first().getPoints();
    // A tool built on the icon of a note kept unstored knows no size of it but this one.
    if (unstoredWork.contains(pgrid) ||
        (stored.size() == 2 && overlayRounded(stored.at(1)) != QPoint(note->width(), note->height())))
        points.append(QPoint(note->width(), note->height()));
    tool->updateEditorAnnotation(note->getText(), points, note->getStatus());
    // Has to follow the update, because it takes the place from the record again.
    rememberEditorPlace(pgrid);
    afterEditorReport();
}

// Follows the same steps as on_noteUpdated and differs in how it treats a record without a size.
void ToolsView::on_widgetUpdated(QString pgrid)
{
    if (!editorsDatabaseOpen(pgrid))
        return;
    auto* editor = qobject_cast<TextEditorWidget*>(overlayByAnnotation.value(pgrid));
    const QList<pgr::Annotation> records = recordsOf(pgrid);
    if (!currTool || !editor || records.isEmpty())
        return;
    pgr::EditorTool* tool = editorToolOn(pgrid);
    if (!tool)
        return;
    QList<QPoint> points{overlayScenePlace(editorReportPlace(pgrid, editor, editor->origin()))};
    const QList<QPointF> stored = records.first().getPoints();
    // A text area without a stored size counts as 200 by 200: an editor of that size sends no
    // size, one of 240 by 200 does.
    const QPoint before = stored.size() >= 2 ? overlayRounded(stored.at(1)) : QPoint(200, 200);
    if (unstoredWork.contains(pgrid) || before != QPoint(editor->width(), editor->height()))
        points.append(QPoint(editor->width(), editor->height()));
    tool->updateEditorAnnotation(editor->getText(), points, editor->getStatus());
    rememberEditorPlace(pgrid);
    afterEditorReport();
}

void ToolsView::on_closeNoteEditorItem(QString pgrid)
{
    // The page is drawn again only if a record was found and deleted; a pgrid without an overlay
    // is ignored.
    if (overlayByAnnotation.contains(pgrid) && on_deleteOverlayWidget(pgrid))
        refreshCurrentPage(true);
}

// Removes the item from the page first and the record afterwards. False means that no record was
// found and nothing was changed.
bool ToolsView::on_deleteOverlayWidget(QString pgrid)
{
    const QList<pgr::Annotation> records = recordsOf(pgrid);
    if (records.isEmpty())
        return false;
    if (QGraphicsItem* item = topmostItemOf(pgrid)) {
        delItem(item);
        delete item;
    }
    // One kept unstored is deleted before it was ever stored.
    forgetUnstored(pgrid);
    // The records were read before the unstored one was forgotten, so the copy still serves here.
    do_deleteAnnotation(records.first());
    return true;
}

void ToolsView::on_closeCurrentEditorItem()
{
    if (currTool) {
        const QString name = currTool->toolName();
        if (name == QLatin1String("note") || name == QLatin1String("textarea"))
            currTool->setEditMode(false);
    }
    // sender() is set only while a signal is being handled, so a direct call ends here.
    auto* editor = qobject_cast<LinkEditorWidget*>(sender());
    if (!editor)
        return;
    // Leaving this list marks the editor as answered: releaseOverlays will not put its link among
    // those awaiting an address. The editor stays in overlayByAnnotation until it is removed
    // there.
    overlayWidgets.removeAll(editor);
    // The result belongs to the link the editor was opened for. By now the current tool
    // may serve another link (one placed or clicked since the editor opened), or none.
    auto* tool = dynamic_cast<pgr::EditorTool*>(currTool);
    // Being a link tool is not enough; its icon has to carry the pgrid of this editor, or the
    // address would go to another link.
    if (tool && tool->toolName() == QLatin1String("linker") && tool->icon() &&
        tool->icon()->getPgrId() == editor->pgrid()) {
        // The editor has to be handed over before edit mode ends, since it holds the result.
        tool->setEditor(editor);
        tool->setEditMode(false);
        return;
    }
    auto* icon = dynamic_cast<IconItem*>(topmostItemOf(editor->pgrid()));
    if (!icon) {
        qCWarning(lcAnnotation) << "No icon on the page for the link" << editor->pgrid()
                                << "- its editor's link is not stored";
        editor->hide();
        return;
    }
    // A tool of its own takes the link, leaving the current tool as the user has it.
    pgr::EditorTool own(this, icon);
    // This tool lives only until the method returns and is not put into currTool, so the whole
    // result has to be taken within these two calls.
    own.setEditor(editor);
    own.setEditMode(false);
}

void ToolsView::do_closeCurrentEditorItem()
{
    if (!currTool)
        return;
    const QString name = currTool->toolName();
    // Text areas are left out here, unlike in on_deleteCurrentEditorItem, which takes all three
    // editors and media.
    if (name == QLatin1String("note") || name == QLatin1String("linker")) {
        if (auto* tool = dynamic_cast<pgr::EditorTool*>(currTool))
            tool->closeEditor();
    }
}

void ToolsView::on_deleteCurrentEditorItem()
{
    if (!currTool || !currTool->getCurrItem())
        return;
    const QString name = currTool->toolName();
    if (!overlayIsEditorTool(name) && name != QLatin1String("media"))
        return;
    QGraphicsItem* item = currTool->getCurrItem();
    // The pgrid is copied now because the item that holds it is deleted below.
    const QString pgrid = item->data(0).toString();
    currTool->setEditMode(false);
    const QList<pgr::Annotation> records = pgr::Annotation().findByPgrId(pgrid);
    // Without a record the item stays on the page, though edit mode has already ended.
    if (records.isEmpty())
        return;
    delItem(item);
    delete item;
    pgr::Annotation record = records.first();
    record.remove();
}

// ---- Panning and the eraser ----

void ToolsView::panWidgets(QMouseEvent* event, PanActions action)
{
    // One pan value is read for the whole step, so all the overlays move by the same amount. The
    // event is used only at the release.
    const QPoint pan = getPanValue();
    const QList<QWidget*> widgets = overlays();
    for (QWidget* widget : widgets) {
        if (auto* note = qobject_cast<NoteEditorWidget*>(widget)) {
            if (action == PanStart) {
                note->setPanning(true);
            } else if (action == PanMove) {
                note->mousemove(pan);
            } else {
                // The release is delivered while the panning mark is still set; the other order
                // would show the editor an ordinary release.
                note->deliverRelease(event);
                note->setPanning(false);
            }
        } else if (auto* text = qobject_cast<TextEditorWidget*>(widget)) {
            if (action == PanStart) {
                text->setSkipUnchanged(true);
            } else if (action == PanMove) {
                text->mousemove(pan);
            } else {
                text->deliverRelease(event);
                text->setSkipUnchanged(false);
            }
        } else if (auto* audio = qobject_cast<OverlayAudioPlayer*>(widget)) {
            if (action == PanStart) {
                audio->setPanning(true);
            } else if (action == PanMove) {
                // Worked out from the fixed origin and the whole pan, not from the last position,
                // so errors do not add up over many steps.
                audio->move(audio->origin() - pan);
            } else {
                audio->deliverRelease(event);
                audio->setPanning(false);
            }
        } else if (auto* video = qobject_cast<OverlayVideoPlayer*>(widget)) {
            // A video player has no mark to set or clear and takes part in the moves only.
            if (action == PanMove)
                video->startPan(pan);
        }
    }
}

void ToolsView::checkForDeletablesWidgets(QRect rect)
{
    // The eraser's rectangle is in the view's space; each overlay is brought there.
    QStringList hit;
    // The hits are collected first and deleted after the walk, because deleting can change the
    // overlays while plain pointers to them are still in use.
    for (QWidget* widget : overlays()) {
        if (!widget || !widget->isVisible())
            continue;
        // pos() is in the host's coordinates with the pan already in it, so mapping it to the
        // viewport is enough.
        const QRect inView(viewport()->mapFrom(overlayHost(), widget->pos()), widget->size());
        // One shared pixel is enough to delete the whole annotation. An overlay at 100 and 50 wide
        // covers 100 to 149, so a rectangle starting at 150 misses it.
        if (inView.intersects(rect))
            hit.append(overlayByAnnotation.key(QPointer<QWidget>(widget)));
    }
    for (const QString& pgrid : std::as_const(hit))
        on_deleteOverlayWidget(pgrid);
}
