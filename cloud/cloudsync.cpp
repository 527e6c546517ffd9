#include "cloud/cloudsync.h"

namespace pgr {

CloudSync* CloudSync::getInstance()
{
    static CloudSync* service = new CloudSync();
    return service;
}

} // namespace pgr
