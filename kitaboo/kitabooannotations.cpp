// The Kitaboo annotation layer's second half: the saved annotations drawn on the page
// or spread on show (with those that overflow from a neighbouring page), deleted all
// at once on request, the editors of notes, text areas and links and the clip players
// over the page with their changes stored, media clips of page audio, and clips
// dropped from the clips panels.
#include "annotation/basictools.h"
#include "annotation/clipdragdata.h"
#include "annotation/clipdrop.h"
#include "annotation/cliptool.h"
#include "annotation/editortool.h"
#include "annotation/iconitem.h"
#include "annotation/iteminterface.h"
#include "annotation/linkeditorwidget.h"
#include "annotation/noteeditorwidget.h"
#include "annotation/overlayplayers.h"
#include "annotation/texteditorwidget.h"
#include "annotation/toolbase.h"
#include "annotation/tooltable.h"
#include "catalog/toolconfig.h"
#include "dialogs/modalmanager.h"
#include "foundation/globals.h"
#include "foundation/model.h"
#include "foundation/resourcemanager.h"
#include "foundation/timeit.h"
#include "guards/outsidepicture.h"
#include "kitaboo/contenthandler.h"
#include "kitaboo/kitaboolog.h"
#include "kitaboo/kitabootoolslayer.h"
#include "library/book.h"
#include "library/chapter.h"
#include "players/audioplayerwidget.h"
#include "players/mediaoverlays.h"

#include <QDropEvent>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMimeData>
#include <QPointer>
#include <QtMath>

#include <optional>

namespace {

void selectTool()
{
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
}

// Halves go up, as the page's other conversions round.
QPoint nearest(QPointF point)
{
    return {qFloor(point.x() + 0.5), qFloor(point.y() + 0.5)};
}

// An empty pgrid gives nothing without a log line, while a pgrid that no record has is logged.
std::optional<pgr::Annotation> firstAnnotation(const QString& pgrid)
{
    if (pgrid.isEmpty())
        return std::nullopt;
    const QList<pgr::Annotation> found = pgr::Annotation().findByPgrId(pgrid);
    if (found.isEmpty()) {
        qCWarning(lcKitaboo) << "No annotation" << pgrid << "on the Kitaboo page";
        return std::nullopt;
    }
    return found.first();
}

} // namespace

// --- Drawing ----------------------------------------------------------------------------------

void KitabooToolsLayer::renderAnnotation(pgr::Annotation annotation, QPointF offset)
{
    const QString type = annotation.getAnnotationType();
    // A type that has no tool maker, or whose maker has no draw function, is skipped without a log
    // line.
    const pgr::ToolMaker* maker = pgr::findToolMaker(type);
    if (!maker || !maker->draw)
        return;
    // Without a chapter or book the volume is -1, and the search for a configuration still runs
    // with it.
    const int volumeId = chapter && chapter->book() ? chapter->book()->bookID() : -1;
    const QList<pgr::ToolConfig> configs = pgr::ToolConfig().findByVolumeIdName(volumeId, type);
    pgr::ToolConfig config;
    if (!configs.isEmpty()) {
        // When the volume has several configurations of this type, the last one found is used.
        config = configs.last();
    } else {
        // A type the volume offers no configuration for keeps its own colour.
        config.setName(type);
        if (!annotation.getColor().isEmpty())
            config.setColors({annotation.getColor()});
        // Runs after the name and the colour are set, so that the configuration is set up from
        // both.
        config.setupConfig();
    }
    maker->draw(this, config, annotation, offset);
}

