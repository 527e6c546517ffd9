/*
 * Turns a new annotation, or a use of the eraser, into one call on the analytics listener. What
 * the event needs is read at once from the arguments and the library, and the call is then posted
 * with copies of those values. One remembered tool name, shared by both entry points, decides
 * whether an action is new or a repeat. An annotation counts as lying on a dashboard when its page
 * cannot be found in its unit, so the same page lookup underlies both the dashboard flag and the
 * page label.
 */
#include "analytics/annotationeventhelper.h"

#include "analytics/analyticslog.h"
#include "analytics/guifacts.h"
#include "content/docstructure.h"
#include "events/eventsink.h"
#include "foundation/globals.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "userdata/annotation.h"

#include <optional>

namespace {

// The one remembered name, returned by reference so that callers can assign to it. It has no lock,
// so it must be touched from a single thread.
QString& previousTool()
{
    static QString tool;
    return tool;
}

// The annotation's page in its unit; none for a dashboard annotation (or an unknown unit).
std::optional<pgr::PageInfo> annotationPage(const pgr::Annotation& annotation)
{
    // The unit is what stands before the first colon: "12:345" gives "12", and an id without a
    // colon is taken whole.
    const QString unit = annotation.getUnitPgrId().section(QLatin1Char(':'), 0, 0);
    try {
        Chapter* chapter = Globals::library ? Globals::library->findChapter(unit) : nullptr;
        if (!chapter)
            return std::nullopt;
        return chapter->docStructure().getPageWithPgrId(annotation.getRef());
    } catch (...) {
        // No such unit, or no such page in it.
        return std::nullopt;
    }
}

// A box's or circle's opacity from its fill.
double fillOpacity(const QString& fill)
{
    // Only these exact strings are recognised; any other fill, an empty one included, gives the
    // faintest value, 0.2.
    if (fill == QLatin1String("50"))
        return 0.5;
    if (fill == QLatin1String("100"))
        return 1.0;
    return 0.2;
}

} // namespace

