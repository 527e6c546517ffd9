#pragma once

#include <QObject>

namespace pgr {

// Whether the machine's network is usable, as the file downloads see it: they
// give up a download when the network has been gone for a while. The process
// uses the system's reachability (QNetworkInformation) unless another source is
// installed; tests install one they switch by hand.
class NetworkState : public QObject
{
    Q_OBJECT

public:
    explicit NetworkState(QObject* parent = nullptr);

    // The installed source, else the system's (created on first use).
    static NetworkState* instance();
    // Installs `state` (not owned); null goes back to the system's.
    static void setInstance(NetworkState* state);

    bool isOnline() const { return m_online; }
    // Stores a changed value and emits onlineChanged().
    void setOnline(bool online);

Q_SIGNALS:
    void onlineChanged(bool online);

private:
    bool m_online = true;
};

} // namespace pgr
