// The annotation layer: construction, opening and navigation, tool switching, cursors,
// mouse routing and the debounced zoom.

#include "annotation/toolsview.h"

#include "annotation/annotationlog.h"
#include "annotation/iconitem.h"
#include "annotation/linkeditorwidget.h"
#include "annotation/toolbase.h"
#include "annotation/tooltable.h"
#include "dialogs/alertmanager.h"
#include "foundation/globals.h"
#include "foundation/uihelpers.h"
#include "guards/printpage.h"
#include "library/book.h"
#include "library/library.h"

#include <QDebug>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <utility>

namespace {

// The two types whose tools are owned through ownedMediaTools rather than by currTool alone.
bool toolsViewIsMediaName(const QString& name)
{
    return name == QLatin1String("media") || name == QLatin1String("audio");
}

// Tools whose selection in the palette means drawing: a press with one of them never
// re-targets the tool to the item under the pointer.
const QStringList& toolsViewDrawingNames()
{
    // Built once, at the first call. Names left out, such as "note", "textarea", "linker" and
    // "clipping", let a press switch to the tool of the item it hits.
    static const QStringList names =
        QStringLiteral("pen,hiliter,line,arrow,box,circle,media,audio,gum").split(QLatin1Char(','));
    return names;
}

struct ToolsViewCursor
{
    const char* picture; // null: the arrow
    // With -1 in both, QCursor puts the hot spot at the centre of the picture.
    int hotX;
    int hotY;
};

ToolsViewCursor toolsViewCursorFor(const QString& name)
{
    static const QHash<QString, ToolsViewCursor> cursors = {
        {QStringLiteral("hand"), {":/cursors/Drag.png", -1, -1}},
        {QStringLiteral("gum"), {":/cursors/Eraser.png", 0, 24}},
        {QStringLiteral("box"), {":/cursors/Cross.png", -1, -1}},
        {QStringLiteral("circle"), {":/cursors/Cross.png", -1, -1}},
        {QStringLiteral("line"), {":/cursors/Cross.png", -1, -1}},
        {QStringLiteral("arrow"), {":/cursors/Cross.png", -1, -1}},
        {QStringLiteral("clipping"), {":/cursors/Cross.png", -1, -1}},
        {QStringLiteral("pen"), {":/cursors/Pen.png", 0, 24}},
        {QStringLiteral("hiliter"), {":/cursors/Hilighter.png", 0, 24}},
        {QStringLiteral("textarea"), {":/cursors/Textarea.png", -1, -1}},
        {QStringLiteral("note"), {":/cursors/Note.png", -1, -1}},
        {QStringLiteral("linker"), {":/cursors/Linker.png", -1, -1}},
        {QStringLiteral("mediaclipping"), {":/cursors/Mediaclipping.png", -1, -1}},
    };
    // Names without an entry, among them "select" and the empty name of a layer without a tool,
    // get the null picture and so the arrow.
    return cursors.value(name, ToolsViewCursor{nullptr, 0, 0});
}

} // namespace

ToolsView::ToolsView(QWidget* parent) : DOCView(parent)
{
    setAcceptDrops(true);
    // Moves arrive without a button held as well; mouseMoveEvent() passes those on to the document
    // view.
    setMouseTracking(true);
    // Annotation items come and go with every page and stroke: a linear index costs
    // nothing to keep up, where a tree would be rebuilt after each change.
    docScene->setItemIndexMethod(QGraphicsScene::NoIndex);
    // The table must hold a "select" entry with a fromConfig function, as neither is checked here.
    // From now on currTool is null only after a tool was dropped or could not be built.
    currTool = pgr::findToolMaker(QStringLiteral("select"))->fromConfig(this, pgr::ToolConfig());
}

