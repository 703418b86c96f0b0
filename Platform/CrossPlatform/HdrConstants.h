#pragma once
// Constant blocks of the "hdr" and "gaussian" effects. HdrConstants is shared
// with the frame's atmospherics composition, which fills the members marked
// "composition" in its own copy; both copies bind to slot 12.
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstddef>

namespace vanto::crossplatform
{
	struct HdrConstants
	{
		static constexpr int bindingIndex = 12;
		mat4 scatteringVolumeMatrix; // composition
		mat4 invViewProj;			 // composition
		vec4 viewRegion;			 // composition
		vec2 offset;
		float cloud2DLayer; // composition: 1 when the 2D cloud layer's texture is bound
		float nearInterpolation; // composition
		// composition: the direction to the light whose phase the sky's
		// inscatter tables leave to the composite (the sun by day, the moon
		// by night) and the Henyey-Greenstein eccentricity of the haze
		vec3 directionToLight;
		float hazeEccentricity;
		vec4 tanHalfFov; // composition
		// composition: the ratio of Mie to Rayleigh scattering in green and
		// blue, each over the same ratio in red
		vec2 mieRatioOverRed;
		float exposure;
		float gamma;
		vec4 depthToLinFadeDistParams; // composition
		vec4 distortionK;
		vec3 compositionVector; // composition
		// composition: 1 when the inscatter comes from the view's scattering
		// volume, 0 when from the sky's 2D fade tables
		float useScatteringVolume;
		vec2 lensCentre;
		vec2 scale;
		vec2 scaleIn;
		// composition: sky::GreenMieBlend(mieRatioOverRed), which the phase
		// function would otherwise work out for every pixel
		vec2 greenMieBlend;
		vec2 reserved5;
		int2 texelOffset; // composition
		int2 targetSize;  // composition
		int numSamples;	  // composition
		float maxDistanceKm; // composition
		vec3 infraredIntegrationFactors;
		float planetRadiusKm; // composition: where views below the horizon meet the ground
		vec3 cameraPosition;  // composition
	};

	struct HdrExtraConstants
	{
		static constexpr int bindingIndex = 13;
		int2 textureSize;
		int boxPassesMinusOne;
		int pixelsPerThread;
		float halfBoxFilterWidth;
		float fracHalfBoxFilterWidth;
		float oneMinusFracHalfBoxFilterWidth;
		float rcpBoxFilterWidth;
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(HdrConstants);
	VANTO_CHECK_CONSTANT_BUFFER_RECORD(HdrExtraConstants);
	static_assert(sizeof(HdrConstants) == 348 && HdrConstants::bindingIndex == 12);
	static_assert(offsetof(HdrConstants, scatteringVolumeMatrix) == 0 && offsetof(HdrConstants, invViewProj) == 64 && offsetof(HdrConstants, viewRegion) == 128);
	static_assert(offsetof(HdrConstants, offset) == 144 && offsetof(HdrConstants, nearInterpolation) == 156);
	static_assert(offsetof(HdrConstants, directionToLight) == 160 && offsetof(HdrConstants, hazeEccentricity) == 172 && offsetof(HdrConstants, mieRatioOverRed) == 192);
	static_assert(offsetof(HdrConstants, depthToLinFadeDistParams) == 208 && offsetof(HdrConstants, targetSize) == 304 && offsetof(HdrConstants, maxDistanceKm) == 316);
	static_assert(offsetof(HdrConstants, greenMieBlend) == 280 && offsetof(HdrConstants, reserved5) == 288);
	static_assert(offsetof(HdrConstants, tanHalfFov) == 176 && offsetof(HdrConstants, exposure) == 200 && offsetof(HdrConstants, gamma) == 204);
	static_assert(offsetof(HdrConstants, distortionK) == 224 && offsetof(HdrConstants, compositionVector) == 240);
	static_assert(offsetof(HdrConstants, lensCentre) == 256 && offsetof(HdrConstants, scaleIn) == 272);
	static_assert(offsetof(HdrConstants, texelOffset) == 296 && offsetof(HdrConstants, numSamples) == 312);
	static_assert(offsetof(HdrConstants, infraredIntegrationFactors) == 320 && offsetof(HdrConstants, cameraPosition) == 336);
	static_assert(offsetof(HdrExtraConstants, halfBoxFilterWidth) == 16 && offsetof(HdrExtraConstants, rcpBoxFilterWidth) == 28);
}
