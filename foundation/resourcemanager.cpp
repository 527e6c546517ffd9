#include "foundation/resourcemanager.h"
