#pragma once

#include <QLoggingCategory>

namespace pgr {
// The log lines of the concept maps and boards ("pgr.maps").
Q_DECLARE_LOGGING_CATEGORY(lcMaps)
} // namespace pgr
