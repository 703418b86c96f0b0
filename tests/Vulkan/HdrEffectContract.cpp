// The table of the effect "hdr": the HDR renderer's techniques and the
// weather composite's groups (see EffectContract.h). HdrConstants' layout is
// with the core records.
#include "EffectContract.h"

#include "Platform/CrossPlatform/HdrConstants.h"

namespace
{
	using namespace vanto::test;
	using namespace vanto::crossplatform;

	EffectContract HdrContract()
	{
		EffectContract c{
			"hdr",
			{
				{"downscale2", "p0", PassKind::Quad},
				{"exposure_gamma", "main", PassKind::Quad},
				{"exposure_gamma", "msaa", PassKind::Quad},
				{"glow_exposure_gamma", "main", PassKind::Quad},
				{"glow_exposure_gamma", "msaa", PassKind::Quad},
				{"infra_red", "main", PassKind::Quad},
				{"infra_red", "msaa", PassKind::Quad},
				{"vanto_glow", "p0", PassKind::Quad},
				{"cubemap_to_screenspace_visibility", "p0", PassKind::Quad},
			},
			{
				{"clampSamplerState", ResourceKind::Sampler},
				{"scatteringVolumeSamplerState", ResourceKind::Sampler},
				{"glowTexture", ResourceKind::Texture2D},
				{"imageTexture", ResourceKind::Texture2D},
				{"imageTextureMS", ResourceKind::Texture2DMS},
				{"depthTexture", ResourceKind::Texture2D},
				{"depthTextureMS", ResourceKind::Texture2DMS},
				{"imageCubeArrayTex", ResourceKind::TextureCubeArray},
				{"nearFarTexture", ResourceKind::TextureCubeArray},
				{"lightpassTexture", ResourceKind::TextureCubeArray},
				{"inscatterVolumeTexture", ResourceKind::Texture3D},
				{"godraysVolumeTexture", ResourceKind::Texture3D},
				{"loss2dTexture", ResourceKind::Texture2D},
				{"inscatter2dTexture", ResourceKind::Texture2D},
				{"skylight2dTexture", ResourceKind::Texture2D},
				{"cloud2DTexture", ResourceKind::TextureCubeArray},
			},
			{
				{"HdrConstants", 12},
			},
		};
		const char *passes[] = {"reverse_depth", "forward_depth", "no_depth"};
		for (const char *group : {"composite_atmospherics", "composite_atmospherics_near_interp", "composite_atmospherics_msaa",
								  "composite_atmospherics_msaa_near_interp"})
			for (const char *technique : {"main", "main_with_godrays", "main_with_lightpass", "main_with_lightpass_godrays"})
				for (const char *pass : passes)
					c.passes.push_back({std::string(group) + "::" + technique, pass, PassKind::Quad});
		for (const char *pass : passes)
		{
			c.passes.push_back({"composite_atmospherics::debug", pass, PassKind::Quad});
			c.passes.push_back({"composite_atmospherics_cubemap::cubemap", pass, PassKind::Quad});
		}
		return c;
	}

	const bool kHdr = RegisterEffectContract(HdrContract());
}
