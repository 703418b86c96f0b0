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
}