void KitabooToolsLayer::renderAnnotations(pgr::PageInfo page)
{
    if (page.pgrId().isEmpty())
        return;
    for (const pgr::Annotation& annotation : pageAnnotations.value(page.pgrId()))
        renderAnnotation(annotation, QPointF(0, 0));
    // With pages 600 wide, the previous page's records get the offset -600 and the next page's get
    // +600, so that what sticks out of a neighbour falls on this page.
    const double docW = shown.pageSize.width();
    const std::pair<pgr::PageInfo, QPointF> neighbours[] = {
        {structure.prevValidPage(page), QPointF(-docW, 0)},
        {structure.nextValidPage(page), QPointF(docW, 0)},
    };
    for (const auto& [neighbour, offset] : neighbours) {
        // The neighbours' records are taken from the map as they stand:
        // updateCurrentPageAnnotations reads just the pages on show, and a neighbour without an
        // entry is passed over.
        if (neighbour.pgrId().isEmpty() || !pageAnnotations.contains(neighbour.pgrId()))
            continue;
        for (const pgr::Annotation& annotation : pageAnnotations.value(neighbour.pgrId())) {
            // The overflow reference names the page an annotation reaches into; toolDropEvent sets
            // it when a picture or video is dropped over another page than the one that owns it.
            if (annotation.getOverflowRef() == page.pgrId())
                renderAnnotation(annotation, offset);
        }
    }
}

void KitabooToolsLayer::renderAnnotations(QPair<pgr::PageInfo, pgr::PageInfo> pair)
{
    // The right page is drawn one page width further on. Both pages are in view, so their records
    // are drawn whatever their overflow reference says, and pages outside the spread are not
    // looked at.
    const std::pair<pgr::PageInfo, QPointF> sides[] = {
        {pair.first, QPointF(0, 0)},
        {pair.second, QPointF(shown.pageSize.width(), 0)},
    };
    for (const auto& [side, offset] : sides) {
        if (side.pgrId().isEmpty())
            continue;
        for (const pgr::Annotation& annotation : pageAnnotations.value(side.pgrId()))
            renderAnnotation(annotation, offset);
    }
}

void KitabooToolsLayer::renderAnnotations(const CachedPageInfo& page)
{
    // Compared before `shown` is overwritten below; afterwards the two would always be equal and
    // the page size would not be updated for a new page.
    const bool unchanged = page.pages.first.pgrId() == shown.pages.first.pgrId() &&
                           page.pages.second.pgrId() == shown.pages.second.pgrId() &&
                           page.modeLayout == shown.modeLayout;
    shown = page;
    if (!view->scene())
        return;
    if (!unchanged)
        updatePageSize(view->sceneRect());
    // Called once `shown` holds the new page, because it also reads that page's records, which the
    // drawing below takes from pageAnnotations. It comes before the size check, so a page without
    // a size still loses the old items.
    removeAnnotations();
    if (shown.pageSize.width() <= 0 || shown.pageSize.height() <= 0)
        return;
    if (shown.modeLayout == DoublePage)
        renderAnnotations(shown.pages);
    else
        renderAnnotations(shown.pages.first);
}

void KitabooToolsLayer::removeAnnotations()
{
    // Before the records of the pages are read again (what still cannot be stored is
    // drawn again from what is kept).
    storePendingWork();
    if (view->scene()) {
        // Items are collected first and deleted later, since deleting changes the scene's list.
        // Children are left out because deleting a parent deletes them too, and items without a
        // pgrid in data(0) are not annotations to be redrawn.
        QList<QGraphicsItem*> drawn;
        for (QGraphicsItem* item : view->scene()->items()) {
            if (isLayerItem(item) && !item->parentItem() && !item->data(0).toString().isEmpty())
                drawn.append(item);
        }
        if (!drawn.isEmpty()) {
            // The edited item leaves edit mode while it still exists; the pointer is then cleared
            // so that it does not outlive the item.
            if (currentItem) {
                currentItem->setEditMode(false);
                currentItem = nullptr;
            }
            // A tool that holds one of the items is built again without it.
            if (currentTool && drawn.contains(currentTool->getCurrItem()))
                updateCurrentTool();
            for (QGraphicsItem* item : drawn) {
                // removeItem gives the item back to the caller, which then has to delete it.
                view->scene()->removeItem(item);
                delete item;
            }
        }
    }
    // Runs even without a scene, so that the records follow the pages on show.
    updateCurrentPageAnnotations();
    qCDebug(lcKitaboo) << "removeannotationsssss" << overlayWidgets.size();
    deleteOverlayWidgets();
}

