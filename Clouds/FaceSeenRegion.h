#pragma once
// The part of a cube face that a view's frustum reaches. A face's view
// region bounds the screen's edges projected onto the face's plane, and a
// face the frustum only comes near (the edges' points just in front of its
// plane project far outside it) gets a wide band that the view never shows:
// the view above the horizon gave the upward face half of its texels. The
// raytrace traces the view region only where this region reaches.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::clouds
{
	using crossplatform::vec4;

	// (u min, v min, u max, v max) of the face's texture, in the directions
	// of CubeFaceTexelDirection, that the frustum reaches when the face is
	// widened by the fraction widening of its width on every side; m is the
	// transpose of the view's centred inverse view-projection (it multiplies
	// column vectors). Met only beyond the face's edge, the region is a line
	// along the edge; (1, 1, 0, 0), the minimum above the maximum, when the
	// frustum misses the widened face; the whole face when the screen's
	// corners have no finite direction.
	vec4 GetFaceSeenRegion(int face, const float *m, float widening);
}
