#pragma once
// The constant blocks of the "rain" effect: RainConstants (slot 10) for the
// whole renderer and RainPerViewConstants (slot 8) for one view. Matrices are
// written untransposed, as the shaders multiply them: clip = M * pos. Light is
// in the sky model's radiometric units; distances in metres.
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstdint>

namespace vanto::clouds
{
	// Bits of RainPerViewConstants::boundTextures: which optional inputs are
	// real (unbound slots read the back end's placeholder texture).
	enum RainTextureBits : int32_t
	{
		kRainDepthBound = 1,
		kRainMapBound = 2,
		kCloudShadowBound = 4,
		kCubemapBound = 8
	};

	struct RainConstants
	{
		static constexpr int bindingIndex = 10;
		crossplatform::mat4 rainMapMatrix;	  // world metres to unit cloud-layer coordinates
		crossplatform::mat4 cubemapTransform; // host transform of the skylight cubemap's directions
		crossplatform::vec4 lightColour;	  // sun and moon irradiance on a surface facing the light
		crossplatform::vec3 lightDir;		  // towards the dominant light
		float particleSize;					  // drop or flake diameter, metres
		crossplatform::vec3 fallVelocity;	  // metres per second, z down
		float intensity;					  // the view's smoothed amount, 0 to 1
		float waver;						  // sideways sway of snow, metres
		float brightnessScale;				  // multiplies the particles' radiance
		float phasePrevious;
		float phase;
		float timeStepSeconds;
		float precipitationRadiusMetres; // half the side of the particle box
		// For views without a cubemap: the sky's light on an upward surface
		// (a flake's top), and its mean radiance all round, the ground's half
		// dark (what a drop reflects and refracts), both grey.
		float skyIrradiance;
		float skyRadiance;
	};

	struct RainPerViewConstants
	{
		static constexpr int bindingIndex = 8;
		// [0] the view's previous render, [1] this one.
		crossplatform::mat4 worldViewProj[2]; // centred view times the 0.05 m to 50 m projection
		crossplatform::mat4 viewMatrix[2];	  // transposed view matrices
		crossplatform::mat4 rainDepthTransform;
		crossplatform::vec4 frustumTangents;
		crossplatform::vec4 cameraPosition[2];
		crossplatform::vec4 particleOffset[2];
		crossplatform::vec4 depthToDistanceNear;
		crossplatform::vec4 depthToDistance;
		crossplatform::vec4 depthViewport; // (w, h, x, y) in texture coordinates
		int32_t boundTextures;			   // RainTextureBits
		float rainPerViewReserved0;
		crossplatform::vec2 viewportSize; // pixels
		crossplatform::vec3 smoothedDisplacement;
		float maxFadeFactor;
		float rainDepthTextureScale;
		float nearFadeFactor;
		float nearestRainMetres;
		float rainPerViewReserved1;
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(RainConstants);
	VANTO_CHECK_CONSTANT_BUFFER_RECORD(RainPerViewConstants);
}
