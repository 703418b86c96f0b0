// The tables of the platform's own effects and of their constant records
// (see EffectContract.h).
#include "EffectContract.h"

#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/HdrConstants.h"
#include "Platform/CrossPlatform/LightProbeConstants.h"
#include "Platform/CrossPlatform/TextRecords.h"

namespace
{
	using namespace vanto::test;
	using namespace vanto::crossplatform;

	const bool kCopy = RegisterEffectContract({
		"copy",
		{
			{"copy", "p0", PassKind::Quad},
			{"copy_compute", "p0", PassKind::Compute, {8, 8, 1}},
		},
		{
			{"sourceTexture", ResourceKind::Texture2D},
			{"targetTexture", ResourceKind::RwTexture2D},
		},
		{},
	});

	const bool kDebug = RegisterEffectContract({
		"debug",
		{
			{"clear", "p0", PassKind::Quad},
			{"clear_both", "p0", PassKind::Quad},
			{"compute_clear", "p0", PassKind::Compute, {8, 8, 1}},
			{"compute_clear_2d_array", "p0", PassKind::Compute, {8, 8, 1}},
			{"compute_clear_2d_array_u8", "p0", PassKind::Compute, {8, 8, 1}},
			{"compute_clear_3d", "p0", PassKind::Compute, {4, 4, 4}},
			{"compute_clear_3d_u8", "p0", PassKind::Compute, {4, 4, 4}},
			{"copy_2d", "add", PassKind::Quad},
			{"copy_2d", "replace", PassKind::Quad},
			{"copy_2d", "wrap", PassKind::Quad},
			{"draw_cubemap_sphere", "p0", PassKind::Quad},
			{"show_cubemap", "noblend", PassKind::Quad},
			{"show_cubemap_array", "noblend", PassKind::Quad},
			{"show_depth", "forward_depth", PassKind::Quad},
			{"show_depth", "reverse_depth", PassKind::Quad},
			{"show_depth_cube", "forward_depth", PassKind::Quad},
			{"show_depth_cube", "reverse_depth", PassKind::Quad},
			{"show_depth_ms", "forward_depth", PassKind::Quad},
			{"show_depth_ms", "reverse_depth", PassKind::Quad},
			{"show_packed_colour", "noblend", PassKind::Quad},
			{"show_volume", "noblend", PassKind::Quad},
			{"texel_query", "p0", PassKind::Compute, {1, 1, 1}},
			{"textured", "blend", PassKind::Quad},
			{"textured", "noblend", PassKind::Quad},
			{"untextured", "blend", PassKind::Quad},
			{"untextured", "noblend", PassKind::Quad},
		},
		{
			{"FastClearTarget", ResourceKind::RwTexture2D},
			{"FastClearTarget2DArray", ResourceKind::RwTexture2DArray},
			{"FastClearTarget2DArrayU8", ResourceKind::RwTexture2DArray},
			{"FastClearTarget3D", ResourceKind::RwTexture3D},
			{"FastClearTarget3DU8", ResourceKind::RwTexture3D},
			{"clampSamplerState", ResourceKind::Sampler},
			{"cubeTexture", ResourceKind::TextureCube},
			{"cubeTextureArray", ResourceKind::TextureCubeArray},
			{"imageTexture", ResourceKind::Texture2D},
			{"imageTextureMS", ResourceKind::Texture2DMS},
			{"packedColourTexture", ResourceKind::Texture2D},
			{"pointSamplerState", ResourceKind::Sampler},
			{"textureQueryResults", ResourceKind::RwStructuredBuffer},
			{"volumeTexture", ResourceKind::Texture3D},
			{"wrapSamplerState", ResourceKind::Sampler},
		},
		{
			{"DebugConstants", 7},
		},
	});

	const bool kFont = RegisterEffectContract({
		"font",
		{
			{"backg", "p0", PassKind::Quad},
			{"text", "p0", PassKind::Draw},
		},
		{
			{"fontChars", ResourceKind::StructuredBuffer},
			{"fontSamplerState", ResourceKind::Sampler},
			{"fontTexture", ResourceKind::Texture2D},
		},
		{
			{"TextConstants", 8},
		},
	});

	const bool kGaussian = RegisterEffectContract({
		"gaussian",
		{
			{"vanto_gaussian_col", "p0", PassKind::Compute, {128, 1, 1}},
			{"vanto_gaussian_row", "p0", PassKind::Compute, {128, 1, 1}},
		},
		{
			{"g_rwtOutput", ResourceKind::RwTexture2D},
			{"g_texInput", ResourceKind::Texture2D},
		},
		{
			{"HdrExtraConstants", 13},
		},
	});

