/*
 * Gives the analytics log category its one definition.
 */
#include "analytics/analyticslog.h"

namespace pgr {
// With no severity argument, debug messages are enabled by default.
Q_LOGGING_CATEGORY(lcAnalytics, "pgr.analytics")
} // namespace pgr
