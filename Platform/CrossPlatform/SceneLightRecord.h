#pragma once
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::crossplatform
{
	class Texture;

	// The frame's light as the scene renderer hands it to the platform.
	struct SceneLightRecord
	{
		Texture *cubemap = nullptr; // the skylight cubemap
		vec3 lightDir = {0.0f, 0.0f, 0.0f};
		vec3 lightIrradiance = {0.0f, 0.0f, 0.0f};
	};
}
