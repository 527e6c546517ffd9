#pragma once

#include "analytics/ieventlistener.h"

namespace analytics {

// The analytics manager's event listener. Until the event queue exists it keeps
// the interface's empty slots: every event is accepted and dropped.
class EventListener : public IEventListener
{
    Q_OBJECT

public:
    explicit EventListener(QObject* parent = nullptr);
};

} // namespace analytics
