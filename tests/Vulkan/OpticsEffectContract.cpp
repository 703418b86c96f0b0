// The tables of the optics renderer's effect and constant record (see EffectContract.h).
#include "EffectContract.h"

#include "Sky/OpticsConstants.h"

namespace
{
	using namespace vanto::test;
	using vanto::sky::OpticsConstants;

	// Registers the one quad technique, the sampler, texture and constant buffer expected of the
	// "optics" effect, and the field list of its constant record, as static initialisers.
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

	// The two reserved members are registered with an "optics" prefix, unlike the others, which
	// keep their C++ names.
	const bool kOpticsLayout = RegisterRecordLayout(LayoutOf<OpticsConstants>("OpticsConstants", {
		VANTO_FIELDS(OpticsConstants, worldViewProj, colour, view, invProj, invViewProj, direction, radius, depthToDistanceParams,
			flareConstant1, flareConstant2),
		VANTO_FIELD_AS(OpticsConstants, reserved0, "opticsReserved0"),
		VANTO_FIELD_AS(OpticsConstants, reserved1, "opticsReserved1"),
	}));
}
