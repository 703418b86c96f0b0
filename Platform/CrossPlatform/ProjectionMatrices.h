#pragma once
// Perspective and orthographic projections for row vectors (clip = (x, y, z, 1)·P)
// with view space looking along −z, so element 11 is −1 and clip w = −z.
// Reverse depth (1 at near, 0 at far) is the default; a reverse projection
// whose far distance is not above 0 has an infinite far plane.
#include "Math/Matrix4x4.h"

namespace vanto::crossplatform
{
	// Tangents of the half angles above, below, left and right of the view axis.
	struct ProjectionTangents
	{
		float up = 0.0f;
		float down = 0.0f;
		float left = 0.0f;
		float right = 0.0f;
	};

	// The builders write into one matrix owned by each function and return its
	// address: the next call of the same function overwrites it. Angles are the
	// full horizontal and vertical fields of view in radians.
	const float *MakeDepthReversedProjectionMatrix(float horizontalFov, float verticalFov, float nearZ, float farZ);
	const float *MakeDepthForwardProjectionMatrix(float horizontalFov, float verticalFov, float nearZ, float farZ);
	const float *MakeDepthReversedProjectionMatrix(const ProjectionTangents &tangents, float nearZ, float farZ);
	const float *MakeDepthForwardProjectionMatrix(const ProjectionTangents &tangents, float nearZ, float farZ);

	// Maps the box to x, y in [−1, 1] and depth −1 at near, 1 at far, with w = 1.
	math::Matrix4x4 MakeOrthoProjectionMatrix(float left, float right, float bottom, float top, float nearZ, float farZ);

	// Replaces the depth terms of a perspective projection, keeping its depth
	// convention; a reverse projection gets the infinite form when far <= 0.
	void SetProjectionNearFar(math::Matrix4x4 &proj, float nearZ, float farZ);
	// Turns a reverse-depth projection into the forward one with the same near
	// and far; an infinite reverse projection becomes the forward projection
	// with its far plane at infinity. Forward projections are left alone.
	void ConvertProjectionToForwardDepth(math::Matrix4x4 &proj);
}
