#pragma once
// Which group, technique and pass of the effect "hdr" composites a view's
// clouds and atmospherics, from what the view has: the kind of target,
// a multisampled depth, near-cloud interpolation, a light pass, god rays,
// the depth convention and whether any clouds, and any of the 2D layer's,
// are to be shown.
#include "Weather/RenderFlags.h"

namespace vanto::clouds
{
	struct CompositeInputs
	{
		RenderFlags flags = NoRenderFlags; // Cubemap and DepthBlending are read
		bool msaa = false;				   // the depth texture is multisampled
		bool nearInterpolation = false;	   // the near-interpolation fraction is above 0
		bool lightpass = false;			   // the cloud renderer wrote a light pass
		bool godrays = false;			   // a scattering volume (with god rays) is read
		bool reverseDepth = false;		   // the view's depth runs from 1 near to 0 far
		bool debug = false;				   // the debug composite
		bool clouds = true;				   // a cloud framebuffer may hold clouds
		bool layer2D = true;			   // the 2D layer's framebuffer may hold clouds
	};

	struct CompositeSelection
	{
		const char *group;
		const char *technique;
		const char *pass;
	};

	CompositeSelection SelectComposite(const CompositeInputs &in);
}
