#pragma once
// The constant blocks of the "atmospherics" effect: AtmosphericsPerViewConstants
// (the view, its scattering volume's grid and amortization, the light-space
// matrices and the cloud shadow's transform) and AtmosphericsUniforms (the
// light, the haze's phase and the cloud layer the god rays are cast by). Their
// fields and offsets are those of AtmosphericsPerViewConstants.sl and
// AtmosphericsUniforms.sl. The effect also reads the sky renderer's
// EarthShadowConstants (Sky/SkyConstants.h).
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstddef>

namespace vanto::sky
{
	struct AtmosphericsPerViewConstants
	{
		static constexpr int bindingIndex = 12;
		// The light-space matrix M (AtmosphericsMaths.h): a camera-relative
		// world offset in metres times M, in the engine's row-vector
		// convention, gives light-space units; lightspaceToWorld is its inverse.
		crossplatform::mat4 worldToLightspace;
		crossplatform::mat4 lightspaceToWorld;
		crossplatform::mat4 cloudShadowMatrix; // world metres to the cloud layer's unit coordinates
		crossplatform::vec3 cloudShadowOrigin; // km
		float reserved0;
		crossplatform::vec3 cloudShadowScale;
		float reserved1;
		crossplatform::vec3 cameraPosition; // metres
		float lightspaceOffset;
		crossplatform::uint3 scatteringGridSize;
		float godrayStrength;
		crossplatform::int3 godraysGridSize;
		float reserved2;
		crossplatform::uint3 amortizationOffset;
		float reserved3;
		crossplatform::uint3 amortizationScale;
		float cloudiness;
		crossplatform::uint2 targetSize; // of the texture the next dispatch writes
		crossplatform::vec2 reserved4;
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(AtmosphericsPerViewConstants);
	static_assert(offsetof(AtmosphericsPerViewConstants, lightspaceToWorld) == 64);
	static_assert(offsetof(AtmosphericsPerViewConstants, cloudShadowMatrix) == 128);
	static_assert(offsetof(AtmosphericsPerViewConstants, cloudShadowOrigin) == 192 && offsetof(AtmosphericsPerViewConstants, reserved0) == 204);
	static_assert(offsetof(AtmosphericsPerViewConstants, cloudShadowScale) == 208 && offsetof(AtmosphericsPerViewConstants, reserved1) == 220);
	static_assert(offsetof(AtmosphericsPerViewConstants, cameraPosition) == 224 && offsetof(AtmosphericsPerViewConstants, lightspaceOffset) == 236);
	static_assert(offsetof(AtmosphericsPerViewConstants, scatteringGridSize) == 240 && offsetof(AtmosphericsPerViewConstants, godrayStrength) == 252);
	static_assert(offsetof(AtmosphericsPerViewConstants, godraysGridSize) == 256 && offsetof(AtmosphericsPerViewConstants, reserved2) == 268);
	static_assert(offsetof(AtmosphericsPerViewConstants, amortizationOffset) == 272 && offsetof(AtmosphericsPerViewConstants, reserved3) == 284);
	static_assert(offsetof(AtmosphericsPerViewConstants, amortizationScale) == 288 && offsetof(AtmosphericsPerViewConstants, cloudiness) == 300);
	static_assert(offsetof(AtmosphericsPerViewConstants, targetSize) == 304 && offsetof(AtmosphericsPerViewConstants, reserved4) == 312);

	struct AtmosphericsUniforms
	{
		static constexpr int bindingIndex = 11;
		crossplatform::vec3 lightDirection; // toward the sun or the moon, whichever lights the sky
		float cloudBaseKm;
		crossplatform::vec3 mieRayleighRatio;
		float cloudTopKm;
		crossplatform::vec2 zero;
		float hazeEccentricity;
		float shadowRangeMetres; // half the side of the god-ray volume's square
		crossplatform::vec3 cloudOrigin;
		float cloudWrap; // 1 when the cloud layer repeats across its width
		crossplatform::vec3 cloudScales;
		float cloudLightAsymmetry; // the clouds' phase eccentricity, for the light they pass on diffusely
		// The sky's overcast layer (SkyKeyframer::GetOvercast), which its fades' inscatter holds.
		float overcastAmount;
		float maxDistanceMetres;
		float overcastBaseKm;
		float overcastThicknessKm;
		crossplatform::vec3 shadowDirection; // toward the sun, no lower than the cloud shadow follows it
		float reserved4;
		crossplatform::vec3 directionToSun;
		float planetRadiusKm;
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(AtmosphericsUniforms);
	static_assert(offsetof(AtmosphericsUniforms, cloudBaseKm) == 12 && offsetof(AtmosphericsUniforms, mieRayleighRatio) == 16);
	static_assert(offsetof(AtmosphericsUniforms, cloudTopKm) == 28 && offsetof(AtmosphericsUniforms, zero) == 32);
	static_assert(offsetof(AtmosphericsUniforms, hazeEccentricity) == 40 && offsetof(AtmosphericsUniforms, shadowRangeMetres) == 44);
	static_assert(offsetof(AtmosphericsUniforms, cloudOrigin) == 48 && offsetof(AtmosphericsUniforms, cloudWrap) == 60);
	static_assert(offsetof(AtmosphericsUniforms, cloudScales) == 64 && offsetof(AtmosphericsUniforms, cloudLightAsymmetry) == 76);
	static_assert(offsetof(AtmosphericsUniforms, overcastAmount) == 80 && offsetof(AtmosphericsUniforms, maxDistanceMetres) == 84);
	static_assert(offsetof(AtmosphericsUniforms, overcastBaseKm) == 88 && offsetof(AtmosphericsUniforms, overcastThicknessKm) == 92);
	static_assert(offsetof(AtmosphericsUniforms, shadowDirection) == 96 && offsetof(AtmosphericsUniforms, reserved4) == 108);
	static_assert(offsetof(AtmosphericsUniforms, directionToSun) == 112 && offsetof(AtmosphericsUniforms, planetRadiusKm) == 124);
}
