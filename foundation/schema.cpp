#include "foundation/schema.h"
