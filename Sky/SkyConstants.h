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
}