ToolsView::~ToolsView()
{
    // A media-capture tool belongs to the media tools, released with them below.
    releaseTool(currTool);
    currTool = nullptr;
    // mediaTools holds plain pointers to the objects ownedMediaTools owns, so it is emptied before
    // they are destroyed.
    mediaTools.clear();
    ownedMediaTools.clear();
    // The overlays live in the parent widget, which may stay: they go with the layer,
    // and what was typed into the open editors stays with their records. (The screens
    // that hold a layer store its work before they let it go, and stay when they cannot:
    // what is still kept here could not be stored at all.)
    if (!storePendingWork())
        qCWarning(lcAnnotation) << unstoredWork.size() << "annotations could not be stored and are lost with the layer";
    // A widget may be in both collections or already gone with its parent. QPointer turns null
    // once its widget is deleted, so the second delete does nothing.
    QList<QPointer<QWidget>> owned = overlayWidgets;
    owned.append(overlayByAnnotation.values());
    for (const QPointer<QWidget>& widget : std::as_const(owned))
        delete widget.data();
    if (zoomTimer)
        zoomTimer->deleteLater();
}

QString ToolsView::getToolName()
{
    return currTool ? currTool->toolName() : QString();
}

QPoint ToolsView::getPanValue()
{
    const QPoint pan(horizontalScrollBar()->value(), verticalScrollBar()->value());
    qCDebug(lcAnnotation) << "PanValue" << pan;
    return pan;
}

// True only with the left button as the sole button held; left and right together do not pan.
bool ToolsView::isPanning(QMouseEvent* event)
{
    return event->buttons() == Qt::LeftButton && getZoom() != 1 && !overlayWidgets.isEmpty();
}

// ---- Opening, navigation and modes ----

void ToolsView::followCurrentTool()
{
    // Taken here as well as on each change, so linkCornersShown() has the right answer before the
    // first currentToolChanged arrives.
    pickedTool = Globals::getInstance()->getCurrentTool().getName();
    // However often documents open, the layer follows the current tool once.
    connect(Globals::getInstance(), &Globals::currentToolChanged, this, &ToolsView::on_currentToolChanged,
            Qt::UniqueConnection);
}

void ToolsView::tearDown()
{
    storePendingWork();
    // The reading ends: links placed and left without an address go.
    for (const QPointer<QWidget>& widget : std::as_const(overlayWidgets)) {
        if (const auto* editor = qobject_cast<LinkEditorWidget*>(widget.data()))
            dropLinkWithoutAddress(editor->pgrid());
    }
    // std::exchange empties the member first, so the loop runs over its own copy and dropping a
    // link cannot disturb it by changing the list.
    for (const QString& pgrid : std::exchange(linksAwaitingAddress, {}))
        dropLinkWithoutAddress(pgrid);
    volumeId = -1;
    // Undoes followCurrentTool(); each way of opening a document connects the layer again.
    disconnect(Globals::getInstance(), &Globals::currentToolChanged, this, &ToolsView::on_currentToolChanged);
}

// Only raises the flag that opening, mode changes and page navigation raise too; nothing is
// reloaded by this call itself.
void ToolsView::forceReloadAnnotations()
{
    reloadAnnotations = true;
}

// The tool connection and the flag are set before the base call, so whatever DOCView displays
// during it already finds them in place. The other overloads and the navigation methods keep the
// same order for the flag.
void ToolsView::openDocument(QString path, QString _type, QString _unitPGRID)
{
    followCurrentTool();
    reloadAnnotations = true;
    DOCView::openDocument(path, _type, _unitPGRID);
}

void ToolsView::openDocument(QString path, pgr::DocStructure structure, QString _type, bool extra)
{
    followCurrentTool();
    reloadAnnotations = true;
    DOCView::openDocument(path, structure, _type, extra);
}

void ToolsView::openDocument(pgr::DocStructure structure)
{
    followCurrentTool();
    reloadAnnotations = true;
    DOCView::openDocument(structure);
}

void ToolsView::openInfopopupDocument(QString _s, QString t)
{
    Q_UNUSED(t)
    followCurrentTool();
    qCInfo(lcAnnotation) << "openDocument  INFOPOPUP";
    reloadAnnotations = true;
    // The suffix alone picks the type, with case counting: "map.pdf" opens as "pdf", "map.html" as
    // "browser".
    const QString type = _s.endsWith(QLatin1String(".pdf")) ? QStringLiteral("pdf") : QStringLiteral("browser");
    DOCView::openDocument(_s, type, QString());
}

void ToolsView::setPagePresentationMode(DOCPagePresentationMode mode)
{
    reloadAnnotations = true;
    DOCView::setPagePresentationMode(mode);
}

void ToolsView::setPageViewMode(DOCPageViewMode mode)
{
    reloadAnnotations = true;
    DOCView::setPageViewMode(mode);
}

