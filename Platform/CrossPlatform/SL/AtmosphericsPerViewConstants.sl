// The view's constants of the "atmospherics" effect (slot 12, 320 bytes),
// shared with the engine's AtmosphericsPerViewConstants record.
#ifndef ATMOSPHERICS_PER_VIEW_CONSTANTS_SL
#define ATMOSPHERICS_PER_VIEW_CONSTANTS_SL

CONSTANT_BUFFER(AtmosphericsPerViewConstants, 12)
{
	mat4 worldToLightspace;        // 0: worldToLightspace * offset (metres) gives light-space units
	mat4 lightspaceToWorld;        // 64
	mat4 cloudShadowMatrix;        // 128: world metres to the cloud layer's unit coordinates
	vec3 cloudShadowOrigin;        // 192: km
	float perViewReserved0;        // 204
	vec3 cloudShadowScale;         // 208
	float perViewReserved1;        // 220
	vec3 cameraPosition;           // 224: metres
	float lightspaceOffset;        // 236
	uvec3 scatteringGridSize;      // 240
	float godrayStrength;          // 252
	ivec3 godraysGridSize;         // 256
	float perViewReserved2;        // 268
	uvec3 amortizationOffset;      // 272
	float perViewReserved3;        // 284
	uvec3 amortizationScale;       // 288
	float cloudiness;              // 300
	uvec2 targetSize;              // 304
	vec2 perViewReserved4;         // 312
};

#endif
