#include "download/downloadanalytics.h"

// Only the listener's interface is needed: this library does not link the analytics one.
#include "events/eventsink.h"

namespace pgr::download {

void reportChapterPackageDownload(const QString& isbn, const QString& unitTitle, const QString& chapterCaption,
                                  const QString& resourceName)
{
    analytics::post([isbn, unitTitle, chapterCaption, resourceName](analytics::IEventListener& l) {
        l.chapterPackageDownload(isbn, unitTitle, chapterCaption, resourceName);
    });
}

} // namespace pgr::download
