// The annotation layer's side of creating, erasing and deleting annotations: items and
// their stacking order, reports to analytics, annotations stored outside a tool.

#include "annotation/annotationanalytics.h"
#include "annotation/annotationlog.h"
#include "annotation/iconitem.h"
#include "annotation/toolbase.h"
#include "annotation/toolsview.h"
#include "catalog/toolconfig.h"
#include "content/contentreference.h"
#include "foundation/globals.h"
#include "library/chapter.h"
#include "library/chaptergroup.h"
#include "library/library.h"
#include "dialogs/alertmanager.h"
#include "userdata/intentresource.h"

#include <QDebug>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QWidget>

// Puts annotation items on the scene and takes them off, stores and deletes annotations handled
// outside a tool, and reports creations and erasures to analytics. Items carry their annotation's
// id in data slot 0, which links them to their records, to the type map and to the overlay
// widgets. The item list and the type map change together in addItem() and delItem(), and a reload
// flag makes the next page update read the records again.
int ToolsView::sceneItemCount() const
{
    // Unsorted: the stacking order is not needed to count.
    return int(docScene->items(Qt::SortOrder(-1)).size());
}

void ToolsView::addToolItem(QString toolName, QGraphicsItem* item)
{
    addItem(toolName, item);
}

void ToolsView::delToolItem(QGraphicsItem* item)
{
    delItem(item);
}

QList<QGraphicsItem*> ToolsView::getItems()
{
    return annotationItems;
}

void ToolsView::addItem(QString toolName, QGraphicsItem* item)
{
    if (!item)
        return;
    const int count = sceneItemCount();
    const QString id = item->data(0).toString();
    // An item with a new id is stacked by the number of items in the scene. One whose id is
    // already known uses twice its record's key instead, so its height follows the record rather
    // than the moment it was added again; without a record it falls back to the count.
    int k = count;
    const bool again = itemTypes.contains(id);
    if (again) {
        const QList<pgr::Annotation> records = pgr::Annotation().findByPgrId(id);
        if (!records.isEmpty())
            k = 2 * records.first().getId();
    }
    itemTypes.insert(id, toolName);
    if (!again || !annotationItems.contains(item))
        annotationItems.append(item);
    const int d = sceneItemCount();
    // QGraphicsScene warns when given an item it already holds, so only an item from elsewhere is
    // added.
    if (item->scene() != docScene)
        docScene->addItem(item);
    // With 5 items in the scene, a new one gets 5 + 5 + 19999 = 20009; a known one whose record
    // key is 40 gets 5 + 80 + 19999 = 20084.
    item->setZValue(d + k + 19999);
    item->setVisible(true);
    if (auto* icon = dynamic_cast<IconItem*>(item))
        icon->setCornerShown(linkCornersShown());
    reloadAnnotations = true;
}

void ToolsView::delItem(QGraphicsItem* item)
{
    if (!item)
        return;
    const QString id = item->data(0).toString();
    if (id.isEmpty())
        return;
    // The tool lets go of the item first, while the layer still lists it, so that no tool is left
    // holding an item its new owner may delete.
    releaseToolItem({item});
    itemTypes.remove(id);
    annotationItems.removeAll(item);
    if (item->scene() == docScene)
        docScene->removeItem(item);
    item->hide();
}

void ToolsView::annotationCreated(const pgr::Annotation& annotation)
{
    if (Globals::dvdMode || !Globals::listener)
        return;
    // The unit part of a unit cloud name ("<unit pgrid>:<unit name>").
    const QString unit = annotation.getUnitPgrId().section(QLatin1Char(':'), 0, 0);
    const Chapter* chapter = nullptr;
    // findChapter() can throw a QString; the pointer then stays null and the event is sent with an
    // empty ChapterEventInfo.
    try {
        chapter = Globals::library ? Globals::library->findChapter(unit) : nullptr;
    } catch (const QString&) {
        // A unit not in the catalogue: the event goes without its facts.
    }
    pgr::annotation::reportAnnotationCreated(annotation, chapter ? chapter->getChapterEventInfo() : ChapterEventInfo());
}

// Only reports: the records themselves are removed by other code, as deleteEverything() does
// before calling this. Nothing is sent in DVD mode or without a listener.
void ToolsView::eraseAnnotations(QList<QVariant> erased, QString toolName)
{
    if (Globals::dvdMode || !Globals::listener)
        return;
    ChapterEventInfo info;
    if (Globals::library) {
        const pgr::Unit unit = Globals::library->currentUnit();
        if (!unit.getPgrid().isEmpty()) {
            if (const Chapter* chapter = Globals::library->findChapter(unit))
                info = chapter->getChapterEventInfo();
        }
    }
    pgr::annotation::reportAnnotationsErased(erased, info, toolName);
}

// Works on a copy of the scene's item list, since items leave the scene during the loop. Items
// without an id, or whose id has no typed record, stay where they are.
void ToolsView::deleteEverything()
{
    QList<QVariant> erased;
    const QList<QGraphicsItem*> items = docScene->items();
    for (QGraphicsItem* item : items) {
        const QString id = item->data(0).toString();
        if (id.isEmpty())
            continue;
        const QList<pgr::Annotation> records = pgr::Annotation().findByPgrId(id);
        if (records.isEmpty() || records.first().getAnnotationType().isEmpty())
            continue;
        pgr::Annotation record = records.first();
        // The facts for the report are taken while the record still exists; the whole list goes
        // out as one report at the end.
        erased.append(QVariantMap{{QStringLiteral("unit"), record.getUnitPgrId()},
                                  {QStringLiteral("isbn"), record.getIsbn()},
                                  {QStringLiteral("page"), record.getRef()}});
        // Deleting the item directly would leave its pointer in annotationItems and possibly in
        // the current tool, so delItem() comes first.
        delItem(item);
        delete item;
        record.remove();
    }
    releaseOverlays();
    dropCurrentTool();
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    if (!erased.isEmpty())
        eraseAnnotations(erased, QStringLiteral("delete"));
}

