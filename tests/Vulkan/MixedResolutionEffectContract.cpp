// The tables of the mixed-resolution compositor's effect and constant record
// (see EffectContract.h).
#include "EffectContract.h"

#include "Clouds/MixedResolutionConstants.h"

namespace
{
	using namespace vanto::test;
	using vanto::clouds::MixedResolutionConstants;

	const bool kMixedResolution = RegisterEffectContract({
		"mixed_resolution",
		{
			{"downscale_stochastic_compute", "forward_depth", PassKind::Compute, {8, 8, 1}},
			{"downscale_stochastic_compute", "no_depth", PassKind::Compute, {8, 8, 1}},
			{"downscale_stochastic_compute", "reverse_depth", PassKind::Compute, {8, 8, 1}},
			{"downscale_stochastic_compute_msaa", "forward_depth", PassKind::Compute, {8, 8, 1}},
			{"downscale_stochastic_compute_msaa", "no_depth", PassKind::Compute, {8, 8, 1}},
			{"downscale_stochastic_compute_msaa", "reverse_depth", PassKind::Compute, {8, 8, 1}},
			{"downscale_stochastic_two_eyes", "forward_depth", PassKind::Compute, {8, 8, 1}},
			{"downscale_stochastic_two_eyes", "no_depth", PassKind::Compute, {8, 8, 1}},
			{"downscale_stochastic_two_eyes", "reverse_depth", PassKind::Compute, {8, 8, 1}},
			{"downscale_stochastic_two_eyes_msaa", "forward_depth", PassKind::Compute, {8, 8, 1}},
			{"downscale_stochastic_two_eyes_msaa", "no_depth", PassKind::Compute, {8, 8, 1}},
			{"downscale_stochastic_two_eyes_msaa", "reverse_depth", PassKind::Compute, {8, 8, 1}},
			{"minmax", "forward_depth", PassKind::Compute, {8, 8, 1}},
			{"minmax", "no_depth", PassKind::Compute, {8, 8, 1}},
			{"minmax", "reverse_depth", PassKind::Compute, {8, 8, 1}},
		},
		{
			{"nextUpdateTexture", ResourceKind::RwTexture2DArray},
			{"previousCombinedTexture", ResourceKind::Texture2DArray},
			{"sourceDepthTexture", ResourceKind::Texture2D},
			{"sourceMSDepthTexture", ResourceKind::Texture2DMS},
			{"sourceTexture1", ResourceKind::Texture2DArray},
			{"sourceTexture2", ResourceKind::Texture2DArray},
			{"sourceTexture3", ResourceKind::Texture2DArray},
			{"targetTexture", ResourceKind::RwTexture2DArray},
			{"targetTexture2", ResourceKind::RwTexture2DArray},
			{"targetTexture3", ResourceKind::RwTexture2DArray},
			{"updateTexture", ResourceKind::Texture2DArray},
		},
		{
			{"MixedResolutionConstants", 11},
		},
	});

	const bool kMixedResolutionLayout = RegisterRecordLayout(LayoutOf<MixedResolutionConstants>(
		"MixedResolutionConstants", {
										VANTO_FIELD(MixedResolutionConstants, activeFaces),
										VANTO_FIELD(MixedResolutionConstants, faceUpdateRanges),
										VANTO_FIELD(MixedResolutionConstants, faceTargetRanges),
										VANTO_FIELD(MixedResolutionConstants, faceInvViewProj),
										VANTO_FIELD(MixedResolutionConstants, viewProj),
										VANTO_FIELD(MixedResolutionConstants, viewProjAlternateEye),
										VANTO_FIELD(MixedResolutionConstants, reservedMatrix),
										VANTO_FIELD(MixedResolutionConstants, depthSamplingRange),
										VANTO_FIELD(MixedResolutionConstants, depthToLinFadeDistParams),
										VANTO_FIELD(MixedResolutionConstants, tanHalfFovAndOffset),
										VANTO_FIELD(MixedResolutionConstants, fullResDims),
										VANTO_FIELD(MixedResolutionConstants, depthViewportDims),
										VANTO_FIELD(MixedResolutionConstants, lowResDims),
										VANTO_FIELD(MixedResolutionConstants, reservedDims),
										VANTO_FIELD(MixedResolutionConstants, unitDims),
										VANTO_FIELD(MixedResolutionConstants, sampleRange),
										VANTO_FIELD(MixedResolutionConstants, depthViewportTexCoords),
										VANTO_FIELD(MixedResolutionConstants, stochasticOffset),
										VANTO_FIELD(MixedResolutionConstants, depthTemporalAlpha),
										VANTO_FIELD(MixedResolutionConstants, reservedFloat),
										VANTO_FIELD(MixedResolutionConstants, thresholdDepth),
										VANTO_FIELD(MixedResolutionConstants, thresholdFraction),
									}));
}
