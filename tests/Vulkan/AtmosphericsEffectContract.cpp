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

	const bool kPerView = RegisterRecordLayout(LayoutOf<AtmosphericsPerViewConstants>(
		"AtmosphericsPerViewConstants", {
											VANTO_FIELD(AtmosphericsPerViewConstants, worldToLightspace),
											VANTO_FIELD(AtmosphericsPerViewConstants, lightspaceToWorld),
											VANTO_FIELD(AtmosphericsPerViewConstants, cloudShadowMatrix),
											VANTO_FIELD(AtmosphericsPerViewConstants, cloudShadowOrigin),
											VANTO_FIELD_AS(AtmosphericsPerViewConstants, reserved0, "perViewReserved0"),
											VANTO_FIELD(AtmosphericsPerViewConstants, cloudShadowScale),
											VANTO_FIELD_AS(AtmosphericsPerViewConstants, reserved1, "perViewReserved1"),
											VANTO_FIELD(AtmosphericsPerViewConstants, cameraPosition),
											VANTO_FIELD(AtmosphericsPerViewConstants, lightspaceOffset),
											VANTO_FIELD(AtmosphericsPerViewConstants, scatteringGridSize),
											VANTO_FIELD(AtmosphericsPerViewConstants, godrayStrength),
											VANTO_FIELD(AtmosphericsPerViewConstants, godraysGridSize),
											VANTO_FIELD_AS(AtmosphericsPerViewConstants, reserved2, "perViewReserved2"),
											VANTO_FIELD(AtmosphericsPerViewConstants, amortizationOffset),
											VANTO_FIELD_AS(AtmosphericsPerViewConstants, reserved3, "perViewReserved3"),
											VANTO_FIELD(AtmosphericsPerViewConstants, amortizationScale),
											VANTO_FIELD(AtmosphericsPerViewConstants, cloudiness),
											VANTO_FIELD(AtmosphericsPerViewConstants, targetSize),
											VANTO_FIELD_AS(AtmosphericsPerViewConstants, reserved4, "perViewReserved4"),
										}));

	const bool kUniforms = RegisterRecordLayout(LayoutOf<AtmosphericsUniforms>(
		"AtmosphericsUniforms", {
									VANTO_FIELD(AtmosphericsUniforms, lightDirection),
									VANTO_FIELD(AtmosphericsUniforms, cloudBaseKm),
									VANTO_FIELD(AtmosphericsUniforms, mieRayleighRatio),
									VANTO_FIELD(AtmosphericsUniforms, cloudTopKm),
									VANTO_FIELD(AtmosphericsUniforms, zero),
									VANTO_FIELD(AtmosphericsUniforms, hazeEccentricity),
									VANTO_FIELD(AtmosphericsUniforms, shadowRangeMetres),
									VANTO_FIELD(AtmosphericsUniforms, cloudOrigin),
									VANTO_FIELD(AtmosphericsUniforms, cloudWrap),
									VANTO_FIELD(AtmosphericsUniforms, cloudScales),
									VANTO_FIELD(AtmosphericsUniforms, cloudLightAsymmetry),
									VANTO_FIELD(AtmosphericsUniforms, overcastAmount),
									VANTO_FIELD(AtmosphericsUniforms, maxDistanceMetres),
									VANTO_FIELD(AtmosphericsUniforms, overcastBaseKm),
									VANTO_FIELD(AtmosphericsUniforms, overcastThicknessKm),
									VANTO_FIELD(AtmosphericsUniforms, shadowDirection),
									VANTO_FIELD_AS(AtmosphericsUniforms, reserved4, "uniformsReserved4"),
									VANTO_FIELD(AtmosphericsUniforms, directionToSun),
									VANTO_FIELD(AtmosphericsUniforms, planetRadiusKm),
								}));
}
