#pragma once
// The 88 IAU constellations: name, genitive and three-letter abbreviation.
// A row's position is the constellation index that stars carry.

namespace vanto::sky
{
	struct ConstellationRow
	{
		const char *name;
		const char *genitive;
		const char *abbreviation;
	};

	constexpr int NumConstellations = 88;
	extern const ConstellationRow constellationTable[NumConstellations];
}
