#include "cloud/cloudanalytics.h"

// Only the listener's interface is needed: this library does not link the analytics one.
#include "events/eventsink.h"

namespace pgr::cloud {

void reportCloudEvent(CloudEvent event, const QString& title, const QString& pgrid)
{
    analytics::post([event, title, pgrid](analytics::IEventListener& l) { (l.*event)(title, pgrid); });
}

void reportCloudPutCrop(const QString& file)
{
    analytics::post([file](analytics::IEventListener& l) { l.cloudPutCrop(file); });
}

} // namespace pgr::cloud