void annotationEventHelper::annotationCreated(const pgr::Annotation& annotation, const ChapterEventInfo& chapter)
{
    // Checked before the remembered tool changes, so an annotation made while nobody listens does
    // not hide the next one of its type.
    analytics::IEventListener* listener = analytics::reportingListener();
    if (!listener)
        return;
    const QString type = annotation.getAnnotationType();
    if (type == previousTool())
        return;
    // Remembered before the type is examined, so a type with no branch below still ends a run:
    // pen, an unlisted type, pen reports the pen twice.
    previousTool() = type;
    // The layouts the event records are those of this moment.
    analytics::GuiFacts::publishLibrary(Globals::library);

    const QString isbn = annotation.getIsbn();
    const QString color = annotation.getColor();
    const QString lineType = annotation.getLineType();
    const bool dashed = lineType.contains(QLatin1String("dashed"));
    // Posted calls capture by value, because they may run after this function has returned;
    // whatever they need from the annotation is read here first.
    const auto queue = [listener](auto call) { analytics::post(listener, std::move(call)); };
    const auto ink = [&](double opacity) {
        const bool dashboard = isDashboardAnnotation(annotation);
        queue([=](analytics::IEventListener& l) {
            l.inkAnnotation(isbn, chapter, color, opacity, 1, dashed, dashboard);
        });
    };
    const auto shape = [&](const QString& shapeType) {
        const bool dashboard = isDashboardAnnotation(annotation);
        const double opacity = fillOpacity(annotation.getFill());
        const float rotation = float(annotation.getAngle());
        queue([=](analytics::IEventListener& l) {
            l.shapeAnnotation(isbn, chapter, shapeType, color, opacity, rotation, dashboard);
        });
    };

    if (type == QLatin1String("pen")) {
        ink(1.0);
    } else if (type == QLatin1String("hiliter") || type == QLatin1String("line") ||
               (type == QLatin1String("arrow") && lineType == QLatin1String("none"))) {
        // An arrow whose line type is "none" is reported as ink, at the same half opacity as a
        // line or hiliter.
        ink(0.5);
    } else if (type == QLatin1String("arrow")) {
        const bool dashboard = isDashboardAnnotation(annotation);
        // The branch above has taken "none", so "both" gives "twoway" and everything else
        // "oneway".
        const QString arrowType = lineType == QLatin1String("both") ? QStringLiteral("twoway") : QStringLiteral("oneway");
        queue([=](analytics::IEventListener& l) {
            l.arrowAnnotation(isbn, chapter, color, 1.0, arrowType, false, dashboard);
        });
    } else if (type == QLatin1String("box")) {
        shape(QStringLiteral("rect"));
    } else if (type == QLatin1String("circle")) {
        shape(QStringLiteral("oval"));
    } else if (type == QLatin1String("note") || type == QLatin1String("textarea")) {
        const bool dashboard = isDashboardAnnotation(annotation);
        const QString page = annotation.getRef();
        const QString label = getPageLabel(annotation);
        if (type == QLatin1String("note"))
            queue([=](analytics::IEventListener& l) { l.noteAnnotation(isbn, chapter, page, label, dashboard); });
        else
            queue([=](analytics::IEventListener& l) { l.textAreaAnnotation(isbn, chapter, page, label, dashboard); });
    } else if (type == QLatin1String("linker")) {
        const bool dashboard = isDashboardAnnotation(annotation);
        queue([=](analytics::IEventListener& l) { l.linkAnnotation(isbn, chapter, dashboard); });
    } else if (type == QLatin1String("image")) {
        const bool dashboard = isDashboardAnnotation(annotation);
        queue([=](analytics::IEventListener& l) { l.imageAnnotation(isbn, chapter, dashboard); });
    } else if (type == QLatin1String("media") || type == QLatin1String("audio")) {
        const bool dashboard = isDashboardAnnotation(annotation);
        const QString mediaType = type == QLatin1String("media") ? QStringLiteral("video") : QStringLiteral("audio");
        queue([=](analytics::IEventListener& l) { l.mediaAnnotation(isbn, chapter, mediaType, dashboard); });
    } else if (type == QLatin1String("clipping")) {
        queue([=](analytics::IEventListener& l) { l.clipAnnotation(isbn, chapter); });
    } else if (type == QLatin1String("mediaclipping")) {
        // For this type the ref is compared with a media kind, not used as a page; whatever is not
        // "audio" is reported as "video".
        const QString mediaType =
            annotation.getRef() == QLatin1String("audio") ? QStringLiteral("audio") : QStringLiteral("video");
        queue([=](analytics::IEventListener& l) { l.mediaClipAnnotation(isbn, chapter, mediaType); });
    }
}

void annotationEventHelper::eraseAnnotations(const QList<QVariant>& erased, const ChapterEventInfo& chapter,
                                             const QString& tool)
{
    if (tool == previousTool())
        return;
    analytics::IEventListener* listener = analytics::reportingListener();
    if (!listener)
        return;
    // An empty list still counts as one erasure; a list of three gives 3.
    const int count = erased.isEmpty() ? 1 : int(erased.size());
    // The ISBN comes from the current book, not from the erased items, and stays empty when there
    // is no library or no current book.
    Book* book = Globals::library ? Globals::library->currentBook() : nullptr;
    const QString isbn = book ? book->isbn() : QString();
    analytics::post(listener, [=](analytics::IEventListener& l) { l.eraseAnnotations(isbn, chapter, count); });
    // Stored only once the event has been posted, so an erasure without a listener leaves the
    // remembered tool as it was.
    previousTool() = tool;
}

QString annotationEventHelper::getPageLabel(const pgr::Annotation& annotation)
{
    if (const std::optional<pgr::PageInfo> page = annotationPage(annotation))
        return page->label();
    qCWarning(pgr::lcAnalytics) << "No pageInfo found, maybe it's a dashboard annotation";
    return QStringLiteral("dashboard:") + annotation.getIsbn();
}

bool annotationEventHelper::isDashboardAnnotation(const pgr::Annotation& annotation)
{
    // Any failed lookup answers true, also one that fails because no library is loaded.
    return !annotationPage(annotation).has_value();
}

QString annotationEventHelper::getPreviousTool()
{
    return previousTool();
}

void annotationEventHelper::setPreviousTool(const QString& tool)
{
    previousTool() = tool;
}

void annotationEventHelper::resetPreviousTool()
{
    previousTool().clear();
}
