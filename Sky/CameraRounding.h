#pragma once
// A turning view's position comes back from its view matrix a few float
// steps off each frame, in every axis alike: what is made from the camera
// holds while the camera stays within this rounding of where it was made.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <algorithm>
#include <cmath>

namespace vanto::sky
{
	// The share of the camera's distance from the origin, at least a metre.
	constexpr float kCameraRounding = 1e-5f;

	// The rounding of a camera this far from the origin (metres).
	inline float CameraRoundingMetres(float distanceMetres)
	{
		return kCameraRounding * std::max(1.0f, distanceMetres);
	}

	// Two camera positions (metres) are one camera: every axis within the
	// rounding of the farther.
	inline bool SameCamera(const crossplatform::vec3 &a, const crossplatform::vec3 &b)
	{
		const float rounding = CameraRoundingMetres(std::max(length(a), length(b)));
		for (int i = 0; i < 3; i++)
			if (!(std::fabs(a[i] - b[i]) <= rounding))
				return false;
		return true;
	}
}
