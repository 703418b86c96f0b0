#pragma once
// Debug-build checks for the unchecked element accessors, whose hot loops
// cannot afford a test in release builds.
#include "Base/Reports.h"

#ifdef NDEBUG
#define VANTO_MATH_DEBUG_ASSERT(cond) ((void)0)
#else
#define VANTO_MATH_DEBUG_ASSERT(cond) VANTO_ASSERT(cond)
#endif