// Reads the records of the pages on show again and replaces their entries in pageAnnotations.
// Entries of other pages stay as they are, and without a book nothing is read.
void KitabooToolsLayer::updateCurrentPageAnnotations()
{
    TimeIt timer(QStringLiteral("UpdateAnnotation"));
    if (!chapter || !chapter->book())
        return;
    const QString isbn = chapter->book()->isbn();
    QStringList pages{shown.pages.first.pgrId()};
    if (shown.modeLayout == DoublePage)
        pages.append(shown.pages.second.pgrId());
    for (const QString& page : std::as_const(pages)) {
        if (page.isEmpty())
            continue;
        QList<pgr::Annotation> records = pgr::Annotation().findByRefAndIsbn(page, isbn);
        // What could not be stored is missing from the rows just read; without this step it would
        // vanish from the page at the next drawing.
        unstoredWork.addTo(records, page);
        pageAnnotations.insert(page, records);
    }
}

void KitabooToolsLayer::reloadAnnotations()
{
    setupAnnotations();
    removeAnnotations();
    // renderAnnotations assigns its argument to `shown`, so it gets a copy and not a reference to
    // `shown` itself. The pages are the same, so the page size is not worked out again.
    const CachedPageInfo same = shown;
    renderAnnotations(same);
}

void KitabooToolsLayer::removeAllAnnotations()
{
    // The records are read again first, so that the deletion works on the present rows and not on
    // an older list.
    updateCurrentPageAnnotations();
    QList<pgr::Annotation> all = pageAnnotations.value(shown.pages.first.pgrId());
    if (shown.modeLayout == DoublePage)
        all += pageAnnotations.value(shown.pages.second.pgrId());
    QList<QVariant> erased;
    for (pgr::Annotation& annotation : all) {
        // Taken from the record before remove(). There is one entry for each annotation, so three
        // annotations on a page name that page three times in the single call to eraseAnnotations.
        erased.append(QVariantMap{{QStringLiteral("unit"), annotation.getUnitPgrId()},
                                  {QStringLiteral("isbn"), annotation.getIsbn()},
                                  {QStringLiteral("page"), annotation.getRef()}});
        annotation.remove();
    }
    if (!erased.isEmpty())
        eraseAnnotations(erased, QStringLiteral("delete"));
    removeAnnotations();
    const CachedPageInfo same = shown;
    renderAnnotations(same);
    selectTool();
}

// --- Popup widgets ------------------------------------------------------------------------------

void KitabooToolsLayer::deleteAnnotationWidget(QString pgrid)
{
    // The entry leaves the map first, so storeOpenEditorTexts no longer meets this widget. The
    // pointer is null for an unknown pgrid and for a widget that is already gone.
    QPointer<QWidget> widget = overlayWidgets.take(pgrid);
    if (!widget)
        return;
    widget->hide();
    // Not deleted at once: this also runs inside slots called by the widget's own signal, which
    // must be able to return into it.
    widget->deleteLater();
}

// Hides the popups but keeps them in the map, so the text in them can still be stored by
// storeOpenEditorTexts.
void KitabooToolsLayer::closeEditorsWidget()
{
    for (const QPointer<QWidget>& widget : std::as_const(overlayWidgets)) {
        if (widget)
            widget->hide();
    }
}

bool KitabooToolsLayer::storeOpenEditorTexts()
{
    bool stored = true;
    // The call stands left of the `&&`, so an editor is still asked to store its text after an
    // earlier one has failed.
    for (auto it = overlayWidgets.cbegin(); it != overlayWidgets.cend(); ++it)
        stored = unstoredWork.storeEditorText(it.key(), it.value(), editorsDatabase) && stored;
    if (!stored)
        unstoredWork.tellOnce(this, view);
    return stored;
}

