// Constants of the "sky" effect (slot 10, 352 bytes), shared with the
// engine's SkyConstants record.
#ifndef SKY_CONSTANTS_SL
#define SKY_CONSTANTS_SL

CONSTANT_BUFFER(SkyConstants, 10)
{
	mat4 worldViewProj;                // 0
	mat4 skyReservedMatrix;            // 64
	float altitudeTexCoord;            // 128
	float skyReserved0;                // 132
	float interpolation;               // 136
	float brightness;                  // 140
	mat4 invViewProj;                  // 144
	vec4 viewportToTexRegionScaleBias; // 208
	vec4 cameraPosition;               // 224: metres
	vec4 lightDirection;               // 240
	vec4 groundLight;                  // 256: the ground pass: albedo / pi x the sky's and moon's irradiance on level ground; w the planet radius (km)
	vec4 colour;                       // 272
	float radiusRadians;               // 288
	float forwardDepth;                // 292
	float discBrightness;              // 296
	float fadesBound;                  // 300: 1 when the view's loss fade is bound
	uvec3 skyReserved3;                // 304
	float maxFadeDistanceKm;           // 316
	float maxAltitudeKm;               // 320
	float minAltitudeKm;               // 324: the light table's base altitude
	int cycled;                        // 328: ring slot of the current subdivision
	float horizonSine;                 // 332: sine of the horizon's elevation at the camera
	vec2 starPointSize;                // 336
	float sunDiscBrightness;           // 344
	float sunDiscClamp;                // 348
};

#endif
