#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class ChapterEventInfo;
namespace pgr {
class Annotation;
}

// Turns new annotations and eraser uses into the listener's annotation-tool events.
// A run of one action counts once: an annotation of the type reported last, or a
// second erasure, is not reported again until another action or a page change
// (resetPreviousTool) comes between. Runs on the GUI thread; the listener's slots
// are queued to the analytics thread. Nothing is reported in the disc edition or
// while no listener is published.
class annotationEventHelper
{
public:
    static void annotationCreated(const pgr::Annotation& annotation, const ChapterEventInfo& chapter);
    // The erased annotations, the unit's facts and the erasing tool's name ("eraser").
    static void eraseAnnotations(const QList<QVariant>& erased, const ChapterEventInfo& chapter, const QString& tool);

    // The printed label of the annotation's page, or "dashboard:" and the ISBN.
    static QString getPageLabel(const pgr::Annotation& annotation);
    // Whether the annotation lies on no page of its unit.
    static bool isDashboardAnnotation(const pgr::Annotation& annotation);

    static QString getPreviousTool();
    static void setPreviousTool(const QString& tool);
    static void resetPreviousTool();
};