bool KitabooToolsLayer::storeUnstoredWork()
{
    // For a page not read so far, the [] below makes an empty list, from which there is nothing to
    // remove.
    return unstoredWork.storeAll([this](const pgr::Annotation& record) {
        // Drawn from what was kept: its stored row takes that place.
        pageAnnotations[record.getRef()].removeIf(
            [&record](const pgr::Annotation& row) { return row.getPgrId() == record.getPgrId(); });
        annotationCreated(record);
    });
}

bool KitabooToolsLayer::storePendingWork()
{
    // Both results go into variables so that the editors' texts are stored even when the drawings
    // fail. Success also needs unstoredWork to be empty at the end.
    const bool drawings = storeUnstoredWork();
    const bool texts = storeOpenEditorTexts();
    return drawings && texts && unstoredWork.isEmpty();
}

// For callers that must not go on with work unstored: the user is told at each failed call,
// through tell() and not tellOnce().
bool KitabooToolsLayer::storePendingWorkOrTell()
{
    if (storePendingWork())
        return true;
    unstoredWork.tell(view);
    return false;
}

// Takes the outcome of a save made elsewhere. A success needs just the pgrid; a failure hands over
// the whole record, with whether it was new, so that storeUnstoredWork can try it again.
void KitabooToolsLayer::annotationStored(const pgr::Annotation& annotation, bool created, bool stored)
{
    if (stored) {
        unstoredWork.stored(annotation.getPgrId());
        return;
    }
    unstoredWork.keep(annotation, created);
    unstoredWork.tellOnce(this, view);
}

std::optional<pgr::Annotation> KitabooToolsLayer::recordOf(const QString& pgrid) const
{
    // The kept record comes first: its save failed, so the stored row is either older or not
    // there.
    if (const pgr::Annotation* kept = unstoredWork.find(pgrid))
        return *kept;
    return firstAnnotation(pgrid);
}

bool KitabooToolsLayer::forgetUnstored(const QString& pgrid)
{
    if (!unstoredWork.forget(pgrid))
        return false;
    // The pgrid does not tell the page, so the lists of all pages are searched. This happens just
    // for a record that was kept; otherwise the lists stay untouched.
    for (QList<pgr::Annotation>& records : pageAnnotations)
        records.removeIf([&pgrid](const pgr::Annotation& row) { return row.getPgrId() == pgrid; });
    return true;
}

void KitabooToolsLayer::deleteOverlayWidgets()
{
    // The editors go with the page: what was typed into them since their last report
    // is stored first.
    storeOpenEditorTexts();
    // The parent may have deleted a widget already, hence the check of each pointer. The map is
    // emptied at the end, whichever widgets were still alive.
    for (const QPointer<QWidget>& widget : std::as_const(overlayWidgets)) {
        if (widget) {
            widget->hide();
            widget->deleteLater();
        }
    }
    overlayWidgets.clear();
}

// Turns a record into the place and size of its editor. The position holds the margin but not the
// pan, which placeEditor takes off. For an unknown pgrid the context has no record in it, so the
// callers check recordOf first.
KitabooToolsLayer::ToolContext KitabooToolsLayer::toolContextFromAnnotation(QString pgrid)
{
    ToolContext context;
    context.layer = this;
    context.parent = qobject_cast<QWidget*>(parent());
    const std::optional<pgr::Annotation> found = recordOf(pgrid);
    if (!found)
        return context;
    context.annotation = *found;
    const QList<QPointF> points = found->getPoints();
    QPoint p0 = points.isEmpty() ? QPoint() : nearest(Doc2Widget(points.first()));
    // The right page of a spread, and a single page fitted to the window, start half a screen
    // further right: with a screen 1920 wide, 960 is added to x.
    if ((found->getRef() == shown.pages.second.pgrId() && shown.modeLayout == DoublePage) ||
        (shown.viewLayout == FitPage && shown.modeLayout == SinglePage))
        p0.rx() += int(screenSize.width() / 2);
    if (points.size() > 1) {
        // The second point is a size, so the mapped origin is taken off to leave just the scale.
        // If the page is scaled by 1.5 and shifted by 40, a width of 200 maps to 340, and 340 - 40
        // gives 300.
        const QPointF size = Doc2Widget(QPointF(nearest(points.at(1)))) - Doc2Widget(QPointF(0, 0));
        context.width = size.x();
        context.height = size.y();
        qCDebug(lcKitaboo) << "toolContextFromAnnotation" << size;
    }
    context.position = p0 + calculateMargin();
    return context;
}

