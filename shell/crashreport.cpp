/*
 * Keeps one replaceable callable, which run() calls synchronously; setting an empty one puts run()
 * back to writing a log line only.
 */
#include "shell/crashreport.h"

#include "shell/shelllog.h"

#include <QDebug>

namespace {
CrashReport::Runner& crashReportRunner()
{
    static CrashReport::Runner runner;
    return runner;
}
} // namespace

void CrashReport::setRunner(Runner runner)
{
    crashReportRunner() = std::move(runner);
}

void CrashReport::run()
{
    if (!crashReportRunner()) {
        qCInfo(lcShell) << "crash report: no report form installed";
        return;
    }
    crashReportRunner()();
}
