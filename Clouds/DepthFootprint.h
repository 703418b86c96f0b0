#pragma once
// The CPU twin of the depth downscale of the "mixed_resolution" effect: which
// host depth pixels a cube-face texel covers, and the nearest and farthest
// depth among them with the edge flag. The shader and these functions do the
// same arithmetic, so tests can compare the GPU's texels with them.
#include "Clouds/MixedResolutionConstants.h"

#include <vector>

namespace vanto::clouds
{
	using crossplatform::vec3;

	// Largest number of pixels read along each axis of a footprint: wider
	// footprints are sampled on a regular grid of this many columns and rows.
	inline constexpr int kMaxFootprintSamples = 8;

	enum class DepthConvention
	{
		Reverse, // 1 at the near plane, 0 at infinity
		Forward, // 0 at the near plane, 1 at the far plane
	};

	// The host pixels [x0, x1) x [y0, y1) of a texel's footprint, in texels
	// of the whole depth texture; empty when the texel is off the screen.
	struct DepthFootprint
	{
		int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
		bool IsEmpty() const { return x1 <= x0 || y1 <= y0; }
	};

	// The direction that a cube lookup gives the centre of texel (x, y) of a
	// face size pixels wide, in the usual face order (+x, -x, +y, -y, +z, -z).
	vec3 CubeFaceTexelDirection(int face, int x, int y, int size);

	// The footprint of texel (x, y) of a face seen by one eye (0 or 1),
	// shifted by offset footprint widths.
	DepthFootprint GetDepthFootprint(const MixedResolutionConstants &constants, int face, int x, int y, vec2 offset, int eye);

	// The k-th of the columns (or rows) read from a footprint span [first, end).
	int FootprintSample(int first, int end, int k);
	int FootprintSampleCount(int first, int end);

	// Nearest depth, farthest depth, edge flag (the two lie further apart than
	// the threshold distance), 1 for a texel that saw the screen. An empty
	// footprint gives the farthest depth of the convention twice and 0.
	// depth holds width x length single-sample values.
	vec4 DownscaleFootprint(const std::vector<float> &depth, int width, const DepthFootprint &footprint, DepthConvention convention,
							const MixedResolutionConstants &constants);

	// The distance, over the maximum distance, of a stored depth.
	float DepthToDistanceFraction(float depth, const vec4 &depthToLinFadeDistParams);
}
