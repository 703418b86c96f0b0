#pragma once
// The cloud layer's shadow on the planet's ground: the sun's beam toward a
// ground point crosses the cloud base somewhere, and the cloud shadow's map
// (clouds::CloudShadowStruct) holds the transmittance of the layer above
// that point of the base. Outside the map's square, where no layer stands,
// the beam is whole. The ground pass (sky_celestial.glsl, GroundSunVisibility)
// is the shader twin.
#include "Sky/CloudShadowStruct.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/SkyConstants.h"

namespace vanto::sky
{
	struct SampledTexture2D;

	// The lowest height of the sun the cloud shadow follows (its map is made
	// for the sun raised to it).
	constexpr float kGroundShadowMinSunHeight = 0.02f;

	// The ground pass's constants for a record, a camera (world metres) and
	// the direction to the sun. A record without a shadow texture casts none.
	GroundShadowConstants MakeGroundShadowConstants(const clouds::CloudShadowStruct &record, const crossplatform::vec3 &cameraMetres,
													const crossplatform::vec3 &toSun);

	// The share of the sun's beam that reaches the ground at a horizontal
	// offset (metres) from the camera, the shadow map read as the device's
	// linear sampler reads it.
	float GroundSunVisibility(const GroundShadowConstants &constants, const crossplatform::vec2 &offsetMetres,
							  const SampledTexture2D &shadowMap);
}
