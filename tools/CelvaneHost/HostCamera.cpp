/*
 * Builds view and projection matrices for row vectors by plain trigonometry, keeping no state. The
 * turning view is the host view at a fixed height and tilt, its azimuth set by the frames left.
 */
#include "tools/CelvaneHost/HostCamera.h"

#include <cmath>

namespace vanto::host
{
	Matrix MakeHostViewMatrix(float height, float azimuth, float elevation)
	{
		const float ce = std::cos(elevation), se = std::sin(elevation);
		const float forward[3] = {std::sin(azimuth) * ce, std::cos(azimuth) * ce, se};
		const float right[3] = {std::cos(azimuth), -std::sin(azimuth), 0.0f};
		// up = right x forward
		const float up[3] = {right[1] * forward[2] - right[2] * forward[1], right[2] * forward[0] - right[0] * forward[2],
							 right[0] * forward[1] - right[1] * forward[0]};
		const float eye[3] = {0.0f, 0.0f, height};
		auto dot = [](const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
		// View-space axes as the columns: x right, y up, z backwards.
		return {right[0], up[0], -forward[0], 0.0f,
				right[1], up[1], -forward[1], 0.0f,
				right[2], up[2], -forward[2], 0.0f,
				-dot(eye, right), -dot(eye, up), dot(eye, forward), 1.0f};
	}

	Matrix MakeHostProjection(float verticalFov, float aspect, float nearMetres)
	{
		// A point d metres ahead gets clip z = nearMetres and w = d, so its depth is nearMetres /
		// d: with 0.5, 1 at 0.5 m and 0.05 at 10 m.
		const float f = 1.0f / std::tan(0.5f * verticalFov);
		return {f / aspect, 0.0f, 0.0f,		  0.0f,
				0.0f,		f,	  0.0f,		  0.0f,
				0.0f,		0.0f, 0.0f,		  -1.0f,
				0.0f,		0.0f, nearMetres, 0.0f};
	}

	Matrix MakeTurningViewMatrix(int framesLeft)
	{
		constexpr float kDegrees = 3.14159265f / 180.0f;
		// 50 frames before the end the azimuth is 1 radian short of 250 degrees.
		return MakeHostViewMatrix(200.0f, 250.0f * kDegrees - 0.02f * float(framesLeft), 10.0f * kDegrees);
	}
}