void KitabooToolsLayer::showNoteEditorWidget(QString pgrid)
{
    if (!recordOf(pgrid))
        return;
    // Remembers which database the editor's record comes from. on_editorToolWidgetUpdated compares
    // it before storing, and storeOpenEditorTexts passes it on.
    editorsDatabase = pgr::DbGeneration();
    // An editor already open for this pgrid has to go first, or the insert below would drop the
    // map's hold on it and leave it over the page.
    deleteAnnotationWidget(pgrid);
    NoteEditorWidget* editor = ContentHandler::handleNotes(toolContextFromAnnotation(pgrid));
    if (!editor)
        return;
    overlayWidgets.insert(pgrid, editor);
    // The editor is both sender and context, so the connection ends with the widget the lambda
    // points to. The direct call reads its geometry, text and status at the moment it reports.
    connect(
        editor, &NoteEditorWidget::noteWidgetUpdated, editor,
        [this, editor](QString id) {
            on_editorToolWidgetUpdated(id, QRectF(editor->geometry()), editor->getText(), editor->getStatus());
        },
        Qt::DirectConnection);
    connect(editor, &NoteEditorWidget::deleteCurrentEditorItem, this, &KitabooToolsLayer::removeEditorToolWidget);
}

void KitabooToolsLayer::showToolEditorWidget(QString pgrid)
{
    if (!recordOf(pgrid))
        return;
    editorsDatabase = pgr::DbGeneration();
    deleteAnnotationWidget(pgrid);
    TextEditorWidget* editor = ContentHandler::handleTextAreas(toolContextFromAnnotation(pgrid));
    if (!editor)
        return;
    overlayWidgets.insert(pgrid, editor);
    // As with notes, the signal carries just the pgrid; the rest is read from the editor during
    // the call.
    connect(
        editor, &TextEditorWidget::widgetUpdated, editor,
        [this, editor](QString id) {
            on_editorToolWidgetUpdated(id, QRectF(editor->geometry()), editor->getText(), editor->getStatus());
        },
        Qt::DirectConnection);
    connect(editor, &TextEditorWidget::deleteTextEditor, this, &KitabooToolsLayer::removeEditorToolWidget);
}

void KitabooToolsLayer::focusEditor(const QString& pgrid)
{
    pgr::editorTakesKeys(overlayWidgets.value(pgrid));
}

QGraphicsItem* KitabooToolsLayer::keepOneItem(const QString& pgrid)
{
    // The first item found with this pgrid stays and is returned, or null when there is none; the
    // others are deleted. The loop runs over a copy of the item list, so removals do not disturb
    // it.
    QGraphicsItem* kept = nullptr;
    const QList<QGraphicsItem*> items = view->items();
    for (QGraphicsItem* item : items) {
        if (item->data(0).toString() != pgrid)
            continue;
        if (!kept) {
            kept = item;
            continue;
        }
        // A duplicate icon of the same annotation: neither the tool nor the edited
        // item may go on holding it.
        if (currentTool && currentTool->getCurrItem() == item)
            currentTool = std::make_unique<pgr::SelectTool>();
        if (currentItem && dynamic_cast<ItemInterface*>(item) == currentItem)
            currentItem = nullptr;
        view->scene()->removeItem(item);
        delete item;
    }
    return kept;
}

