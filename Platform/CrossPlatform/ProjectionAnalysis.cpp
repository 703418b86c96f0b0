/*
 * Recovers near, far, field of view and offsets from the 16 floats of a perspective matrix, and
 * packs the constants that turn stored depth into distance. The matrix overload rebuilds the
 * frustum for linear depth, while the view overload uses the stored one.
 */
#include "Platform/CrossPlatform/ProjectionAnalysis.h"

#include <cmath>

namespace vanto::crossplatform
{
	Frustum GetFrustumFromProjectionMatrix(const float *m)
	{
		Frustum f;
		// View-space z at which the stored depth is 0 (a) and 1 (b).
		float a = 0.0f;
		if (m[10] != 0.0f)
			a = -m[14] / m[10];
		float b = (m[14] - m[15]) / (m[11] - m[10]);
		// The view looks down -z, so depth 0 at the larger z means forward depth: near 1 and far
		// 100 give a = -1, b = -100. An infinite reverse matrix leaves a at 0, which is also above
		// b, hence the second test.
		if (a > b && a != 0.0f)
		{
			f.reverseDepth = false;
			f.nearZ = -a;
			f.farZ = -b;
		}
		else
		{
			f.reverseDepth = true;
			f.nearZ = -b;
			f.farZ = -a;
		}
		f.tanHalfHorizontalFov = std::fabs(m[11] / m[0]);
		f.tanHalfVerticalFov = std::fabs(m[11] / m[5]);
		f.horizontalOffset = -m[8] / m[0];
		f.verticalOffset = -m[9] / m[5];
		return f;
	}

	float GetDepthFromDistance(float distance, const float *m)
	{
		float z = m[11] < 0.0f ? -distance : distance;
		return std::fabs((m[10] * z + m[14]) / (m[11] * z + m[15]));
	}

	namespace
	{
		vec4 LinearDepthParameters(const Frustum &f, float maxDistance)
		{
			// With near 1, far 101 and maxDistance 100, d = 0.5 gives 0.01 + 0.5 = 0.51, or
			// distance 51.
			return vec4(f.nearZ / maxDistance, 0.0f, 1.0f, (f.farZ - f.nearZ) / maxDistance);
		}
	}

	vec4 GetDepthToDistanceParameters(int depthTextureStyle, const float *m, float maxDistance)
	{
		switch (depthTextureStyle)
		{
		case 0:
			// Solves the projection for distance, m[14] / (d + m[10]), which holds for m[11] = -1
			// and m[15] = 0.
			return vec4(m[14], maxDistance, m[10] * maxDistance, 0.0f);
		case 1:
			return LinearDepthParameters(GetFrustumFromProjectionMatrix(m), maxDistance);
		default:
			return vec4(0.0f, 0.0f, 0.0f, 0.0f);
		}
	}

	vec4 GetDepthToDistanceParameters(const ViewStruct &viewStruct, float maxDistance)
	{
		if (viewStruct.depthTextureStyle == 1)
			return LinearDepthParameters(viewStruct.frustum, maxDistance);
		return GetDepthToDistanceParameters(viewStruct.depthTextureStyle, viewStruct.proj, maxDistance);
	}
}
