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

	// The same copy exists as a drawn quad and as a compute technique, and only the compute group
	// states a thread-group size. The last braces are empty because the effect has no constant
	// block, and no sampler is listed either.
	const bool kCopy = RegisterEffectContract({
		"copy",
		Passes({
			Quads({"copy"}),
			Computes({8, 8, 1}, {"copy_compute"}),
		}),
		Resources({
			{ResourceKind::Texture2D, {"sourceTexture"}},
			{ResourceKind::RwTexture2D, {"targetTexture"}},
		}),
		{},
	});

	// Techniques are grouped by what they share, a thread-group size or a set of pass names, so
	// one technique family can be spread over several groups: the 2D array clears are in the 8 x 8
	// x 1 group and the 3D clears in the 4 x 4 x 4 one. A technique added with another size or
	// other passes needs a group of its own. The U8 clear targets are separate resources beside
	// the plain ones, and the multisampled image is listed apart from the 2D textures because it
	// is a different resource kind.
	const bool kDebug = RegisterEffectContract({
		"debug",
		Passes({
			Quads({"clear", "clear_both", "draw_cubemap_sphere"}),
			Computes({8, 8, 1}, {"compute_clear", "compute_clear_2d_array", "compute_clear_2d_array_u8"}),
			Computes({4, 4, 4}, {"compute_clear_3d", "compute_clear_3d_u8"}),
			Quads({"copy_2d"}, {"add", "replace", "wrap"}),
			Quads({"copy_fade_2d"}, {"add", "replace"}),
			Quads({"radial", "show_cubemap", "show_cubemap_array", "show_packed_colour", "show_volume"}, {"noblend"}),
			Quads({"show_depth", "show_depth_cube", "show_depth_ms"}, {"forward_depth", "reverse_depth"}),
			Computes({1, 1, 1}, {"texel_query"}),
			Quads({"textured", "untextured"}, {"blend", "noblend"}),
			Draws({"lines_2d", "lines_3d::lines", "lines_3d_depth::depth_forward", "lines_3d_depth::depth_reverse", "vec3_input_signature"}),
		}),
		Resources({
			{ResourceKind::RwTexture2D, {"FastClearTarget"}},
			{ResourceKind::RwTexture2DArray, {"FastClearTarget2DArray", "FastClearTarget2DArrayU8"}},
			{ResourceKind::RwTexture3D, {"FastClearTarget3D", "FastClearTarget3DU8"}},
			{ResourceKind::Sampler, {"clampSamplerState", "pointSamplerState", "wrapSamplerState"}},
			{ResourceKind::TextureCube, {"cubeTexture"}},
			{ResourceKind::TextureCubeArray, {"cubeTextureArray"}},
			{ResourceKind::Texture2D, {"imageTexture", "packedColourTexture"}},
			{ResourceKind::Texture2DMS, {"imageTextureMS"}},
			{ResourceKind::RwStructuredBuffer, {"textureQueryResults"}},
			{ResourceKind::Texture3D, {"volumeTexture"}},
		}),
		{
			{"DebugConstants", 7},
		},
	});

	// The background and the text are separate techniques of different kinds, a quad and a draw,
	// within one effect. TextConstants is the only block here, so its field rect does not meet the
	// rect of DebugConstants in the same effect.
	const bool kFont = RegisterEffectContract({
		"font",
		Passes({
			Quads({"backg"}),
			Draws({"text"}),
		}),
		Resources({
			{ResourceKind::StructuredBuffer, {"fontChars"}},
			{ResourceKind::Sampler, {"fontSamplerState"}},
			{ResourceKind::Texture2D, {"fontTexture"}},
		}),
		{
			{"TextConstants", 8},
		},
	});

	// A single group can be given directly, without Passes around it. Both blur directions use a
	// group of 128 x 1 x 1, a line of 128 invocations. Slot 13 is also the slot of SolidConstants;
	// that is no conflict, since slots need to differ only among the blocks of one effect.
	const bool kGaussian = RegisterEffectContract({
		"gaussian",
		Computes({128, 1, 1}, {"vanto_gaussian_col", "vanto_gaussian_row"}),
		Resources({
			{ResourceKind::RwTexture2D, {"g_rwtOutput"}},
			{ResourceKind::Texture2D, {"g_texInput"}},
		}),
		{
			{"HdrExtraConstants", 13},
		},
	});

	// Both techniques are in the group mip_from_roughness and are listed with the same three
	// passes, so a change to the pass names concerns the blended and the unblended form alike.
	// SphericalHarmonicsConstants has slot 10 here and in spherical_harmonics: a record has one
	// bindingIndex, so the effects that share it must agree on the slot.
	const bool kLightProbes = RegisterEffectContract({
		"light_probes",
		Passes({
			Quads({"irradiance_map"}),
			Quads({"mip_from_roughness::mip_from_roughness_blend", "mip_from_roughness::mip_from_roughness_no_blend"}, {"general", "rough", "smooth"}),
		}),
		Resources({
			{ResourceKind::StructuredBuffer, {"basisBuffer"}},
			{ResourceKind::Sampler, {"cubeSamplerState"}},
			{ResourceKind::TextureCube, {"sourceCubemap"}},
		}),
		{
			{"LightProbeConstants", 9},
			{"SphericalHarmonicsConstants", 10},
		},
	});

	// The volume appears twice, as the writable volumeOut and the sampled volumeTexture, because
	// Vulkan treats a storage image and a sampled image as different kinds of descriptor. The
	// resource table belongs to the effect as a whole and does not say which technique uses which
	// entry.
	const bool kScene = RegisterEffectContract({
		"scene",
		Passes({
			Draws({"buffer_triangles", "vertex_colours"}),
			Computes({4, 4, 4}, {"fill_volume"}),
			Quads({"show_volume", "two_targets"}),
		}),
		Resources({
			{ResourceKind::StructuredBuffer, {"SceneVertices"}},
			{ResourceKind::RwTexture3D, {"volumeOut"}},
			{ResourceKind::Texture3D, {"volumeTexture"}},
		}),
		{},
	});

	// Both techniques are draws, so one group holds them and no thread-group size appears.
	// SolidConstants is the effect's only block.
	const bool kSolid = RegisterEffectContract({
		"solid",
		Draws({"solid", "transparent"}),
		Resources({
			{ResourceKind::Sampler, {"clampSamplerState"}},
			{ResourceKind::TextureCube, {"diffuseCubemap"}},
			{ResourceKind::Texture2D, {"loss2dTexture"}},
		}),
		{
			{"SolidConstants", 13},
		},
	});

	// The thread-group size is given once for a whole group, so three techniques with sizes 64, 16
	// and 1 need three groups. The sample buffer has a read-only name and a writable one,
	// samplesBuffer and samplesBufferRW, and the cubemap is listed both as a cube and as a 2D
	// array; each form is a separate entry under its own kind.
	const bool kSphericalHarmonics = RegisterEffectContract({
		"spherical_harmonics",
		Passes({
			Computes({64, 1, 1}, {"encode"}),
			Computes({16, 1, 1}, {"jitter"}),
			Computes({1, 1, 1}, {"probe_query"}),
		}),
		Resources({
			{ResourceKind::Sampler, {"cubeSamplerState"}},
			{ResourceKind::Texture2DArray, {"cubemapAsTexture2DArray"}},
			{ResourceKind::TextureCube, {"cubemapTexture"}},
			{ResourceKind::StructuredBuffer, {"samplesBuffer"}},
			{ResourceKind::RwStructuredBuffer, {"samplesBufferRW", "targetBuffer"}},
		}),
		{
			{"SphericalHarmonicsConstants", 10},
		},
	});

	// The smallest contract: one quad technique, with empty tables for resources and constant
	// blocks.
	const bool kTestPattern = RegisterEffectContract({
		"test_pattern",
		Quads({"pattern"}),
		{},
		{},
	});

	// The chain of && registers the layouts from left to right, and a registration that returned
	// false would keep those after it from running. Each layout has to match a block of some
	// compiled effect, or the layout test reports it as unused. The reserved fields carry a prefix
	// for their record, since names such as reserved0 occur in several records. The field
	// textureSize, whose name is also that of a GLSL built-in function, becomes clearTextureSize
	// in one record and blurTextureSize in another.
	const bool layoutsRegistered =
		RegisterRecordLayout(LayoutOf<DebugConstants>("DebugConstants", {
			VANTO_FIELDS(DebugConstants, debugWorldViewProj, rect, multiplier),
			VANTO_FIELD_AS(DebugConstants, reserved0, "debugReserved0"),
			VANTO_FIELDS(DebugConstants, latitudes, longitudes, radius),
			VANTO_FIELD_AS(DebugConstants, reserved1, "debugReserved1"),
			VANTO_FIELDS(DebugConstants, viewportTexCoords, debugColour, depthToLinFadeDistParams, frustumTangents),
			VANTO_FIELD_AS(DebugConstants, textureSize, "clearTextureSize"),
			VANTO_FIELDS(DebugConstants, displayLod, displayLayer, queryPos, gamma),
			VANTO_FIELD_AS(DebugConstants, reserved2, "debugReserved2"),
			VANTO_FIELD_AS(DebugConstants, reserved3, "debugReserved3"),
		})) &&
		RegisterRecordLayout(LayoutOf<SolidConstants>("SolidConstants", {
			VANTO_FIELDS(SolidConstants, worldViewProj, world),
			VANTO_FIELD_AS(SolidConstants, reserved0, "solidReserved0"),
			VANTO_FIELDS(SolidConstants, depthToLinFadeDistParams, lightIrradiance),
			VANTO_FIELD_AS(SolidConstants, reserved2, "solidReserved2"),
			VANTO_FIELD(SolidConstants, lightDir),
			VANTO_FIELD_AS(SolidConstants, reserved3, "solidReserved3"),
			VANTO_FIELD(SolidConstants, cameraPosition),
			VANTO_FIELD_AS(SolidConstants, reserved5, "solidReserved5"),
		})) &&
		RegisterRecordLayout(LayoutOf<TextConstants>("TextConstants", {
			VANTO_FIELDS(TextConstants, colour, background, rect),
		})) &&
		RegisterRecordLayout(LayoutOf<HdrConstants>("HdrConstants", {
			VANTO_FIELDS(HdrConstants, scatteringVolumeMatrix, invViewProj, viewRegion, offset, cloud2DLayer, nearInterpolation,
				directionToLight, hazeEccentricity, tanHalfFov, mieRatioOverRed, exposure, gamma, depthToLinFadeDistParams,
				distortionK, compositionVector, useScatteringVolume, lensCentre, scale, scaleIn),
			VANTO_FIELD(HdrConstants, greenMieBlend),
			VANTO_FIELD_AS(HdrConstants, reserved5, "hdrReserved5"),
			VANTO_FIELDS(HdrConstants, texelOffset, targetSize, numSamples, maxDistanceKm, infraredIntegrationFactors,
				planetRadiusKm, cameraPosition),
		})) &&
		RegisterRecordLayout(LayoutOf<HdrExtraConstants>("HdrExtraConstants", {
			VANTO_FIELD_AS(HdrExtraConstants, textureSize, "blurTextureSize"),
			VANTO_FIELDS(HdrExtraConstants, boxPassesMinusOne, pixelsPerThread, halfBoxFilterWidth, fracHalfBoxFilterWidth,
				oneMinusFracHalfBoxFilterWidth, rcpBoxFilterWidth),
		})) &&
		RegisterRecordLayout(LayoutOf<LightProbeConstants>("LightProbeConstants", {
			VANTO_FIELDS(LightProbeConstants, invViewProj, numSHBands, alpha, face, mip, numMips, roughness),
		})) &&
		RegisterRecordLayout(LayoutOf<SphericalHarmonicsConstants>("SphericalHarmonicsConstants", {
			VANTO_FIELDS(SphericalHarmonicsConstants, numBands, sqrtJitterSamples, numJitterSamples, invNumJitterSamples,
				probeStart, randomSeed, probeGridSize, numCoefficients),
			VANTO_FIELD_AS(SphericalHarmonicsConstants, reserved, "shReserved"),
		}));
}
