/*
 * Maps a distance and an elevation into a fade, then to sampler coordinates half a texel further
 * on.
 */
#include "Sky/SkyFade.h"

#include <algorithm>
#include <cmath>

namespace vanto::sky
{
	crossplatform::vec2 FadeCoordinates(float distanceKm, float maxDistanceKm, float elevationSine)
	{
		// At the horizon, 25 km of 100 gives (0.5, 0.5).
		return crossplatform::vec2(std::sqrt(std::clamp(distanceKm / std::max(maxDistanceKm, 1e-6f), 0.0f, 1.0f)), 0.5f * (1.0f - elevationSine));
	}

	crossplatform::vec2 FadeTexelCoordinates(const crossplatform::vec2 &fadeCoordinates, int width, int height)
	{
		return crossplatform::vec2(fadeCoordinates.x + 0.5f / float(std::max(width, 1)), fadeCoordinates.y + 0.5f / float(std::max(height, 1)));
	}
}
