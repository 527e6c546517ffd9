#pragma once

// The media navigator's entries are made by the book description readers, so the value
// type lives with them.
#include "content/medianavigatoritem.h"
