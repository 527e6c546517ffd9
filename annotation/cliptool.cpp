/*
 * Lets the user drag out a rectangle on the page and stores the pixels under it as a clip. A press
 * creates the selection item, moves stretch it, and the release removes it, grabs the picture and
 * saves it. In edit mode presses and moves go to the existing item instead. Saving writes the PNG,
 * then the annotation record, then the upload intent; saveVideoWithAnimation() uses the same path
 * for media thumbnails.
 */
#include "annotation/cliptool.h"

#include "annotation/annotationlog.h"
#include "annotation/clipitem.h"
#include "content/contentreference.h"
#include "docview/toolslayerinterface.h"
#include "foundation/model.h"
#include "foundation/resourcemanager.h"
#include "userdata/annotation.h"
#include "userdata/intentresource.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QtMath>

namespace pgr {

namespace {

// The event's position in the viewport, to the nearest whole pixel (halves up).
QPoint clipRounded(const QMouseEvent* event)
{
    // Halves go the same way on both sides of zero: 10.5 gives 11 and -10.5 gives -10.
    const QPointF pos = event->position();
    return QPoint(qFloor(pos.x() + 0.5), qFloor(pos.y() + 0.5));
}

} // namespace

ClipTool::ClipTool() = default;

// Takes up an existing item for editing, with that item's configuration; without an item the
// configuration is the default one.
ClipTool::ClipTool(ToolsLayerInterface* layer, ClipItem* item)
    : layer(layer), editMode(true), config(item ? item->getConfig() : pgr::ToolConfig()), currItem(item)
{
    if (currItem)
        currItem->setEditMode(true);
}

ClipTool::ClipTool(ToolsLayerInterface* layer, pgr::ToolConfig config) : layer(layer), config(std::move(config)) {}

ClipTool::~ClipTool() = default;

void ClipTool::setEditMode(bool on)
{
    editMode = on;
    if (currItem)
        currItem->setEditMode(on);
}

QGraphicsItem* ClipTool::getCurrItem() const
{
    return currItem;
}

bool ClipTool::mousePressEvent(QMouseEvent* event)
{
    // A media clip tool, or a tool without a layer, draws no selection.
    if (toolName() == QLatin1String("mediaclipping") || !layer)
        return false;
    pressPosition = clipRounded(event);
    if (editMode) {
        if (currItem)
            currItem->mousePressEvent(event);
        return false;
    }
    currItem = new ClipItem(Model::newPgrId(), config, layer);
    // The press is kept in two systems: pressPosition in viewport pixels for the grab at release,
    // dragStart in scene coordinates for the item.
    dragStart = layer->toolMapToScene(pressPosition);
    currItem->setRect(QRectF(dragStart, QSizeF(0, 0)));
    layer->addToolItem(toolName(), currItem);
    return false;
}

bool ClipTool::mouseMoveEvent(QMouseEvent* event)
{
    if (editMode) {
        if (currItem)
            currItem->mouseMoveEvent(event);
        return false;
    }
    if (currItem) {
        lastPoint = layer->toolMapToScene(clipRounded(event));
        // The corners are ordered: a drag up or to the left works as well.
        currItem->setRectangle(dragStart, lastPoint, 0);
    }
    return false;
}

bool ClipTool::mouseReleaseEvent(QMouseEvent* event)
{
    if (!currItem)
        return false;
    currItem->mouseReleaseEvent(event);
    // The selection leaves the scene before the grab, so it is not in the picture. The
    // tool lets go of it first, so that the layer keeps the tool.
    ClipItem* selection = currItem;
    currItem = nullptr;
    editMode = false;
    layer->delToolItem(selection);
    delete selection;

    const QPoint release = clipRounded(event);
    // The smaller coordinates become the corner, so the drag direction does not matter: a press at
    // (50, 80) and a release at (20, 30) give corner (20, 30), width 30 and height 50.
    const QRect cut(qMin(pressPosition.x(), release.x()), qMin(pressPosition.y(), release.y()),
                    qAbs(release.x() - pressPosition.x()), qAbs(release.y() - pressPosition.y()));
    // A rectangle without area is no picture (a widget grabs itself whole for it).
    const QPixmap picture = cut.isEmpty() ? QPixmap() : layer->grabRect(cut);
    // A null picture is refused inside, before any record is made. The unit can stay empty because
    // with a layer it is not used.
    saveClipWithAnimation(cut.topLeft(), picture, QString(), QString(), QString(), QString(), QString());
    return false;
}

bool ClipTool::saveClipWithAnimation(QPoint position, QPixmap picture, const QString& ref, const QString& link,
                                     const QString& unit, const QString& text, const QString& flag)
{
    qCDebug(lcAnnotation) << "REF:" << toolName() << ref << link << unit << flag;
    const QString pgrid = Model::newPgrId();
    const QString path = ResourceManager().getClipDir().absoluteFilePath(pgrid + QStringLiteral(".png"));
    if (picture.isNull() || !picture.save(path)) {
        qCWarning(lcAnnotation).noquote() << QStringLiteral("ERROR SAVING CLIP ") + pgrid;
        return false;
    }

    const ContentReference& reader = ContentReference::getInstance();
    Annotation clip;
    clip.setPgrId(pgrid);
    const QString cloudName = reader.getUnitCloudName();
    // The reader's cloud name comes first, then the layer's chapter; the unit passed in counts
    // only when there is no layer.
    clip.setUnitPgrId(!cloudName.isEmpty() ? cloudName : layer ? layer->chapterPgrId() : unit);
    clip.setAnnotationType(layer ? toolName() : QStringLiteral("mediaclipping"));
    // The second point holds width and height, not the opposite corner: a 30 by 50 picture at (20,
    // 30) is stored as (20, 30) and (30, 50). Without a layer the size is fixed at 350 by 300,
    // whatever the thumbnail measures.
    const QPointF size = layer ? QPointF(picture.width(), picture.height()) : QPointF(350, 300);
    clip.setPoints({QPointF(position), size});
    clip.setFlag(flag);
    clip.setText(text);
    clip.setFill(reader.getSelectedBook());
    clip.setVolumeIsbn(reader.getSelectedBook());
    clip.setRef(ref);
    clip.setLink(link);
    if (!clip.save()) {
        // A picture without its record would be an orphan in the clips folder.
        QFile::remove(path);
        qCWarning(lcAnnotation).noquote() << "Clip not stored, its picture removed:" << pgrid;
        return false;
    }
    // The animation and the notice to the layer come only after the record is stored, so the layer
    // never hears of a clip that failed to save.
    if (layer) {
        qCDebug(lcAnnotation) << "Save Image" << clip.getPoints();
        qCDebug(lcAnnotation) << "___________clip Updated";
        layer->startClipAnimation();
        layer->annotationCreated(clip);
    }
    qCDebug(lcAnnotation) << "Clip Saved" << clip.getAnnotationType();

    IntentResource intent;
    // The intent carries the clip's own pgrid, which ties the upload to the record and the picture
    // file.
    intent.setPgrid(pgrid);
    intent.setIntentToUpload(true);
    intent.setMimeType(QStringLiteral("image/png"));
    intent.setType(QStringLiteral("resources"));
    intent.setSize(int(QFileInfo(path).size()));
    // A lost intent does not undo the clip: picture and record are already stored, so the result
    // is still true.
    if (!intent.save())
        qCWarning(lcAnnotation).noquote() << "Upload intent of clip" << pgrid << "not stored";
    return true;
}

void ClipTool::saveVideoWithAnimation(QPoint position, QPixmap thumbnail, const QString& kind, const QString& mediaPath,
                                      const QString& unit, const QString&)
{
    // When mediaExists() already finds the media path, no second clip is stored and only the
    // animation runs, given a layer.
    if (!Annotation().mediaExists(mediaPath)) {
        // A media clip: ref the kind, link and flag the media file, text the page.
        saveClipWithAnimation(position, thumbnail, kind, mediaPath, unit, ContentReference::getInstance().getPage(),
                              mediaPath);
        return;
    }
    if (layer) {
        qCDebug(lcAnnotation) << "___________clip Updated";
        layer->startClipAnimation();
    }
}

} // namespace pgr
