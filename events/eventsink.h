#pragma once

#include "events/ieventlistener.h"

#include <QMetaObject>

#include <concepts>
#include <utility>

namespace analytics {

// The listener usage events go to: the configured one, none in the disc edition
// (or before the analytics side is configured).
IEventListener* reportingListener();

// Queues `call` into the listener's thread: `call` takes the listener and calls one
// of its slots by member, so a renamed or missing slot does not compile. The values
// the call needs are captured by copy. Nothing happens without a listener; a call
// still queued when the listener goes is dropped. Returns whether it was queued.
template <typename Call>
requires std::invocable<Call&, IEventListener&>
bool post(IEventListener* listener, Call&& call)
{
    if (!listener)
        return false;
    return QMetaObject::invokeMethod(
        listener, [listener, call = std::forward<Call>(call)]() mutable { call(*listener); }, Qt::QueuedConnection);
}

// The same, to the reporting listener.
template <typename Call>
requires std::invocable<Call&, IEventListener&>
bool post(Call&& call)
{
    return post(reportingListener(), std::forward<Call>(call));
}

} // namespace analytics
