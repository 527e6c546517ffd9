/*
 * Keeps one shared set of report hooks, replaced whole by setHooks() and read through hooks().
 */
#include "shell/problemreport.h"

namespace {
ProblemReport::Hooks& installedHooks()
{
    static ProblemReport::Hooks hooks;
    return hooks;
}
} // namespace

void ProblemReport::setHooks(Hooks hooks)
{
    installedHooks() = std::move(hooks);
}

const ProblemReport::Hooks& ProblemReport::hooks()
{
    return installedHooks();
}
