// The tables of the 2D cloud layer's effect and constant records (see EffectContract.h).
#include "EffectContract.h"

#include "Clouds/Cloud2DConstants.h"

namespace
{
	using namespace vanto::test;
	using namespace vanto::clouds;

	// Registration happens in the initialiser of a namespace-scope constant, so the call runs
	// during static initialisation and no test has to make it. The order of such initialisers
	// between source files is unspecified, so a contract must not count on another file's having
	// been registered. The number beside a constant block is its binding slot: DebugConstants has
	// 7 here and in the other effects that list it.
	const bool kClouds2D = RegisterEffectContract({
		"vanto_clouds_2d",
		Passes({
			Computes({8, 8, 1}, {"clouds_2d_cubemap", "clouds_2d_fill", "clouds_2d_quad"}, {"depth", "no_depth"}),
			Quads({"coverage", "coverage_rank", "detail_density", "detail_lighting", "show_detail_texture"}),
		}),
		Resources({
			{ResourceKind::Sampler, {"clampSamplerState", "scatteringVolumeSamplerState", "wrapSamplerState"}},
			{ResourceKind::Texture2D, {"coverageTexture", "depthTexture", "directLightTexture", "imageTexture", "inscatterTexture",
				"lightTableTexture", "lossTexture", "noiseTexture", "skylightTexture"}},
			{ResourceKind::Texture2DMS, {"depthTextureMS"}},
			{ResourceKind::RwTexture2DArray, {"outputTexture"}},
			{ResourceKind::Texture3D, {"volumeInscatterTexture", "volumeLossTexture"}},
		}),
		{
			{"DebugConstants", 7},
			{"Cloud2DConstants", 11},
			{"Detail2DConstants", 13},
		},
	});

	// ConstantRecordLayout finds this layout by the block name and pairs fields with block members
	// by GLSL name, so the listing order carries no meaning but a missing or extra name fails.
	// VANTO_FIELD_AS gives the GLSL name where it differs from the C++ one. DebugConstants, bound
	// by the same effect, has a member called depthToLinFadeDistParams, and here that field goes
	// by layerDepthToDistance.
	const bool kCloud2DConstantsLayout = RegisterRecordLayout(LayoutOf<Cloud2DConstants>("Cloud2DConstants", {
		VANTO_FIELDS(Cloud2DConstants, faceTargetRanges, activeFaces, viewportScaleOffset, viewProj, invViewProj,
			worldToScatteringVolume, tanHalfFovAndOffset, cloudCornerMetres, cloudWidthMetres, lightResponse, directionToLight,
			lightAsymmetry, sunIrradiance, extinction, cameraPositionMetres, maxFadeDistance, ambientRadiance, interpolation,
			mieRayleighRatio, skyScalar, fractalWavelength, planetRadiusMetres, fractalWavelength2, fractalAmplitude,
			directLightMinElevation),
		VANTO_FIELD_AS(Cloud2DConstants, reservedFloat0, "cloud2DReservedFloat"),
		VANTO_FIELDS(Cloud2DConstants, nearOverMaxFade, upperDensity),
		VANTO_FIELD_AS(Cloud2DConstants, depthToLinFadeDistParams, "layerDepthToDistance"),
		VANTO_FIELDS(Cloud2DConstants, useScatteringVolume, hazeEccentricity, million, maxCloudDistanceMetres, zeroOffset,
			targetDims, irIntegrationFactors, cloudBaseKm, irRadiance, exposure, targetDims2, amortizationScale, jitterOffset),
	}));

	// Both this block and Cloud2DConstants belong to vanto_clouds_2d. The three fields whose C++
	// names occur in both records, fractalAmplitude, upperDensity and directionToLight, go by a
	// detail prefix here, which keeps the GLSL names of the two blocks distinct.
	const bool kDetail2DConstantsLayout = RegisterRecordLayout(LayoutOf<Detail2DConstants>("Detail2DConstants", {
		VANTO_FIELDS(Detail2DConstants, edgeNoisePersistence, edgeNoiseOctaves),
		VANTO_FIELD_AS(Detail2DConstants, fractalAmplitude, "detailFractalAmplitude"),
		VANTO_FIELD_AS(Detail2DConstants, upperDensity, "detailUpperDensity"),
		VANTO_FIELD_AS(Detail2DConstants, directionToLight, "detailDirectionToLight"),
		VANTO_FIELDS(Detail2DConstants, octaves, persistence, cloudiness, diffusivity, noiseTexelsPerCell, cloudShadowStrength,
			edgeNoiseTextureSize, detailScale, edgeSharpness),
	}));
}
