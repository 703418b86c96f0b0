#pragma once
// Terraces: flat shelves at 0, 0.5 and 0.75 of the height range joined by
// steep rises, in a 256-entry table over normalised heights 0 to 1.
#include "Terrain/Filter.h"

namespace vanto::terrain
{
	class RidgeFilter : public Filter
	{
	public:
		static constexpr int kTableSize = 256;
		static constexpr float kTerraces[3] = {0.0f, 0.5f, 0.75f};
		static constexpr float kPlateauWidth = 0.4f;

		RidgeFilter();
		const char *GetName() const override { return "ridge"; }
	};
}
