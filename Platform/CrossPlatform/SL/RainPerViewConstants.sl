// Per-view constants of the "rain" effect (slot 8, 496 bytes), shared with
// the engine's RainPerViewConstants record. Index 0 of a pair is the view's
// previous render, index 1 this one.
#ifndef RAIN_PER_VIEW_CONSTANTS_SL
#define RAIN_PER_VIEW_CONSTANTS_SL

CONSTANT_BUFFER(RainPerViewConstants, 8)
{
	mat4 worldViewProj[2];          // 0: centred view times the 0.05 m to 50 m projection
	mat4 viewMatrix[2];             // 128
	mat4 rainDepthTransform;        // 256: world metres to the rain depth texture's (u, v, depth)
	vec4 frustumTangents;           // 320
	vec4 cameraPosition[2];         // 336
	vec4 particleOffset[2];         // 368
	vec4 depthToDistanceNear;       // 400
	vec4 depthToDistance;           // 416
	vec4 depthViewport;             // 432: (w, h, x, y) in texture coordinates
	int boundTextures;              // 448: 1 rain depth, 2 rain map, 4 cloud shadow, 8 cubemap
	float rainPerViewReserved0;     // 452
	vec2 viewportSize;              // 456: pixels
	vec3 smoothedDisplacement;      // 464
	float maxFadeFactor;            // 476: 250 / the fade distance
	float rainDepthTextureScale;    // 480
	float nearFadeFactor;           // 484
	float nearestRainMetres;        // 488
	float rainPerViewReserved1;     // 492
};

#endif
