// Constants of the "mixed_resolution" effect (slot 11, 1240 bytes), shared
// with the engine's MixedResolutionConstants record.
#ifndef MIXED_RESOLUTION_CONSTANTS_SL
#define MIXED_RESOLUTION_CONSTANTS_SL

CONSTANT_BUFFER(MixedResolutionConstants, 11)
{
	uvec4 activeFaces[8];             // 0: entries 0 to 5 = (face, first group, groups per row, 0)
	uvec4 faceUpdateRanges[8];        // 128: per face (x0, y0, x1, y1), x1 and y1 one past the last pixel
	uvec4 faceTargetRanges[8];        // 256: per face, the pixels the view sees this frame
	mat4 faceInvViewProj[8];          // 384: faces 0 to 5, clip to camera-centred world
	mat4 viewProj;                    // 896: camera-centred world to clip
	mat4 viewProjAlternateEye;        // 960
	mat4 reservedMatrix;              // 1024
	vec4 depthSamplingRange;          // 1088
	vec4 depthToLinFadeDistParams;    // 1104: stored depth to distance over the maximum distance
	vec4 tanHalfFovAndOffset;         // 1120
	ivec2 fullResDims;                // 1136
	ivec2 depthViewportDims;          // 1144
	ivec2 lowResDims;                 // 1152
	ivec2 reservedDims;               // 1160
	ivec2 unitDims;                   // 1168
	vec2 sampleRange;                 // 1176: a cube texel's footprint in clip units
	vec4 depthViewportTexCoords[2];   // 1184: per eye, first pixel centre and size in texture coordinates
	vec2 stochasticOffset;            // 1216: footprint shift in footprint widths
	float depthTemporalAlpha;         // 1224
	float nearFarHistory;             // 1228: 1 when the near/far ring holds earlier frames' footprints of the depth
	float thresholdDepth;             // 1232
	float thresholdFraction;          // 1236: threshold distance over the maximum distance
};

#endif
