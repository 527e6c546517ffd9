#pragma once

#include <QObject>

namespace analytics {

// The sink of every usage event: one virtual slot per kind of event. The
// configured listener lives on the analytics thread; Globals keeps its address.
class IEventListener : public QObject
{
    Q_OBJECT

public:
    explicit IEventListener(QObject* parent = nullptr);
    ~IEventListener() override = 0;
};

} // namespace analytics
