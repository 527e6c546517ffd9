#include "maps/mapslog.h"

namespace pgr {
Q_LOGGING_CATEGORY(lcMaps, "pgr.maps")
} // namespace pgr
