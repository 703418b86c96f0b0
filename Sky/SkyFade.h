#pragma once
// Where a view's fades hold their values, the twin of
// Platform/Vulkan/GLSL/SkyFade.glsl: texel i of a fade n texels wide lies at
// i / n, where the sky tables place their cells, so that a fade of the
// tables' size holds their cells and is read between them as the tables are.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::sky
{
	// Where a fade holds a distance (the square root of its fraction of the
	// fade's reach) and an elevation (down from the zenith, (1 - sine) / 2).
	crossplatform::vec2 FadeCoordinates(float distanceKm, float maxDistanceKm, float elevationSine);
	// Where a sampler, whose texel i sits at (i + 0.5) / n, reads a fade of
	// the given size at fade coordinates.
	crossplatform::vec2 FadeTexelCoordinates(const crossplatform::vec2 &fadeCoordinates, int width, int height);
}
