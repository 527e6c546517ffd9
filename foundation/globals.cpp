#include "foundation/globals.h"

bool Globals::dvdMode = false;
