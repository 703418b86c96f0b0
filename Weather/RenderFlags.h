#pragma once
// The flag word that selects what the weather renderer draws for one view.
#include <cstdint>

namespace vanto::clouds
{
	enum RenderFlags : uint32_t
	{
		NoRenderFlags = 0,
		Cubemap = 0x0001,			 // one face of a cubemap: no lightning or precipitation
		StereoEye = 0x0002,			 // one eye of a stereo pair
		ReuseLowResolution = 0x0004, // composite the view's previous low-resolution results
		Sun = 0x0008,
		Planets = 0x0010,
		Stars = 0x0020,
		CosmicBackground = 0x0040,
		Lightning = 0x0080,
		Precipitation = 0x0100,
		SkyAndClouds = 0x0200, // depth downscale, low-resolution clouds, celestial background and composite
		BothEyes = 0x0400,	   // the background and composite twice, into the left and right halves
		DepthBlending = 0x0800,
		CloudRendererFlag = 0x1000, // passed on to the cloud renderers only
		PrecipitationWriteAlpha = 0x2000
	};

	inline RenderFlags operator|(RenderFlags a, RenderFlags b) { return RenderFlags(uint32_t(a) | uint32_t(b)); }
	inline RenderFlags operator&(RenderFlags a, RenderFlags b) { return RenderFlags(uint32_t(a) & uint32_t(b)); }
	inline RenderFlags operator~(RenderFlags a) { return RenderFlags(~uint32_t(a)); }
	inline bool Has(RenderFlags flags, RenderFlags bit) { return (uint32_t(flags) & uint32_t(bit)) != 0; }

	// What a frame owner draws for an ordinary view.
	constexpr RenderFlags kStandardRenderFlags = RenderFlags(0x1A78);
}
