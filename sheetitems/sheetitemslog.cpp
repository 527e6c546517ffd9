/*
 * Defines the logging category that guardSlot() and the answer items write to.
 */
#include "sheetitems/sheetitemslog.h"

namespace pgr {
Q_LOGGING_CATEGORY(lcSheetItems, "pgr.sheetitems")
} // namespace pgr
