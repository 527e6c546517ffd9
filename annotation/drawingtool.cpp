#include "annotation/drawingtool.h"

#include "annotation/annotationlog.h"
#include "content/contentreference.h"
#include "docview/toolslayerinterface.h"
#include "userdata/annotation.h"

#include <QDebug>

namespace pgr {

DrawingTool::DrawingTool(ToolsLayerInterface* layer, pgr::ToolConfig config) : layer(layer), config(std::move(config))
{
}

void DrawingTool::persistAnnotation(QString pgrid, QList<QPointF> points)
{
    const QList<Annotation> stored = Annotation().findByPgrId(pgrid);
    Annotation record = stored.isEmpty() ? Annotation() : stored.first();
    const bool created = record.getId() == -1;
    persistAnnotation(record, pgrid, points);
    // Only a new annotation is announced; an edit of a stored one reports nothing.
    if (created && record.getId() != -1)
        layer->annotationCreated(record);
}

void DrawingTool::persistAnnotation(Annotation& record, QString pgrid, QList<QPointF> points)
{
    if (points.isEmpty() || !layer)
        return;
    const ContentReference& reference = ContentReference::getInstance();
    record.setVolumeIsbn(reference.getSelectedBook());
    const QString cloudName = reference.getUnitCloudName();
    record.setUnitPgrId(cloudName.isEmpty() ? layer->chapterPgrId() : cloudName);
    record.setPgrId(pgrid);
    record.setAnnotationType(toolName());

    const QPair<QString, QPointF> page = layer->getPageRefOff(layer->Widget2Doc(points.first()));
    if (page.first.isEmpty()) {
        // A spread of two empty pages has no page to tie the drawing to.
        qCWarning(lcAnnotation) << "No page under the drawing" << pgrid << "- not stored";
        return;
    }
    record.setRef(page.first);

    QList<QPointF> docPoints;
    docPoints.reserve(points.size());
    bool overflowFound = false;
    for (const QPointF& point : points) {
        const QPointF doc = layer->Widget2Doc(point);
        docPoints.append(doc + page.second);
        if (!overflowFound) {
            const QString ref = layer->getPageRef(doc);
            if (ref != page.first && !ref.isEmpty()) {
                record.setOverflowRef(ref);
                overflowFound = true;
            }
        }
    }
    record.setPoints(docPoints);
    setAnnotationParameters(record);
    if (!record.save())
        qCWarning(lcAnnotation) << "Annotation not stored:" << pgrid;
}

} // namespace pgr
