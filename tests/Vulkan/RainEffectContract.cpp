// The tables of the precipitation renderer's effect and constant records (see EffectContract.h).
#include "EffectContract.h"

#include "Weather/PrecipitationConstants.h"

namespace
{
	using namespace vanto::test;
	using namespace vanto::clouds;

	// Every technique of both groups has the four passes.
	std::vector<PassContract> RainPasses()
	{
		// Two groups of four techniques with four passes each give 32 entries, each naming one
		// pass of one technique.
		std::vector<PassContract> passes;
		// Group and technique are joined with two colons, so the first entry is technique
		// dont_write_alpha::rain_particles_no_cubemap_nomask with pass forward_depth. A technique
		// present in only one group could not be listed by these nested loops.
		for (const char *group : {"dont_write_alpha", "write_alpha"})
			for (const char *technique : {"rain_particles_no_cubemap_nomask", "rain_particles_nomask", "rain_particles_normal_nomask", "snow_particles_nomask"})
				for (const char *pass : {"forward_depth", "forward_depth_msaa", "reverse_depth", "reverse_depth_msaa"})
					passes.push_back({std::string(group) + "::" + technique, pass, PassKind::Quad});
		return passes;
	}

	// The call runs while the program's namespace-scope variables are initialised, and the
	// constant exists to give it a place to run. RainPasses is called in the same step, so it may
	// not depend on variables of other source files being ready.
	const bool kRain = RegisterEffectContract({
		"rain",
		RainPasses(),
		Resources({
			{ResourceKind::Sampler, {"clampSamplerState", "pointSamplerState", "wrapSamplerState"}},
			{ResourceKind::Texture2D, {"cloudShadowTexture", "depthTexture", "rainDepthTexture", "rainMapTexture"}},
			{ResourceKind::TextureCube, {"cubeTexture"}},
			{ResourceKind::Texture2DMS, {"depthTextureMS"}},
		}),
		{
			{"RainPerViewConstants", 8},
			{"RainConstants", 10},
		},
	});

	// The members are listed by name, so one renamed in RainConstants must be renamed here too.
	const bool kRainConstantsLayout = RegisterRecordLayout(LayoutOf<RainConstants>("RainConstants", {
		VANTO_FIELDS(RainConstants, rainMapMatrix, cubemapTransform, lightColour, lightDir, particleSize, fallVelocity, intensity,
			waver, brightnessScale, phasePrevious, phase, timeStepSeconds, precipitationRadiusMetres, skyIrradiance, skyRadiance),
	}));
	// A separate registration, because the per-view record is a type of its own.
	const bool kRainPerViewConstantsLayout = RegisterRecordLayout(LayoutOf<RainPerViewConstants>("RainPerViewConstants", {
		VANTO_FIELDS(RainPerViewConstants, worldViewProj, viewMatrix, rainDepthTransform, frustumTangents, cameraPosition,
			particleOffset, depthToDistanceNear, depthToDistance, depthViewport, boundTextures, rainPerViewReserved0,
			viewportSize, smoothedDisplacement, maxFadeFactor, rainDepthTextureScale, nearFadeFactor, nearestRainMetres,
			rainPerViewReserved1),
	}));
}
