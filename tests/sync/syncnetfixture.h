#pragma once

#include "sync/networkstate.h"
#include "tests/account/apifixture.h"
#include "tests/support/standinbooks.h"
#include "tests/support/testsupport.h"

#include <memory>

namespace pgr::test {

// A user, the REST API stood in (books served from the main host) with a client
// talking to it, and a network state the test switches by hand.
struct SyncNet
{
    TempUser user;
    ApiStandIns servers;
    StandInBooks books{servers.main};
    std::unique_ptr<ApiV5Manager> api = servers.client(QStringLiteral("T"));
    NetworkState network;

    SyncNet() { NetworkState::setInstance(&network); }
    ~SyncNet() { NetworkState::setInstance(nullptr); }
};

} // namespace pgr::test
