#pragma once
// What a perspective projection tells about its view: the frustum, and the
// conversions between stored depth and distance that the shaders use.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Platform/CrossPlatform/ViewStruct.h"

namespace vanto::crossplatform
{
	// Reads the convention, near and far distances, half-angle tangents and
	// off-centre terms back from a projection. An infinite reverse projection
	// reads back with farZ 0.
	Frustum GetFrustumFromProjectionMatrix(const float *proj);

	// The depth a point at that distance in front of the camera stores.
	float GetDepthFromDistance(float distance, const float *proj);

	// (x, y, z, w) such that for a stored depth d, x/(d·y + z) + d·w is the
	// distance in units of maxDistance. Style 0: the depth texture holds
	// projected depth; style 1: depth linear between near and far; any other
	// style gives zeros.
	vec4 GetDepthToDistanceParameters(int depthTextureStyle, const float *proj, float maxDistance);
	// The same from a view, with the style and, for style 1, the frustum that
	// ViewStruct::Init stored.
	vec4 GetDepthToDistanceParameters(const ViewStruct &viewStruct, float maxDistance);
}
