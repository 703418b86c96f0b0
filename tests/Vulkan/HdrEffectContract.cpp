// The table of the effect "hdr": the HDR renderer's techniques and the
// weather composite's groups (see EffectContract.h). HdrConstants' layout is
// with the core records.
#include "EffectContract.h"

#include "Platform/CrossPlatform/HdrConstants.h"

namespace
{
	using namespace vanto::test;
	using namespace vanto::crossplatform;

	// Lists the irregular passes and the resources literally, then appends the composite passes in
	// loops, since their names are products of a few parts; 108 are added in all.
	EffectContract HdrContract()
	{
		EffectContract c{
			"hdr",
			Passes({
				Quads({"downscale2", "vanto_glow", "cubemap_to_screenspace_visibility", "sky_air_table"}),
				Quads({"exposure_gamma", "glow_exposure_gamma", "infra_red"}, {"main", "msaa"}),
			}),
			Resources({
				{ResourceKind::Sampler, {"clampSamplerState", "scatteringVolumeSamplerState"}},
				{ResourceKind::Texture2D, {"glowTexture", "imageTexture", "depthTexture", "loss2dTexture", "inscatter2dTexture",
					"skylight2dTexture", "skyAirTexture"}},
				{ResourceKind::Texture2DMS, {"imageTextureMS", "depthTextureMS"}},
				{ResourceKind::TextureCubeArray, {"imageCubeArrayTex", "nearFarTexture", "lightpassTexture", "cloud2DTexture"}},
				{ResourceKind::Texture3D, {"inscatterVolumeTexture", "godraysVolumeTexture"}},
			}),
			{
				{"HdrConstants", 12},
			},
		};
		const char *passes[] = {"reverse_depth", "forward_depth", "no_depth"};
		// 4 groups x 4 techniques x 3 passes x 2 endings make 96 entries. The ending belongs to
		// the technique, not the pass, as in
		// composite_atmospherics_msaa::main_with_godrays_without_2d with pass no_depth. An empty
		// ending gives the plain technique.
		for (const char *group : {"composite_atmospherics", "composite_atmospherics_near_interp", "composite_atmospherics_msaa",
								  "composite_atmospherics_msaa_near_interp"})
			for (const char *technique : {"main", "main_with_godrays", "main_with_lightpass", "main_with_lightpass_godrays"})
				for (const char *pass : passes)
					for (const char *without2D : {"", "_without_2d"})
						c.passes.push_back({std::string(group) + "::" + technique + without2D, pass, PassKind::Quad});
		// These techniques have no _without_2d form, so they stay out of the product above: four
		// for each depth pass, 12 in all. main_without_clouds exists for the plain and msaa groups
		// but not for their near_interp forms.
		for (const char *pass : passes)
		{
			c.passes.push_back({"composite_atmospherics::debug", pass, PassKind::Quad});
			c.passes.push_back({"composite_atmospherics_cubemap::cubemap", pass, PassKind::Quad});
			for (const char *group : {"composite_atmospherics", "composite_atmospherics_msaa"})
				c.passes.push_back({std::string(group) + "::main_without_clouds", pass, PassKind::Quad});
		}
		return c;
	}

	// The table is built once, during static initialisation, and needs a function because a braced
	// initialiser can't hold the loops.
	const bool kHdr = RegisterEffectContract(HdrContract());
}
