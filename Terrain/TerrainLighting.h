#pragma once
// What the terrain is lit by, filled each frame by whoever owns the sky:
// the current lightning strike, and the atmosphere's loss and inscatter
// tables that fade distant ground into the haze.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::crossplatform
{
	class Texture;
}

namespace vanto::terrain
{
	// The light of the current lightning strike; zero brightness when there is none.
	struct LightningIllumination
	{
		crossplatform::vec3 position = {0.0f, 0.0f, 0.0f}; // metres
		float brightness = 0.0f;
		crossplatform::vec3 colour = {0.0f, 0.0f, 0.0f};	// radiant intensity per unit brightness
	};

	// The view's fade tables from the sky renderer: across, the square root of
	// the distance over maxDistanceMetres; down, the elevation from the zenith
	// as (1 - sine) / 2; texel centres at the sample points. Loss is the
	// transmittance along the view, inscatter the radiance scattered into it.
	struct AerialPerspective
	{
		crossplatform::Texture *lossTexture = nullptr;
		crossplatform::Texture *inscatterTexture = nullptr;
		float maxDistanceMetres = 0.0f;
	};

	// The cloud shadow as the terrain reads it: a top-down texture whose x
	// is the light reaching the ground, over a square of the world.
	struct TerrainCloudShadow
	{
		crossplatform::Texture *texture = nullptr;
		crossplatform::vec2 originMetres = {0.0f, 0.0f};
		crossplatform::vec2 sizeMetres = {1.0f, 1.0f};
		float shadowRangeMetres = 0.0f;
		float strength = 0.0f; // 0: no shadow
	};
}
