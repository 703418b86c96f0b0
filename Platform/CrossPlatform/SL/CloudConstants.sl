// Constants of the "clouds" effect, shared with the engine's records in
// Clouds/CloudConstants.h: CloudConstants (slot 9, 320 bytes),
// CloudLightpassConstants (slot 10, 48 bytes), CloudStaticConstants (slot 12,
// 384 bytes) and CloudPerViewConstants (slot 13, 384 bytes).
#ifndef CLOUD_CONSTANTS_SL
#define CLOUD_CONSTANTS_SL

CONSTANT_BUFFER(CloudConstants, 9)
{
	vec3 inverseScales;            // 0: 1 / (width, width, height) of the layer, per km
	float rainStrength;            // 12
	vec3 constantColour0;          // 16
	float interpolation;           // 28: between the two keyframe volumes
	vec3 fractalScales;            // 32
	float lightAsymmetry;          // 44
	vec4 lightResponse;            // 48
	vec3 directionToSun;           // 64
	float hazeEccentricity;        // 76
	vec3 cornerPosKm;              // 80: the layer's lower corner
	float skyStoredScalar;         // 92
	vec3 constantColour1;          // 96
	float fractalWavelengthKm;     // 108
	vec3 constantColour2;          // 112
	float sunlightTableScale;      // 124
	uvec2 queryCounts;             // 128: point and line queries of the dispatch
	vec2 rainSlant;                // 136
	vec3 mieRayleighRatio;         // 144
	float edgeSharpness;           // 156
	float extinction;              // 160: per metre at density 1
	float maxFadeDistanceKm;       // 164
	float edgeNoiseAmplitude;      // 168
	float sunlightTableOffset;     // 172
	vec3 crossSectionOffset;       // 176
	int edgeNoiseOctaves;          // 188
	vec3 noiseScales;              // 192
	float rainEffect;              // 204
	vec3 infraredBase;             // 208
	float precipitation;           // 220
	vec3 infraredTop;              // 224
	float edgeNoiseTextureSize;    // 236
	vec3 directionToMoon;          // 240
	float baseNoiseFactor;         // 252
	vec3 noiseOffset;              // 256
	float detailScale;             // 268
	float precipitationThreshold;  // 272: fraction of the layer height
	float edgeWorleyScale;         // 276
	float edgeWorleyNoise;         // 280
	float rainRegionEdgeKm;        // 284
	vec3 rainCentreKm;             // 288
	float rainRadiusKm;            // 300
	vec3 texelCentreOffset;        // 304
	float animationPhase;          // 316
};

CONSTANT_BUFFER(CloudLightpassConstants, 10)
{
	vec3 lightPosKm;               // 0
	float lightRadiusKm;           // 12
	vec3 irradiance;               // 16
	float cosReachAngle;           // 28: -1 when the camera is within the reach
	float irradianceThreshold;     // 32
	float reachKm;                 // 36
	vec2 lightpassReserved40;      // 40
};

CONSTANT_BUFFER(CloudStaticConstants, 12)
{
	mat4 faceInvViewProj[6];       // 0: per cube face, negated
};

CONSTANT_BUFFER(CloudPerViewConstants, 13)
{
	ivec4 faceRegions[6];          // 0: per face (x0, y0, x1, y1)
	mat4 scatteringMatrix;         // 96
	vec4 depthToDistanceParameters; // 160
	vec3 stepScalesKm;             // 176
	int stepCount;                 // 188
	vec3 cornerKm;                 // 192
	int keepTraced;                // 204: 1 retraces cells whose depth moved, 2 keeps the rest (KeptCloudTrace)
	vec3 viewPosKm;                // 208
	float crossSectionSelector;    // 220
	float shadowRangeMetres;       // 224
	int shadowTextureSize;         // 228
	int gridWraps;                 // 232: 1 when the cloud grid repeats across
	int face;                      // 236: the light pass's cube face
	ivec3 jitterOffset;            // 240
	float exposure;                // 252
	uvec2 targetSize;              // 256
	uvec2 targetSize2;             // 264
	ivec3 amortizationScale;       // 272
	float maxCloudDistanceKm;      // 284
	ivec4 activeFaces[6];          // 288: (face, first group, groups per row, 0), as FaceDispatch packs them
	ivec4 previousRegions[6];      // 384: per face, the range the view's last raytrace traced
};

#endif
