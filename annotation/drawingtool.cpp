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
    const QList<Annotation> records = Annotation().findByPgrId(pgrid);
    Annotation record = records.isEmpty() ? Annotation() : records.first();
    const bool created = record.getId() == -1;
    const Stored stored = store(record, pgrid, points);
    if (stored == Stored::Nothing)
        return;
    layer->annotationStored(record, created, stored == Stored::Written);
    // Only a new annotation is announced; an edit of a stored one reports nothing.
    if (created && stored == Stored::Written)
        layer->annotationCreated(record);
}

bool DrawingTool::persistAnnotation(Annotation& record, QString pgrid, QList<QPointF> points)
{
    return store(record, std::move(pgrid), std::move(points)) == Stored::Written;
}

DrawingTool::Stored DrawingTool::store(Annotation& record, const QString& pgrid, const QList<QPointF>& points)
{
    if (points.isEmpty() || !layer)
        return Stored::Nothing;
    const ContentReference& reference = ContentReference::getInstance();
    record.setVolumeIsbn(reference.getSelectedBook());
    const QString cloudName = reference.getUnitCloudName();
    record.setUnitPgrId(cloudName.isEmpty() ? layer->chapterPgrId() : cloudName);
    record.setPgrId(pgrid);
    record.setAnnotationType(toolName());

    QPair<QString, QPointF> page = layer->getPageRefOff(layer->Widget2Doc(points.first()));
    // A drawing stored before keeps its page while that page is on show: a page shown
    // alone also shows the parts of its neighbours' drawings, whose first points then
    // lie on the page on show without belonging to it.
    if (record.getId() != -1 && !record.getRef().isEmpty()) {
        if (const std::optional<QPointF> offset = layer->pageOffset(record.getRef()))
            page = {record.getRef(), *offset};
    }
    if (page.first.isEmpty()) {
        // A spread of two empty pages has no page to tie the drawing to.
        qCWarning(lcAnnotation) << "No page under the drawing" << pgrid << "- not stored";
        return Stored::Nothing;
    }
    record.setRef(page.first);

    QList<QPointF> docPoints;
    docPoints.reserve(points.size());
    // Worked out again at every save: a drawing moved back onto its page overflows no more.
    record.setOverflowRef(QString());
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
    if (!record.save()) {
        qCWarning(lcAnnotation) << "Annotation not stored:" << pgrid;
        return Stored::Failed;
    }
    return Stored::Written;
}

} // namespace pgr
