#pragma once
// A view that tests place by hand: at the eye, looking along a direction
// with z up, projected with reversed depth.
#include "Math/Matrix4x4.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Platform/CrossPlatform/ViewStruct.h"

namespace vanto::test
{
	// The far plane 0 puts it at infinity.
	inline void SetReversedView(crossplatform::ViewStruct &v, const float eye[3], const float forward[3], float horizontalFov,
								float verticalFov, float nearPlane, float farPlane)
	{
		const float up[3] = {0.0f, 0.0f, 1.0f};
		math::Matrix4x4 view;
		crossplatform::MakeViewMatrixFromDirection(view, forward, up, eye);
		v.view = view;
		v.proj = math::Matrix4x4(crossplatform::MakeDepthReversedProjectionMatrix(horizontalFov, verticalFov, nearPlane, farPlane));
		crossplatform::ViewStruct::Init(v);
	}
}
