#pragma once
// The view being drawn: the host's matrices and the values derived from them.
#include "Math/Matrix4x4.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::crossplatform
{
	struct Frustum
	{
		// The first four form one vec4 that is copied into constant buffers together.
		float tanHalfHorizontalFov = 0.0f;
		float tanHalfVerticalFov = 0.0f;
		float horizontalOffset = 0.0f;
		float verticalOffset = 0.0f;
		float nearZ = 0.0f;
		float farZ = 0.0f;
		bool reverseDepth = false;
	};

	struct ViewStruct
	{
		bool initialized = false;
		int view_id = 0;
		math::Matrix4x4 view;
		math::Matrix4x4 proj;
		math::Matrix4x4 invViewProj;
		vec3 cam_pos = {0.0f, 0.0f, 0.0f};
		vec3 view_dir = {0.0f, 0.0f, 0.0f};
		vec3 up = {0.0f, 0.0f, 0.0f};
		Frustum frustum;
		// 0: projected depth; 1: linear between near and far.
		int depthTextureStyle = 0;

		// Derives frustum, invViewProj, cam_pos, view_dir and up from view and
		// proj; call again whenever either changes.
		static void Init(ViewStruct &vs);
	};
}
