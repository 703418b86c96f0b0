#pragma once
// The constant block of the "terrain" effect (slot 10). Matrices are stored
// transposed, as the shaders multiply them: clip = worldViewProj * pos.
// Light is in the sky model's radiometric units; distances in metres unless
// named otherwise.
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::terrain
{
	using crossplatform::mat4;
	using crossplatform::vec2;
	using crossplatform::vec3;
	using crossplatform::vec4;

	struct TerrainConstants
	{
		static constexpr int bindingIndex = 10;
		mat4 worldViewProj;
		vec4 eyePosition;			// camera position, w = 0
		vec3 lightDir;				// towards the dominant light
		float terrainReserved0;
		vec3 sunlight;				// the sun's irradiance on a surface facing it
		float terrainReserved1;
		vec3 ambientLight;			// the sky's ambient radiance (its mean over the sphere), for the record
		float terrainReserved2;
		vec4 cloudShadowOriginScale; // xy origin, zw size of the cloud-shadow texture, metres
		vec4 aerialPerspective;		 // x: the tables' maximum distance, metres; y: 1 when the tables are bound
		vec4 textureScale;			 // x: metres per repeat of the ground textures
		vec3 moonlight;				// the moon's irradiance on a surface facing it
		float sunShare;				// the dominant light's irradiance: mix(moonlight, sunlight, sunShare)
		vec3 skyIrradiance;			// the sky's irradiance on a level surface
		float terrainReserved4;
		vec4 terrainReserved5;
		vec2 terrainReserved6;
		float cloudShadowRange;		// metres
		float cloudShadowStrength;	// 0: no shadow, 1: the texture's full shadow
		vec3 lightningPosition;		// metres
		float terrainReserved7;
		vec3 lightningColour;		// the strike's colour times its brightness
		float terrainReserved8;
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(TerrainConstants);
}
