#pragma once
// Where a view's fades hold their values, the twin of
// Platform/Vulkan/GLSL/SkyFade.glsl: texel i of a fade n texels wide lies at
// i / n, where the sky tables place their cells, so that a fade of the
// tables' size holds their cells and is read between them as the tables are.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::sky
{
	// Where a sampler, whose texel i sits at (i + 0.5) / n, reads a fade of
	// the given size at fade coordinates.
	crossplatform::vec2 FadeTexelCoordinates(const crossplatform::vec2 &fadeCoordinates, int width, int height);
}
