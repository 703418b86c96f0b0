#pragma once
// The constant block of the "mixed_resolution" effect: which cube faces and
// pixel ranges the depth downscale covers this frame, the matrices that take
// a cube-face texel to the host's screen, and the host depth's viewport.
// Matrices are stored as the shaders multiply them: clip = viewProj * pos.
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::clouds
{
	using crossplatform::int2;
	using crossplatform::mat4;
	using crossplatform::uint4;
	using crossplatform::vec2;
	using crossplatform::vec4;

	struct MixedResolutionConstants
	{
		static constexpr int bindingIndex = 11;
		uint4 activeFaces[8];	   // entries 0 to 5: (face, first group, groups per row, 0), as FaceDispatch packs them
		uint4 faceUpdateRanges[8]; // per face: (x0, y0, x1, y1), x1 and y1 one past the last pixel
		uint4 faceTargetRanges[8]; // per face: the pixels of the view's region this frame
		// Faces 0 to 5: clip to camera-centred world. These face views look the
		// opposite way to a cube lookup's faces: the lookup direction of face
		// coordinates (s, t) is -(faceInvViewProj * (s, -t, 1, 1)).
		mat4 faceInvViewProj[8];
		mat4 viewProj;			   // camera-centred world to clip
		mat4 viewProjAlternateEye;
		mat4 reservedMatrix;
		vec4 depthSamplingRange;
		vec4 depthToLinFadeDistParams; // stored depth to distance over the maximum distance
		vec4 tanHalfFovAndOffset;
		int2 fullResDims;
		int2 depthViewportDims;
		int2 lowResDims;
		int2 reservedDims;
		int2 unitDims;
		vec2 sampleRange; // a cube texel's footprint, in clip units across the screen
		vec4 depthViewportTexCoords[2]; // per eye: first pixel centre and size, in texture coordinates
		vec2 stochasticOffset;			// footprint shift this frame, in footprint widths
		float depthTemporalAlpha;
		float nearFarHistory; // 1 when the near/far ring holds earlier frames' footprints of the depth, else 0
		float thresholdDepth;
		float thresholdFraction; // threshold distance over the maximum distance
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(MixedResolutionConstants);
}
