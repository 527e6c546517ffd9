/*
 * Defines the constructor and the pure virtual destructor, whose body derived destructors call.
 */
#include "analytics/ieventlistener.h"

namespace analytics {

IEventListener::IEventListener(QObject* parent) : QObject(parent) {}

IEventListener::~IEventListener() = default;

} // namespace analytics