void ToolsView::goToPhys(int sourcePageNumber)
{
    reloadAnnotations = true;
    DOCView::goToPhys(sourcePageNumber);
}

void ToolsView::goToPgrId(QString pgrid)
{
    reloadAnnotations = true;
    DOCView::goToPgrId(pgrid);
}

void ToolsView::goToLabel(QString label)
{
    reloadAnnotations = true;
    DOCView::goToLabel(label);
    // A scroll by zero leaves every overlay where it is but still runs
    // DOCView::scrollContentsBy(). goToNext() and goToPrev() do the same after their page change.
    scrollContentsBy(0, 0);
}

void ToolsView::goToNext()
{
    reloadAnnotations = true;
    DOCView::goToNext();
    scrollContentsBy(0, 0);
}

void ToolsView::goToPrev()
{
    reloadAnnotations = true;
    DOCView::goToPrev();
    scrollContentsBy(0, 0);
}

void ToolsView::goToFirst()
{
    reloadAnnotations = true;
    DOCView::goToFirst();
}

void ToolsView::goToLast()
{
    reloadAnnotations = true;
    DOCView::goToLast();
}

// Before the page is replaced, a note, text area or linker tool leaves edit mode and the media
// tools are released. Other tools keep their edit mode.
void ToolsView::displayPage(pgr::PageInfo page)
{
    const QString name = getToolName();
    if (currTool &&
        (name == QLatin1String("note") || name == QLatin1String("textarea") || name == QLatin1String("linker")))
        currTool->setEditMode(false);
    deleteMediaTools();
    DOCView::displayPage(page);
}

// The two-page counterpart; a change to what happens before a page is shown belongs in both
// overloads.
void ToolsView::displayPage(QPair<pgr::PageInfo, pgr::PageInfo> pair)
{
    const QString name = getToolName();
    if (currTool &&
        (name == QLatin1String("note") || name == QLatin1String("textarea") || name == QLatin1String("linker")))
        currTool->setEditMode(false);
    deleteMediaTools();
    DOCView::displayPage(pair);
}

// Gathers a burst into one zoom: calls with 2, 3 and 4 within 250 ms lead to a single
// DOCView::setZoom(4).
void ToolsView::setZoom(int zoomValue, bool preserveTool)
{
    pendingZoom = zoomValue;
    if (zoomTimer)
        return; // a burst: only the step changes, the wait runs from the first call
    zoomTimer = new QTimer(this);
    zoomTimer->setSingleShot(true);
    zoomTimer->setInterval(250);
    // preserveTool is captured from the call that started the timer, while pendingZoom is read
    // when the timer fires and so holds the latest value.
    connect(zoomTimer, &QTimer::timeout, this, [this, preserveTool] {
        DOCView::setZoom(pendingZoom, preserveTool);
        // Unless the tool is to be kept, zoom step 1 goes back to "select" and any other step to
        // "hand", which pans the enlarged page.
        if (preserveTool)
            Globals::getInstance()->refreshTool();
        else
            Globals::getInstance()->setCurrentTool(pendingZoom == 1 ? QStringLiteral("select")
                                                                    : QStringLiteral("hand"));
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
        // This runs inside the timer's own signal, so the timer is deleted later rather than at
        // once. Clearing the pointer lets the next setZoom() start a new wait.
        zoomTimer->deleteLater();
        zoomTimer = nullptr;
    });
    zoomTimer->start();
}

// The overlays are children of the parent widget, not of the scene, so scrolling does not carry
// them along and they are shifted here: with dy = -30 an editor at y 200 goes to 170.
void ToolsView::scrollContentsBy(int dx, int dy)
{
    for (QWidget* widget : overlays()) {
        if (!widget) {
            qCWarning(lcAnnotation) << "Invalid Widget";
            continue;
        }
        widget->move(widget->x(), widget->y() + dy);
    }
    DOCView::scrollContentsBy(dx, dy);
}

// ---- Tool switching ----

