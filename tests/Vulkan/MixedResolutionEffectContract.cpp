// The tables of the mixed-resolution compositor's effect and constant record
// (see EffectContract.h).
#include "EffectContract.h"

#include "Clouds/MixedResolutionConstants.h"

namespace
{
	using namespace vanto::test;
	using vanto::clouds::MixedResolutionConstants;

	// Registers the compute techniques, textures and constant buffer expected of
	// "mixed_resolution", then the field list of the record behind that buffer, both during static
	// initialisation. Passes are given per group of techniques: the four stochastic ones have
	// seven each, while "minmax" needs its own entry because it has only three, without the
	// centred and history variants. The device test of this effect checks the same pass counts and
	// resource names, so a change to either belongs in both places.
	const bool kMixedResolution = RegisterEffectContract({
		"mixed_resolution",
		Passes({
			Computes({8, 8, 1}, {"downscale_stochastic_compute", "downscale_stochastic_compute_msaa", "downscale_stochastic_two_eyes",
				"downscale_stochastic_two_eyes_msaa"}, {"forward_depth", "forward_depth_centred", "forward_depth_history", "no_depth", "reverse_depth",
				"reverse_depth_centred", "reverse_depth_history"}),
			Computes({8, 8, 1}, {"minmax"}, {"forward_depth", "no_depth", "reverse_depth"}),
		}),
		Resources({
			{ResourceKind::RwTexture2DArray, {"nextUpdateTexture", "targetTexture", "targetTexture2", "targetTexture3"}},
			{ResourceKind::Texture2DArray, {"previousCombinedTexture", "sourceTexture1", "sourceTexture2", "sourceTexture3", "updateTexture"}},
			{ResourceKind::Texture2D, {"sourceDepthTexture"}},
			{ResourceKind::Texture2DMS, {"sourceMSDepthTexture"}},
		}),
		{
			{"MixedResolutionConstants", 11},
		},
	});

	// The reserved members are listed along with the used ones, and none is renamed, so a member
	// renamed in the C++ struct must be renamed here too.
	const bool kMixedResolutionLayout = RegisterRecordLayout(LayoutOf<MixedResolutionConstants>("MixedResolutionConstants", {
		VANTO_FIELDS(MixedResolutionConstants, activeFaces, faceUpdateRanges, faceTargetRanges, faceInvViewProj, viewProj,
			viewProjAlternateEye, reservedMatrix, depthSamplingRange, depthToLinFadeDistParams, tanHalfFovAndOffset, fullResDims,
			depthViewportDims, lowResDims, reservedDims, unitDims, sampleRange, depthViewportTexCoords, stochasticOffset,
			depthTemporalAlpha, nearFarHistory, thresholdDepth, thresholdFraction),
	}));
}
