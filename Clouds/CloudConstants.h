#pragma once
// The constant blocks of the "clouds" effect: CloudConstants (once a frame,
// from the interpolated cloud keyframe and the sky), CloudStaticConstants
// (the six cube-face matrices, once per device), CloudPerViewConstants (per
// view and per light-pass face) and CloudLightpassConstants (per light of
// the light pass). The GLSL blocks are Platform/CrossPlatform/SL/CloudConstants.sl.
// Fields named reserved* are not written by the renderer.
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::clouds
{
	using crossplatform::int3;
	using crossplatform::int4;
	using crossplatform::mat4;
	using crossplatform::uint2;
	using crossplatform::vec2;
	using crossplatform::vec3;
	using crossplatform::vec4;

	struct CloudConstants
	{
		static constexpr int bindingIndex = 9;
		vec3 inverseScales;	  // 1 / (cloud width, cloud width, cloud height), per km
		float rainStrength;	  // precipitation times the sun's height, clamped to [0, 1]
		vec3 constantColour0; // (0, 1, 0)
		float interpolation;  // between the two keyframe volumes being mixed
		vec3 fractalScales;
		float lightAsymmetry;
		vec4 lightResponse; // (direct / 4, indirect / 4 pi, 0, ambient)
		vec3 directionToSun;
		float hazeEccentricity; // of the air's Mie phase, for the air in front of the clouds
		vec3 cornerPosKm; // the cloud volume's lower corner
		float skyStoredScalar;
		vec3 constantColour1; // (1, 0, 1)
		float fractalWavelengthKm;
		vec3 constantColour2; // (1, 0, 1)
		float sunlightTableScale; // 1 / the sunlight table's altitude scale
		uint2 queryCounts; // points and lines of the query dispatches, set just before them
		vec2 rainSlant;
		vec3 mieRayleighRatio;
		float edgeSharpness;
		float extinction; // per metre at density 1: the shadow pass's optical depth
		float maxFadeDistanceKm;
		float edgeNoiseAmplitude; // persistence to the power of the octave count
		float sunlightTableOffset;
		vec3 crossSectionOffset;
		int edgeNoiseOctaves;
		vec3 noiseScales;
		float rainEffect; // rain effect strength times precipitation
		vec3 infraredBase; // black-body radiance of the air at the cloud base
		float precipitation;
		vec3 infraredTop; // and at the cloud top
		float edgeNoiseTextureSize;
		vec3 directionToMoon;
		float baseNoiseFactor;
		vec3 noiseOffset; // drift of the detail noise, in noise periods
		float detailScale;
		float precipitationThreshold; // fraction of the layer height below which rain leaves the cloud
		float edgeWorleyScale;
		float edgeWorleyNoise;
		float rainRegionEdgeKm;
		vec3 rainCentreKm;
		float rainRadiusKm;
		vec3 texelCentreOffset; // (0.5, 0.5, 0.5)
		float animationPhase;	// 0.3 times the animation time in seconds
	};

	struct CloudStaticConstants
	{
		static constexpr int bindingIndex = 12;
		// Per cube face, the inverse view-projection of the reverse-depth
		// infinite 90-degree cube projection, negated element by element.
		mat4 faceInvViewProj[6];
	};

	struct CloudPerViewConstants
	{
		static constexpr int bindingIndex = 13;
		int4 faceRegions[6]; // per cube face (x0, y0, x1, y1) of the view's cloud targets
		mat4 scatteringMatrix;
		vec4 depthToDistanceParameters;
		vec3 stepScalesKm; // (h, h, s): horizontal and vertical raytrace steps
		int stepCount;
		vec3 cornerKm;
		// KeptCloudTrace::Mode: 1 traces whole each cell of previousRegions
		// under another depth than it was traced under, 2 also keeps the rest
		// (the edge technique then traces those cells a texel an invocation).
		int keepTraced;
		vec3 viewPosKm;
		float crossSectionSelector;
		float shadowRangeMetres;
		int shadowTextureSize;
		int gridWraps; // 1 when the cloud grid repeats across
		int face; // the light pass's cube face
		int3 jitterOffset;
		float exposure;
		uint2 targetSize;
		uint2 targetSize2;
		int3 amortizationScale;
		float maxCloudDistanceKm;
		int4 activeFaces[6]; // (face, first group, groups per row, 0), as FaceDispatch packs them
		// Per face, the range the view's last raytrace traced: an amortized
		// pass traces whole each cell with a texel outside it.
		int4 previousRegions[6];
	};

	struct CloudLightpassConstants
	{
		static constexpr int bindingIndex = 10;
		vec3 lightPosKm;
		float lightRadiusKm;
		vec3 irradiance;
		float cosReachAngle; // of the light's reach seen from the camera; -1 inside it
		float irradianceThreshold;
		float reachKm;
		vec2 reserved40;
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(CloudConstants);
	VANTO_CHECK_CONSTANT_BUFFER_RECORD(CloudStaticConstants);
	VANTO_CHECK_CONSTANT_BUFFER_RECORD(CloudPerViewConstants);
	VANTO_CHECK_CONSTANT_BUFFER_RECORD(CloudLightpassConstants);

}
