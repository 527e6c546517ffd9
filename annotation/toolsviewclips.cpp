// The annotation layer's side of clips: the confirmation after a clip was cut, and
// clips dragged from the clips panels and dropped on the page.

#include "annotation/annotationlog.h"
#include "annotation/clipdragdata.h"
#include "annotation/clipdrop.h"
#include "annotation/toolsview.h"
#include "content/contentreference.h"
#include "foundation/resourcemanager.h"
#include "guards/outsidepicture.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QtMath>

// Tells listeners about cut clips and turns a clip dragged onto the page into a stored annotation.
// The two drag handlers accept only mime data that carries a clip; the drop then reads the clip,
// builds a record of a matching type with points in document units, and saves it. Only after a
// successful save is the record reported as created, drawn through on_createAnnotation() and the
// page refreshed.
void ToolsView::startClipAnimation()
{
    Q_EMIT clipsUpdated();
    qCInfo(lcAnnotation) << "perform clip Animation";
    Q_EMIT performClipAnimation();
}

void ToolsView::dragEnterEvent(QDragEnterEvent* event)
{
    if (pgr::annotation::carriesClip(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ToolsView::dragMoveEvent(QDragMoveEvent* event)
{
    if (pgr::annotation::carriesClip(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ToolsView::dropEvent(QDropEvent* event)
{
    const QPointF at = event->position();
    // Rounds to the nearest whole pixel with halves going up: 10.5 becomes 11 and -0.5 becomes 0.
    const QPoint pos(qFloor(at.x() + 0.5), qFloor(at.y() + 0.5));
    const QPoint pan = getPanValue();
    const QString page = getPage().pgrId();
    qCInfo(lcAnnotation) << "Dropped" << (parentWidget() ? parentWidget()->objectName() : QString());
    const std::optional<pgr::annotation::DroppedClip> dropped = pgr::annotation::droppedClip(event->mimeData());
    if (!dropped) {
        event->ignore();
        return;
    }
    const bool imageClip = dropped->image;
    const clipdrag::ClipDragData* clip = &dropped->data;
    // The clip's own picture stands in for the thumbnail: only its size is read (a missing
    // file has none).
    const QSize picture = pgr::readOutsidePictureSize(pgr::ResourceManager().getClipDir().absoluteFilePath(
                                                          clip->pgrid + QStringLiteral(".png")))
                              .expandedTo(QSize(0, 0));

    const pgr::ContentReference& reader = pgr::ContentReference::getInstance();
    const QString kind = clip->ref;
    // The image flag wins over the clip's kind; "video" is stored as "media", and any other kind,
    // such as "audio", is itself the annotation type.
    const QString type = imageClip                        ? QStringLiteral("image")
                         : kind == QLatin1String("video") ? QStringLiteral("media")
                                                          : kind;
    pgr::Annotation annotation;
    annotation.setAnnotationType(type);
    annotation.setPgrId(pgr::Model::newPgrId());
    const QString cloudName = reader.getUnitCloudName();
    // The unit's cloud name is preferred; the open document's unit id serves when there is none.
    annotation.setUnitPgrId(cloudName.isEmpty() ? getDocStructure().getUnitPgrId() : cloudName);
    annotation.setText(clip->pgrid);
    annotation.setRef(page);

    const QString under = getPageRef(Widget2Doc(QPointF(pos)));
    qCInfo(lcAnnotation) << "CURRENT_PAGE" << page << getCurrentPageSize() << under;
    qCInfo(lcAnnotation) << "Posizione" << pos << Widget2Doc(QPointF(pos)) << pan;
    // The pan is added in view pixels, before the conversion to document units. A video's second
    // point is a fixed 400 by 300 that is not converted, while an audio clip repeats its first
    // point.
    QList<QPointF> points{Widget2Doc(QPointF(pos + pan))};
    if (!imageClip) {
        qCDebug(lcAnnotation) << "---- 2";
        if (kind == QLatin1String("video"))
            points.append(QPointF(400, 300));
        else if (kind == QLatin1String("audio"))
            points.append(points.first());
    }
    qCInfo(lcAnnotation) << "Annotation dropped" << type;
    if (type == QLatin1String("image")) {
        // An image is stored as two opposite corners. A picture without a readable size counts as
        // 0 by 0, so both corners then coincide.
        const QPoint size(picture.width(), picture.height());
        points = {Widget2Doc(QPointF(pos + pan)), Widget2Doc(QPointF(pos + size + pan))};
    }
    // The record stays filed under the page on show; a different page under the drop point is
    // noted as its overflow page. Audio clips get no such note.
    if ((type == QLatin1String("image") || type == QLatin1String("media")) && under != page)
        annotation.setOverflowRef(under);
    annotation.setPoints(points);
    annotation.setFill(reader.getSelectedBook());
    annotation.setLink(clip->link);
    annotation.setVolumeIsbn(reader.getSelectedBook());
    // Leaving here keeps a failed drop from being reported as created or drawn.
    if (!annotation.save()) {
        qCWarning(lcAnnotation) << "Dropped clip not stored:" << clip->pgrid;
        event->ignore();
        return;
    }
    annotationCreated(annotation);
    on_createAnnotation(annotation);
    event->acceptProposedAction();
    refreshCurrentPage(true);
}
