#include "catalog/user.h"
