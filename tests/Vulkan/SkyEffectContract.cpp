// The table of the sky renderer's effect and of its three constant records
// (see EffectContract.h).
#include "EffectContract.h"

#include "Sky/SkyConstants.h"

#include <string>
#include <vector>

namespace
{
	using namespace vanto::test;
	using vanto::sky::EarthShadowConstants;
	using vanto::sky::GroundShadowConstants;
	using vanto::sky::SkyConstants;

	// The celestial techniques: a pass per depth convention reading the
	// host's depth texture, and the far-plane test without one.
	std::vector<PassContract> SkyPasses(std::vector<PassContract> passes)
	{
		for (const char *t : {"stars", "sun", "planet", "planet_untextured", "flare"})
			for (const char *pass : {"reverse_depth", "forward_depth", "depth_test"})
				passes.push_back({t, pass, std::string(t) == "stars" ? PassKind::Draw : PassKind::Quad});
		for (const char *t : {"stars_msaa", "sun_msaa", "planet_msaa"})
			for (const char *pass : {"reverse_depth", "forward_depth"})
				passes.push_back({t, pass, std::string(t) == "stars_msaa" ? PassKind::Draw : PassKind::Quad});
		for (const char *pass : {"reverse_depth", "forward_depth", "reverse_depth_msaa", "forward_depth_msaa", "depth_test"})
			for (const char *t : {"background_latlongsphere", "ground"})
				passes.push_back({t, pass, PassKind::Quad});
		passes.push_back({"sun_query", "p0", PassKind::Quad});
		return passes;
	}

	// One thread a group: the light table's blend dispatches (width, 4, 1)
	// groups and the lighting queries one group a query.
	const bool kSky = RegisterEffectContract({
		"sky",
		SkyPasses({
			{"colour_technique", "p0", PassKind::Quad},
			{"fade_3d_to_2d", "p0", PassKind::Quad},
			{"illumination_buffer", "p0", PassKind::Quad},
			{"interp_light_table", "p0", PassKind::Compute, {1, 1, 1}},
			{"lighting_queries", "p0", PassKind::Compute, {1, 1, 1}},
			{"show_2d_light_table", "p0", PassKind::Quad},
			{"show_cross_section", "p0", PassKind::Quad},
			{"show_illumination_buffer", "p0", PassKind::Quad},
			{"show_light_table", "p0", PassKind::Quad},
		}),
		{
			{"backgroundTexture", ResourceKind::Texture2D},
			{"clampSamplerState", ResourceKind::Sampler},
			{"cloudShadowTexture", ResourceKind::Texture2D},
			{"depthTexture", ResourceKind::Texture2D},
			{"depthTextureMS", ResourceKind::Texture2DMS},
			{"flareTexture", ResourceKind::Texture2D},
			{"lossTexture", ResourceKind::Texture2D},
			{"starsSB", ResourceKind::StructuredBuffer},
			{"wrapSamplerState", ResourceKind::Sampler},
			{"fadeTexture1", ResourceKind::Texture3D},
			{"fadeTexture2", ResourceKind::Texture3D},
			{"inscTexture", ResourceKind::Texture2D},
			{"lightTable2DTexture", ResourceKind::Texture2D},
			{"lightingQueryInputs", ResourceKind::StructuredBuffer},
			{"lightingQueryResults", ResourceKind::RwStructuredBuffer},
			{"sourceTexture", ResourceKind::Texture3D},
			{"targetTexture", ResourceKind::RwTexture2D},
		},
		{
			{"DebugConstants", 7},
			{"EarthShadowConstants", 9},
			{"SkyConstants", 10},
			{"GroundShadowConstants", 11},
		},
	});

	const bool kSkyConstants = RegisterRecordLayout(LayoutOf<SkyConstants>(
		"SkyConstants", {
							VANTO_FIELD(SkyConstants, worldViewProj),
							VANTO_FIELD_AS(SkyConstants, reservedMatrix, "skyReservedMatrix"),
							VANTO_FIELD(SkyConstants, altitudeTexCoord),
							VANTO_FIELD_AS(SkyConstants, reserved0, "skyReserved0"),
							VANTO_FIELD(SkyConstants, interpolation),
							VANTO_FIELD(SkyConstants, brightness),
							VANTO_FIELD(SkyConstants, invViewProj),
							VANTO_FIELD(SkyConstants, viewportToTexRegionScaleBias),
							VANTO_FIELD(SkyConstants, cameraPosition),
							VANTO_FIELD(SkyConstants, lightDirection),
							VANTO_FIELD(SkyConstants, groundLight),
							VANTO_FIELD(SkyConstants, colour),
							VANTO_FIELD(SkyConstants, radiusRadians),
							VANTO_FIELD(SkyConstants, forwardDepth),
							VANTO_FIELD(SkyConstants, discBrightness),
							VANTO_FIELD(SkyConstants, fadesBound),
							VANTO_FIELD_AS(SkyConstants, reserved3, "skyReserved3"),
							VANTO_FIELD(SkyConstants, maxFadeDistanceKm),
							VANTO_FIELD(SkyConstants, maxAltitudeKm),
							VANTO_FIELD(SkyConstants, minAltitudeKm),
							VANTO_FIELD(SkyConstants, cycled),
							VANTO_FIELD(SkyConstants, horizonSine),
							VANTO_FIELD(SkyConstants, starPointSize),
							VANTO_FIELD(SkyConstants, sunDiscBrightness),
							VANTO_FIELD(SkyConstants, sunDiscClamp),
						}));

	const bool kEarthShadowConstants = RegisterRecordLayout(LayoutOf<EarthShadowConstants>(
		"EarthShadowConstants", {
									VANTO_FIELD(EarthShadowConstants, sunDirection),
									VANTO_FIELD(EarthShadowConstants, radiusOnCylinder),
									VANTO_FIELD(EarthShadowConstants, cylinderNormal),
									VANTO_FIELD(EarthShadowConstants, maxFadeDistanceOverRadius),
									VANTO_FIELD(EarthShadowConstants, shadowTableParams),
									VANTO_FIELD(EarthShadowConstants, normalizedSunHeight),
									VANTO_FIELD(EarthShadowConstants, illuminationFade),
									VANTO_FIELD_AS(EarthShadowConstants, reserved, "earthShadowReserved"),
								}));

	const bool kGroundShadowConstants = RegisterRecordLayout(LayoutOf<GroundShadowConstants>(
		"GroundShadowConstants", {
									 VANTO_FIELD(GroundShadowConstants, groundToCloudShadow),
									 VANTO_FIELD(GroundShadowConstants, groundCloudShadow),
									 VANTO_FIELD(GroundShadowConstants, groundCloudWrap),
									 VANTO_FIELD(GroundShadowConstants, groundShadowReserved),
								 }));
}