void KitabooToolsLayer::on_editorToolWidgetUpdated(QString pgrid, QRectF geometry, QString text, QString status)
{
    // An editor may report after the database it was made from closed (hidden as the
    // page goes, it gets the pointer's leave): another user's records may share the pgrid.
    if (!editorsDatabase.current()) {
        qCWarning(lcKitaboo) << "The editor of" << pgrid << "reported after its database closed: not stored";
        return;
    }
    // Duplicates go before the new tool is built, so that the tool holds the icon that stays.
    QGraphicsItem* found = keepOneItem(pgrid);
    // The cast of a null item is null too: without an icon the report is not stored, but the
    // records are still read again and the select tool comes back.
    if (auto* icon = dynamic_cast<IconItem*>(found)) {
        auto* tool = new pgr::EditorTool(this, icon);
        currentTool.reset(tool);
        const QPoint m = calculateMargin();
        // Takes off the margin that toolContextFromAnnotation added. On a single page fitted to
        // the window, just y loses it and x is kept.
        QPointF pos(geometry.x() - m.x(), geometry.y() - m.y());
        if (shown.viewLayout == FitPage && shown.modeLayout == SinglePage)
            pos = QPointF(int(geometry.x()), int(geometry.y() - m.y()));
        const QPoint p = calculateWidgetPosition(nearest(pos));
        // The points are stored as position and size, the form toolContextFromAnnotation reads
        // back.
        tool->updateEditorAnnotation(text, {p, QPoint(int(geometry.width()), int(geometry.height()))}, status);
    }
    updateCurrentPageAnnotations();
    selectTool();
}

void KitabooToolsLayer::removeEditorToolWidget(QString pgrid)
{
    std::optional<pgr::Annotation> annotation = recordOf(pgrid);
    if (!annotation)
        return;
    // A tool holding the icon is replaced before removeToolItem, or it would go on pointing at an
    // item that is gone.
    if (currentTool && currentTool->getCurrItem() && currentTool->getCurrItem()->data(0).toString() == pgrid)
        currentTool = std::make_unique<pgr::SelectTool>();
    currentItem = nullptr;
    removeToolItem(pgrid);
    // One kept unstored is deleted before it was ever stored.
    forgetUnstored(pgrid);
    // Works on the copy fetched at the top, which outlives forgetUnstored. That call has to come
    // before the records are read again, or the kept record would be added back to the page.
    annotation->remove();
    deleteAnnotationWidget(pgrid);
    updateCurrentPageAnnotations();
    selectTool();
}

void KitabooToolsLayer::showLinkerItem(QString pgrid)
{
    if (!recordOf(pgrid))
        return;
    deleteAnnotationWidget(pgrid);
    qCDebug(lcKitaboo) << "LinkEditor 1";
    LinkEditorWidget* editor = ContentHandler::handleLinks(toolContextFromAnnotation(pgrid));
    if (!editor)
        return;
    overlayWidgets.insert(pgrid, editor);
    // The lambda looks the editor up by pgrid when it closes, and does nothing if the map no
    // longer has a link editor there.
    connect(
        editor, &LinkEditorWidget::closeCurrentEditorItem, editor,
        [this, pgrid] {
            auto* open = qobject_cast<LinkEditorWidget*>(overlayWidgets.value(pgrid).data());
            if (!open)
                return;
            qCInfo(lcKitaboo) << "getLink" << open->getLink() << "isFile" << (open->isFile() ? "true" : "false");
            std::optional<pgr::Annotation> annotation = recordOf(pgrid);
            if (!annotation)
                return;
            annotation->setLink(open->getLink());
            annotation->save();
            keepOneItem(pgrid);
            qCDebug(lcKitaboo) << "Resource saved";
            // A link to a file also gets a resource. The tool is a temporary one with an empty
            // configuration, made just for this call, and currentTool is not touched.
            if (open->isFile()) {
                pgr::EditorTool files(this, pgr::ToolConfig());
                files.createIntentResource(*annotation, open->getLink());
            }
            // Comes after the last use of `open`, whose link and file flag are read up to here.
            deleteAnnotationWidget(pgrid);
            updateCurrentPageAnnotations();
            selectTool();
        },
        Qt::DirectConnection);
}

