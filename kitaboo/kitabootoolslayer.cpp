/*
 * Runs the annotation tools over the Kitaboo page's graphics view. setup() loads the unit's
 * records and starts to follow the tool chosen in Globals; from then on currentToolChanged()
 * rebuilds currentTool, and the mouse handlers decide for each event whether the tool, the edited
 * item or the web page gets it. currentItem is the annotation being edited, a pointer the layer
 * does not own, so it must be cleared before the item dies. updatePageSize() sets the page size
 * and scene rect that Doc2Widget() and Widget2Doc() share, so it has to run before either
 * conversion.
 */
#include "kitaboo/kitabootoolslayer.h"

#include "annotation/annotationanalytics.h"
#include "annotation/basictools.h"
#include "annotation/iteminterface.h"
#include "annotation/toolbase.h"
#include "annotation/tooltable.h"
#include "catalog/toolconfig.h"
#include "foundation/globals.h"
#include "foundation/timeit.h"
#include "guards/printpage.h"
#include "kitaboo/kitaboolog.h"
#include "library/book.h"
#include "library/chapter.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWebEngineView>

namespace {

// While one of these is being edited, a press on another annotation switches to it at once; and in
// select mode these also receive the press that selected them.
const QStringList editorTools{QStringLiteral("note"), QStringLiteral("textarea"), QStringLiteral("linker")};

// The item data key that marks what the layer placed; 0 and 1 are the items' own.
constexpr int kLayerItemKey = 0x4b4c;

// Can differ from the name of currentTool: for "media" or "audio" the layer holds a SelectTool
// while this still returns the chosen name.
QString globalToolName()
{
    return Globals::getInstance()->getCurrentTool().getName();
}

} // namespace

// Only stores the pointers. Tool changes are not followed until setup() connects to Globals.
KitabooToolsLayer::KitabooToolsLayer(QGraphicsView* view, KitabooLayerHost* host, QObject* parent)
    : QObject(parent), view(view), host(host)
{
}

// Takes the edited item out of edit mode, so that item must still be alive here. After an earlier
// tearDown() there is no item or connection left to handle.
KitabooToolsLayer::~KitabooToolsLayer()
{
    tearDown();
}

// --- Life cycle ------------------------------------------------------------------

void KitabooToolsLayer::setup(Chapter* unit)
{
    chapter = unit;
    structure = chapter ? chapter->docStructure() : pgr::DocStructure(QString(), QString());
    unitPages = structure.getPages();
    currentItem = nullptr;
    currentTool = std::make_unique<pgr::SelectTool>();
    // setup() may run again for another unit; a second connection would run the slot twice for
    // each tool change.
    if (!toolConnection)
        toolConnection =
            connect(Globals::getInstance(), &Globals::currentToolChanged, this, &KitabooToolsLayer::currentToolChanged);
    setupAnnotations();
}

// Rebuilds the per-page cache from the database. The cache is cleared first, so without a unit or
// a book it ends up empty.
void KitabooToolsLayer::setupAnnotations()
{
    TimeIt timer(QStringLiteral("setupAnnotations"));
    pageAnnotations.clear();
    if (!chapter || !chapter->book())
        return;
    const QString isbn = chapter->book()->isbn();
    for (const pgr::PageInfo& page : unitPages) {
        if (page.pgrId().isEmpty())
            continue;
        QList<pgr::Annotation> records = pgr::Annotation().findByRefAndIsbn(page.pgrId(), isbn);
        // Work that could not be stored is no row yet, so the query misses it. It has to be added
        // before the insert, which copies the list.
        unstoredWork.addTo(records, page.pgrId());
        pageAnnotations.insert(page.pgrId(), records);
    }
}

void KitabooToolsLayer::tearDown()
{
    // Disconnecting comes first, so a tool change during the rest of the tear-down cannot build a
    // new tool.
    if (toolConnection)
        disconnect(toolConnection);
    // The empty connection is what lets a later setup() connect again.
    toolConnection = {};
    if (currentItem)
        currentItem->setEditMode(false);
    currentItem = nullptr;
    currentTool.reset();
    deleteOverlayWidgets();
}

