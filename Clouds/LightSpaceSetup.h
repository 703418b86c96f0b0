#pragma once
#include "Math/Vector3.h"

#include <cstdint>

namespace vanto::clouds
{
	// The light-aligned copy of a cloud grid for one sun direction: light crosses
	// it along the main axis, and a point shares its two side coordinates (u, v)
	// with the place where its light entered the box.
	struct LightSpaceSetup
	{
		// Main axis along which light crosses the grid: 0 x, 1 y, 2 z.
		int32_t axis = 0;
		// Direction to the sun actually used (lifted to the minimum elevation).
		math::Vector3 direction{0.0f, 0.0f, 0.0f};
		// Travel of the light per unit along the main axis.
		math::Vector3 step{0.0f, 0.0f, 0.0f};
		// Signed size of the light-space box.
		math::Vector3 extent{0.0f, 0.0f, 0.0f};
		// Corner of the light-space box where light enters.
		math::Vector3 entry{0.0f, 0.0f, 0.0f};
		// Cells along u, v and the main axis.
		int32_t lightGridSize[3] = {0, 0, 0};
		int32_t lightCellCount = 0;
		int32_t gridCellCount = 0;
		int32_t gridSize[3] = {0, 0, 0};
		int32_t lightCellCountRepeat = 0;
		// Light factor where light enters: dimmed when the sun is below the horizon.
		float entryAttenuation = 1.0f;
		float base = 0.0f;
		float width = 0.0f;
		float height = 0.0f;
	};
}
