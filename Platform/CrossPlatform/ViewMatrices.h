#pragma once
// View matrices and the view-projection products that renderers hand to their
// shaders. A "centred" view is the view with its translation removed, so the
// products built from it work in camera-relative world coordinates. Every
// product writes a separate output and leaves its inputs unchanged.
#include "Math/Matrix4x4.h"

namespace vanto::crossplatform
{
	// inverse(centred view · proj)
	void MakeInvViewProjMatrix(float *out, const float *view, const float *proj);
	// inverse(world · centred view · proj)
	void MakeInvWorldViewProjMatrix(float *out, const float *world, const float *view, const float *proj);
	// transpose(view · proj), for constant buffers
	void MakeViewProjMatrix(float *out, const float *view, const float *proj);
	// transpose(centred view · proj), for constant buffers
	void MakeCentredViewProjMatrix(float *out, const float *view, const float *proj);
	// world · view · proj in the row layout; view · proj when world is null.
	void MakeWorldViewProjMatrix(float *out, const float *world, const float *view, const float *proj);
	// transpose(world · centred view · proj), for constant buffers
	void MakeCentredWorldViewProjMatrix(float *out, const float *world, const float *view, const float *proj);

	// Camera position, view direction (−z) and up (+y) in world space; any
	// output may be null. Each output receives three floats.
	void GetCameraPosVector(const float *view, float *position, float *direction, float *up);
	// The position only, in storage owned by the function (overwritten by the next call).
	const float *GetCameraPosVector(const float *view);

	// View matrix looking along direction with up as close to the given up as
	// possible; the position is optional. A direction parallel to up has no side
	// axis: the up axis is then taken from the world axis least aligned with
	// the direction.
	void MakeViewMatrixFromDirection(math::Matrix4x4 &out, const float *direction, const float *up, const float *position);
	// Side and up axes of a camera looking along direction (normalised into d).
	void MakeCameraAxes(math::Vector3 &d, math::Vector3 &side, math::Vector3 &camUp, const float *direction, const float *up);
}
