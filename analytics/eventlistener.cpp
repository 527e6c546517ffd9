#include "analytics/eventlistener.h"

namespace analytics {

EventListener::EventListener(QObject* parent) : IEventListener(parent) {}

} // namespace analytics
