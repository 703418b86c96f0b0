#pragma once
// View matrices of the six cubemap faces and their inverse view-projections.
// Face i looks along the table's axis with the table's up vector; the face
// index must be 0 to 5. negateAxes negates the whole rotation. negateUp does
// not change any matrix: callers choose it per use and get the same faces,
// but the two cached tables keep its variants apart.
#include "Math/Matrix4x4.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::crossplatform
{
	// Rotation taking world directions (row vectors) into the face's view
	// space: look becomes −z and up +y (mirrored swaps the handedness).
	math::Matrix4x4 MakeLookAtRotation(const math::Vector3 &look, const math::Vector3 &up, bool mirrored);

	void MakeCubeMatrices(math::Matrix4x4 out[6], const float *position, bool negateUp, bool negateAxes);
	// Face view at the origin, copied from a table built on first use.
	void GetCubeMatrix(math::Matrix4x4 &out, int face, bool negateUp, bool negateAxes);
	void GetCubeMatrixAtPosition(math::Matrix4x4 &out, int face, const float *position, bool negateUp, bool negateAxes);
	// inverse(face view · 90-degree reverse-depth projection with an infinite far plane).
	void GetCubeInvViewProjMatrix(math::Matrix4x4 &out, int face, bool negateUp, bool negateAxes);

	// The part (u min, v min, u max, v max) of a face's texture that a view
	// covers; m is the transpose of the view's centred inverse view-projection
	// (it multiplies column vectors). A face that no sample reaches gives an
	// empty range with the minimum above the maximum.
	vec4 GetCubeFaceClipRange(int face, const float *m);
}
