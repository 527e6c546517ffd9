#pragma once

#include "events/ieventlistener.h"

#include <QString>

// The cloud states tell analytics what happened to them: queued calls of the
// analytics listener (which lives on the analytics thread). Nothing is reported
// in the disc edition or without a listener.
namespace pgr::cloud {

// One of the listener's cloudCreated, cloudUpdated, cloudDownloaded and cloudDeleted.
using CloudEvent = void (analytics::IEventListener::*)(const QString& title, const QString& pgrid);

// `event` with the state's title and id.
void reportCloudEvent(CloudEvent event, const QString& title, const QString& pgrid);
// A user file sent up with a state (the file's name).
void reportCloudPutCrop(const QString& file);

} // namespace pgr::cloud
