/*
 * Keeps a single replaceable callback in a function-local static, built on first use; storing an
 * empty function unregisters it.
 */
#include "docview/analyticshooks.h"

namespace pgr::docview {

namespace {
std::function<void()>& resetHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void setResetPreviousToolHook(std::function<void()> hook)
{
    resetHook() = std::move(hook);
}

void resetPreviousTool()
{
    if (resetHook())
        resetHook()();
}

} // namespace pgr::docview