void ToolsView::on_currentToolChanged()
{
    const pgr::ToolConfig current = Globals::getInstance()->getCurrentTool();
    const QString name = current.getName();
    // The flag is up while changeTool() makes the tool of a pressed item current. pickedTool then
    // keeps the user's own choice, and the link corners stay as they are.
    if (!followingAnItem) {
        pickedTool = name;
        showLinkCorners();
    }
    // A tool of the same name is reconfigured, not rebuilt, so it keeps its state. changeTool()
    // depends on this: it installs its tool first and then announces it, and a rebuild here would
    // throw away the tool bound to the item.
    if (currTool && currTool->toolName() == name) {
        on_toolReconfigured(current);
        return;
    }
    // These three are built from the name alone; the rest of the current configuration is not
    // handed to them.
    if (name == QLatin1String("select") || name == QLatin1String("hand") || name == QLatin1String("gum"))
        on_toolSelected(name);
    else
        on_toolSelected(current);
}

void ToolsView::on_toolReconfigured(pgr::ToolConfig config)
{
    if (currTool)
        currTool->setConfig(config);
}

void ToolsView::dropCurrentTool()
{
    if (!currTool)
        return;
    pgr::ToolBase* old = currTool;
    // Cleared before the old tool is touched, so anything that leaving edit mode sets off finds no
    // current tool instead of one about to be deleted.
    currTool = nullptr;
    old->setEditMode(false);
    // Media-capture tools stay among the media tools; the layer releases them itself.
    releaseTool(old);
}

// Compares addresses, not names: what counts is whether ownedMediaTools owns this very object.
bool ToolsView::isMediaTool(const pgr::ToolBase* tool) const
{
    return std::any_of(ownedMediaTools.begin(), ownedMediaTools.end(),
                       [tool](const std::unique_ptr<pgr::ToolBase>& owned) { return owned.get() == tool; });
}

// Accepts null. Deleting a media tool here would free it a second time when its unique_ptr goes.
void ToolsView::releaseTool(pgr::ToolBase* tool)
{
    if (tool && !isMediaTool(tool))
        delete tool;
}

// Null when the name is unknown or when its maker has no fromConfig function; callers must handle
// both.
pgr::ToolBase* ToolsView::buildTool(const pgr::ToolConfig& config)
{
    const pgr::ToolMaker* maker = pgr::findToolMaker(config.getName());
    if (!maker || !maker->fromConfig)
        return nullptr;
    return maker->fromConfig(this, config);
}

// "delete" and "print" are actions, not tools: they run at once and leave the layer without a
// current tool, so updateCursor() then shows the arrow.
void ToolsView::on_toolSelected(pgr::ToolConfig config)
{
    dropCurrentTool();
    editedItemId.clear();
    const QString name = config.getName();
    if (name == QLatin1String("delete")) {
        deleteEverything();
    } else if (name == QLatin1String("print")) {
        printPage(parentWidget());
    } else if (pgr::ToolBase* tool = buildTool(config)) {
        if (toolsViewIsMediaName(name)) {
            // The earlier media tools go before the new one is added, or it would be released
            // along with them.
            deleteMediaTools();
            mediaTools.append(tool);
            ownedMediaTools.emplace_back(tool);
        }
        currTool = tool;
    } else {
        showNotImplemented(name);
    }
    updateCursor();
}

// Serves only "select", "hand" and "gum"; any other name drops the current tool and ends in the
// message.
void ToolsView::on_toolSelected(QString name)
{
    dropCurrentTool();
    editedItemId.clear();
    pgr::ToolBase* tool = nullptr;
    if (name == QLatin1String("select") || name == QLatin1String("hand") || name == QLatin1String("gum")) {
        pgr::ToolConfig config;
        config.setName(name);
        tool = buildTool(config);
    }
    if (tool)
        currTool = tool;
    else
        showNotImplemented(name);
    updateCursor();
}

void ToolsView::showNotImplemented(const QString& name)
{
    qCWarning(lcAnnotation) << "Tool not implemented:" << name;
    AlertManager::showBox(AlertManager::request(
        QStringLiteral("toolNotImplemented"),
        QStringLiteral("Questo tool (") + name +
            QStringLiteral(") non è ancora stato implementato.\nCi scusiamo per il disagio.")));
}

