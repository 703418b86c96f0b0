// The tables of the lightning renderer's effect and constant records (see EffectContract.h).
#include "EffectContract.h"

#include "Clouds/LightningConstants.h"

namespace
{
	using namespace vanto::test;
	using namespace vanto::clouds;

	const bool kLightning = RegisterEffectContract({
		"lightning",
		Passes({
			Computes({64, 1, 1}, {"branch_fractal", "initial_fractal"}),
			Draws({"lightning_thick", "lightning_thin"}, {"forward_depth", "reverse_depth"}),
			Quads({"random"}),
		}),
		Resources({
			{ResourceKind::TextureCubeArray, {"cloudDepthTexture"}},
			{ResourceKind::Texture2D, {"depthTexture", "randomTexture"}},
			{ResourceKind::Texture2DMS, {"depthTextureMS"}},
			{ResourceKind::Sampler, {"pointSamplerState"}},
			{ResourceKind::StructuredBuffer, {"vertices"}},
			{ResourceKind::RwStructuredBuffer, {"verticesRW"}},
		}),
		{
			{"LightningPerViewConstants", 8},
			{"LightningConstants", 10},
		},
	});

	const bool kLightningConstantsLayout = RegisterRecordLayout(LayoutOf<LightningConstants>("LightningConstants", {
													  VANTO_FIELD(LightningConstants, colour),
													  VANTO_FIELD(LightningConstants, branchAngleRadians),
													  VANTO_FIELD(LightningConstants, startPos),
													  VANTO_FIELD(LightningConstants, segmentsLog2),
													  VANTO_FIELD(LightningConstants, endPos),
													  VANTO_FIELD(LightningConstants, strikeThicknessMetres),
													  VANTO_FIELD(LightningConstants, roughness),
													  VANTO_FIELD(LightningConstants, motion),
													  VANTO_FIELD(LightningConstants, numLevels),
													  VANTO_FIELD(LightningConstants, numBranches),
													  VANTO_FIELD(LightningConstants, parentCount),
													  VANTO_FIELD_AS(LightningConstants, length, "channelLength"),
													  VANTO_FIELD(LightningConstants, branchSpacing),
													  VANTO_FIELD(LightningConstants, motionPhase),
													  VANTO_FIELD(LightningConstants, seed),
													  VANTO_FIELD(LightningConstants, maxRadiance),
													  VANTO_FIELD(LightningConstants, progress),
													  VANTO_FIELD(LightningConstants, lightningReserved0),
													  VANTO_FIELD(LightningConstants, firstVertex),
													  VANTO_FIELD(LightningConstants, level),
													  VANTO_FIELD(LightningConstants, lightningReserved1),
												  }));
	const bool kLightningPerViewConstantsLayout = RegisterRecordLayout(LayoutOf<LightningPerViewConstants>("LightningPerViewConstants", {
													  VANTO_FIELD(LightningPerViewConstants, viewProj),
													  VANTO_FIELD(LightningPerViewConstants, depthToDistance),
													  VANTO_FIELD(LightningPerViewConstants, depthViewport),
													  VANTO_FIELD(LightningPerViewConstants, cloudViewParams),
													  VANTO_FIELD(LightningPerViewConstants, viewportSize),
													  VANTO_FIELD(LightningPerViewConstants, glowShape),
													  VANTO_FIELD(LightningPerViewConstants, depthFlags),
													  VANTO_FIELD(LightningPerViewConstants, brightnessScale),
													  VANTO_FIELD(LightningPerViewConstants, minPixelWidth),
													  VANTO_FIELD(LightningPerViewConstants, frustumTangents),
													  VANTO_FIELD(LightningPerViewConstants, cameraPosition),
													  VANTO_FIELD(LightningPerViewConstants, maxDistanceMetres),
													  VANTO_FIELD(LightningPerViewConstants, lightningPerViewReserved1),
													  VANTO_FIELD(LightningPerViewConstants, lightningPerViewReserved2),
												  }));
}
