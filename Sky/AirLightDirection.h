#pragma once
// Which light the sky tables' inscatter follows through the phase functions.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/SkyLightingMath.h"

namespace vanto::sky
{
	// The tables hold the sun's and the moon's single scattering summed,
	// before the phase: the sum takes the phase of the sky's dominant light
	// (the sun until well into twilight, where its scattering from the
	// sunlit air above still outshines the moon's by far) while the moon is
	// up, and of the sun while it is not. The shaders' twin is clouds.glsl's
	// AirLightDirection.
	inline crossplatform::vec3 AirLightDirection(const crossplatform::vec3 &toSun, const crossplatform::vec3 &toMoon)
	{
		return toMoon.z > 0.0f ? DominantLightDirection(toSun, toMoon) : toSun;
	}
}
