/*
 * Gathers what one volume update reads and decides whether two updates would write the same:
 * grids, textures and versions must be equal, camera and values only close.
 */
#include "Sky/ScatteringVolumeInputs.h"

#include "Sky/CameraRounding.h"

#include <algorithm>
#include <cmath>

namespace vanto::sky
{
	namespace
	{
		// Written so that a value that is not a number is never within.
		bool WithinRounding(float a, float b, float tolerance)
		{
			return std::fabs(a - b) <= tolerance;
		}
	}

	bool ScatteringVolumeInputs::Add(float value)
	{
		if (valueCount >= kMaxValues)
		{
			// One past the limit records the overflow: Matches refuses such a count, even against
			// an equally overflowed set.
			valueCount = kMaxValues + 1;
			return false;
		}
		values[size_t(valueCount++)] = value;
		return true;
	}

	bool ScatteringVolumeInputs::Matches(const ScatteringVolumeInputs &o) const
	{
		if (valueCount > kMaxValues || valueCount != o.valueCount || grid != o.grid || godraysGrid != o.godraysGrid || godrays != o.godrays ||
			textures != o.textures || sizes != o.sizes || fadeVersion != o.fadeVersion || skyGeneration != o.skyGeneration || cloudVersion != o.cloudVersion)
			return false;
		if (textures[3] && cloudVersion < 0)
			return false;
		if (!SameCamera(cameraMetres, o.cameraMetres))
			return false;
		for (int i = 0; i < valueCount; i++)
		{
			const float a = values[size_t(i)], b = o.values[size_t(i)];
			// The tolerance follows the larger magnitude, 0.002 at 2000, with 1e-6 as its floor
			// for values below 1.
			if (!WithinRounding(a, b, kRounding * std::max({1.0f, std::fabs(a), std::fabs(b)})))
				return false;
		}
		return true;
	}
}
