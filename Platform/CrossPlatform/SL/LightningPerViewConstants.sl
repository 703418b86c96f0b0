// Per-view constants of the "lightning" effect (slot 8, 192 bytes), shared
// with the engine's LightningPerViewConstants record.
#ifndef LIGHTNING_PER_VIEW_CONSTANTS_SL
#define LIGHTNING_PER_VIEW_CONSTANTS_SL

CONSTANT_BUFFER(LightningPerViewConstants, 8)
{
	mat4 viewProj;                  // 0
	vec4 depthToDistance;           // 64
	vec4 depthViewport;             // 80: (w, h, x, y) in texture coordinates
	vec4 cloudViewParams;           // 96
	vec2 viewportSize;              // 112: pixels
	vec2 glowShape;                 // 120
	vec2 depthFlags;                // 128: x the depth is multisampled, y there is one
	float brightnessScale;          // 136
	float minPixelWidth;            // 140: pixels
	vec4 frustumTangents;           // 144
	vec3 cameraPosition;            // 160: metres
	float maxDistanceMetres;        // 172
	float largestRadiance;          // 176: the most a pixel is drawn with
	float lightningPerViewReserved1; // 180
	vec2 lightningPerViewReserved2; // 184
};

#endif
