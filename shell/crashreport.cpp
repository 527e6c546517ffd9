#include "shell/crashreport.h"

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
        qInfo() << "crash report: not available yet";
        return;
    }
    crashReportRunner()();
}