// --- Page geometry and coordinates --------------------------------------------------

int KitabooToolsLayer::pagesShown() const
{
    // Counts the halves of the layout, not the pages present: a spread with one empty half still
    // gives 2, which keeps the other page on its own side.
    return shown.modeLayout == DoublePage ? 2 : 1;
}

// Fits the page or spread into `rect`, keeping the document's proportions when the view fits whole
// pages. displayedPageSize is the size of one page, not of the spread.
void KitabooToolsLayer::updatePageSize(QRectF rect)
{
    screenSize = rect.size();
    const double docW = shown.pageSize.width();
    const double docH = shown.pageSize.height();
    const int n = pagesShown();
    if (shown.viewLayout != FitPage) {
        qCDebug(lcKitaboo) << "The single page was fit by width.";
        // For one page the 16 units come back as a margin of 8 on each side, because Doc2Widget()
        // centres the page.
        displayedPageSize = QSizeF(rect.width() - 16, rect.height());
    } else if (docW * n / docH >= rect.width() / rect.height()) {
        qCDebug(lcKitaboo) << "The entire page/pages was fit by width (white space placed top and bottom).";
        // Two 500 x 1000 pages have the ratio 1.0; in an 800 x 1000 rect (0.8) the width is the
        // limit, so each page becomes 400 x 800 and 200 units of height stay free.
        const double pageW = rect.width() / n;
        displayedPageSize = QSizeF(pageW, pageW * docH / docW);
    } else {
        qCDebug(lcKitaboo) << "The entire page/pages was fit by height (white space placed left and right).";
        // The same spread in a 1200 x 800 rect (1.5) is limited by the height: each page becomes
        // 400 x 800 and 400 units of width stay free.
        const double pageH = rect.height();
        displayedPageSize = QSizeF(docW * pageH / docH, pageH);
    }
    qCDebug(lcKitaboo) << "screenSize" << screenSize << rect;
    // The conversions take their margins from the scene rect and their scale from
    // displayedPageSize, so both have to change together.
    view->setSceneRect(rect);
}

// Scales by displayed over document size, then adds half the free space. With two 500 x 1000 pages
// shown at 400 x 800 in a 1200 x 800 scene the left margin is 200, so document x 500, the start of
// the right page, maps to 600.
QPointF KitabooToolsLayer::Doc2Widget(QPointF point)
{
    const QRectF scene = view->sceneRect();
    const double docW = shown.pageSize.width();
    const double docH = shown.pageSize.height();
    const double pageW = displayedPageSize.width();
    const double pageH = displayedPageSize.height();
    return {point.x() * pageW / docW + (scene.width() - pagesShown() * pageW) / 2,
            point.y() * pageH / docH + (scene.height() - pageH) / 2};
}

// The inverse of Doc2Widget(): the margin comes off before scaling, so 600 gives (600 - 200) * 500
// / 400 = 500. A change to one formula needs the matching change in the other.
QPointF KitabooToolsLayer::Widget2Doc(QPointF point)
{
    const QRectF scene = view->sceneRect();
    const double docW = shown.pageSize.width();
    const double docH = shown.pageSize.height();
    const double pageW = displayedPageSize.width();
    const double pageH = displayedPageSize.height();
    return {(point.x() - (scene.width() - pagesShown() * pageW) / 2) * docW / pageW,
            (point.y() - (scene.height() - pageH) / 2) * docH / pageH};
}

QSizeF KitabooToolsLayer::Doc2Widget(QSizeF size)
{
    // A size must not pick up the centring margins; subtracting the mapped origin cancels them and
    // leaves the scale alone.
    const QPointF corner = Doc2Widget(QPointF(size.width(), size.height())) - Doc2Widget(QPointF(0, 0));
    return {corner.x(), corner.y()};
}

