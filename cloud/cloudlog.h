#pragma once

#include <QLoggingCategory>

// The log lines of the cloud states, the cloud transport and the file queue.
Q_DECLARE_LOGGING_CATEGORY(lcCloud)