void KitabooToolsLayer::showMediaCapture(QString pgrid, QPointF)
{
    if (!recordOf(pgrid))
        return;
    deleteAnnotationWidget(pgrid);
    OverlayVideoPlayer* player = ContentHandler::handleVideoPlayer(this, pgrid, qobject_cast<QWidget*>(parent()));
    // recordOf also finds records that are merely kept, while handleVideoPlayer searches the
    // stored ones, so the player can be null here even though the check above passed.
    if (player) {
        overlayWidgets.insert(pgrid, player);
        connect(player, &OverlayVideoPlayer::saveMediaRequested, this, &KitabooToolsLayer::updateMediaAnnotation);
    }
    selectTool();
}

void KitabooToolsLayer::showAudioCapture(QString pgrid)
{
    if (!recordOf(pgrid))
        return;
    deleteAnnotationWidget(pgrid);
    OverlayAudioPlayer* player = ContentHandler::handleAudioPlayer(this, pgrid, qobject_cast<QWidget*>(parent()));
    if (player) {
        overlayWidgets.insert(pgrid, player);
        // The layer is the receiver, so that updateMediaAnnotation can get the player from
        // sender().
        connect(player, &OverlayAudioPlayer::audioPlayerUpdated, this, &KitabooToolsLayer::updateMediaAnnotation);
    }
    selectTool();
}

void KitabooToolsLayer::updateMediaAnnotation(QString pgrid)
{
    // sender() is null unless a signal led here, so a plain call changes nothing.
    auto* player = qobject_cast<QWidget*>(sender());
    std::optional<pgr::Annotation> annotation = recordOf(pgrid);
    if (!player || !annotation)
        return;
    // The size goes into the second point unmapped, as handleVideoPlayer expects it: a player of
    // 420 x 310 stores (420, 310).
    annotation->setPoints({QPointF(player->x(), player->y()), QPointF(player->width(), player->height())});
    annotation->save();
    updateCurrentPageAnnotations();
    selectTool();
}

// --- Clips ------------------------------------------------------------------------------------

void KitabooToolsLayer::captureAudio(QString path, QString pageLabel, bool absolutePath)
{
    if (path.isEmpty())
        return;
    // A relative path is completed with the chapter's document folder, so without a chapter it
    // cannot be resolved and nothing is captured.
    if (!absolutePath) {
        if (!chapter)
            return;
        path = chapter->documentAbsolutePath(true).first + QLatin1Char('/') + path;
    }
    // The clip is saved by the tool in use, so this works just while that is a ClipTool; the
    // select tool is chosen afterwards.
    if (auto* clip = dynamic_cast<pgr::ClipTool*>(currentTool.get())) {
        clip->saveVideoWithAnimation(QPoint(0, 0), QPixmap(QStringLiteral(":/icons/cattura-audio.png")),
                                     QStringLiteral("audio"), path, pageLabel, QString());
    } else {
        qCWarning(lcKitaboo) << "No clip tool to capture the audio" << path;
    }
    selectTool();
}

void KitabooToolsLayer::startClipAnimation()
{
    qCDebug(lcKitaboo) << "StartClip animation";
    auto* page = qobject_cast<QWidget*>(parent());
    if (!page)
        return;
    auto* overlay = new ModalManager(page);
    // Connected before the animation starts, so that its end cannot be missed. The overlay is the
    // sender here, hence deleteLater.
    connect(overlay, &ModalManager::finished, this, [this, overlay] {
        overlay->deleteLater();
        if (host)
            host->clipsChanged();
    });
    overlay->performClipAnimation();
}

