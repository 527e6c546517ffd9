#include "foundation/pgconfig.h"
