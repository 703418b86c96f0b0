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
		Computes({8, 8, 1}, {"downscale_stochastic_compute", "downscale_stochastic_compute_msaa", "downscale_stochastic_two_eyes",
			"downscale_stochastic_two_eyes_msaa", "minmax"}, {"forward_depth", "no_depth", "reverse_depth"}),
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