void KitabooToolsLayer::toolDropEvent(QDropEvent* event)
{
    qCInfo(lcKitaboo) << "Dropped";
    const std::optional<pgr::annotation::DroppedClip> dropped = pgr::annotation::droppedClip(event->mimeData());
    if (!dropped || !chapter || !chapter->book()) {
        event->ignore();
        return;
    }
    const bool imageClip = dropped->image;
    const clipdrag::ClipDragData* clip = &dropped->data;
    qCDebug(lcKitaboo) << "DROPPED" << clip->pgrid << clip->link << clip->ref;
    const QString file = pgr::ResourceManager().getClipDir().absoluteFilePath(clip->pgrid + QStringLiteral(".png"));
    qCDebug(lcKitaboo) << file;
    // Only the picture's size is read (a missing file has none).
    const QSize picture = pgr::readOutsidePictureSize(file).expandedTo(QSize(0, 0));

    // In a spread whose left side is empty, the clip belongs to the right page.
    const pgr::PageInfo page = shown.pages.first.isEmpty() ? shown.pages.second : shown.pages.first;
    // A video clip becomes a "media" annotation; a clip that is neither picture nor video keeps
    // its ref as the type, such as "audio".
    const QString type = imageClip                             ? QStringLiteral("image")
                         : clip->ref == QLatin1String("video") ? QStringLiteral("media")
                                                               : clip->ref;
    pgr::Annotation annotation;
    annotation.setAnnotationType(type);
    // The annotation gets a pgrid of its own and keeps the clip's in its text, so one clip dropped
    // twice gives two separate annotations.
    annotation.setPgrId(pgr::Model::newPgrId());
    const QString cloudName = chapter->unitCloudName(page);
    annotation.setUnitPgrId(cloudName.isEmpty() ? chapterPgrId() : cloudName);
    annotation.setText(clip->pgrid);
    annotation.setRef(page.pgrId());

    const QPointF at = event->position();
    const QPoint pan = getPanValue();
    qCDebug(lcKitaboo) << "CURRENT_PAGE" << page.pgrId() << getPageRef(Widget2Doc(at));
    qCDebug(lcKitaboo) << "Posizione" << at << Widget2Doc(at) << pan;
    // Rounded first, then panned: a document point of (100.5, 40.2) under a pan of (10, 0) gives
    // (101, 40) and then (111, 40).
    const QPointF q = QPointF(nearest(Widget2Doc(at)) + pan);
    QList<QPointF> points{q};
    // The second point depends on the kind: the opposite corner for a picture, the size for a
    // video, and the first point again for audio. A picture without a readable size counts as 0 x
    // 0, so its corner is the mapped drop point with the pan added before mapping.
    if (imageClip) {
        points.append(Widget2Doc(at + QPointF(picture.width(), picture.height()) + QPointF(pan)));
    } else if (clip->ref == QLatin1String("video")) {
        points.append(QPointF(400, 300));
        qCDebug(lcKitaboo) << "---- 2";
    } else if (clip->ref == QLatin1String("audio")) {
        points.append(q);
        qCDebug(lcKitaboo) << "---- 2";
    }
    qCDebug(lcKitaboo) << "Annotation dropped" << type;
    if (type == QLatin1String("image") || type == QLatin1String("media")) {
        // The annotation stays with `page` even when dropped over the other one; the reference
        // lets that page draw it too when it is shown alone.
        const QString under = getPageRef(Widget2Doc(at));
        if (under != page.pgrId())
            annotation.setOverflowRef(under);
    }
    annotation.setPoints(points);
    const QString isbn = chapter->book()->isbn();
    annotation.setFill(isbn);
    annotation.setVolumeIsbn(isbn);
    annotation.setLink(clip->link);
    // A failed save ends the drop: nothing is drawn or kept for a later try, and the source sees
    // the event ignored.
    if (!annotation.save()) {
        qCWarning(lcKitaboo) << "Dropped clip not stored:" << clip->pgrid;
        event->ignore();
        return;
    }
    annotationCreated(annotation);
    updateCurrentPageAnnotations();
    // Just the new annotation is drawn; the items already on the page stay as they are.
    renderAnnotation(annotation, QPointF(0, 0));
    selectTool();
    view->update();
    event->acceptProposedAction();
}
