#include "sheets/sheetslog.h"

namespace pgr {
Q_LOGGING_CATEGORY(lcSheets, "pgr.sheets")
} // namespace pgr
