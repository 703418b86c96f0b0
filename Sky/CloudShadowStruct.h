#pragma once
// The cloud renderer's description of its cloud shadow, handed each frame to
// the renderers that darken what lies below the clouds (atmospherics,
// precipitation, lighting). The shadow texture is a top-down map over one
// period of the cloud layer: texel (u, v) holds, for the point (u, v) of the
// layer's base in unit layer coordinates, the transmittance exp(-optical
// depth) of the sunlight that crosses the layer to reach it, and the optical
// depth itself: (transmittance, optical depth, 0, 1). The rain map, over the
// same square at half the grid's resolution, holds where rain leaves the
// cloud base.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::crossplatform
{
	class SamplerState;
	class Texture;
}

namespace vanto::clouds
{
	struct CloudShadowStruct
	{
		crossplatform::Texture *cloudTexture = nullptr; // the combined cloud volume
		crossplatform::Texture *cloudShadowTexture = nullptr;
		crossplatform::Texture *rainMapTexture = nullptr;
		// World metres to unit layer coordinates, as the shaders multiply it:
		// the inverse of the transpose of the layer-to-world matrix.
		crossplatform::mat4 shadowMatrix;
		float baseKm = 0.0f;
		float topKm = 0.0f;
		float shadowRangeMetres = 0.0f;
		float cloudiness = 0.0f;
		float rainStrength = 0.0f; // precipitation times the sun's height, clamped to [0, 1]
		float godrayStrength = 0.0f;
		bool wrap = false;
		crossplatform::SamplerState *samplerState = nullptr; // wraps when the layer wraps
		crossplatform::vec3 origin;							  // the layer's lower corner, km
		crossplatform::vec3 scale;
		// Moves on whenever the renderer writes the cloud volume (the
		// shadow is drawn from it and from the light); below 0 while
		// something it does not count writes the volume (its dynamics, a
		// host's texture).
		int volumeVersion = -1;
	};
}
