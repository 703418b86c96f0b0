// The tables of the 2D cloud layer's effect and constant records (see EffectContract.h).
#include "EffectContract.h"

#include "Clouds/Cloud2DConstants.h"

namespace
{
	using namespace vanto::test;
	using namespace vanto::clouds;

	const bool kClouds2D = RegisterEffectContract({
		"vanto_clouds_2d",
		{
			{"clouds_2d_cubemap", "depth", PassKind::Compute, {8, 8, 1}},
			{"clouds_2d_cubemap", "no_depth", PassKind::Compute, {8, 8, 1}},
			{"clouds_2d_fill", "depth", PassKind::Compute, {8, 8, 1}},
			{"clouds_2d_fill", "no_depth", PassKind::Compute, {8, 8, 1}},
			{"clouds_2d_quad", "depth", PassKind::Compute, {8, 8, 1}},
			{"clouds_2d_quad", "no_depth", PassKind::Compute, {8, 8, 1}},
			{"coverage", "p0", PassKind::Quad},
			{"detail_density", "p0", PassKind::Quad},
			{"detail_lighting", "p0", PassKind::Quad},
			{"show_detail_texture", "p0", PassKind::Quad},
		},
		{
			{"clampSamplerState", ResourceKind::Sampler},
			{"coverageTexture", ResourceKind::Texture2D},
			{"depthTexture", ResourceKind::Texture2D},
			{"depthTextureMS", ResourceKind::Texture2DMS},
			{"directLightTexture", ResourceKind::Texture2D},
			{"imageTexture", ResourceKind::Texture2D},
			{"inscatterTexture", ResourceKind::Texture2D},
			{"lightTableTexture", ResourceKind::Texture2D},
			{"lossTexture", ResourceKind::Texture2D},
			{"noiseTexture", ResourceKind::Texture2D},
			{"outputTexture", ResourceKind::RwTexture2DArray},
			{"scatteringVolumeSamplerState", ResourceKind::Sampler},
			{"skylightTexture", ResourceKind::Texture2D},
			{"volumeInscatterTexture", ResourceKind::Texture3D},
			{"volumeLossTexture", ResourceKind::Texture3D},
			{"wrapSamplerState", ResourceKind::Sampler},
		},
		{
			{"DebugConstants", 7},
			{"Cloud2DConstants", 11},
			{"Detail2DConstants", 13},
		},
	});

	const bool kCloud2DConstantsLayout = RegisterRecordLayout(LayoutOf<Cloud2DConstants>(
		"Cloud2DConstants", {
								VANTO_FIELD(Cloud2DConstants, faceTargetRanges),
								VANTO_FIELD(Cloud2DConstants, activeFaces),
								VANTO_FIELD(Cloud2DConstants, viewportScaleOffset),
								VANTO_FIELD(Cloud2DConstants, viewProj),
								VANTO_FIELD(Cloud2DConstants, invViewProj),
								VANTO_FIELD(Cloud2DConstants, worldToScatteringVolume),
								VANTO_FIELD(Cloud2DConstants, tanHalfFovAndOffset),
								VANTO_FIELD(Cloud2DConstants, cloudCornerMetres),
								VANTO_FIELD(Cloud2DConstants, cloudWidthMetres),
								VANTO_FIELD(Cloud2DConstants, lightResponse),
								VANTO_FIELD(Cloud2DConstants, directionToLight),
								VANTO_FIELD(Cloud2DConstants, lightAsymmetry),
								VANTO_FIELD(Cloud2DConstants, sunIrradiance),
								VANTO_FIELD(Cloud2DConstants, extinction),
								VANTO_FIELD(Cloud2DConstants, cameraPositionMetres),
								VANTO_FIELD(Cloud2DConstants, maxFadeDistance),
								VANTO_FIELD(Cloud2DConstants, ambientRadiance),
								VANTO_FIELD(Cloud2DConstants, interpolation),
								VANTO_FIELD(Cloud2DConstants, mieRayleighRatio),
								VANTO_FIELD(Cloud2DConstants, skyScalar),
								VANTO_FIELD(Cloud2DConstants, fractalWavelength),
								VANTO_FIELD(Cloud2DConstants, planetRadiusMetres),
								VANTO_FIELD(Cloud2DConstants, fractalWavelength2),
								VANTO_FIELD(Cloud2DConstants, fractalAmplitude),
								VANTO_FIELD(Cloud2DConstants, directLightMinElevation),
								VANTO_FIELD_AS(Cloud2DConstants, reservedFloat0, "cloud2DReservedFloat"),
								VANTO_FIELD(Cloud2DConstants, nearOverMaxFade),
								VANTO_FIELD(Cloud2DConstants, upperDensity),
								VANTO_FIELD_AS(Cloud2DConstants, depthToLinFadeDistParams, "layerDepthToDistance"),
								VANTO_FIELD(Cloud2DConstants, useScatteringVolume),
								VANTO_FIELD(Cloud2DConstants, hazeEccentricity),
								VANTO_FIELD(Cloud2DConstants, million),
								VANTO_FIELD(Cloud2DConstants, maxCloudDistanceMetres),
								VANTO_FIELD(Cloud2DConstants, zeroOffset),
								VANTO_FIELD(Cloud2DConstants, targetDims),
								VANTO_FIELD(Cloud2DConstants, irIntegrationFactors),
								VANTO_FIELD(Cloud2DConstants, cloudBaseKm),
								VANTO_FIELD(Cloud2DConstants, irRadiance),
								VANTO_FIELD(Cloud2DConstants, exposure),
								VANTO_FIELD(Cloud2DConstants, targetDims2),
								VANTO_FIELD(Cloud2DConstants, amortizationScale),
								VANTO_FIELD(Cloud2DConstants, jitterOffset),
							}));

	const bool kDetail2DConstantsLayout = RegisterRecordLayout(LayoutOf<Detail2DConstants>(
		"Detail2DConstants", {
								 VANTO_FIELD(Detail2DConstants, edgeNoisePersistence),
								 VANTO_FIELD(Detail2DConstants, edgeNoiseOctaves),
								 VANTO_FIELD_AS(Detail2DConstants, fractalAmplitude, "detailFractalAmplitude"),
								 VANTO_FIELD_AS(Detail2DConstants, upperDensity, "detailUpperDensity"),
								 VANTO_FIELD_AS(Detail2DConstants, directionToLight, "detailDirectionToLight"),
								 VANTO_FIELD(Detail2DConstants, octaves),
								 VANTO_FIELD(Detail2DConstants, persistence),
								 VANTO_FIELD(Detail2DConstants, cloudiness),
								 VANTO_FIELD(Detail2DConstants, diffusivity),
								 VANTO_FIELD(Detail2DConstants, noiseTexelsPerCell),
								 VANTO_FIELD(Detail2DConstants, cloudShadowStrength),
								 VANTO_FIELD(Detail2DConstants, edgeNoiseTextureSize),
								 VANTO_FIELD(Detail2DConstants, detailScale),
								 VANTO_FIELD(Detail2DConstants, edgeSharpness),
							 }));
}
