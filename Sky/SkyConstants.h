#pragma once
// The constant blocks of the "sky" effect: SkyConstants (what every sky
// pass reads: matrices, the table ring's blend, the camera and the object
// drawn), EarthShadowConstants (the planet's shadow as seen from the
// camera's altitude, for the illumination buffer) and GroundShadowConstants
// (the cloud layer's shadow on the ground pass's sunlight). Their fields and
// offsets are those of SkyConstants.sl, EarthShadowConstants.sl and
// GroundShadowConstants.sl.
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstddef>

namespace vanto::sky
{
	struct SkyConstants
	{
		static constexpr int bindingIndex = 10;
		crossplatform::mat4 worldViewProj; // of the object drawn; the illumination buffer's sun frame
		crossplatform::mat4 reservedMatrix;
		float altitudeTexCoord; // the camera altitude's coordinate in the sky tables
		float reserved0;
		float interpolation; // between the current subdivision's ring slot and the next
		float brightness;
		crossplatform::mat4 invViewProj;
		crossplatform::vec4 viewportToTexRegionScaleBias;
		crossplatform::vec4 cameraPosition; // metres
		crossplatform::vec4 lightDirection;
		crossplatform::vec4 groundLight; // the ground pass: albedo / pi x the sky's and moon's irradiance on level ground; w the planet radius (km)
		crossplatform::vec4 colour;
		float radiusRadians;
		float forwardDepth;
		float discBrightness;
		float fadesBound; // 1 when the view's loss fade is bound
		crossplatform::uint3 reserved3;
		float maxFadeDistanceKm;
		float maxAltitudeKm;
		float minAltitudeKm; // the light table's base altitude
		int cycled;			 // ring slot of the current subdivision
		float horizonSine; // sine of the planet's horizon seen from the camera: nothing celestial shows below it
		crossplatform::vec2 starPointSize;
		float sunDiscBrightness;
		float sunDiscClamp;
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(SkyConstants);
	static_assert(offsetof(SkyConstants, reservedMatrix) == 64 && offsetof(SkyConstants, altitudeTexCoord) == 128);
	static_assert(offsetof(SkyConstants, interpolation) == 136 && offsetof(SkyConstants, brightness) == 140);
	static_assert(offsetof(SkyConstants, invViewProj) == 144 && offsetof(SkyConstants, viewportToTexRegionScaleBias) == 208);
	static_assert(offsetof(SkyConstants, cameraPosition) == 224 && offsetof(SkyConstants, lightDirection) == 240);
	static_assert(offsetof(SkyConstants, groundLight) == 256 && offsetof(SkyConstants, colour) == 272);
	static_assert(offsetof(SkyConstants, radiusRadians) == 288 && offsetof(SkyConstants, forwardDepth) == 292);
	static_assert(offsetof(SkyConstants, discBrightness) == 296 && offsetof(SkyConstants, reserved3) == 304);
	static_assert(offsetof(SkyConstants, maxFadeDistanceKm) == 316 && offsetof(SkyConstants, maxAltitudeKm) == 320);
	static_assert(offsetof(SkyConstants, minAltitudeKm) == 324 && offsetof(SkyConstants, cycled) == 328);
	static_assert(offsetof(SkyConstants, starPointSize) == 336 && offsetof(SkyConstants, sunDiscBrightness) == 344);
	static_assert(offsetof(SkyConstants, sunDiscClamp) == 348);

	struct EarthShadowConstants
	{
		static constexpr int bindingIndex = 9;
		crossplatform::vec3 sunDirection;
		float radiusOnCylinder; // of the camera on the shadow cylinder, over the planet radius
		crossplatform::vec3 cylinderNormal;
		float maxFadeDistanceOverRadius;
		crossplatform::vec2 shadowTableParams; // (180, number of elevations)
		float normalizedSunHeight;
		float illuminationFade;
		crossplatform::vec4 reserved;
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(EarthShadowConstants);
	static_assert(offsetof(EarthShadowConstants, radiusOnCylinder) == 12 && offsetof(EarthShadowConstants, cylinderNormal) == 16);
	static_assert(offsetof(EarthShadowConstants, maxFadeDistanceOverRadius) == 28 && offsetof(EarthShadowConstants, shadowTableParams) == 32);
	static_assert(offsetof(EarthShadowConstants, normalizedSunHeight) == 40 && offsetof(EarthShadowConstants, illuminationFade) == 44);
	static_assert(offsetof(EarthShadowConstants, reserved) == 48);

	struct GroundShadowConstants
	{
		static constexpr int bindingIndex = 11;
		// A ground point's horizontal offset (metres) from the camera, as the
		// row vector (x, y, 0, 1), to the cloud layer's unit coordinates
		// where the sun's beam toward the point crosses the cloud base.
		crossplatform::mat4 groundToCloudShadow;
		float groundCloudShadow; // 1 when a cloud layer's shadow map is bound
		float groundCloudWrap;	 // 1 when the layer repeats
		crossplatform::vec2 groundShadowReserved;
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(GroundShadowConstants);
	static_assert(offsetof(GroundShadowConstants, groundCloudShadow) == 64 && offsetof(GroundShadowConstants, groundCloudWrap) == 68);
	static_assert(offsetof(GroundShadowConstants, groundShadowReserved) == 72);
}
