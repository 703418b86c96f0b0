// The tables of the precipitation renderer's effect and constant records (see EffectContract.h).
#include "EffectContract.h"

#include "Clouds/PrecipitationConstants.h"

namespace
{
	using namespace vanto::test;
	using namespace vanto::clouds;

	// Every technique of both groups has the four passes.
	std::vector<PassContract> RainPasses()
	{
		std::vector<PassContract> passes;
		for (const char *group : {"dont_write_alpha", "write_alpha"})
			for (const char *technique : {"rain_particles_no_cubemap_nomask", "rain_particles_nomask", "rain_particles_normal_nomask", "snow_particles_nomask"})
				for (const char *pass : {"forward_depth", "forward_depth_msaa", "reverse_depth", "reverse_depth_msaa"})
					passes.push_back({std::string(group) + "::" + technique, pass, PassKind::Quad});
		return passes;
	}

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

	const bool kRainConstantsLayout = RegisterRecordLayout(LayoutOf<RainConstants>("RainConstants", {
													  VANTO_FIELD(RainConstants, rainMapMatrix),
													  VANTO_FIELD(RainConstants, cubemapTransform),
													  VANTO_FIELD(RainConstants, lightColour),
													  VANTO_FIELD(RainConstants, lightDir),
													  VANTO_FIELD(RainConstants, particleSize),
													  VANTO_FIELD(RainConstants, fallVelocity),
													  VANTO_FIELD(RainConstants, intensity),
													  VANTO_FIELD(RainConstants, waver),
													  VANTO_FIELD(RainConstants, brightnessScale),
													  VANTO_FIELD(RainConstants, phasePrevious),
													  VANTO_FIELD(RainConstants, phase),
													  VANTO_FIELD(RainConstants, timeStepSeconds),
													  VANTO_FIELD(RainConstants, precipitationRadiusMetres),
													  VANTO_FIELD(RainConstants, skyIrradiance),
													  VANTO_FIELD(RainConstants, rainReserved0),
												  }));
	const bool kRainPerViewConstantsLayout = RegisterRecordLayout(LayoutOf<RainPerViewConstants>("RainPerViewConstants", {
													  VANTO_FIELD(RainPerViewConstants, worldViewProj),
													  VANTO_FIELD(RainPerViewConstants, viewMatrix),
													  VANTO_FIELD(RainPerViewConstants, rainDepthTransform),
													  VANTO_FIELD(RainPerViewConstants, frustumTangents),
													  VANTO_FIELD(RainPerViewConstants, cameraPosition),
													  VANTO_FIELD(RainPerViewConstants, particleOffset),
													  VANTO_FIELD(RainPerViewConstants, depthToDistanceNear),
													  VANTO_FIELD(RainPerViewConstants, depthToDistance),
													  VANTO_FIELD(RainPerViewConstants, depthViewport),
													  VANTO_FIELD(RainPerViewConstants, boundTextures),
													  VANTO_FIELD(RainPerViewConstants, rainPerViewReserved0),
													  VANTO_FIELD(RainPerViewConstants, viewportSize),
													  VANTO_FIELD(RainPerViewConstants, smoothedDisplacement),
													  VANTO_FIELD(RainPerViewConstants, maxFadeFactor),
													  VANTO_FIELD(RainPerViewConstants, rainDepthTextureScale),
													  VANTO_FIELD(RainPerViewConstants, nearFadeFactor),
													  VANTO_FIELD(RainPerViewConstants, nearestRainMetres),
													  VANTO_FIELD(RainPerViewConstants, rainPerViewReserved1),
												  }));
}
