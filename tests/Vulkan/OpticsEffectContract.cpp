// The tables of the optics renderer's effect and constant record (see EffectContract.h).
#include "EffectContract.h"

#include "Sky/OpticsConstants.h"

namespace
{
	using namespace vanto::test;
	using vanto::sky::OpticsConstants;

	const bool kOptics = RegisterEffectContract({
		"optics",
		Quads({"vanto_flare"}),
		Resources({
			{ResourceKind::Sampler, {"clampSamplerState"}},
			{ResourceKind::Texture2D, {"flareTexture"}},
		}),
		{
			{"OpticsConstants", 10},
		},
	});

	const bool kOpticsLayout = RegisterRecordLayout(LayoutOf<OpticsConstants>(
		"OpticsConstants", {
							   VANTO_FIELD(OpticsConstants, worldViewProj),
							   VANTO_FIELD(OpticsConstants, colour),
							   VANTO_FIELD(OpticsConstants, view),
							   VANTO_FIELD(OpticsConstants, invProj),
							   VANTO_FIELD(OpticsConstants, invViewProj),
							   VANTO_FIELD(OpticsConstants, direction),
							   VANTO_FIELD(OpticsConstants, radius),
							   VANTO_FIELD(OpticsConstants, depthToDistanceParams),
							   VANTO_FIELD(OpticsConstants, flareConstant1),
							   VANTO_FIELD(OpticsConstants, flareConstant2),
							   VANTO_FIELD_AS(OpticsConstants, reserved0, "opticsReserved0"),
							   VANTO_FIELD_AS(OpticsConstants, reserved1, "opticsReserved1"),
						   }));
}
