#include "foundation/model.h"
