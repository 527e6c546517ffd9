#include "maps/mapslog.h"

Q_LOGGING_CATEGORY(lcMaps, "pgr.maps")