// Makes the tool fit the item: none ends editing, the item already edited turns edit mode on, and
// another annotation gets a tool built around it. With the eraser current the annotation is
// removed instead. True is returned only when a new tool was built and installed, which
// mousePressEvent() takes as the sign to hand it the press.
bool ToolsView::changeTool(QGraphicsItem* item)
{
    if (!item) {
        if (currTool)
            currTool->setEditMode(false);
        editedItemId.clear();
        return false;
    }
    // Data slot 0 carries the annotation's pgrid, the key of itemTypes and of the stored record.
    const QString id = item->data(0).toString();
    if (!id.isEmpty() && id == editedItemId) {
        if (currTool)
            currTool->setEditMode(true);
        return false;
    }
    editedItemId = id;
    if (!itemTypes.contains(id)) {
        // Not an annotation item of this layer (the page, a page item).
        if (currTool && currTool->toolName() == QLatin1String("image"))
            Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        else if (currTool)
            currTool->setEditMode(false);
        return false;
    }
    if (currTool) {
        if (currTool->toolName() == QLatin1String("gum")) {
            const QList<pgr::Annotation> records = pgr::Annotation().findByPgrId(id);
            if (!records.isEmpty()) {
                // delItem() needs the item alive, so the delete follows it. The record is still
                // found afterwards because records was read before and does not depend on the
                // item.
                delItem(item);
                delete item;
                pgr::Annotation record = records.first();
                record.remove();
            } else if (forgetUnstored(id)) {
                // Never stored: it goes as a stored one would.
                delItem(item);
                delete item;
            }
            return false;
        }
        dropCurrentTool();
        editedItemId.clear();
    }
    const QString type = itemTypes.value(id);
    const pgr::ToolMaker* maker = pgr::findToolMaker(type);
    // The previous tool is already dropped here, so a type without fromItem leaves the layer with
    // no tool, and mousePressEvent() then sends the press to the document view.
    if (!maker || !maker->fromItem)
        return false;
    if (toolsViewIsMediaName(type))
        deleteMediaTools();
    pgr::ToolBase* tool = maker->fromItem(this, item);
    if (!tool)
        return false;
    if (toolsViewIsMediaName(type)) {
        mediaTools.append(tool);
        ownedMediaTools.emplace_back(tool);
    }
    // Has to be set before setCurrentTool() below, so that on_currentToolChanged() recognises the
    // tool by its name and only reconfigures it.
    currTool = tool;
    {
        // The tool of the pressed item becomes current, but the user picked none.
        const QScopedValueRollback<bool> following(followingAnItem, true);
        Globals::getInstance()->setCurrentTool(tool->getConfig());
    }
    updateCursor();
    return true;
}

// Goes by the tool the user picked, not the current one: with "linker" picked, pressing a note
// makes the note tool current, yet the corners stay.
bool ToolsView::linkCornersShown() const
{
    return pickedTool == QLatin1String("linker");
}

void ToolsView::showLinkCorners()
{
    for (QGraphicsItem* item : std::as_const(annotationItems)) {
        // annotationItems mixes several kinds of item; the cast picks the icons, and each is told
        // to show or to hide its corner.
        if (auto* icon = dynamic_cast<IconItem*>(item))
            icon->setCornerShown(linkCornersShown());
    }
}

void ToolsView::updateCursor()
{
    const QString name = getToolName();
    const ToolsViewCursor pick = toolsViewCursorFor(name);
    QCursor cursor(Qt::ArrowCursor);
    if (pick.picture)
        cursor = QCursor(get2xPixmap(QLatin1String(pick.picture)), pick.hotX, pick.hotY);
    // Skipped without a tool: the arrow is then set and announced by the two lines below alone.
    if (currTool)
        on_toolSelected4plugIn(name, cursor);
    setCursor(cursor);
    Q_EMIT cursorChanged(cursor);
}

void ToolsView::resetToolAfterCrop()
{
    const QCursor arrow(Qt::ArrowCursor);
    // The arrow is set and announced here directly, so it does not depend on setCurrentTool()
    // leading to a tool change.
    setCursor(arrow);
    Q_EMIT cursorChanged(arrow);
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
}

// ---- Mouse routing ----

QGraphicsItem* ToolsView::itemUnder(QMouseEvent* event) const
{
    // Rounds to the nearest pixel with halves upward, 10.5 to 11. Returns the topmost item there,
    // or null.
    const QPointF pos = event->position();
    return itemAt(QPoint(int(qFloor(pos.x() + 0.5)), int(qFloor(pos.y() + 0.5))));
}

