#include "Plugins/UE4/PluginRenderInterface/FrameRecordCheck.h"

#include "Math/FloatHelpers.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace vanto
{
	namespace
	{
		std::string Describe(const HostViewport &v)
		{
			return std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.w) + " x " + std::to_string(v.h);
		}

		std::string TextureFault(const ExternalTexture &t, const char *what, int maxSide)
		{
			if (!t.texture)
				return {};
			if (t.width <= 0 || t.height <= 0 || t.width > maxSide || t.height > maxSide)
				return std::string("the ") + what + " texture is " + std::to_string(t.width) + " x " + std::to_string(t.height) +
					   ", outside 1 to " + std::to_string(maxSide) + " a side";
			return {};
		}

		// Sums in 64 bits: a host's x + w may overflow an int.
		std::string ViewportFault(const HostViewport &v, const ExternalTexture &t, const char *what, int eye, int maxSide)
		{
			const int64_t right = int64_t(v.x) + v.w, bottom = int64_t(v.y) + v.h;
			const bool known = t.texture != nullptr;
			const int64_t w = known ? t.width : maxSide, h = known ? t.height : maxSide;
			if (v.x >= 0 && v.y >= 0 && v.w >= 0 && v.h >= 0 && right <= w && bottom <= h)
				return {};
			return std::string("the ") + what + " viewport of eye " + std::to_string(eye) + " (" + Describe(v) + ") is " +
				   (v.x < 0 || v.y < 0 || v.w < 0 || v.h < 0 ? std::string("negative")
															  : "outside its " + std::to_string(w) + " x " + std::to_string(h) +
																	(known ? " texture" : " pixels the device takes"));
		}
	}

	std::string FindFrameRecordFault(const RenderFrameStruct &frame, int maxTextureSide)
	{
		// Every texel drawn is scaled by the exposure: one that is not a finite
		// number would fill the host's target with NaNs.
		for (const auto &[value, what] : {std::pair(frame.exposure, "exposure"), std::pair(frame.gamma, "gamma")})
			if (!std::isfinite(value))
				return std::string("the ") + what + " " + std::to_string(value) + " is not a finite number";
		// A negative one would write negative radiances.
		if (frame.exposure < 0.0f)
			return "the exposure " + std::to_string(frame.exposure) + " is negative";
		// A camera that is nowhere draws nothing that means anything (a missing matrix is refused later).
		for (const auto &[matrix, what] : {std::pair(frame.viewMatrices, "view"), std::pair(frame.projectionMatrices, "projection")})
			if (matrix && !math::AllFinite(matrix, 16))
				return std::string("the ") + what + " matrix holds a value that is not a finite number";
		std::string fault = TextureFault(frame.colourTexture, "colour", maxTextureSide);
		if (fault.empty())
			fault = TextureFault(frame.depthTexture, "depth", maxTextureSide);
		for (int eye = 0; eye < 3 && fault.empty(); ++eye)
		{
			fault = ViewportFault(frame.targetViewports[eye], frame.colourTexture, "target", eye, maxTextureSide);
			if (fault.empty())
				fault = ViewportFault(frame.depthViewports[eye], frame.depthTexture, "depth", eye, maxTextureSide);
		}
		return fault;
	}
}
