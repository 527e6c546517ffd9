#pragma once

#include <functional>

// The document view tells analytics when a page is shown so that the next annotation
// event does not inherit the tool of an earlier page. Analytics is built after the
// document view, so it registers its reset here instead of the view calling it.
namespace pgr::docview {

void setResetPreviousToolHook(std::function<void()> hook);
// Runs the registered reset, if any.
void resetPreviousTool();

} // namespace pgr::docview