void ToolsView::mousePressEvent(QMouseEvent* event)
{
    // The next thing the user does on the layer is the next chance for what it could not
    // store before (there may be room again).
    if (!unstoredWork.isEmpty())
        storeUnstoredWork();
    // Read before changeTool() can make another tool current: the drawing test below must judge
    // the tool the press was made with.
    const QString selected = Globals::getInstance()->getCurrentTool().getName();
    if (currTool && isMediaTool(currTool)) {
        changeTool(itemUnder(event));
        // The layer is left without a tool; the media tool stays among the media tools,
        // and a tool built for the item in the meantime goes.
        releaseTool(currTool);
        currTool = nullptr;
    }
    if (!toolsViewDrawingNames().contains(selected)) {
        // A tool just built for the pressed item gets this press at once, so one gesture both
        // picks the item and starts working on it.
        if (changeTool(itemUnder(event)) && currTool)
            currTool->mousePressEvent(event);
        // The item is looked up again, as the press just handled may have changed what lies under
        // the pointer.
        changeTool(itemUnder(event));
    } else if (currTool && currTool->getEditMode()) {
        QGraphicsItem* item = itemUnder(event);
        // With a drawing tool in edit mode, a press on empty space or on an item at z 0 ends the
        // editing by switching to "select". The tolerance stands in for an exact comparison of
        // doubles.
        if (!item || qAbs(item->zValue()) <= 1e-12)
            Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    }

    // Marks the press for overlayPanning(), which move and release consult.
    pressed = true;
    if (getZoom() != 1 && !overlayWidgets.isEmpty()) {
        pressPoint = event->pos();
        panWidgets(event, PanStart);
    }

    // Tested this late because the steps above may have dropped or replaced the tool.
    if (!currTool) {
        DOCView::mousePressEvent(event);
        return;
    }
    if (currTool->toolName() == QLatin1String("hand"))
        deleteMediaTools();
    if (currTool->mousePressEvent(event))
        DOCView::mousePressEvent(event);
}

// Uses the pressed flag where isPanning() asks the event: in a release event buttons() no longer
// contains the button let go, so the end of a pan would be missed.
bool ToolsView::overlayPanning()
{
    return pressed && getZoom() != 1 && !overlayWidgets.isEmpty();
}

void ToolsView::mouseMoveEvent(QMouseEvent* event)
{
    // A tool that takes the move changes its own item, which schedules the repaint of
    // just that area; nothing else needs painting.
    if (!(event->buttons() & Qt::LeftButton) || !currTool || currTool->mouseMoveEvent(event)) {
        // Reached by a move without the left button, by a layer without a tool, or when the tool
        // answers true. The tool itself sees only moves with the left button down.
        event->ignore();
        DOCView::mouseMoveEvent(event);
    }
    if (overlayPanning())
        panWidgets(event, PanMove);
}

void ToolsView::mouseReleaseEvent(QMouseEvent* event)
{
    // Comes before pressed is cleared, since overlayPanning() is false afterwards and the pan
    // would not be ended.
    if (overlayPanning())
        panWidgets(event, PanEnd);
    pressed = false;
    if (!currTool || currTool->toolName() == QLatin1String("hand")) {
        DOCView::mouseReleaseEvent(event);
        return;
    }
    // Copied beforehand, because handling the release may replace the tool, as
    // resetToolAfterCrop() does by selecting "select".
    const QString name = currTool->toolName();
    if (currTool->mouseReleaseEvent(event))
        DOCView::mouseReleaseEvent(event);
    // For one book format the document view gets the release after a media clipping even if the
    // tool consumed it. Both the library and the book may be null.
    if (name == QLatin1String("mediaclipping") && Globals::library) {
        const Book* book = Globals::library->getBook(getVolumeId());
        if (book && book->format() == QLatin1String("kitaboo"))
            DOCView::mouseReleaseEvent(event);
    }
}

// Qt sends this in place of the second press, so it is handed on as a press. It does not set
// pressed, so a drag that starts with a double click does not pan the overlays.
void ToolsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    changeTool(itemUnder(event));
    if (!currTool)
        return;
    if (currTool->toolName() == QLatin1String("hand"))
        deleteMediaTools();
    if (currTool->mousePressEvent(event))
        DOCView::mousePressEvent(event);
}
