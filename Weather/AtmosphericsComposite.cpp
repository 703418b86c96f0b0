/*
 * Finds where a view ray reads the fade tables and lays cloud and haze over the scene.
 */
#include "Weather/AtmosphericsComposite.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	vec2 FadeTableCoordinates(float distanceFraction, float sineElevation)
	{
		// A quarter of the distance gives 0.5 across; a level view gives 0.5 down.
		return vec2(std::sqrt(std::clamp(distanceFraction, 0.0f, 1.0f)), std::clamp(0.5f * (1.0f - sineElevation), 0.0f, 1.0f));
	}

	vec4 CompositeOver(const vec4 &cloud, const vec3 &loss, const vec3 &inscatter, bool surface, float exposure)
	{
		const float transmittance = std::clamp(cloud.w, 0.0f, 1.0f);
		// Without a surface, only the cloud dims the background.
		const float airLoss = surface ? (loss.x + loss.y + loss.z) / 3.0f : 1.0f;
		return vec4(exposure * (cloud.x + transmittance * inscatter.x), exposure * (cloud.y + transmittance * inscatter.y),
					exposure * (cloud.z + transmittance * inscatter.z), transmittance * airLoss);
	}
}
