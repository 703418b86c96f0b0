/*
 * Fades humidity linearly towards the disc's rim: at 0.85 of the radius, (1 - 0.85) / 0.3 gives
 * 0.5.
 */
#include "Clouds/RadialMaskFunction.h"

#include <cmath>

namespace vanto::clouds
{
	float RadialMaskFunction::GetHumidityMultiplier(float x, float y, float z) const
	{
		const float r = z > 0.125f ? 0.3f * z : 0.5f;
		const float d = std::hypot(x - 0.5f, y - 0.5f);
		if (d > r)
			return 0.0f;
		if (d > 0.7f * r)
			return (1.0f - d / r) / 0.3f;
		return 1.0f;
	}
}
