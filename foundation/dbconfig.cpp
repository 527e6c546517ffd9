#include "foundation/dbconfig.h"
