#pragma once
// Which light the sky tables' inscatter follows through the phase functions.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::sky
{
	// The tables mix sun and moon light: the air's light takes the phase of
	// the sun, or of the moon when it is up and the sun well below the
	// horizon. The shaders' twin is clouds.glsl's AirLightDirection.
	inline crossplatform::vec3 AirLightDirection(const crossplatform::vec3 &toSun, const crossplatform::vec3 &toMoon)
	{
		return toSun.z > -0.05f || toMoon.z <= 0.0f ? toSun : toMoon;
	}
}
