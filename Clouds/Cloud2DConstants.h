#pragma once
// The constant blocks of the effect "vanto_clouds_2d": Cloud2DConstants (per
// view, the layer and the sky) and Detail2DConstants (once a frame, the
// noise of the detail and coverage textures). The GLSL blocks are
// Platform/CrossPlatform/SL/Cloud2DConstants.sl. Fields named reserved* are
// not written by the renderer.
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::clouds
{
	using crossplatform::int2;
	using crossplatform::mat4;
	using crossplatform::uint2;
	using crossplatform::uint4;
	using crossplatform::vec2;
	using crossplatform::vec3;
	using crossplatform::vec4;

	struct Cloud2DConstants
	{
		static constexpr int bindingIndex = 11;
		uint4 faceTargetRanges[6]; // per cube face (x0, y0, x1, y1) of framebuffer 3
		uint4 activeFaces[6];	   // (face, first group, groups per row, 0), as FaceDispatch packs them
		vec4 viewportScaleOffset;
		mat4 viewProj;
		mat4 invViewProj; // the view's, as the device context holds it (row-major)
		mat4 worldToScatteringVolume;
		vec4 tanHalfFovAndOffset;
		vec3 cloudCornerMetres; // the layer's lower corner, moved by its offset
		float cloudWidthMetres; // the period of the coverage map
		vec4 lightResponse;		// (direct, indirect) factors times 0.05
		vec3 directionToLight;
		float lightAsymmetry;
		vec3 sunIrradiance; // the sky's direct light (sun or moon) at the layer
		float extinction;	// vertical optical depth of the layer at density 1
		vec3 cameraPositionMetres;
		float maxFadeDistance;
		vec3 ambientRadiance; // the sky's mean radiance over the sphere at the layer
		float interpolation;
		vec3 mieRayleighRatio;
		float skyScalar;
		float fractalWavelength; // metres spanned by one tile of the detail textures
		float planetRadiusMetres; // 0 draws the layer as a plane
		float fractalWavelength2;
		float fractalAmplitude;
		float directLightMinElevation; // radians of the direct-light table's first texel, below the layer's horizon
		float reservedFloat0;
		float nearOverMaxFade;
		float upperDensity;
		vec4 depthToLinFadeDistParams;
		float useScatteringVolume; // 1: the air comes from the view's scattering volume, 0: from the fades
		float hazeEccentricity; // the air's Mie phase function, for the fades' inscatter
		float million;
		float maxCloudDistanceMetres;
		int2 zeroOffset;
		int2 targetDims;
		vec3 irIntegrationFactors;
		float cloudBaseKm;
		vec3 irRadiance; // black-body radiance of the air at the layer
		float exposure;
		uint2 targetDims2;
		int2 amortizationScale;
		int2 jitterOffset;
	};

	struct Detail2DConstants
	{
		static constexpr int bindingIndex = 13;
		float edgeNoisePersistence;
		int edgeNoiseOctaves;
		float fractalAmplitude;
		float upperDensity;
		vec3 directionToLight;
		float octaves; // as interpolated, fractional
		float persistence;
		float cloudiness;
		float diffusivity;
		float noiseTexelsPerCell;
		float cloudShadowStrength;
		float edgeNoiseTextureSize;
		float detailScale;
		float edgeSharpness;
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(Cloud2DConstants);
	VANTO_CHECK_CONSTANT_BUFFER_RECORD(Detail2DConstants);

}
