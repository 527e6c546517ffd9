#pragma once

#include <functional>

// The crash-report path: the dialog that asks the user what happened and sends the
// report with the log and the database. It belongs to the error reports of the
// analytics side; start-up installs it with setRunner() as soon as the log is set
// up (before that, run() only logs). Called on the GUI thread only.
namespace CrashReport {

using Runner = std::function<void()>;
void setRunner(Runner runner);
// Runs the installed crash-report dialog modally.
void run();

} // namespace CrashReport
