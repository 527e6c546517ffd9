/*
 * Keeps one process-wide set of two handlers and forwards annotation events to them; registering
 * replaces the whole set, and an event whose handler is empty is dropped.
 */
#include "annotation/annotationanalytics.h"

#include "library/chaptergroup.h"
#include "userdata/annotation.h"

namespace pgr::annotation {

namespace {
// Built on first use, so registration does not depend on static initialisation order.
AnalyticsHooks& registeredHooks()
{
    static AnalyticsHooks hooks;
    return hooks;
}
} // namespace

void setAnalyticsHooks(AnalyticsHooks hooks)
{
    registeredHooks() = std::move(hooks);
}

void reportAnnotationCreated(const pgr::Annotation& annotation, const ChapterEventInfo& info)
{
    if (registeredHooks().annotationCreated)
        registeredHooks().annotationCreated(annotation, info);
}

void reportAnnotationsErased(const QList<QVariant>& erased, const ChapterEventInfo& info, const QString& source)
{
    if (registeredHooks().eraseAnnotations)
        registeredHooks().eraseAnnotations(erased, info, source);
}

} // namespace pgr::annotation
