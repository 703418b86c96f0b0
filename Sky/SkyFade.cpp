#include "Sky/SkyFade.h"

#include <algorithm>

namespace vanto::sky
{
	crossplatform::vec2 FadeTexelCoordinates(const crossplatform::vec2 &fadeCoordinates, int width, int height)
	{
		return crossplatform::vec2(fadeCoordinates.x + 0.5f / float(std::max(width, 1)), fadeCoordinates.y + 0.5f / float(std::max(height, 1)));
	}
}
