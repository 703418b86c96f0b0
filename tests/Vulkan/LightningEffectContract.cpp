// The tables of the lightning renderer's effect and constant records (see EffectContract.h).
#include "EffectContract.h"

#include "Weather/LightningConstants.h"

namespace
{
	using namespace vanto::test;
	using namespace vanto::clouds;

	// Records what the "lightning" effect is expected to offer (techniques with their passes,
	// resources by kind, constant buffers) and the field lists of its two constant records. The
	// registrations run as initialisers of namespace-scope constants, so they happen during static
	// initialisation, in the order written, with no call from elsewhere in the file.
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

	// The member length is registered under the name "channelLength", so the two names differ on
	// purpose here. It has its own entry between two VANTO_FIELDS runs, which keeps its place
	// after parentCount and before branchSpacing.
	const bool kLightningConstantsLayout = RegisterRecordLayout(LayoutOf<LightningConstants>("LightningConstants", {
		VANTO_FIELDS(LightningConstants, colour, branchAngleRadians, startPos, segmentsLog2, endPos, strikeThicknessMetres,
			roughness, motion, numLevels, numBranches, parentCount),
		VANTO_FIELD_AS(LightningConstants, length, "channelLength"),
		VANTO_FIELDS(LightningConstants, branchSpacing, motionPhase, seed, maxRadiance, progress, lightningReserved0, firstVertex,
			level, lightningReserved1),
	}));
	// Every field keeps its C++ name here, and the record's string repeats the one in the effect's
	// constant table above.
	const bool kLightningPerViewConstantsLayout = RegisterRecordLayout(LayoutOf<LightningPerViewConstants>("LightningPerViewConstants", {
		VANTO_FIELDS(LightningPerViewConstants, viewProj, depthToDistance, depthViewport, cloudViewParams, viewportSize,
			glowShape, depthFlags, brightnessScale, minPixelWidth, frustumTangents, cameraPosition, maxDistanceMetres,
			largestRadiance, lightningPerViewReserved1, lightningPerViewReserved2),
	}));
}
