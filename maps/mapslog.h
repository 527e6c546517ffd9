#pragma once

#include <QLoggingCategory>

// The log lines of the concept maps and boards ("pgr.maps").
Q_DECLARE_LOGGING_CATEGORY(lcMaps)
