#pragma once

#include <QLoggingCategory>

namespace pgr {
// The exercise sheets' log lines ("pgr.sheets").
Q_DECLARE_LOGGING_CATEGORY(lcSheets)
} // namespace pgr
