#pragma once

#include "library/apiclient.h"

// The one client of the publisher's REST API. For now it carries the online
// state that the library and the screens follow; the requests join it later.
class ApiV5Manager : public ApiClient
{
    Q_OBJECT
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)

public:
    explicit ApiV5Manager(QObject* parent = nullptr);

    bool online() const override { return m_online; }
    // Stores a changed value and emits onlineChanged().
    void setOnline(bool online);

private:
    bool m_online = false;
};