	const bool kLightProbes = RegisterEffectContract({
		"light_probes",
		{
			{"irradiance_map", "p0", PassKind::Quad},
			{"mip_from_roughness::mip_from_roughness_blend", "general", PassKind::Quad},
			{"mip_from_roughness::mip_from_roughness_blend", "rough", PassKind::Quad},
			{"mip_from_roughness::mip_from_roughness_blend", "smooth", PassKind::Quad},
			{"mip_from_roughness::mip_from_roughness_no_blend", "general", PassKind::Quad},
			{"mip_from_roughness::mip_from_roughness_no_blend", "rough", PassKind::Quad},
			{"mip_from_roughness::mip_from_roughness_no_blend", "smooth", PassKind::Quad},
		},
		{
			{"basisBuffer", ResourceKind::StructuredBuffer},
			{"cubeSamplerState", ResourceKind::Sampler},
			{"sourceCubemap", ResourceKind::TextureCube},
		},
		{
			{"LightProbeConstants", 9},
			{"SphericalHarmonicsConstants", 10},
		},
	});

	const bool kScene = RegisterEffectContract({
		"scene",
		{
			{"buffer_triangles", "p0", PassKind::Draw},
			{"fill_volume", "p0", PassKind::Compute, {4, 4, 4}},
			{"show_volume", "p0", PassKind::Quad},
			{"two_targets", "p0", PassKind::Quad},
			{"vertex_colours", "p0", PassKind::Draw},
		},
		{
			{"SceneVertices", ResourceKind::StructuredBuffer},
			{"volumeOut", ResourceKind::RwTexture3D},
			{"volumeTexture", ResourceKind::Texture3D},
		},
		{},
	});

	const bool kSolid = RegisterEffectContract({
		"solid",
		{
			{"solid", "p0", PassKind::Draw},
			{"transparent", "p0", PassKind::Draw},
		},
		{
			{"clampSamplerState", ResourceKind::Sampler},
			{"diffuseCubemap", ResourceKind::TextureCube},
			{"loss2dTexture", ResourceKind::Texture2D},
		},
		{
			{"SolidConstants", 13},
		},
	});

	const bool kSphericalHarmonics = RegisterEffectContract({
		"spherical_harmonics",
		{
			{"encode", "p0", PassKind::Compute, {64, 1, 1}},
			{"jitter", "p0", PassKind::Compute, {16, 1, 1}},
			{"probe_query", "p0", PassKind::Compute, {1, 1, 1}},
		},
		{
			{"cubeSamplerState", ResourceKind::Sampler},
			{"cubemapAsTexture2DArray", ResourceKind::Texture2DArray},
			{"cubemapTexture", ResourceKind::TextureCube},
			{"samplesBuffer", ResourceKind::StructuredBuffer},
			{"samplesBufferRW", ResourceKind::RwStructuredBuffer},
			{"targetBuffer", ResourceKind::RwStructuredBuffer},
		},
		{
			{"SphericalHarmonicsConstants", 10},
		},
	});

	const bool kTestPattern = RegisterEffectContract({
		"test_pattern",
		{
			{"pattern", "p0", PassKind::Quad},
		},
		{},
		{},
	});

