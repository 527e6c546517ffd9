/*
 * Turns a drag into a selection item on the layer and, at the release, removes what that item
 * touches. A press creates the selection, moves stretch it, and the release tests it against the
 * layer's items, reports what was erased and drops the selection. In edit mode presses and moves
 * are passed to the present selection instead. While the selection pointer is null, moves and
 * releases do nothing.
 */
#include "annotation/erasertool.h"

#include "annotation/annotationlog.h"
#include "annotation/clipitem.h"
#include "docview/toolslayerinterface.h"
#include "foundation/model.h"
#include "userdata/annotation.h"

#include <QDebug>
#include <QMouseEvent>
#include <QtMath>

namespace pgr {

namespace {

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
QPoint eraserRounded(const QMouseEvent* event)
{
    const QPointF pos = event->position();
    return QPoint(qFloor(pos.x() + 0.5), qFloor(pos.y() + 0.5));
}

} // namespace

EraserTool::EraserTool(ToolsLayerInterface* layer) : layer(layer)
{
    config.setName(QStringLiteral("gum"));
}

EraserTool::EraserTool(ToolsLayerInterface* layer, ClipItem* item)
    : layer(layer), editMode(true), config(item ? item->getConfig() : pgr::ToolConfig()), selection(item)
{
    if (selection)
        selection->setEditMode(true);
}

EraserTool::~EraserTool() = default;

void EraserTool::setEditMode(bool on)
{
    editMode = on;
    if (selection)
        selection->setEditMode(on);
}

QGraphicsItem* EraserTool::getCurrItem() const
{
    return selection;
}

bool EraserTool::mousePressEvent(QMouseEvent* event)
{
    // Kept in the event's own coordinates, while startPoint is in the scene's: the widget check at
    // the release needs this one.
    pressPosition = eraserRounded(event);
    if (editMode) {
        if (selection)
            selection->mousePressEvent(event);
        return false;
    }
    selection = new ClipItem(Model::newPgrId(), config, layer);
    startPoint = layer->toolMapToScene(event->position().toPoint());
    selection->setRect(QRectF(startPoint, QSizeF(0, 0)));
    layer->addToolItem(toolName(), selection);
    return false;
}

bool EraserTool::mouseMoveEvent(QMouseEvent* event)
{
    if (editMode) {
        if (selection)
            selection->mouseMoveEvent(event);
        return false;
    }
    if (selection) {
        endPoint = layer->toolMapToScene(event->position().toPoint());
        selection->setRectangle(startPoint, endPoint, 0);
    }
    return false;
}

bool EraserTool::mouseReleaseEvent(QMouseEvent* event)
{
    if (!selection)
        return false;
    selection->mouseReleaseEvent(event);

    QList<QVariant> erased;
    // A list of its own, so taking items off the layer inside the loop does not disturb the
    // iteration.
    const QList<QGraphicsItem*> items = layer->getItems();
    for (QGraphicsItem* item : items) {
        // The selection is on the layer too. Without the first test it could be deleted here while
        // the code below still uses it.
        if (item == selection || !item->isVisible() || !selection->collidesWithItem(item, Qt::IntersectsItemShape))
            continue;
        const QString pgrid = item->data(0).toString();
        qCDebug(lcAnnotation) << "Collides with PGR ID: " << pgrid;
        const QList<Annotation> records = Annotation().findByPgrId(pgrid);
        if (records.isEmpty()) {
            // A drawing whose store failed goes as a stored one would; any other item
            // without a record is not an annotation: it stays.
            if (layer->forgetUnstored(pgrid)) {
                layer->delToolItem(item);
                delete item;
            }
            continue;
        }
        Annotation record = records.first();
        // Collected while the record is at hand, since the report goes out only after the loop.
        erased.append(QVariantMap{{QStringLiteral("unit"), record.getUnitPgrId()},
                                  {QStringLiteral("isbn"), record.getIsbn()},
                                  {QStringLiteral("page"), record.getRef()}});
        layer->delToolItem(item);
        // Off the layer nothing holds the item any more.
        delete item;
        record.remove();
    }

    // The corner comes from press and release, so the drag may run in any direction: a press at
    // (50, 80) and a release at (20, 30) start the area at (20, 30). The size is that of the
    // selection, rounded.
    const QPoint release = eraserRounded(event);
    const QRectF area = selection->rect();
    layer->checkForDeletablesWidgets(QRect(qMin(pressPosition.x(), release.x()), qMin(pressPosition.y(), release.y()),
                                           qRound(area.width()), qRound(area.height())));

    if (!selection->getPgrId().isEmpty()) {
        // The tool lets go of the selection first, so that the layer keeps the tool.
        ClipItem* done = selection;
        selection = nullptr;
        editMode = false;
        layer->delToolItem(done);
        delete done;
    }
    // Sent after the items and the selection are gone, and not at all when no record was erased.
    if (!erased.isEmpty())
        layer->eraseAnnotations(erased, QStringLiteral("eraser"));
    return false;
}

} // namespace pgr