QString KitabooToolsLayer::getPageRef(QPointF docPoint)
{
    return getPageRefOff(docPoint).first;
}

// Returns the page under the point and the offset that turns a spread coordinate into one of that
// page. With pages 500 wide and no pan, x 499 is on the left page, while x 500 is on the right one
// and becomes 0 there. When one half of the spread is empty the other page gets the point wherever
// it lies.
QPair<QString, QPointF> KitabooToolsLayer::getPageRefOff(QPointF docPoint)
{
    const QPoint pan = getPanValue();
    const double docW = shown.pageSize.width();
    const QPair<QString, QPointF> left{shown.pages.first.pgrId(), QPointF(0, 0)};
    const QPair<QString, QPointF> right{shown.pages.second.pgrId(), QPointF(-docW, 0)};
    if (shown.modeLayout != DoublePage)
        return left;
    if (shown.pages.first.isEmpty())
        return right;
    if (shown.pages.second.isEmpty())
        return left;
    return docW > pan.x() + docPoint.x() ? left : right;
}

QPoint KitabooToolsLayer::getPanValue()
{
    const QPoint pan(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    qCDebug(lcKitaboo) << "PanValue" << pan;
    return pan;
}

QPoint KitabooToolsLayer::calculateMargin()
{
    // The layer's parent need not be a widget; the view's own size stands in then.
    auto* parentWidget = qobject_cast<QWidget*>(parent());
    const QSize size = parentWidget ? parentWidget->size() : view->size();
    const QSize scene = view->sceneRect().size().toSize();
    const int x = size.width() - scene.width();
    // 48 units of the height are kept out of the free space: a height of 848 with a scene of 700
    // leaves 100, so a margin of 50. A scene larger than the widget gives 0, not a negative
    // margin.
    const int y = size.height() - 48 - scene.height();
    return {x > 0 ? x / 2 : 0, y > 0 ? y / 2 : 0};
}

QPoint KitabooToolsLayer::calculateWidgetPosition(QPoint position)
{
    if (shown.viewLayout != FitPage || shown.modeLayout != SinglePage)
        return position;
    const double pageW = displayedPageSize.width();
    // With x 700, a page 400 wide, a view 600 wide and zoom 1 this gives 700 - 50 - 400 - 200 =
    // 50. At zoom 2 the page term halves and the result is 250. zoomFactor must not be 0.
    return {position.x() - 50 - int(pageW / zoomFactor) - int(view->width() - pageW), position.y()};
}

QPointF KitabooToolsLayer::toolMapToScene(const QPoint& point)
{
    return view->mapToScene(point);
}

void KitabooToolsLayer::setToolsDragMode(bool drag)
{
    view->setDragMode(drag ? QGraphicsView::ScrollHandDrag : QGraphicsView::NoDrag);
    // An interactive view would offer the press to the item under the cursor first, and dragging
    // would then not scroll from there.
    view->setInteractive(!drag);
}

QPixmap KitabooToolsLayer::grabRect(QRect rect)
{
    return view->grab(rect);
}

QString KitabooToolsLayer::chapterPgrId()
{
    return chapter ? chapter->pgrid() : QString();
}

// --- Items ---------------------------------------------------------------------------

bool KitabooToolsLayer::hasZValue(const QGraphicsItem* item)
{
    // addToolItem() gives its items a z-value of at least 1, so the default of 0 means the item is
    // no annotation. The mouse handlers rest on this.
    return item && qAbs(item->zValue()) > 1e-12;
}

QGraphicsItem* KitabooToolsLayer::itemUnder(QMouseEvent* event) const
{
    return view->itemAt(event->position().toPoint());
}

bool KitabooToolsLayer::isLayerItem(const QGraphicsItem* item)
{
    // An item that was never marked holds an invalid QVariant here, which reads as false.
    return item && item->data(kLayerItemKey).toBool();
}

// The scene owns the item once it is added. Without a scene nothing happens and the item stays
// with the caller.
void KitabooToolsLayer::addToolItem(QString, QGraphicsItem* item)
{
    if (!item || !view->scene())
        return;
    item->setData(kLayerItemKey, true);
    // The count is taken before the item is added: with 4 items in the view the new one gets 5,
    // and the first gets 1, never the 0 that hasZValue() rejects.
    item->setZValue(view->items().size() + 1);
    view->scene()->addItem(item);
}

// Removes the annotation's row, its cached copy and its drawing. The item's data 0 holds the
// annotation's id; an item without a row is still taken off the scene.
void KitabooToolsLayer::delToolItem(QGraphicsItem* item)
{
    if (!item)
        return;
    const QString id = item->data(0).toString();
    QList<pgr::Annotation> records = pgr::Annotation().findByPgrId(id);
    qCDebug(lcKitaboo) << "annotations length " << records.size();
    if (!records.isEmpty()) {
        pgr::Annotation record = records.first();
        record.remove();
        QList<pgr::Annotation>& ofPage = pageAnnotations[record.getRef()];
        ofPage.removeIf([&](const pgr::Annotation& a) { return a.getPgrId() == id; });
    }
    // The item is about to go, so the layer must not keep pointing at it. The cast is needed to
    // compare the two different base types.
    if (currentItem && dynamic_cast<ItemInterface*>(item) == currentItem)
        currentItem = nullptr;
    // A tool that still works on the item lets it go with it.
    if (currentTool && currentTool->getCurrItem() == item)
        updateCurrentTool();
    // The caller owns the item from here on.
    if (item->scene())
        item->scene()->removeItem(item);
    if (view->scene())
        view->scene()->update();
}

// Takes only the drawing away; the record stays. Just the first match goes, which is the topmost,
// as items() lists in descending stacking order.
void KitabooToolsLayer::removeToolItem(const QString& id)
{
    for (QGraphicsItem* item : view->items()) {
        if (item->data(0).toString() == id) {
            view->scene()->removeItem(item);
            delete item;
            return;
        }
    }
}

QList<QGraphicsItem*> KitabooToolsLayer::getItems()
{
    return view->items();
}

// Deletes popups touched by `rect`, which is in the coordinates of the widgets' parent, together
// with their records. A popup whose record is not in the database stays.
void KitabooToolsLayer::checkForDeletablesWidgets(QRect rect)
{
    qCDebug(lcKitaboo) << "Inside checkForDeletablesWidgets";
    // The loop runs over a copy because entries are removed from overlayWidgets on the way.
    const auto widgets = overlayWidgets;
    for (auto it = widgets.begin(); it != widgets.end(); ++it) {
        QWidget* widget = it.value();
        if (!widget || !widget->geometry().intersects(rect))
            continue;
        const QList<pgr::Annotation> records = pgr::Annotation().findByPgrId(it.key());
        if (records.isEmpty())
            continue;
        overlayWidgets.remove(it.key());
        widget->hide();
        widget->deleteLater();
        pgr::Annotation record = records.first();
        record.remove();
    }
}

void KitabooToolsLayer::annotationCreated(const pgr::Annotation& annotation)
{
    // The cache is updated before the DVD check, since that check concerns only the report.
    pageAnnotations[annotation.getRef()].append(annotation);
    if (Globals::dvdMode)
        return;
    pgr::annotation::reportAnnotationCreated(annotation, chapter ? chapter->getChapterEventInfo() : ChapterEventInfo());
}

// Deletes nothing, whatever its name says: the items are already gone through delToolItem() and
// this only reports it.
void KitabooToolsLayer::eraseAnnotations(QList<QVariant> erased, QString toolName)
{
    // Analytics counts a run of erasures once and reports only while it listens.
    if (Globals::dvdMode)
        return;
    pgr::annotation::reportAnnotationsErased(erased, chapter ? chapter->getChapterEventInfo() : ChapterEventInfo(),
                                             toolName);
}

// --- Tools ---------------------------------------------------------------------------

void KitabooToolsLayer::updateCurrentTool()
{
    const pgr::ToolConfig config = Globals::getInstance()->getCurrentTool();
    const QString name = config.getName();
    // The old tool's destructor runs before the new tool is built, so the two never exist side by
    // side.
    currentTool.reset();
    const pgr::ToolMaker* maker = pgr::findToolMaker(name);
    // Kitaboo pages take their media from the page itself: "media", "audio" and
    // names without a tool leave the select tool, so the page keeps its clicks.
    const bool pageMedia = name == QLatin1String("media") || name == QLatin1String("audio");
    if (!maker || !maker->fromConfig || pageMedia || name == QLatin1String("select"))
        currentTool = std::make_unique<pgr::SelectTool>();
    else
        currentTool.reset(maker->fromConfig(this, config));
    // A maker may return null. With this fallback currentTool is set whenever the method returns.
    if (!currentTool)
        currentTool = std::make_unique<pgr::SelectTool>();
}

// Replaces the current tool with one that works on the existing `item`. The maker is looked up by
// the global tool name, so selectItem() sets that first. If no tool can be built the current one
// stays.
void KitabooToolsLayer::updateCurrentItem(QGraphicsItem* item)
{
    const pgr::ToolMaker* maker = pgr::findToolMaker(globalToolName());
    if (!maker || !maker->fromItem)
        return;
    if (pgr::ToolBase* built = maker->fromItem(this, item))
        currentTool.reset(built);
}

void KitabooToolsLayer::selectItem(QGraphicsItem* item)
{
    if (currentItem)
        currentItem->setEditMode(false);
    if (!item) {
        currentItem = nullptr;
        return;
    }
    // Null for an item that is no annotation tool, so callers have to test currentItem again after
    // selectItem().
    currentItem = dynamic_cast<ItemInterface*>(item);
    if (!currentItem)
        return;
    // Set before the tool changes, because currentToolChanged() would otherwise end the editing of
    // the item just chosen.
    selectingItem = true;
    Globals::getInstance()->setCurrentTool(currentItem->getConfig());
    // The tool change built a tool from the configuration alone; this puts one bound to the item
    // in its place, so it has to come second.
    updateCurrentItem(item);
    if (currentTool)
        currentTool->setEditMode(true);
}

void KitabooToolsLayer::currentToolChanged()
{
    const QString name = globalToolName();
    // "print" and "delete" are commands rather than lasting tools: they act once and hand over to
    // "select", which brings this slot round again for the real change.
    if (name == QLatin1String("print")) {
        qCDebug(lcKitaboo) << "print selected";
        CachedPage* page = host ? host->currentPage() : nullptr;
        if (page && page->webView)
            printPage(page->webView);
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        return;
    }
    if (name == QLatin1String("delete")) {
        removeAllAnnotations();
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        return;
    }
    // Only the settings changed, so the tool and the item it edits are kept.
    if (currentTool && name == currentTool->toolName()) {
        currentTool->setConfig(Globals::getInstance()->getCurrentTool());
        selectingItem = false;
        return;
    }
    // A change made by the user ends the current editing; one made by selectItem() must leave its
    // item alone.
    if (!selectingItem && currentItem) {
        currentItem->setEditMode(false);
        currentItem = nullptr;
    }
    updateCurrentTool();
    if (host) {
        // Without a cursor for the tool the viewport keeps the previous one.
        try {
            view->viewport()->setCursor(host->getKitabooCursor());
        } catch (const CursorNotSet&) {
            qCWarning(lcKitaboo) << "No cursor found";
        }
    }
    selectingItem = false;
}

// --- Mouse routing ------------------------------------------------------------------

bool KitabooToolsLayer::toolMouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !currentTool)
        return false;
    if (currentTool->getConfig().getName() == QLatin1String("select"))
        return false;
    // The edited item has precedence over the tool, so dragging moves what is being edited.
    if (currentItem)
        currentItem->mouseMoveEvent(event);
    else
        currentTool->mouseMoveEvent(event);
    // The page sees every move too.
    return false;
}