	const bool layoutsRegistered =
		RegisterRecordLayout(LayoutOf<DebugConstants>(
			"DebugConstants", {VANTO_FIELD(DebugConstants, debugWorldViewProj), VANTO_FIELD(DebugConstants, rect),
							   VANTO_FIELD(DebugConstants, multiplier), VANTO_FIELD_AS(DebugConstants, reserved0, "debugReserved0"),
							   VANTO_FIELD(DebugConstants, latitudes), VANTO_FIELD(DebugConstants, longitudes),
							   VANTO_FIELD(DebugConstants, radius), VANTO_FIELD_AS(DebugConstants, reserved1, "debugReserved1"),
							   VANTO_FIELD(DebugConstants, viewportTexCoords), VANTO_FIELD(DebugConstants, debugColour),
							   VANTO_FIELD(DebugConstants, depthToLinFadeDistParams), VANTO_FIELD(DebugConstants, frustumTangents),
							   VANTO_FIELD_AS(DebugConstants, textureSize, "clearTextureSize"), VANTO_FIELD(DebugConstants, displayLod),
							   VANTO_FIELD(DebugConstants, displayLayer), VANTO_FIELD(DebugConstants, queryPos),
							   VANTO_FIELD(DebugConstants, gamma), VANTO_FIELD_AS(DebugConstants, reserved2, "debugReserved2"),
							   VANTO_FIELD_AS(DebugConstants, reserved3, "debugReserved3")})) &&
		RegisterRecordLayout(LayoutOf<SolidConstants>(
			"SolidConstants", {VANTO_FIELD(SolidConstants, worldViewProj), VANTO_FIELD(SolidConstants, world),
							   VANTO_FIELD_AS(SolidConstants, reserved0, "solidReserved0"), VANTO_FIELD(SolidConstants, depthToLinFadeDistParams),
							   VANTO_FIELD(SolidConstants, lightIrradiance), VANTO_FIELD_AS(SolidConstants, reserved2, "solidReserved2"),
							   VANTO_FIELD(SolidConstants, lightDir), VANTO_FIELD_AS(SolidConstants, reserved3, "solidReserved3"),
							   VANTO_FIELD(SolidConstants, cameraPosition), VANTO_FIELD_AS(SolidConstants, reserved5, "solidReserved5")})) &&
		RegisterRecordLayout(LayoutOf<TextConstants>(
			"TextConstants", {VANTO_FIELD(TextConstants, colour), VANTO_FIELD(TextConstants, background), VANTO_FIELD(TextConstants, rect)})) &&
		// The C++ record's 16 reserved bytes at 280 are two vec2 in GLSL, where a vec4 would move to 288.
		RegisterRecordLayout(LayoutOf<HdrConstants>(
			"HdrConstants", {VANTO_FIELD(HdrConstants, scatteringVolumeMatrix), VANTO_FIELD(HdrConstants, invViewProj),
							 VANTO_FIELD(HdrConstants, viewRegion), VANTO_FIELD(HdrConstants, offset),
							 VANTO_FIELD(HdrConstants, cloud2DLayer), VANTO_FIELD(HdrConstants, nearInterpolation),
							 VANTO_FIELD(HdrConstants, directionToLight), VANTO_FIELD(HdrConstants, hazeEccentricity),
							 VANTO_FIELD(HdrConstants, tanHalfFov), VANTO_FIELD(HdrConstants, mieRatioOverRed), VANTO_FIELD(HdrConstants, exposure),
							 VANTO_FIELD(HdrConstants, gamma), VANTO_FIELD(HdrConstants, depthToLinFadeDistParams),
							 VANTO_FIELD(HdrConstants, distortionK), VANTO_FIELD(HdrConstants, compositionVector),
							 VANTO_FIELD(HdrConstants, useScatteringVolume), VANTO_FIELD(HdrConstants, lensCentre),
							 VANTO_FIELD(HdrConstants, scale), VANTO_FIELD(HdrConstants, scaleIn),
							 VANTO_FIELD_AS(HdrConstants, reserved4, "hdrReserved4"),
							 {"hdrReserved5", offsetof(HdrConstants, reserved4) + sizeof(vec2)},
							 VANTO_FIELD(HdrConstants, texelOffset), VANTO_FIELD(HdrConstants, targetSize),
							 VANTO_FIELD(HdrConstants, numSamples), VANTO_FIELD(HdrConstants, maxDistanceKm),
							 VANTO_FIELD(HdrConstants, infraredIntegrationFactors), VANTO_FIELD_AS(HdrConstants, reserved5, "hdrReserved6"),
							 VANTO_FIELD(HdrConstants, cameraPosition)})) &&
		RegisterRecordLayout(LayoutOf<HdrExtraConstants>(
			"HdrExtraConstants", {VANTO_FIELD_AS(HdrExtraConstants, textureSize, "blurTextureSize"), VANTO_FIELD(HdrExtraConstants, boxPassesMinusOne),
								  VANTO_FIELD(HdrExtraConstants, pixelsPerThread), VANTO_FIELD(HdrExtraConstants, halfBoxFilterWidth),
								  VANTO_FIELD(HdrExtraConstants, fracHalfBoxFilterWidth), VANTO_FIELD(HdrExtraConstants, oneMinusFracHalfBoxFilterWidth),
								  VANTO_FIELD(HdrExtraConstants, rcpBoxFilterWidth)})) &&
		RegisterRecordLayout(LayoutOf<LightProbeConstants>(
			"LightProbeConstants", {VANTO_FIELD(LightProbeConstants, invViewProj), VANTO_FIELD(LightProbeConstants, numSHBands),
									VANTO_FIELD(LightProbeConstants, alpha), VANTO_FIELD(LightProbeConstants, face),
									VANTO_FIELD(LightProbeConstants, mip), VANTO_FIELD(LightProbeConstants, numMips),
									VANTO_FIELD(LightProbeConstants, roughness)})) &&
		RegisterRecordLayout(LayoutOf<SphericalHarmonicsConstants>(
			"SphericalHarmonicsConstants", {VANTO_FIELD(SphericalHarmonicsConstants, numBands), VANTO_FIELD(SphericalHarmonicsConstants, sqrtJitterSamples),
											VANTO_FIELD(SphericalHarmonicsConstants, numJitterSamples), VANTO_FIELD(SphericalHarmonicsConstants, invNumJitterSamples),
											VANTO_FIELD(SphericalHarmonicsConstants, probeStart), VANTO_FIELD(SphericalHarmonicsConstants, randomSeed),
											VANTO_FIELD(SphericalHarmonicsConstants, probeGridSize), VANTO_FIELD(SphericalHarmonicsConstants, numCoefficients),
											VANTO_FIELD_AS(SphericalHarmonicsConstants, reserved, "shReserved")}));
}
