/*
 * Supplies the online flag the downloads watch, from an installed source or else from the system's
 * reachability. Both go through setOnline(), which signals real changes only, so repeated reports
 * of one state stay silent.
 */
#include "sync/networkstate.h"

#include "sync/synclog.h"

#include <QDebug>
#include <QNetworkInformation>
#include <QPointer>

namespace pgr {

namespace {

// Follows the system's reachability. Without a backend nothing can be known, and
// the network counts as present: downloads then fail through their own errors.
class SystemNetworkState : public NetworkState
{
public:
    SystemNetworkState()
    {
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            qCInfo(lcSync) << "No network information backend: the network counts as reachable";
            return;
        }
        QNetworkInformation* info = QNetworkInformation::instance();
        const auto apply = [this](QNetworkInformation::Reachability reachability) {
            // Only Disconnected means offline; Unknown, Local and Site still count as online.
            setOnline(reachability != QNetworkInformation::Reachability::Disconnected);
        };
        // Read once by hand, since the signal reports later changes only and a start without
        // network would keep the default true.
        apply(info->reachability());
        connect(info, &QNetworkInformation::reachabilityChanged, this, apply);
    }
};

QPointer<NetworkState>& installedNetworkState()
{
    // Turns null when the installed source is destroyed, and instance() then falls back to the
    // system's.
    static QPointer<NetworkState> state;
    return state;
}

} // namespace

NetworkState::NetworkState(QObject* parent) : QObject(parent) {}

NetworkState* NetworkState::instance()
{
    if (NetworkState* state = installedNetworkState().data())
        return state;
    static SystemNetworkState system;
    return &system;
}

void NetworkState::setInstance(NetworkState* state)
{
    installedNetworkState() = state;
}

void NetworkState::setOnline(bool online)
{
    if (m_online == online)
        return;
    m_online = online;
    Q_EMIT onlineChanged(online);
}

} // namespace pgr
