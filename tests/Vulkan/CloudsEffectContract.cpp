// The tables of the cloud renderer's effect and constant records (see EffectContract.h).
#include "EffectContract.h"

#include "Clouds/CloudConstants.h"

namespace
{
	using namespace vanto::test;
	using namespace vanto::clouds;

	const bool kClouds = RegisterEffectContract({
		"clouds",
		Passes({
			Quads({"alt_cloud_shadow", "cloud_placement_volume", "cloud_shadow", "cross_section", "rain_map", "show_3d_noise", "show_shadow"}),
			Computes({4, 4, 4}, {"cloud_mip", "mix_clouds"}),
			Computes({1, 1, 1}, {"line_queries", "point_queries"}),
			Quads({"raytrace::lightpass_draw"}, {"depth", "no_depth"}),
			Computes({8, 8, 1}, {"raytrace::skybox", "raytrace::skylight", "raytrace::stat", "raytrace::edge_stat",
				"raytrace::full_compute", "raytrace::full_no_depth", "raytrace::edge_rain", "raytrace::edge_rain_no_depth",
				"raytrace::no_rain_compute", "raytrace::no_rain_no_depth", "raytrace::edge", "raytrace::edge_no_rain_no_depth"}),
		}),
		Resources({
			{ResourceKind::Texture3D, {"cloudDensity", "cloudDensity2", "noiseTexture3D", "smallWorleyTexture3D", "volumeInscatterTexture"}},
			{ResourceKind::Sampler, {"cloudSamplerState", "clampSamplerState", "wrapSamplerState"}},
			{ResourceKind::RwStructuredBuffer, {"lineQueryResults", "volumeQueries"}},
			{ResourceKind::RwTexture3D, {"outputTexture3d"}},
			{ResourceKind::Texture2D, {"lossTexture", "inscTexture", "skylTexture", "lightTableTexture", "rainMapTexture"}},
			{ResourceKind::Texture2DArray, {"depthTexture", "updateTexture"}},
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

	const bool kCloudConstantsLayout = RegisterRecordLayout(LayoutOf<CloudConstants>(
		"CloudConstants", {
							  VANTO_FIELD(CloudConstants, inverseScales),
							  VANTO_FIELD(CloudConstants, rainStrength),
							  VANTO_FIELD(CloudConstants, constantColour0),
							  VANTO_FIELD(CloudConstants, interpolation),
							  VANTO_FIELD(CloudConstants, fractalScales),
							  VANTO_FIELD(CloudConstants, lightAsymmetry),
							  VANTO_FIELD(CloudConstants, lightResponse),
							  VANTO_FIELD(CloudConstants, directionToSun),
							  VANTO_FIELD(CloudConstants, hazeEccentricity),
							  VANTO_FIELD(CloudConstants, cornerPosKm),
							  VANTO_FIELD(CloudConstants, skyStoredScalar),
							  VANTO_FIELD(CloudConstants, constantColour1),
							  VANTO_FIELD(CloudConstants, fractalWavelengthKm),
							  VANTO_FIELD(CloudConstants, constantColour2),
							  VANTO_FIELD(CloudConstants, sunlightTableScale),
							  VANTO_FIELD_AS(CloudConstants, reserved128, "cloudReserved128"),
							  VANTO_FIELD(CloudConstants, rainSlant),
							  VANTO_FIELD(CloudConstants, mieRayleighRatio),
							  VANTO_FIELD(CloudConstants, edgeSharpness),
							  VANTO_FIELD(CloudConstants, extinction),
							  VANTO_FIELD(CloudConstants, maxFadeDistanceKm),
							  VANTO_FIELD(CloudConstants, edgeNoiseAmplitude),
							  VANTO_FIELD(CloudConstants, sunlightTableOffset),
							  VANTO_FIELD(CloudConstants, crossSectionOffset),
							  VANTO_FIELD(CloudConstants, edgeNoiseOctaves),
							  VANTO_FIELD(CloudConstants, noiseScales),
							  VANTO_FIELD(CloudConstants, rainEffect),
							  VANTO_FIELD(CloudConstants, infraredBase),
							  VANTO_FIELD(CloudConstants, precipitation),
							  VANTO_FIELD(CloudConstants, infraredTop),
							  VANTO_FIELD(CloudConstants, edgeNoiseTextureSize),
							  VANTO_FIELD(CloudConstants, directionToMoon),
							  VANTO_FIELD(CloudConstants, baseNoiseFactor),
							  VANTO_FIELD(CloudConstants, noiseOffset),
							  VANTO_FIELD(CloudConstants, detailScale),
							  VANTO_FIELD(CloudConstants, precipitationThreshold),
							  VANTO_FIELD(CloudConstants, edgeWorleyScale),
							  VANTO_FIELD(CloudConstants, edgeWorleyNoise),
							  VANTO_FIELD(CloudConstants, rainRegionEdgeKm),
							  VANTO_FIELD(CloudConstants, rainCentreKm),
							  VANTO_FIELD(CloudConstants, rainRadiusKm),
							  VANTO_FIELD(CloudConstants, texelCentreOffset),
							  VANTO_FIELD(CloudConstants, animationPhase),
						  }));

	const bool kCloudPerViewConstantsLayout = RegisterRecordLayout(LayoutOf<CloudPerViewConstants>(
		"CloudPerViewConstants", {
									 VANTO_FIELD(CloudPerViewConstants, faceRegions),
									 VANTO_FIELD(CloudPerViewConstants, scatteringMatrix),
									 VANTO_FIELD(CloudPerViewConstants, depthToDistanceParameters),
									 VANTO_FIELD(CloudPerViewConstants, stepScalesKm),
									 VANTO_FIELD(CloudPerViewConstants, stepCount),
									 VANTO_FIELD(CloudPerViewConstants, cornerKm),
									 VANTO_FIELD_AS(CloudPerViewConstants, reserved204, "perViewReserved204"),
									 VANTO_FIELD(CloudPerViewConstants, viewPosKm),
									 VANTO_FIELD(CloudPerViewConstants, crossSectionSelector),
									 VANTO_FIELD(CloudPerViewConstants, shadowRangeMetres),
									 VANTO_FIELD(CloudPerViewConstants, shadowTextureSize),
									 VANTO_FIELD(CloudPerViewConstants, gridWraps),
									 VANTO_FIELD(CloudPerViewConstants, face),
									 VANTO_FIELD(CloudPerViewConstants, jitterOffset),
									 VANTO_FIELD(CloudPerViewConstants, exposure),
									 VANTO_FIELD(CloudPerViewConstants, targetSize),
									 VANTO_FIELD(CloudPerViewConstants, targetSize2),
									 VANTO_FIELD(CloudPerViewConstants, amortizationScale),
									 VANTO_FIELD(CloudPerViewConstants, maxCloudDistanceKm),
									 VANTO_FIELD(CloudPerViewConstants, activeFaces),
								 }));

	const bool kCloudStaticConstantsLayout = RegisterRecordLayout(
		LayoutOf<CloudStaticConstants>("CloudStaticConstants", {VANTO_FIELD(CloudStaticConstants, faceInvViewProj)}));

	const bool kCloudLightpassConstantsLayout = RegisterRecordLayout(LayoutOf<CloudLightpassConstants>(
		"CloudLightpassConstants", {
									   VANTO_FIELD(CloudLightpassConstants, lightPosKm),
									   VANTO_FIELD(CloudLightpassConstants, lightRadiusKm),
									   VANTO_FIELD(CloudLightpassConstants, irradiance),
									   VANTO_FIELD(CloudLightpassConstants, cosReachAngle),
									   VANTO_FIELD(CloudLightpassConstants, irradianceThreshold),
									   VANTO_FIELD(CloudLightpassConstants, reachKm),
									   VANTO_FIELD_AS(CloudLightpassConstants, reserved40, "lightpassReserved40"),
								   }));
}
