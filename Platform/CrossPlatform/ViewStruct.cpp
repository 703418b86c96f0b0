/*
 * Fills in a view's remaining fields from its two matrices.
 */
#include "Platform/CrossPlatform/ViewStruct.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/ViewMatrices.h"

namespace vanto::crossplatform
{
	void ViewStruct::Init(ViewStruct &vs)
	{
		vs.frustum = GetFrustumFromProjectionMatrix(vs.proj);
		// Made from the centred view, so unprojected points are relative to the camera.
		MakeInvViewProjMatrix(vs.invViewProj, vs.view, vs.proj);
		GetCameraPosVector(vs.view, vs.cam_pos, vs.view_dir, vs.up);
		vs.initialized = true;
	}
}
