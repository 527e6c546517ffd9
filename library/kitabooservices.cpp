#include "library/kitabooservices.h"

namespace {
KitabooServices*& current()
{
    static KitabooServices* services = nullptr;
    return services;
}
} // namespace

KitabooServices* KitabooServices::instance()
{
    return current();
}

void KitabooServices::setInstance(KitabooServices* services)
{
    current() = services;
}
