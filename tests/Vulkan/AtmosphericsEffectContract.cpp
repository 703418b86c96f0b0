// The table of the atmospherics renderer's effect and of its two constant
// records (see EffectContract.h); EarthShadowConstants is the sky's record.
#include "EffectContract.h"

#include "Sky/AtmosphericsConstants.h"

namespace
{
	using namespace vanto::test;
	using vanto::sky::AtmosphericsPerViewConstants;
	using vanto::sky::AtmosphericsUniforms;

	// 16 x 16 threads a group: the renderer divides the x and y sizes of
	// what each pass writes by 16, and the shaders walk the third dimension.
	const bool kAtmospherics = RegisterEffectContract({
		"atmospherics",
		Computes({16, 16, 1}, {"godrays_accumulation", "godrays_volume", "scattering_volume", "scattering_volume_godrays"}),
		Resources({
			{ResourceKind::Sampler, {"atmosphericsClampSampler", "atmosphericsWrapSampler"}},
			{ResourceKind::Texture2D, {"cloudShadowTexture", "godraysTexture", "inscTexture", "lossTexture", "skylTexture"}},
			{ResourceKind::Texture3D, {"cloudTexture", "godraysVolume"}},
			{ResourceKind::RwTexture2D, {"targetTexture"}},
			{ResourceKind::RwTexture3D, {"lossVolume", "targetVolume", "targetVolume_U8"}},
		}),
		{
			{"EarthShadowConstants", 9},
			{"AtmosphericsUniforms", 11},
			{"AtmosphericsPerViewConstants", 12},
		},
	});

	// Registered by the initialiser of a namespace-scope constant, so it happens at static
	// initialisation without a call from any test; the bool only gives that call somewhere to
	// stand. The string repeats the name bound to 12 in the effect's table above, so a rename has
	// to reach both places. Padding members go in through the AS form under a prefixed name,
	// because this record and AtmosphericsUniforms both have a reserved4: here it becomes
	// perViewReserved4, there uniformsReserved4, and the two stay distinct.
	const bool kPerView = RegisterRecordLayout(LayoutOf<AtmosphericsPerViewConstants>("AtmosphericsPerViewConstants", {
		VANTO_FIELDS(AtmosphericsPerViewConstants, worldToLightspace, lightspaceToWorld, cloudShadowMatrix, cloudShadowOrigin),
		VANTO_FIELD_AS(AtmosphericsPerViewConstants, reserved0, "perViewReserved0"),
		VANTO_FIELD(AtmosphericsPerViewConstants, cloudShadowScale),
		VANTO_FIELD_AS(AtmosphericsPerViewConstants, reserved1, "perViewReserved1"),
		VANTO_FIELDS(AtmosphericsPerViewConstants, cameraPosition, lightspaceOffset, scatteringGridSize, godrayStrength,
			godraysGridSize),
		VANTO_FIELD_AS(AtmosphericsPerViewConstants, reserved2, "perViewReserved2"),
		VANTO_FIELD(AtmosphericsPerViewConstants, amortizationOffset),
		VANTO_FIELD_AS(AtmosphericsPerViewConstants, reserved3, "perViewReserved3"),
		VANTO_FIELDS(AtmosphericsPerViewConstants, amortizationScale, cloudiness, targetSize),
		VANTO_FIELD_AS(AtmosphericsPerViewConstants, reserved4, "perViewReserved4"),
	}));

	// Same scheme for the record bound to 11. Its one renamed member, reserved4, sits between
	// shadowDirection and directionToSun, which is why the list is split into two runs around it;
	// zero keeps its own name. Keep each entry in its place when adding a member.
	const bool kUniforms = RegisterRecordLayout(LayoutOf<AtmosphericsUniforms>("AtmosphericsUniforms", {
		VANTO_FIELDS(AtmosphericsUniforms, lightDirection, cloudBaseKm, mieRayleighRatio, cloudTopKm, zero, hazeEccentricity,
			shadowRangeMetres, cloudOrigin, cloudWrap, cloudScales, cloudLightAsymmetry, overcastAmount, maxDistanceMetres,
			overcastBaseKm, overcastThicknessKm, shadowDirection),
		VANTO_FIELD_AS(AtmosphericsUniforms, reserved4, "uniformsReserved4"),
		VANTO_FIELDS(AtmosphericsUniforms, directionToSun, planetRadiusKm),
	}));
}
