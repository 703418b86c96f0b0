#include "Weather/CompositeSelection.h"

namespace vanto::clouds
{
	CompositeSelection SelectComposite(const CompositeInputs &in)
	{
		// The debug composite shows linear depth as a reversed-depth view would.
		if (in.debug)
			return {"composite_atmospherics", "debug", "reverse_depth"};
		const bool cubemap = Has(in.flags, Cubemap);
		const char *group;
		if (cubemap)
			group = "composite_atmospherics_cubemap";
		else if (in.msaa)
			group = in.nearInterpolation ? "composite_atmospherics_msaa_near_interp" : "composite_atmospherics_msaa";
		else
			group = in.nearInterpolation ? "composite_atmospherics_near_interp" : "composite_atmospherics";
		const char *technique;
		if (cubemap)
			technique = "cubemap";
		else if (in.lightpass)
			technique = in.godrays ? "main_with_lightpass_godrays" : "main_with_lightpass";
		else
			technique = in.godrays ? "main_with_godrays" : "main";
		const char *pass = Has(in.flags, DepthBlending) ? (in.reverseDepth ? "reverse_depth" : "forward_depth") : "no_depth";
		return {group, technique, pass};
	}
}
