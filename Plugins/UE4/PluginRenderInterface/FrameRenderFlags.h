#pragma once
// How a host's frame flags select what the weather renderer draws for a view.
#include "Weather/RenderFlags.h"

namespace vanto
{
	// 0 for an ordinary view, 1 for one eye of a stereo pair (frame flag 0x20),
	// 3 for a stereo eye that reuses the other eye's low-resolution results
	// (0x20 with 0x40), 2 for both eyes in one target (0x100, whatever the
	// other two say).
	int ViewTypeOfFrame(int frameFlags);

	// The main pass: the standard word, without depth blending unless asked;
	// a cubemap face draws only the sky, clouds and cosmic background.
	clouds::RenderFlags MainPassRenderFlags(bool cubemap, int viewType, bool depthBlend);

	// The pass after the host's translucent geometry: lightning and
	// precipitation, which write alpha when the pass clears the target first.
	clouds::RenderFlags PostTranslucentRenderFlags(int viewType, bool clear);
}
