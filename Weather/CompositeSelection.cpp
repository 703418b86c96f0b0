#include "Weather/CompositeSelection.h"

namespace vanto::clouds
{
	namespace
	{
		// Away from cubemaps, by [multisampled depth][near interpolation].
		const char *const kGroups[2][2] = {{"composite_atmospherics", "composite_atmospherics_near_interp"},
										   {"composite_atmospherics_msaa", "composite_atmospherics_msaa_near_interp"}};
		// Away from cubemaps, by [light pass][god rays].
		const char *const kTechniques[2][2] = {{"main", "main_with_godrays"}, {"main_with_lightpass", "main_with_lightpass_godrays"}};
		// The same without the 2D layer's read.
		const char *const kTechniquesWithout2D[2][2] = {{"main_without_2d", "main_with_godrays_without_2d"},
														{"main_with_lightpass_without_2d", "main_with_lightpass_godrays_without_2d"}};
	}

	CompositeSelection SelectComposite(const CompositeInputs &in)
	{
		// The debug composite shows linear depth as a reversed-depth view would.
		if (in.debug)
			return {"composite_atmospherics", "debug", "reverse_depth"};
		const bool cubemap = Has(in.flags, Cubemap);
		const char *group = cubemap ? "composite_atmospherics_cubemap" : kGroups[in.msaa][in.nearInterpolation];
		// A 2D layer's framebuffer still cleared gives no cloud either: the
		// technique that leaves its read out draws the same.
		const char *technique = cubemap ? "cubemap" : (in.layer2D ? kTechniques : kTechniquesWithout2D)[in.lightpass][in.godrays];
		const char *pass = Has(in.flags, DepthBlending) ? (in.reverseDepth ? "reverse_depth" : "forward_depth") : "no_depth";
		// With both cloud framebuffers cleared, the clouds' reads give no
		// cloud, exactly: a technique that leaves them out draws the same.
		if (!cubemap && !in.clouds && !in.lightpass && !in.godrays)
			return {kGroups[in.msaa][0], "main_without_clouds", pass};
		return {group, technique, pass};
	}
}
