// Constants of the "hdr" effect and of the atmospherics composition (slot 12,
// 348 bytes), shared with the engine's HdrConstants record.
#ifndef HDR_CONSTANTS_SL
#define HDR_CONSTANTS_SL

CONSTANT_BUFFER(HdrConstants, 12)
{
	mat4 scatteringVolumeMatrix;     // 0
	mat4 invViewProj;                // 64
	vec4 viewRegion;                 // 128
	vec2 offset;                     // 144
	float cloud2DLayer;              // 152: 1 when cloud2DTexture holds the 2D layer
	float nearInterpolation;         // 156
	vec3 directionToLight;           // 160
	float hazeEccentricity;          // 172
	vec4 tanHalfFov;                 // 176
	vec2 mieRatioOverRed;            // 192
	float exposure;                  // 200
	float gamma;                     // 204
	vec4 depthToLinFadeDistParams;   // 208
	vec4 distortionK;                // 224
	vec3 compositionVector;          // 240
	float useScatteringVolume;       // 252
	vec2 lensCentre;                 // 256
	vec2 scale;                      // 264
	vec2 scaleIn;                    // 272
	vec2 greenMieBlend;              // 280: GreenMieBlend(mieRatioOverRed), once a frame
	vec2 hdrReserved5;               // 288 (8 reserved bytes)
	ivec2 texelOffset;               // 296
	ivec2 targetSize;                // 304
	int numSamples;                  // 312
	float maxDistanceKm;             // 316
	vec3 infraredIntegrationFactors; // 320
	float planetRadiusKm;            // 332
	vec3 cameraPosition;             // 336
};

#endif
