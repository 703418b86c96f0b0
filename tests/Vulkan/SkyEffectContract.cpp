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
		// Fifteen passes come from here, five techniques by three passes. The name is made a
		// std::string because comparing two const char pointers would compare addresses, not text.
		// Only stars is a Draw; the others are Quads.
		for (const char *t : {"stars", "sun", "planet", "planet_untextured", "flare"})
			for (const char *pass : {"reverse_depth", "forward_depth", "depth_test"})
				passes.push_back({t, pass, std::string(t) == "stars" ? PassKind::Draw : PassKind::Quad});
		// The multisampled variants are techniques of their own and have just the two passes that
		// read a depth texture. The depth_test pass reads none, so it needs no such variant. That
		// makes six more.
		for (const char *t : {"stars_msaa", "sun_msaa", "planet_msaa"})
			for (const char *pass : {"reverse_depth", "forward_depth"})
				passes.push_back({t, pass, std::string(t) == "stars_msaa" ? PassKind::Draw : PassKind::Quad});
		// Here the multisampled variants are extra passes of the same technique, not separate
		// techniques, so five passes by five techniques add 25.
		for (const char *pass : {"reverse_depth", "forward_depth", "reverse_depth_msaa", "forward_depth_msaa", "depth_test"})
			for (const char *t : {"background_latlongsphere", "ground", "ground_unshadowed", "ground_from_fade", "ground_from_fade_unshadowed"})
				passes.push_back({t, pass, PassKind::Quad});
		// With this one, 15 + 6 + 25 + 1 = 47 passes have been appended behind those the caller
		// handed in.
		passes.push_back({"sun_query", "p0", PassKind::Quad});
		return passes;
	}

	// The light table's blend runs a row of 64 texels a group, the lighting
	// queries one thread a group, a group a query.
	const bool kSky = RegisterEffectContract({
		"sky",
		SkyPasses(Passes({
			Quads({"colour_technique", "fade_3d_to_2d", "illumination_buffer", "show_2d_light_table", "show_cross_section",
				"show_illumination_buffer", "show_light_table"}),
			Computes({64, 1, 1}, {"interp_light_table"}),
			Computes({1, 1, 1}, {"lighting_queries"}),
		})),
		Resources({
			{ResourceKind::Texture2D, {"backgroundTexture", "cloudShadowTexture", "depthTexture", "flareTexture", "lossTexture",
				"inscTexture", "lightTable2DTexture"}},
			{ResourceKind::Sampler, {"clampSamplerState", "wrapSamplerState"}},
			{ResourceKind::Texture2DMS, {"depthTextureMS"}},
			{ResourceKind::StructuredBuffer, {"starsSB", "lightingQueryInputs"}},
			{ResourceKind::RwStructuredBuffer, {"lightingQueryResults"}},
			{ResourceKind::Texture3D, {"fadeTexture1", "fadeTexture2", "sourceTexture"}},
			{ResourceKind::RwTexture2D, {"targetTexture"}},
		}),
		{
			{"DebugConstants", 7},
			{"EarthShadowConstants", 9},
			{"SkyConstants", 10},
			{"GroundShadowConstants", 11},
		},
	});

	// Registration happens as the constant is initialised, so no test has to call it.
	// VANTO_FIELD_AS is for a member listed under another name than its C++ one: reserved0 becomes
	// skyReserved0, which keeps it apart from the reserved members of the other records.
	const bool kSkyConstants = RegisterRecordLayout(LayoutOf<SkyConstants>("SkyConstants", {
		VANTO_FIELD(SkyConstants, worldViewProj),
		VANTO_FIELD_AS(SkyConstants, reservedMatrix, "skyReservedMatrix"),
		VANTO_FIELD(SkyConstants, altitudeTexCoord),
		VANTO_FIELD_AS(SkyConstants, reserved0, "skyReserved0"),
		VANTO_FIELDS(SkyConstants, interpolation, brightness, invViewProj, viewportToTexRegionScaleBias, cameraPosition,
			lightDirection, groundLight, colour, radiusRadians, forwardDepth, discBrightness, fadesBound),
		VANTO_FIELD_AS(SkyConstants, reserved3, "skyReserved3"),
		VANTO_FIELDS(SkyConstants, maxFadeDistanceKm, maxAltitudeKm, minAltitudeKm, cycled, horizonSine, starPointSize,
			sunDiscBrightness, sunDiscClamp),
	}));

	// Only reserved needs a second name here, with the record's own prefix; the other members are
	// listed under their C++ names.
	const bool kEarthShadowConstants = RegisterRecordLayout(LayoutOf<EarthShadowConstants>("EarthShadowConstants", {
		VANTO_FIELDS(EarthShadowConstants, sunDirection, radiusOnCylinder, cylinderNormal, maxFadeDistanceOverRadius,
			shadowTableParams, normalizedSunHeight, illuminationFade),
		VANTO_FIELD_AS(EarthShadowConstants, reserved, "earthShadowReserved"),
	}));

	// No member is renamed, since groundShadowReserved already carries its record's prefix in C++.
	const bool kGroundShadowConstants = RegisterRecordLayout(LayoutOf<GroundShadowConstants>("GroundShadowConstants", {
		VANTO_FIELDS(GroundShadowConstants, groundToCloudShadow, groundCloudShadow, groundCloudWrap, groundShadowReserved),
	}));
}
