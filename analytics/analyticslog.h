#pragma once

#include <QLoggingCategory>

namespace pgr {
// The log lines of the analytics queue, its upload and the error reports ("pgr.analytics").
Q_DECLARE_LOGGING_CATEGORY(lcAnalytics)
} // namespace pgr
