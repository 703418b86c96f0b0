/*
 * Turns a host's frame flag bits into a view type, and a view type into the flag word of a pass,
 * without keeping any state.
 */
#include "Plugins/UE4/PluginRenderInterface/FrameRenderFlags.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"

namespace vanto
{
	using namespace clouds;

	int ViewTypeOfFrame(int frameFlags)
	{
		// Tested first, so it overrides the stereo bits: 0x120 gives 2, not 1.
		if (frameFlags & FRAME_VIEW_TYPE_2)
			return 2;
		if (!(frameFlags & FRAME_STEREO))
			return 0;
		// 0x40 counts only beside 0x20: 0x60 gives 3, 0x40 alone gives 0.
		return (frameFlags & FRAME_STEREO_TYPE_3) ? 3 : 1;
	}

	RenderFlags MainPassRenderFlags(bool cubemap, int viewType, bool depthBlend)
	{
		// Returns before viewType and depthBlend are looked at.
		if (cubemap)
			return Cubemap | CosmicBackground | SkyAndClouds;
		RenderFlags flags = kStandardRenderFlags;
		if (!depthBlend)
			flags = flags & ~DepthBlending;
		if (viewType > 0)
			flags = flags | StereoEye;
		if (viewType == 3)
			flags = flags | ReuseLowResolution;
		// Type 2 has StereoEye from the test above as well.
		if (viewType == 2)
			flags = flags | BothEyes;
		return flags;
	}

	RenderFlags PostTranslucentRenderFlags(int viewType, bool clear)
	{
		RenderFlags flags = Lightning | Precipitation;
		if (clear)
			flags = flags | PrecipitationWriteAlpha;
		if (viewType > 0)
			flags = flags | StereoEye;
		if (viewType == 2)
			flags = flags | ReuseLowResolution;
		return flags;
	}
}
