#pragma once
#include "Sky/StarCatalogue.h"

namespace vanto::sky
{
	// The Yale Bright Star Catalogue (5th revised edition) in catalogue order,
	// converted by StarCatalogue::LoadStarFile's column rules and stored to
	// six significant digits.
	extern const Star builtInStars[];
	extern const int numBuiltInStars;
}
