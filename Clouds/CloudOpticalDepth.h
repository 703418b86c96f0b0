#pragma once
// How a cloud layer's light gets through it: the keyframe volume's eight-bit
// code of an optical depth, tau / (tau + kOpticalDepthScale), and the share
// of diffuse light that crosses a depth of thick cloud, which falls as
// 1 / (1 + 3/4 (1 - g) tau) (two-stream), not as exp(-tau). Twins of
// Platform/Vulkan/GLSL/CloudOpticalDepth.glsl, same names and arithmetic.
#include <algorithm>

namespace vanto::clouds
{
	constexpr float kOpticalDepthScale = 4.0f;
	// The largest code decoded, so that a full channel reads as finite.
	constexpr float kLargestOpticalDepthCode = 254.0f / 255.0f;

	inline float EncodeOpticalDepth(float tau)
	{
		tau = std::max(tau, 0.0f);
		return tau / (tau + kOpticalDepthScale);
	}

	inline float DecodeOpticalDepth(float code)
	{
		code = std::clamp(code, 0.0f, kLargestOpticalDepthCode);
		return kOpticalDepthScale * code / (1.0f - code);
	}

	inline float DiffuseTransmittance(float tau, float g)
	{
		return 1.0f / (1.0f + 0.75f * (1.0f - std::clamp(g, -0.99f, 0.99f)) * std::max(tau, 0.0f));
	}
}
