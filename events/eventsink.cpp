/*
 * Picks the usage-event listener from the globals, read afresh each call.
 */
#include "events/eventsink.h"

#include "foundation/globals.h"

namespace analytics {

IEventListener* reportingListener()
{
    return Globals::dvdMode ? nullptr : Globals::listener;
}

} // namespace analytics
