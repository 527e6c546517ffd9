/*
 * Keeps one process-wide factory, empty until setFactory() fills it, and has create() call it or
 * yield null.
 */
#include "library/unitdownloader.h"

namespace {
UnitDownloaderInterface::Factory& factory()
{
    static UnitDownloaderInterface::Factory f;
    return f;
}
} // namespace

UnitDownloaderInterface* UnitDownloaderInterface::create()
{
    return factory() ? factory()() : nullptr;
}

void UnitDownloaderInterface::setFactory(Factory f)
{
    factory() = std::move(f);
}
