#pragma once

#include "account/apiv5manager.h"
#include "foundation/globals.h"

namespace pgr {

// The REST client the synchronisation talks to: the one start-up made, else the
// most recently built one (a test's).
inline ApiV5Manager* syncApi()
{
    if (Globals::apiManager)
        return Globals::apiManager;
    return qobject_cast<ApiV5Manager*>(ApiClient::instance());
}

} // namespace pgr
