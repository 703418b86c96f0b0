// The tables of the cloud renderer's effect and constant records (see EffectContract.h).
#include "EffectContract.h"

#include "Clouds/CloudConstants.h"

namespace
{
	using namespace vanto::test;
	using namespace vanto::clouds;

	const bool kClouds = RegisterEffectContract({
		"clouds",
		{
			{"alt_cloud_shadow", "p0", PassKind::Quad},
			{"cloud_mip", "p0", PassKind::Compute, {4, 4, 4}},
			{"cloud_placement_volume", "p0", PassKind::Quad},
			{"cloud_shadow", "p0", PassKind::Quad},
			{"cross_section", "p0", PassKind::Quad},
			{"line_queries", "p0", PassKind::Compute, {1, 1, 1}},
			{"mix_clouds", "p0", PassKind::Compute, {4, 4, 4}},
			{"point_queries", "p0", PassKind::Compute, {1, 1, 1}},
			{"rain_map", "p0", PassKind::Quad},
			{"show_3d_noise", "p0", PassKind::Quad},
			{"show_shadow", "p0", PassKind::Quad},
			{"raytrace::lightpass_draw", "depth", PassKind::Quad},
			{"raytrace::lightpass_draw", "no_depth", PassKind::Quad},
			{"raytrace::skybox", "p0", PassKind::Compute, {8, 8, 1}},
			{"raytrace::skylight", "p0", PassKind::Compute, {8, 8, 1}},
			{"raytrace::stat", "p0", PassKind::Compute, {8, 8, 1}},
			{"raytrace::edge_stat", "p0", PassKind::Compute, {8, 8, 1}},
			{"raytrace::full_compute", "p0", PassKind::Compute, {8, 8, 1}},
			{"raytrace::full_no_depth", "p0", PassKind::Compute, {8, 8, 1}},
			{"raytrace::edge_rain", "p0", PassKind::Compute, {8, 8, 1}},
			{"raytrace::edge_rain_no_depth", "p0", PassKind::Compute, {8, 8, 1}},
			{"raytrace::no_rain_compute", "p0", PassKind::Compute, {8, 8, 1}},
			{"raytrace::no_rain_no_depth", "p0", PassKind::Compute, {8, 8, 1}},
			{"raytrace::edge", "p0", PassKind::Compute, {8, 8, 1}},
			{"raytrace::edge_no_rain_no_depth", "p0", PassKind::Compute, {8, 8, 1}},
		},
		{
			{"cloudDensity", ResourceKind::Texture3D},
			{"cloudDensity2", ResourceKind::Texture3D},
			{"cloudSamplerState", ResourceKind::Sampler},
			{"lineQueryResults", ResourceKind::RwStructuredBuffer},
			{"outputTexture3d", ResourceKind::RwTexture3D},
			{"clampSamplerState", ResourceKind::Sampler},
			{"wrapSamplerState", ResourceKind::Sampler},
			{"noiseTexture3D", ResourceKind::Texture3D},
			{"smallWorleyTexture3D", ResourceKind::Texture3D},
			{"volumeInscatterTexture", ResourceKind::Texture3D},
			{"lossTexture", ResourceKind::Texture2D},
			{"inscTexture", ResourceKind::Texture2D},
			{"skylTexture", ResourceKind::Texture2D},
			{"lightTableTexture", ResourceKind::Texture2D},
			{"rainMapTexture", ResourceKind::Texture2D},
			{"depthTexture", ResourceKind::Texture2DArray},
			{"updateTexture", ResourceKind::Texture2DArray},
			{"outputTexture1", ResourceKind::RwTexture2DArray},
			{"outputTexture3", ResourceKind::RwTexture2DArray},
			{"queryInputs", ResourceKind::StructuredBuffer},
			{"volumeQueries", ResourceKind::RwStructuredBuffer},
		},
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