void ToolsView::on_createAnnotation(pgr::Annotation record)
{
    qCInfo(lcAnnotation) << "on_createAnnotation" << record.getAnnotationType();
    reloadAnnotations = true;
    const QString type = record.getAnnotationType();
    const QList<pgr::ToolConfig> configs = pgr::ToolConfig().findByVolumeIdName(getVolumeId(), type);
    // For audio and media the stored record, when there is one, replaces the one passed in.
    if (QStringLiteral("audio,media").split(QLatin1Char(',')).contains(type)) {
        const QList<pgr::Annotation> stored = pgr::Annotation().findByPgrId(record.getPgrId());
        if (!stored.isEmpty())
            record = stored.first();
    }
    qCInfo(lcAnnotation) << "Config.isEmpty" << configs.isEmpty() << record.getId() << record.getPgrId()
                         << getVolumeId();
    // Without a tool configuration for this type in the volume, the record is neither saved here
    // nor drawn.
    if (configs.isEmpty())
        return;
    if (!record.save()) {
        // Drawn all the same: the layer keeps it, and stores it at the next chance.
        qCWarning(lcAnnotation) << "Annotation not stored:" << record.getPgrId();
        keepUnstored(record, false);
    }
    const double w = getCurrentPageSize().width();
    const QString ref = record.getRef();
    // A record is drawn only if its page is on show. On a spread, the second page's records are
    // shifted right by the page width: with a width of 600, the offset is (600, 0).
    if (isSinglePageMode()) {
        if (ref == currentPage.pgrId())
            drawAnnotation(configs.first(), record, QPointF(0, 0));
    } else if (ref == currentPair.first.pgrId()) {
        drawAnnotation(configs.first(), record, QPointF(0, 0));
    } else if (ref == currentPair.second.pgrId()) {
        drawAnnotation(configs.first(), record, QPointF(w, 0));
    }
}

void ToolsView::persistAnnotation(pgr::Annotation record)
{
    const QList<QPointF> points = record.getPoints();
    if (points.isEmpty())
        return;
    const QString cloudName = pgr::ContentReference::getInstance().getUnitCloudName();
    record.setUnitPgrId(cloudName.isEmpty() ? getDocStructure().getUnitPgrId() : cloudName);
    const QPointF p0 = points.first();
    // The second point is a size, not a position; it is stored unconverted and defaults to 200 by
    // 200.
    const QPointF size = points.size() >= 2 ? points.at(1) : QPointF(200, 200);
    const QPointF doc = Widget2Doc(p0);
    const QPair<QString, QPointF> page = getPageRefOff(doc);
    if (page.first.isEmpty()) {
        qCWarning(lcAnnotation) << "No page under the annotation" << record.getPgrId() << "- not stored";
        return;
    }
    record.setRef(page.first);
    // The offset brings the point into its own page's coordinates: an offset of (-600, 0) turns
    // (700, 50) into (100, 50).
    record.setPoints({doc + page.second, size});
    record.setLink(record.getLink());
    // Read before save(), so that it tells whether the record was new on entry; -1 marks one
    // without a database key.
    const bool created = record.getId() == -1;
    if (!record.save()) {
        qCWarning(lcAnnotation) << "Annotation not stored:" << record.getPgrId();
        keepUnstored(record, created);
        return;
    }
    annotationStored(record, created, true);
}

// Notes, text areas, media and audio lose their record only if an overlay is registered for them;
// a link loses its record either way. Other types keep theirs, and only the reload flag is set.
void ToolsView::do_deleteAnnotation(pgr::Annotation record)
{
    const QString type = record.getAnnotationType();
    if (type.isEmpty())
        return;
    qCInfo(lcAnnotation) << "_ann.getAnnotationType()" << type;
    const QString id = record.getPgrId();
    if (overlayByAnnotation.contains(id)) {
        // The map holds guarded pointers, so the widget may already be gone and the pointer null;
        // the record is removed all the same.
        QWidget* widget = overlayByAnnotation.value(id);
        if (type == QLatin1String("textarea") || type == QLatin1String("media")) {
            if (widget && overlayWidgets.contains(widget)) {
                overlayWidgets.removeAll(widget);
                widget->hide();
                // The request may come from inside the widget's own event handler.
                widget->deleteLater();
            }
            record.remove();
        } else if (type == QLatin1String("note")) {
            if (widget)
                widget->hide();
            record.remove();
        } else if (type == QLatin1String("audio")) {
            // This detaches every audio player of the layer, not just the one being deleted.
            destroyAllPlayers();
            qCInfo(lcAnnotation) << "rimosso.";
            if (widget)
                widget->hide();
            record.remove();
        }
        overlayByAnnotation.remove(id);
    }
    if (type == QLatin1String("linker")) {
        // A link's intent resources are found by the link's own id, so they are removed along with
        // it rather than left without an owner.
        const QList<pgr::IntentResource> intents = pgr::IntentResource().findById(id);
        for (pgr::IntentResource intent : intents)
            intent.remove();
        record.remove();
    }
    reloadAnnotations = true;
}

// ---- Clips ----

void ToolsView::updateClips()
{
    // The same signal as after a cut clip, but without the confirmation animation.
    Q_EMIT clipsUpdated();
}
