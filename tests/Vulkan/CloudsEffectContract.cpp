// The tables of the cloud renderer's effect and constant records (see EffectContract.h).
#include "EffectContract.h"

#include "Clouds/CloudConstants.h"

namespace
{
	using namespace vanto::test;
	using namespace vanto::clouds;

	// A name with "::" is a technique inside a named group, so raytrace::skybox is looked up as
	// skybox in the group raytrace. The depth choice is expressed in two ways: lightpass_draw has
	// depth and no_depth as passes, while the compute variants carry no_depth in the technique
	// name itself. The braces that open a Computes group are its thread-group size: 4 x 4 x 4 and
	// 8 x 8 x 1 both make 64 invocations, and the two query techniques run one.
	const bool kClouds = RegisterEffectContract({
		"clouds",
		Passes({
			Quads({"alt_cloud_shadow", "cloud_placement_volume", "cloud_shadow", "cross_section", "rain_map", "show_3d_noise", "show_shadow"}),
			Computes({4, 4, 4}, {"cloud_mip", "mix_clouds", "occupied_cells", "occupied_pair_cells", "empty_cells"}),
			Computes({1, 1, 1}, {"line_queries", "point_queries"}),
			Quads({"raytrace::lightpass_draw"}, {"depth", "no_depth"}),
			Computes({8, 8, 1}, {"raytrace::skybox", "raytrace::skylight", "raytrace::stat", "raytrace::edge_stat",
				"raytrace::full_compute", "raytrace::full_no_depth", "raytrace::edge_rain", "raytrace::edge_rain_no_depth",
				"raytrace::no_rain_compute", "raytrace::no_rain_no_depth", "raytrace::edge", "raytrace::edge_no_rain_no_depth"}),
		}),
		Resources({
			{ResourceKind::Texture3D, {"cloudDensity", "cloudDensity2", "noiseTexture3D", "smallWorleyTexture3D", "volumeInscatterTexture", "emptyCellTexture"}},
			{ResourceKind::Sampler, {"cloudSamplerState", "clampSamplerState", "wrapSamplerState"}},
			{ResourceKind::RwStructuredBuffer, {"lineQueryResults", "volumeQueries"}},
			{ResourceKind::RwTexture3D, {"outputTexture3d"}},
			{ResourceKind::Texture2D, {"lossTexture", "inscTexture", "skylTexture", "lightTableTexture", "rainMapTexture"}},
			{ResourceKind::Texture2DArray, {"depthTexture", "updateTexture", "previousDepthTexture"}},
			{ResourceKind::RwTexture2DArray, {"outputTexture1", "outputTexture3"}},
			{ResourceKind::StructuredBuffer, {"queryInputs"}},
		}),
		{
			{"DebugConstants", 7},
			{"CloudConstants", 9},
			{"CloudLightpassConstants", 10},
			{"CloudStaticConstants", 12},
			{"CloudPerViewConstants", 13},
		},
	});

	// The fields are given in two VANTO_FIELDS runs that together form one list; where the split
	// falls does not matter, because members are matched by name. None of these names recurs in
	// the effect's other four blocks, so no field needs a separate GLSL name.
	const bool kCloudConstantsLayout = RegisterRecordLayout(LayoutOf<CloudConstants>("CloudConstants", {
		VANTO_FIELDS(CloudConstants, inverseScales, rainStrength, constantColour0, interpolation, fractalScales, lightAsymmetry,
			lightResponse, directionToSun, hazeEccentricity, cornerPosKm, skyStoredScalar, constantColour1, fractalWavelengthKm,
			constantColour2, sunlightTableScale),
		VANTO_FIELDS(CloudConstants, queryCounts, rainSlant, mieRayleighRatio, edgeSharpness, extinction, maxFadeDistanceKm,
			edgeNoiseAmplitude, sunlightTableOffset, crossSectionOffset, edgeNoiseOctaves, noiseScales, rainEffect, infraredBase,
			precipitation, infraredTop, edgeNoiseTextureSize, directionToMoon, baseNoiseFactor, noiseOffset, detailScale,
			precipitationThreshold, edgeWorleyScale, edgeWorleyNoise, rainRegionEdgeKm, rainCentreKm, rainRadiusKm,
			texelCentreOffset, animationPhase),
	}));

	// The offsets come from the C++ record and are compared with those in the SPIR-V. A field
	// inserted or resized on one side only can shift those after it, and the layout test then
	// reports each shifted member by name.
	const bool kCloudPerViewConstantsLayout = RegisterRecordLayout(LayoutOf<CloudPerViewConstants>("CloudPerViewConstants", {
		VANTO_FIELDS(CloudPerViewConstants, faceRegions, scatteringMatrix, depthToDistanceParameters, stepScalesKm, stepCount,
			cornerKm, keepTraced, viewPosKm, crossSectionSelector, shadowRangeMetres, shadowTextureSize, gridWraps,
			face, jitterOffset, exposure, targetSize, targetSize2, amortizationScale, maxCloudDistanceKm, activeFaces, previousRegions),
	}));

	// With a single field there is little for the offset comparison to catch; a change in the
	// extent of faceInvViewProj shows up in the block size, which is compared with sizeof.
	const bool kCloudStaticConstantsLayout = RegisterRecordLayout(
		LayoutOf<CloudStaticConstants>("CloudStaticConstants", {
			VANTO_FIELD(CloudStaticConstants, faceInvViewProj),
		}));

	// Reserved members are listed like the rest, since the layout test looks for a field for each
	// member of the block. This one needs its GLSL name, lightpassReserved40, because a lookup
	// under reserved40 would not find it.
	const bool kCloudLightpassConstantsLayout = RegisterRecordLayout(LayoutOf<CloudLightpassConstants>("CloudLightpassConstants", {
		VANTO_FIELDS(CloudLightpassConstants, lightPosKm, lightRadiusKm, irradiance, cosReachAngle, irradianceThreshold, reachKm),
		VANTO_FIELD_AS(CloudLightpassConstants, reserved40, "lightpassReserved40"),
	}));
}
