#pragma once

#include <QLoggingCategory>

namespace pgr {
// The log lines of the answer items of exercise sheets ("pgr.sheetitems").
Q_DECLARE_LOGGING_CATEGORY(lcSheetItems)
} // namespace pgr