// Returns true when the press is used up here and false when the web page should get it.
bool KitabooToolsLayer::toolMousePressEvent(QMouseEvent* event)
{
    if (host)
        host->closeLeftPanels();
    // The next thing the user does on the page is the next chance for what could not be
    // stored before.
    if (!unstoredWork.isEmpty())
        storeUnstoredWork();
    if (!currentTool)
        return false;
    const QString name = globalToolName();
    QGraphicsItem* item = itemUnder(event);
    const bool annotated = hasZValue(item);
    // In select mode a press beside the annotations belongs to the page, so its own links and
    // controls keep working.
    if (name == QLatin1String("select")) {
        if (!annotated)
            return false;
        selectItem(item);
        if (!currentItem)
            return false;
        qCDebug(lcKitaboo) << "toolMousePressEvent 1";
        if (editorTools.contains(currentItem->getConfig().getName())) {
            qCDebug(lcKitaboo) << "   toolMousePressEvent2";
            if (currentTool)
                currentTool->mousePressEvent(event);
        }
        return true;
    }
    if (name == QLatin1String("gum") && annotated) {
        delToolItem(item);
        // delToolItem() leaves ownership here, so the item has to be freed and must not be used
        // below.
        delete item;
        // One report for a run of erasures: the analytics side counts the run once.
        eraseAnnotations({}, QStringLiteral("eraser"));
        return true;
    }
    if (name == QLatin1String("mediaclipping"))
        return false;
    qCDebug(lcKitaboo) << "toolMousePressEvent3" << name;
    if (!currentItem) {
        qCDebug(lcKitaboo) << "toolMousePressEvent8";
        if (name == QLatin1String("hand") && annotated)
            selectItem(item);
        // A tool answers true when the event should go on, the opposite of this method's result,
        // hence the negation. After selectItem() the press reaches the tool built for that item.
        return currentTool && !currentTool->mousePressEvent(event);
    }
    // A press on the background ends the editing and returns to "select"; the page gets the press
    // as well.
    if (!annotated) {
        qCDebug(lcKitaboo) << "Selezionato Lo sfondo";
        currentItem->setEditMode(false);
        currentItem = nullptr;
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        return false;
    }
    if (dynamic_cast<ItemInterface*>(item) == currentItem) {
        qCDebug(lcKitaboo) << "Seleziono Il Tool corrente";
        return currentTool && !currentTool->mousePressEvent(event);
    }
    // The test looks at the item being edited, not the one pressed. With any tool outside
    // editorTools the press leaves the selection unchanged and goes to the page.
    if (editorTools.contains(currentItem->getConfig().getName())) {
        qCDebug(lcKitaboo) << "   Selezionato un tool diverso";
        selectItem(item);
        return currentTool && !currentTool->mousePressEvent(event);
    }
    return false;
}

bool KitabooToolsLayer::toolMouseReleaseEvent(QMouseEvent* event)
{
    const QString name = globalToolName();
    if (name == QLatin1String("mediaclipping")) {
        qCDebug(lcKitaboo) << "MEDIACLIPPING" << name;
        return false;
    }
    return currentTool && !currentTool->mouseReleaseEvent(event);
}

bool KitabooToolsLayer::toolMouseDoubleClickEvent(QMouseEvent* event)
{
    QGraphicsItem* item = itemUnder(event);
    if (!item)
        return false;
    const QString name = globalToolName();
    // Only "select" and "hand" open an annotation by double click; with other tools the page gets
    // it.
    if ((name == QLatin1String("select") || name == QLatin1String("hand")) && hasZValue(item)) {
        selectItem(item);
        return true;
    }
    return false;
}

void KitabooToolsLayer::toolDragEnterEvent(QDragEnterEvent*) {}

void KitabooToolsLayer::toolDragMoveEvent(QDragMoveEvent*) {}
