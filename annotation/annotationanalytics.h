#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class ChapterEventInfo;
namespace pgr {
class Annotation;
}

// The annotation layer tells analytics about new and erased annotations. Analytics is
// built after the layer, so it registers its handlers here instead of the layer
// calling it; the layer calls them only outside the disc edition and once an
// analytics listener exists.
namespace pgr::annotation {

struct AnalyticsHooks
{
    // A newly stored annotation with the facts of its unit.
    std::function<void(const pgr::Annotation&, const ChapterEventInfo&)> annotationCreated;
    // Erased annotations (each a map of "unit", "isbn" and "page"), the unit's facts
    // and the erasing source ("delete", "eraser").
    std::function<void(const QList<QVariant>&, const ChapterEventInfo&, const QString&)> eraseAnnotations;
};

void setAnalyticsHooks(AnalyticsHooks hooks);
// Runs the registered handler, if any.
void reportAnnotationCreated(const pgr::Annotation& annotation, const ChapterEventInfo& info);
void reportAnnotationsErased(const QList<QVariant>& erased, const ChapterEventInfo& info, const QString& source);

} // namespace pgr::annotation
