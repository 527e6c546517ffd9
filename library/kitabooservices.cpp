/*
 * Keeps one program-wide pointer to the installed readers, null until setInstance is called.
 */
#include "library/kitabooservices.h"

namespace {
KitabooServices*& currentKitabooServices()
{
    static KitabooServices* services = nullptr;
    return services;
}
} // namespace

KitabooServices* KitabooServices::instance()
{
    return currentKitabooServices();
}

void KitabooServices::setInstance(KitabooServices* services)
{
    // The previous object is not deleted.
    currentKitabooServices() = services;
}
